#include <cmath>
#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "constraints_test_models.hpp"

#include <fenwold/metric/brep_grid_metric.hpp>
#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/grid/light_regular_grid.hpp>
#include <lumbra/mesh/attribute_manager.hpp>

namespace morvel
{
    namespace
    {
        constexpr double LARGEST = std::numeric_limits< double >::max();
        constexpr double SIZE = 1.;

        /// A grid of cubic cells, as many along each axis, from the point
        /// whose three coordinates are `origin`.
        struct CubicCells
        {
            double origin;
            double cell_length;
            index_t nb_per_axis;
        };

        LightRegularGrid3D cubic_grid( const CubicCells& cells )
        {
            return { Point3D{ { cells.origin, cells.origin, cells.origin } },
                { cells.nb_per_axis, cells.nb_per_axis, cells.nb_per_axis },
                { cells.cell_length, cells.cell_length, cells.cell_length } };
        }

        double cell_value( const Grid3D& grid, const Grid3D::CellIndices& cell )
        {
            return grid.cell_attribute_manager()
                .find_attribute< double >( "metric" )
                ->value( static_cast< index_t >( grid.cell_index( cell ) ) );
        }

        std::vector< Grid3D::CellIndices > all_cells( const Grid3D& grid )
        {
            std::vector< Grid3D::CellIndices > cells;
            for( std::uint64_t c = 0; c < grid.nb_cells(); c++ )
            {
                cells.push_back( grid.cell_indices( c ) );
            }
            return cells;
        }

        /// Every cell whose box lies inside the block is painted, and every
        /// painted cell meets the block once its box is grown by one cell
        /// along x (a crossing stands for the last cell whose centre is at or
        /// before it). Returns the number of painted cells.
        int check_painting(
            const Grid3D& grid, const metric_test::VoxelBlock& block )
        {
            const auto length = grid.cell_length_in_direction( 0 );
            int nb_painted = 0;
            for( const auto& cell : all_cells( grid ) )
            {
                const auto centre = grid.cell_barycenter( cell );
                Point3D min;
                Point3D max;
                for( index_t a = 0; a < 3; a++ )
                {
                    const auto half = grid.cell_length_in_direction( a ) / 2;
                    min.set_value( a, centre.value( a ) - half );
                    max.set_value( a, centre.value( a ) + half );
                }
                const auto value = cell_value( grid, cell );
                EXPECT_TRUE( value == SIZE || value == LARGEST );
                const bool painted = value == SIZE;
                nb_painted += painted ? 1 : 0;
                bool box_inside = true;
                for( const auto& corner : { min, max } )
                {
                    box_inside = box_inside && block.contains_point( corner );
                }
                box_inside = box_inside && block.contains_point( centre );
                if( box_inside )
                {
                    EXPECT_TRUE( painted ) << "cell " << cell[0] << " "
                                           << cell[1] << " " << cell[2];
                }
                auto grown_max = max;
                grown_max.set_value( 0, max.value( 0 ) + length );
                if( painted )
                {
                    EXPECT_TRUE( block.meets_box( min, grown_max ) )
                        << "cell " << cell[0] << " " << cell[1] << " "
                        << cell[2];
                }
            }
            return nb_painted;
        }

        /// The block [0, 2]^3 on cells of 0.5 from -0.5: it spans cells 1 to
        /// 4 on each axis, and column centres are never on its boundary.
        struct BoxOnGrid
        {
            explicit BoxOnGrid(
                const metric_test::VoxelBlockOptions& options = {} )
            {
                metric_test::add_voxel_block( model, box, options );
            }

            const metric_test::VoxelBlock box =
                metric_test::cube_block( 0, 2, 1 );
            metric_test::BlockModel model;
            const LightRegularGrid3D grid = cubic_grid( { -0.5, 0.5, 7 } );
            BRepGridMetric metric{ model.brep, grid, 10. };
        };

        TEST( BRepGridMetric, GridAlignedBoxPaintsFromFirstToSecondCrossing )
        {
            BoxOnGrid box_on_grid;
            auto& [box, model, grid, metric] = box_on_grid;
            metric.paint_block( model.block3d(), SIZE );
            // Crossings at x = 0 and 2 stand for cells floor(1 - 0.5) = 0
            // and floor(5 - 0.5) = 4.
            for( const auto& cell : all_cells( grid ) )
            {
                const bool in_column = cell[1] >= 1 && cell[1] <= 4
                                       && cell[2] >= 1 && cell[2] <= 4;
                const bool expected = in_column && cell[0] <= 4;
                EXPECT_EQ( cell_value( grid, cell ), expected ? SIZE : LARGEST )
                    << "cell " << cell[0] << " " << cell[1] << " " << cell[2];
            }
            check_painting( grid, box );

            // A larger size changes nothing.
            metric.paint_block( model.block3d(), 5. );
            EXPECT_EQ( cell_value( grid, { 2, 2, 2 } ), SIZE );
            EXPECT_EQ( cell_value( grid, { 5, 2, 2 } ), LARGEST );
        }

        TEST( BRepGridMetric, ThroughHoleIsLeftUnpainted )
        {
            metric_test::BlockModel model;
            // Three voxels of 1 along x and z, one along y, without the middle
            // one: a square frame with a hole through it along y.
            const metric_test::VoxelBlock frame{
                { metric_test::nodes( 0, 3, 3 ), metric_test::nodes( 0, 3, 1 ),
                    metric_test::nodes( 0, 3, 3 ) },
                []( index_t i, index_t, index_t k ) {
                    return !( i == 1 && k == 1 );
                }
            };
            metric_test::add_voxel_block( model, frame );
            const auto grid = cubic_grid( { -0.25, 0.25, 14 } );
            BRepGridMetric metric{ model.brep, grid, 10. };
            metric.paint_block( model.block3d(), SIZE );
            EXPECT_GT( check_painting( grid, frame ), 0 );
            // A column through the hole (centre z = 1.375) crosses at x = 0,
            // 1, 2 and 3, that is cells 0, 4, 8 and 12: cells 5 to 7 lie in
            // the hole.
            const index_t j = 6;
            const index_t k = 6;
            for( index_t i = 0; i < 14; i++ )
            {
                const bool painted = i <= 4 || ( i >= 8 && i <= 12 );
                EXPECT_EQ(
                    cell_value( grid, { i, j, k } ), painted ? SIZE : LARGEST )
                    << i;
            }
        }

        TEST( BRepGridMetric, ColumnCentresOnSharedEdgesAndVertices )
        {
            // Faces of 1 split along a diagonal; centres every 0.5 fall on
            // the face corners, the edges between faces, the diagonals and
            // the block's outline.
            const auto box = metric_test::cube_block( 0, 2, 2 );
            struct Case
            {
                std::string name;
                metric_test::VoxelBlockOptions options;
            };
            metric_test::VoxelBlockOptions untied;
            untied.tie_unique_vertices = false;
            metric_test::VoxelBlockOptions misoriented;
            misoriented.misoriented_direction = 0;
            const std::vector< Case > cases{ { "tied vertices", {} },
                { "untied vertices", untied },
                { "every other -x triangle reversed", misoriented } };
            for( const auto& test_case : cases )
            {
                SCOPED_TRACE( test_case.name );
                metric_test::BlockModel model;
                metric_test::add_voxel_block( model, box, test_case.options );
                const auto grid = cubic_grid( { -0.25, 0.5, 5 } );
                BRepGridMetric metric{ model.brep, grid, 10. };
                ASSERT_NO_THROW( metric.paint_block( model.block3d(), SIZE ) );
                check_painting( grid, box );
                for( index_t j = 0; j < 5; j++ )
                {
                    for( index_t k = 0; k < 5; k++ )
                    {
                        // Each column is painted whole or not at all.
                        const auto first = cell_value( grid, { 0, j, k } );
                        for( index_t i = 1; i < 5; i++ )
                        {
                            EXPECT_EQ( cell_value( grid, { i, j, k } ), first );
                        }
                        // On the outline, a centre on an edge counts when
                        // the edge runs down in z, or left in y when level:
                        // once both projected triangles turn counter-
                        // clockwise, that is the low-y and the high-z side;
                        // a centre on a vertex (every 1) always counts.
                        const bool inner = j > 0 && j < 4 && k > 0 && k < 4;
                        const bool vertex = j % 2 == 0 && k % 2 == 0;
                        const bool counted_side = j == 0 || k == 4;
                        EXPECT_EQ( first,
                            inner || vertex || counted_side ? SIZE : LARGEST )
                            << j << " " << k;
                    }
                }
            }
        }

        TEST( BRepGridMetric, BlockThinnerThanACellPaintsOneCell )
        {
            struct Case
            {
                double x_min;
                double x_max;
                index_t cell;
            };
            // Cells of 0.5 from 0. Both crossings stand for the last cell
            // whose centre is at or before them; 0.1 to 0.2 lies before the
            // first centre (index -1), which stands for the first cell.
            const std::vector< Case > cases{ { 0.1, 0.2, 0 }, { 0.8, 0.9, 1 },
                { 1.8, 1.9, 3 } };
            for( const auto& test_case : cases )
            {
                SCOPED_TRACE( test_case.x_min );
                metric_test::BlockModel model;
                const auto slab = metric_test::solid_block(
                    std::vector< double >{ test_case.x_min, test_case.x_max },
                    metric_test::nodes( 0, 2, 1 ),
                    metric_test::nodes( 0, 2, 1 ) );
                metric_test::add_voxel_block( model, slab );
                const auto grid = cubic_grid( { 0., 0.5, 4 } );
                BRepGridMetric metric{ model.brep, grid, 10. };
                metric.paint_block( model.block3d(), SIZE );
                for( const auto& cell : all_cells( grid ) )
                {
                    EXPECT_EQ( cell_value( grid, cell ),
                        cell[0] == test_case.cell ? SIZE : LARGEST );
                }
            }
        }

        TEST( BRepGridMetric, BlocksReachingOutsideTheGridPaintOnlyGridCells )
        {
            struct Case
            {
                std::string name;
                std::vector< double > x_nodes;
                bool all_painted;
            };
            // The grid spans [0.5, 1.5] on every axis; the block spans [0, 2]
            // on y and z.
            const std::vector< Case > cases{
                { "around the grid", { 0., 2. }, true },
                { "before the first cell", { -3., -2. }, false },
                { "beyond the last cell", { 3., 4. }, false },
                { "from before to inside", { -3., 1.5 }, true },
            };
            for( const auto& test_case : cases )
            {
                SCOPED_TRACE( test_case.name );
                metric_test::BlockModel model;
                const auto block = metric_test::solid_block( test_case.x_nodes,
                    metric_test::nodes( 0, 2, 1 ),
                    metric_test::nodes( 0, 2, 1 ) );
                metric_test::add_voxel_block( model, block );
                const auto grid = cubic_grid( { 0.5, 0.25, 4 } );
                BRepGridMetric metric{ model.brep, grid, 10. };
                ASSERT_NO_THROW( metric.paint_block( model.block3d(), SIZE ) );
                for( const auto& cell : all_cells( grid ) )
                {
                    EXPECT_EQ( cell_value( grid, cell ),
                        test_case.all_painted ? SIZE : LARGEST );
                }
            }
        }

        TEST( BRepGridMetric, OpenBoundaryFails )
        {
            // The +x face is not a boundary of the block.
            metric_test::VoxelBlockOptions options;
            options.left_out_direction = 1;
            BoxOnGrid box_on_grid{ options };
            auto& [box, model, grid, metric] = box_on_grid;
            try
            {
                metric.paint_block( model.block3d(), SIZE );
                FAIL() << "an open boundary was painted";
            }
            catch( const LumbraException& error )
            {
                EXPECT_STREQ( error.what(),
                    "[BRepGridMetric::paint_block] Wrong "
                    "number of intervals to paint" );
            }
        }

        TEST( BRepGridMetric, PolygonalBoundaryFailsBeforePainting )
        {
            // The -x surface comes first, the +x one is polygonal.
            metric_test::VoxelBlockOptions options;
            options.polygonal_direction = 1;
            BoxOnGrid box_on_grid{ options };
            auto& [box, model, grid, metric] = box_on_grid;
            EXPECT_THROW(
                metric.paint_block( model.block3d(), SIZE ), std::bad_cast );
            for( const auto& cell : all_cells( grid ) )
            {
                EXPECT_EQ( cell_value( grid, cell ), LARGEST );
            }
        }

        TEST( BRepGridMetric, SharesTheGridMetricCells )
        {
            BoxOnGrid box_on_grid;
            auto& [box, model, grid, metric] = box_on_grid;
            metric.paint_block( model.block3d(), 0.5 );
            metric.paint_point( Point3D{ { 2.9, 2.9, 2.9 } }, 3. );
            EXPECT_EQ( metric.metric( Point3D{ { 1., 1., 1. } } ), 0.5 );
            EXPECT_EQ( metric.metric( Point3D{ { 2.9, 2.9, 2.9 } } ), 3. );
            metric.optimize( 1.5 );
            // Outside the grid: the default.
            EXPECT_EQ( metric.metric( Point3D{ { 9., 9., 9. } } ), 10. );
            EXPECT_EQ( metric.metric( Point3D{ { 1., 1., 1. } } ), 0.5 );
        }
    } // namespace
} // namespace morvel
