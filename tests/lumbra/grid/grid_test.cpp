/*
 * Tests the regular grids: which cells hold a point, flat cell numbering, geometry queries, cell
 * attributes and the checks made when a grid is built. Point lookup is compared with a brute-force
 * scan of every cell's closed box, using points on every boundary, at every midpoint and just
 * outside. GeometryGrid is exercised beyond 2^32 cells, where LightRegularGrid must refuse because
 * its cell attributes can index at most 4294967295 cells. Malformed origins, counts and lengths
 * must all be rejected with a "[Grid]" message.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/grid/light_regular_grid.hpp>
#include <lumbra/mesh/attribute_manager.hpp>

#include "test_grids.hpp"

namespace morvel
{
    namespace
    {
        // 3 × 2 cells of 0.5 × 2, so the grid spans x from -1 to 0.5 and y from 2 to 6.
        const GridSetup< 2 > setup2d{ Point2D{ { -1., 2. } }, { 3, 2 },
            { 0.5, 2. } };
        // 3 × 2 × 4 = 24 cells of 0.5 × 2 × 1.25, spanning (-1, 2, 0.5) to (0.5, 6, 5.5), as the
        // Geometry test expects.
        const GridSetup< 3 > setup3d{ Point3D{ { -1., 2., 0.5 } }, { 3, 2, 4 },
            { 0.5, 2., 1.25 } };

        // Every cell whose closed box holds the point, in flat index order,
        // found by looking at all cells.
        template < index_t dimension >
        std::vector< typename Grid< dimension >::CellIndices >
        brute_force_cells( const Grid< dimension >& grid,
            const GridSetup< dimension >& setup,
            const Point< dimension >& point )
        {
            std::vector< typename Grid< dimension >::CellIndices > result;
            for( std::uint64_t flat = 0; flat < grid.nb_cells(); flat++ )
            {
                const auto cell = grid.cell_indices( flat );
                bool inside = true;
                for( index_t a = 0; a < dimension; a++ )
                {
                    // Both ends are inclusive, so a point on a boundary between cells counts in
                    // every cell sharing it. setup.coordinate(a, k) serves as the boundary at
                    // index k along axis a.
                    inside =
                        inside
                        && point.value( a ) >= setup.coordinate( a, cell[a] )
                        && point.value( a )
                               <= setup.coordinate( a, cell[a] + 1 );
                }
                if( inside )
                {
                    // Cells are pushed in flat index order, so grid.cells must list them in that
                    // order too for the equality below to hold.
                    result.push_back( cell );
                }
            }
            return result;
        }

        // Per axis: every boundary, every midpoint and a value outside on
        // each side; all their combinations are checked.
        template < index_t dimension >
        void check_cells_everywhere( const GridSetup< dimension >& setup )
        {
            const LightRegularGrid< dimension > grid{ setup.origin,
                setup.counts, setup.lengths };
            std::array< std::vector< double >, dimension > values;
            std::size_t nb_points = 1;
            for( index_t a = 0; a < dimension; a++ )
            {
                // Steps of 0.5 are exact in binary, so k hits every integer boundary exactly. For
                // a count of 3, k takes the 9 values -0.5, 0, ..., 3.5, the first and last half a
                // cell outside the grid.
                for( double k = -0.5; k <= setup.counts[a] + 0.5; k += 0.5 )
                {
                    values[a].push_back( setup.coordinate( a, k ) );
                }
                // This gives 9 × 7 = 63 points for the 2D setup and 9 × 7 × 11 = 693 for the 3D
                // one.
                nb_points *= values[a].size();
            }
            for( std::size_t combination = 0; combination < nb_points;
                 combination++ )
            {
                Point< dimension > point;
                // Reads `combination` as a mixed-radix number with one digit per axis, axis 0
                // lowest, so each combination of per-axis values is visited once.
                auto rest = combination;
                for( index_t a = 0; a < dimension; a++ )
                {
                    point.set_value( a, values[a][rest % values[a].size()] );
                    rest /= values[a].size();
                }
                const auto expected = brute_force_cells( grid, setup, point );
                const auto cells = grid.cells( point );
                // Copied into a vector so that whatever range cells returns compares with the
                // expected list.
                EXPECT_EQ( std::vector( cells.begin(), cells.end() ), expected )
                    << point.string();
                // contains must agree with there being at least one closed cell holding the point,
                // on boundaries and outside too.
                EXPECT_EQ( grid.contains( point ), !expected.empty() )
                    << point.string();
            }
        }

        TEST( Grid, CellsOfPointsOnEveryKindOfBoundary )
        {
            check_cells_everywhere( setup2d );
            check_cells_everywhere( setup3d );
        }

        TEST( Grid, CellsSharingFacesEdgesAndCorners )
        {
            const LightRegularGrid3D grid{ setup3d.origin, setup3d.counts,
                setup3d.lengths };
            // Maps fractional cell indices to coordinates: integers fall on cell boundaries and .5
            // on cell middles.
            const auto at = [&]( double i, double j, double k ) {
                return Point3D{ { setup3d.coordinate( 0, i ),
                    setup3d.coordinate( 1, j ), setup3d.coordinate( 2, k ) } };
            };
            const auto nan = std::numeric_limits< double >::quiet_NaN();
            struct Case
            {
                std::string name;
                Point3D point;
                std::size_t nb_cells;
            };
            // Each interior boundary the point lies on doubles its cells; a boundary on the grid's
            // side does not. For "grid face on a shared edge", i = 0 is the grid side while j = 1
            // and k = 2 are interior, giving 1 × 2 × 2 = 4. The "grid corner" (3, 2, 4) is only in
            // the last cell.
            const std::vector< Case > cases{
                { "inside a cell", at( 1.5, 0.5, 2.5 ), 1 },
                { "shared face", at( 1., 0.5, 2.5 ), 2 },
                { "shared edge", at( 1., 1., 2.5 ), 4 },
                { "shared corner", at( 1., 1., 2. ), 8 },
                { "grid face", at( 0., 0.5, 2.5 ), 1 },
                { "grid face on a shared edge", at( 0., 1., 2. ), 4 },
                { "grid corner", at( 3., 2., 4. ), 1 },
                { "outside", at( 3.25, 0.5, 2.5 ), 0 },
                { "NaN", Point3D{ { nan, 3., 1. } }, 0 },
            };
            for( const auto& test : cases )
            {
                const auto cells = grid.cells( test.point );
                EXPECT_EQ( cells.size(), test.nb_cells ) << test.name;
                // Strictly increasing flat indices mean the cells come sorted and without
                // duplicates.
                for( std::size_t c = 1; c < cells.size(); c++ )
                {
                    EXPECT_LT( grid.cell_index( cells[c - 1] ),
                        grid.cell_index( cells[c] ) )
                        << test.name;
                }
            }
        }

        TEST( Grid, FlatIndicesRunWithAxisZeroFastest )
        {
            const LightRegularGrid3D grid{ setup3d.origin, setup3d.counts,
                setup3d.lengths };
            // Axis 0 varies fastest, so the strides are 1, 3 and 3 × 2 = 6, and there are 3 × 2 ×
            // 4 = 24 cells in all.
            EXPECT_EQ( grid.nb_cells(), 24u );
            EXPECT_EQ( grid.cell_index( { 1, 0, 0 } ), 1u );
            EXPECT_EQ( grid.cell_index( { 0, 1, 0 } ), 3u );
            EXPECT_EQ( grid.cell_index( { 0, 0, 1 } ), 6u );
            for( std::uint64_t flat = 0; flat < grid.nb_cells(); flat++ )
            {
                EXPECT_EQ( grid.cell_index( grid.cell_indices( flat ) ), flat );
            }
            // Each index must be below its axis count, a flat index below 24 and a direction below
            // the dimension; otherwise the query throws.
            EXPECT_THROW(
                (void)grid.cell_index( { 3, 0, 0 } ), LumbraException );
            EXPECT_THROW(
                (void)grid.cell_index( { 0, 0, 4 } ), LumbraException );
            EXPECT_THROW( (void)grid.cell_indices( 24 ), LumbraException );
            EXPECT_THROW(
                (void)grid.cell_barycenter( { 0, 2, 0 } ), LumbraException );
            EXPECT_THROW(
                (void)grid.nb_cells_in_direction( 3 ), LumbraException );
            EXPECT_THROW(
                (void)grid.cell_length_in_direction( 3 ), LumbraException );
        }

        TEST( Grid, Geometry )
        {
            const LightRegularGrid3D grid{ setup3d.origin, setup3d.counts,
                setup3d.lengths };
            const auto box = grid.grid_bounding_box();
            EXPECT_EQ( box.min(), setup3d.origin );
            // The max corner is the origin plus count times length per axis: -1 + 3 × 0.5, 2 + 2 ×
            // 2 and 0.5 + 4 × 1.25.
            EXPECT_EQ( box.max(), ( Point3D{ { 0.5, 6., 5.5 } } ) );
            // The barycenter sits at index + 0.5 per axis: -1 + 2.5 × 0.5 = 0.25, 2 + 1.5 × 2 = 5
            // and 0.5 + 3.5 × 1.25 = 4.875.
            EXPECT_EQ( grid.cell_barycenter( { 2, 1, 3 } ),
                ( Point3D{ { 0.25, 5., 4.875 } } ) );
            for( local_index_t a = 0; a < 3; a++ )
            {
                EXPECT_EQ( grid.nb_cells_in_direction( a ), setup3d.counts[a] );
                EXPECT_EQ(
                    grid.cell_length_in_direction( a ), setup3d.lengths[a] );
            }
            // The attribute manager is sized to the 24 cells, and a new attribute gives each cell
            // the default 3, checked at the last index 23.
            EXPECT_EQ( grid.cell_attribute_manager().nb_elements(), 24u );
            auto attribute =
                grid.cell_attribute_manager()
                    .find_or_create_attribute< VariableAttribute, double >(
                        "size", 3. );
            EXPECT_EQ( attribute->nb_elements(), 24u );
            EXPECT_EQ( attribute->value( 23 ), 3. );
        }

        TEST( Grid, CountsBeyondThirtyTwoBits )
        {
            // GeometryGrid accepts 2000³ = 8000000000 cells, more than 32 bits can count, so flat
            // indices here need 64 bits.
            const GeometryGrid< 3 > grid{ Point3D{}, { 2000, 2000, 2000 },
                { 1., 1., 1. } };
            EXPECT_EQ( grid.nb_cells(), 8000000000ull );
            const Grid3D::CellIndices last{ 1999, 1999, 1999 };
            EXPECT_EQ( grid.cell_index( last ), 7999999999ull );
            EXPECT_EQ( grid.cell_indices( 7999999999ull ), last );
            const Grid3D::CellIndices high{ 1234, 1500, 1999 };
            EXPECT_EQ( grid.cell_indices( grid.cell_index( high ) ), high );
            // z = 2000 is the grid's top face, so the point belongs only to the last cell.
            const auto cells =
                grid.cells( Point3D{ { 1999.5, 1999.5, 2000. } } );
            ASSERT_EQ( cells.size(), 1u );
            EXPECT_EQ( cells.front(), last );

            try
            {
                // LightRegularGrid refuses the same size with exactly this message.
                const LightRegularGrid3D too_big{ Point3D{},
                    { 2000, 2000, 2000 }, { 1., 1., 1. } };
                ADD_FAILURE() << "no exception";
            }
            catch( const LumbraException& error )
            {
                EXPECT_STREQ( error.what(),
                    "[LightRegularGrid] Grid of 8000000000 cells exceeds the "
                    "4294967295 cells that cell attributes can index" );
            }
            // 65536 × 65536 = 4294967296 is one past the limit. 65535 × 65537 = 4294967295 is
            // exactly at it and is accepted below.
            EXPECT_THROW(
                LightRegularGrid2D( Point2D{}, { 65536, 65536 }, { 1., 1. } ),
                LumbraException );
            // The largest grid attributes can index: nothing is allocated
            // before an attribute is created.
            const LightRegularGrid2D largest{ Point2D{}, { 65535, 65537 },
                { 1., 1. } };
            EXPECT_EQ( largest.cell_attribute_manager().nb_elements(), NO_ID );
        }

        TEST( Grid, RefusesBadGeometry )
        {
            const auto nan = std::numeric_limits< double >::quiet_NaN();
            const auto inf = std::numeric_limits< double >::infinity();
            struct Case
            {
                std::string name;
                Point3D origin;
                std::array< index_t, 3 > counts;
                std::array< double, 3 > lengths;
            };
            // Each case must be refused by the Grid checks: no cells, lengths that are not finite
            // and positive (including subnormal ones), or a NaN origin. Near 1e20 adjacent doubles
            // are 16384 apart, so a length of 1 does not move the coordinate. 4000000000³ = 6.4e28
            // exceeds 2^64 ≈ 1.8e19.
            const std::vector< Case > cases{
                { "no cell", Point3D{}, { 2, 0, 2 }, { 1., 1., 1. } },
                { "zero length", Point3D{}, { 2, 2, 2 }, { 1., 0., 1. } },
                { "negative length", Point3D{}, { 2, 2, 2 }, { -1., 1., 1. } },
                { "NaN length", Point3D{}, { 2, 2, 2 }, { 1., 1., nan } },
                { "infinite length", Point3D{}, { 2, 2, 2 }, { inf, 1., 1. } },
                { "NaN origin", Point3D{ { 0., nan, 0. } }, { 2, 2, 2 },
                    { 1., 1., 1. } },
                { "subnormal length", Point3D{}, { 2, 2, 2 },
                    { 1., 1e-310, 1. } },
                { "cells too small for the coordinates",
                    Point3D{ { 1e20, 0., 0. } }, { 2, 2, 2 }, { 1., 1., 1. } },
                { "count beyond 64 bits", Point3D{},
                    { 4000000000u, 4000000000u, 4000000000u },
                    { 1e-9, 1e-9, 1e-9 } },
            };
            for( const auto& test : cases )
            {
                try
                {
                    const GeometryGrid< 3 > grid{ test.origin, test.counts,
                        test.lengths };
                    ADD_FAILURE() << test.name << ": no exception";
                }
                catch( const LumbraException& error )
                {
                    // The "[Grid]" prefix shows the base Grid check refused, not LightRegularGrid;
                    // an exception of another type escapes the catch and fails the test.
                    EXPECT_EQ( std::string_view{ error.what() }.substr( 0, 6 ),
                        "[Grid]" )
                        << test.name << ": " << error.what();
                }
            }
        }
    } // namespace
} // namespace morvel
