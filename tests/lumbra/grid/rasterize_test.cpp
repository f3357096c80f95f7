/*
 * Tests segment and triangle rasterization onto regular grids against a brute-force reference: a
 * separating axis test decides, cell by cell, whether the closed cell box meets the element.
 * Random elements of every shape, including points and collinear triangles, come from a fixed
 * seed. They lie either on the half-cell lattice, where the check is exact, or anywhere with a
 * small slack, and they reach outside the grid. Touching elements, non-finite coordinates and
 * cells past 32-bit flat indices get fixed expectations.
 */
#include <algorithm>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/grid/light_regular_grid.hpp>
#include <lumbra/grid/rasterize.hpp>

#include "test_grids.hpp"

namespace morvel
{
    namespace
    {
        template < index_t dimension >
        using Cells = std::vector< typename Grid< dimension >::CellIndices >;

        template < index_t dimension >
        using Vertices = std::vector< Point< dimension > >;

        // Separating axis test between a closed box and the convex hull of
        // the vertices: box normals, hull edge normals (2D), cross products
        // of hull edges with box axes and with each other (3D). Touching is
        // not separating.
        template < index_t dimension >
        bool box_meets_hull( const Point< dimension >& box_min,
            const Point< dimension >& box_max,
            const Vertices< dimension >& vertices )
        {
            // Box normals go in first, so axes[0] to axes[dimension - 1] stay the box axes that
            // the 3D cross products below use.
            std::vector< Vector< dimension > > axes;
            std::vector< Vector< dimension > > edges;
            for( index_t a = 0; a < dimension; a++ )
            {
                Vector< dimension > axis;
                axis.set_value( a, 1. );
                axes.push_back( axis );
            }
            // One edge per vertex pair: 1 for a segment, 3 for a triangle. Repeated vertices give
            // zero edges, whose axes project everything to 0 and so never separate.
            for( std::size_t i = 0; i < vertices.size(); i++ )
            {
                for( std::size_t j = i + 1; j < vertices.size(); j++ )
                {
                    edges.emplace_back( vertices[i], vertices[j] );
                }
            }
            for( const auto& edge : edges )
            {
                if constexpr( dimension == 2 )
                {
                    // The edge turned by a right angle, its normal in the plane.
                    axes.push_back(
                        Vector2D{ { -edge.value( 1 ), edge.value( 0 ) } } );
                }
                else
                {
                    for( index_t a = 0; a < 3; a++ )
                    {
                        // The loop below includes edge × edge = 0 and, for a triangle, the face
                        // normal. Zero axes never separate because the test further down is
                        // strict.
                        axes.push_back( edge.cross( axes[a] ) );
                    }
                    for( const auto& other : edges )
                    {
                        axes.push_back( edge.cross( other ) );
                    }
                }
            }
            for( const auto& axis : axes )
            {
                // Starting at the extremes lets the first projection set both bounds.
                auto hull_min = std::numeric_limits< double >::max();
                auto hull_max = std::numeric_limits< double >::lowest();
                for( const auto& vertex : vertices )
                {
                    const auto projection =
                        axis.dot( Vector< dimension >{ vertex } );
                    hull_min = std::min( hull_min, projection );
                    hull_max = std::max( hull_max, projection );
                }
                auto box_low = 0.;
                auto box_high = 0.;
                for( index_t a = 0; a < dimension; a++ )
                {
                    // Per axis, the smaller corner term feeds the box's low end and the larger its
                    // high end, which handles negative axis components. For example, axis (1, -1)
                    // on the box [0, 1]² gives [-1, 1].
                    const auto low = axis.value( a ) * box_min.value( a );
                    const auto high = axis.value( a ) * box_max.value( a );
                    box_low += std::min( low, high );
                    box_high += std::max( low, high );
                }
                // The comparisons are strict, so intervals that only touch do not separate:
                // touching counts as meeting, matching closed cells.
                if( hull_max < box_low || hull_min > box_high )
                {
                    return false;
                }
            }
            return true;
        }

        // 7 × 5 cells of 0.5 × 1 starting at (-1, 0.5).
        const GridSetup< 2 > raster_setup2d{ Point2D{ { -1., 0.5 } }, { 7, 5 },
            { 0.5, 1. } };
        // 5 × 4 × 6 = 120 cells of 0.5 × 1 × 0.75.
        const GridSetup< 3 > raster_setup3d{ Point3D{ { -1., 0.5, 2. } },
            { 5, 4, 6 }, { 0.5, 1., 0.75 } };

        template < index_t dimension >
        Cells< dimension > rasterize( const Grid< dimension >& grid,
            const Vertices< dimension >& vertices )
        {
            // Two vertices make a segment; otherwise the first three make a triangle.
            if( vertices.size() == 2 )
            {
                return rasterize_segment(
                    grid, Segment< dimension >{ vertices[0], vertices[1] } );
            }
            return rasterize_triangle( grid, Triangle< dimension >{ vertices[0],
                                                 vertices[1], vertices[2] } );
        }

        // Compares with the separating axis test on every cell: every cell
        // met is listed, once; a listed cell is met, or missed by less than
        // `slack` cell lengths.
        template < index_t dimension >
        void check_against_brute_force( const Grid< dimension >& grid,
            const GridSetup< dimension >& setup,
            const Vertices< dimension >& vertices, double slack )
        {
            // The vertex list, printed in every failure message.
            std::string name;
            for( const auto& vertex : vertices )
            {
                name += "(" + vertex.string() + ")";
            }
            const auto cells = rasterize( grid, vertices );
            const std::set< typename Grid< dimension >::CellIndices > listed(
                cells.begin(), cells.end() );
            // A set smaller than the list means some cell was listed twice.
            EXPECT_EQ( listed.size(), cells.size() ) << "duplicates " << name;
            for( std::uint64_t flat = 0; flat < grid.nb_cells(); flat++ )
            {
                const auto cell = grid.cell_indices( flat );
                Point< dimension > exact_min, exact_max, loose_min, loose_max;
                for( index_t a = 0; a < dimension; a++ )
                {
                    exact_min.set_value( a, setup.coordinate( a, cell[a] ) );
                    exact_max.set_value(
                        a, setup.coordinate( a, cell[a] + 1 ) );
                    // The loose box is the cell grown by `slack` cell lengths on every side to
                    // forgive rounding; with slack 0 it equals the exact box.
                    loose_min.set_value(
                        a, setup.coordinate( a, cell[a] - slack ) );
                    loose_max.set_value(
                        a, setup.coordinate( a, cell[a] + 1 + slack ) );
                }
                const auto is_listed = listed.count( cell ) == 1;
                // Met cells must be listed. A listed cell that is not met is accepted only if its
                // loose box meets.
                if( box_meets_hull( exact_min, exact_max, vertices ) )
                {
                    EXPECT_TRUE( is_listed )
                        << "missed cell " << flat << " " << name;
                }
                else if( is_listed )
                {
                    EXPECT_TRUE(
                        box_meets_hull( loose_min, loose_max, vertices ) )
                        << "wrong cell " << flat << " " << name;
                }
            }
            // Listed indices stay inside the grid even when the element reaches outside.
            for( const auto& cell : cells )
            {
                for( index_t a = 0; a < dimension; a++ )
                {
                    EXPECT_LT( cell[a], setup.counts[a] ) << name;
                }
            }
        }

        // Degenerate shapes: point_segment repeats one vertex twice, point_triangle three times,
        // and collinear_triangle adds the midpoint of its first two vertices.
        enum struct Shape
        {
            segment,
            triangle,
            point_segment,
            point_triangle,
            collinear_triangle
        };

        // Elements of every shape; on the lattice of half cells (exact
        // arithmetic, many touching cases) or anywhere, at every scale,
        // reaching outside the grid.
        template < index_t dimension >
        void check_random_elements(
            const GridSetup< dimension >& setup, bool on_lattice )
        {
            const LightRegularGrid< dimension > grid{ setup.origin,
                setup.counts, setup.lengths };
            // The fixed seed gives the same 120 elements on every run.
            std::mt19937 random{ 42 };
            const auto random_point = [&]( double scale,
                                          const Point< dimension >& center ) {
                Point< dimension > point;
                for( index_t a = 0; a < dimension; a++ )
                {
                    if( on_lattice )
                    {
                        // Half-cell steps run from -2 to 2 × count + 2, i.e. cell indices -1 to
                        // count + 1 by 0.5, so vertices reach one cell past each side. For a count
                        // of 7 that is -1 to 8.
                        std::uniform_int_distribution< int > half_cells{ -2,
                            2 * static_cast< int >( setup.counts[a] ) + 2 };
                        point.set_value( a,
                            setup.coordinate( a, half_cells( random ) / 2. ) );
                    }
                    else
                    {
                        // Off the lattice, each coordinate lies within `scale` cell lengths of
                        // `center` on either side.
                        std::uniform_real_distribution< double > offset{ -1.,
                            1. };
                        point.set_value( a,
                            center.value( a )
                                + offset( random ) * scale * setup.lengths[a] );
                    }
                }
                return point;
            };
            const std::vector< Shape > shapes{ Shape::segment, Shape::triangle,
                Shape::point_segment, Shape::point_triangle,
                Shape::collinear_triangle };
            const std::vector< double > scales{ 0.3, 1.5, 6. };
            for( int trial = 0; trial < 120; trial++ )
            {
                // The shape changes every trial and the scale every 5 trials, so each of the 5 × 3
                // combinations occurs 120 / 15 = 8 times.
                const auto shape = shapes[trial % shapes.size()];
                const auto scale =
                    scales[( trial / shapes.size() ) % scales.size()];
                // The center is drawn within counts[0] cell lengths of the grid's center. On the
                // lattice, scale and center are ignored and every vertex is a lattice point.
                const auto center =
                    random_point( static_cast< double >( setup.counts[0] ),
                        grid.grid_bounding_box().center() );
                const auto a = random_point( scale, center );
                const auto b = random_point( scale, center );
                const auto c = random_point( scale, center );
                Vertices< dimension > vertices;
                switch( shape )
                {
                case Shape::segment:
                    vertices = { a, b };
                    break;
                case Shape::triangle:
                    vertices = { a, b, c };
                    break;
                case Shape::point_segment:
                    vertices = { a, a };
                    break;
                case Shape::point_triangle:
                    vertices = { a, a, a };
                    break;
                case Shape::collinear_triangle:
                    vertices = { a, b, ( a + b ) * 0.5 };
                    break;
                }
                // No slack on the lattice, where coordinates are exact; 1e-6 cell lengths
                // otherwise.
                check_against_brute_force(
                    grid, setup, vertices, on_lattice ? 0. : 1e-6 );
            }
        }

        TEST( Rasterize, MatchesBruteForceOnLattice2D )
        {
            check_random_elements( raster_setup2d, true );
        }

        TEST( Rasterize, MatchesBruteForceOnLattice3D )
        {
            check_random_elements( raster_setup3d, true );
        }

        TEST( Rasterize, MatchesBruteForceAnywhere2D )
        {
            check_random_elements( raster_setup2d, false );
        }

        TEST( Rasterize, MatchesBruteForceAnywhere3D )
        {
            check_random_elements( raster_setup3d, false );
        }

        TEST( Rasterize, TouchingElements )
        {
            // 4 × 4 × 4 unit cells; (2, 2, 2) is an interior corner shared by 8 cells.
            const LightRegularGrid3D grid{ Point3D{}, { 4, 4, 4 },
                { 1., 1., 1. } };
            const Point3D corner{ { 2., 2., 2. } };
            const auto nan = std::numeric_limits< double >::quiet_NaN();
            const auto inf = std::numeric_limits< double >::infinity();
            struct Case
            {
                std::string name;
                Vertices< 3 > vertices;
                std::size_t nb_cells;
            };
            // The segment on the x = y = 2 edge touches the 4 cells around it in each of z layers
            // 0 and 1, 8 in all. The triangle in the plane x = 2 lies on the face between two
            // cells. The triangle with a vertex on the face x = 4 touches only cell (3, 1, 1). A
            // non-finite coordinate in any vertex yields no cells, even when the other vertices
            // are inside.
            const std::vector< Case > cases{
                { "point on a shared corner", { corner, corner }, 8 },
                { "segment along a shared edge",
                    { Point3D{ { 2., 2., 0.5 } }, Point3D{ { 2., 2., 1.5 } } },
                    8 },
                { "triangle on a shared face",
                    { Point3D{ { 2., 0.5, 0.5 } }, Point3D{ { 2., 0.6, 0.5 } },
                        Point3D{ { 2., 0.5, 0.6 } } },
                    2 },
                { "triangle touching the grid from outside",
                    { Point3D{ { 4., 1.5, 1.5 } }, Point3D{ { 5., 1.5, 1.5 } },
                        Point3D{ { 5., 2.5, 1.5 } } },
                    1 },
                { "segment outside",
                    { Point3D{ { 5., 1., 1. } }, Point3D{ { 6., 2., 2. } } },
                    0 },
                { "NaN coordinate",
                    { Point3D{ { nan, 1., 1. } }, Point3D{ { 1., 2., 2. } } },
                    0 },
                { "infinite coordinate",
                    { Point3D{ { 1., 1., 1. } }, Point3D{ { 1., 2., 2. } },
                        Point3D{ { inf, 2., 2. } } },
                    0 },
            };
            for( const auto& test : cases )
            {
                EXPECT_EQ(
                    rasterize( grid, test.vertices ).size(), test.nb_cells )
                    << test.name;
            }
        }

        TEST( Rasterize, CellsBeyondThirtyTwoBitFlatIndices )
        {
            // With 2000³ cells, the expected cells have flat indices above 2^32.
            const GeometryGrid< 3 > grid{ Point3D{}, { 2000, 2000, 2000 },
                { 1., 1., 1. } };
            // The triangle lies in y = 1999.5, spans x from 1998.5 to 1999.5 and rises to z =
            // 2001, past the top face at 2000. Only the part inside counts: the two cells at z
            // index 1999 on either side of x = 1999.
            const auto cells = rasterize_triangle(
                grid, Triangle3D{ Point3D{ { 1998.5, 1999.5, 1999.5 } },
                          Point3D{ { 1999.5, 1999.5, 1999.5 } },
                          Point3D{ { 1999.5, 1999.5, 2001. } } } );
            const std::set< Grid3D::CellIndices > listed(
                cells.begin(), cells.end() );
            const std::set< Grid3D::CellIndices > expected{
                { 1998, 1999, 1999 }, { 1999, 1999, 1999 }
            };
            EXPECT_EQ( listed, expected );
        }
    } // namespace
} // namespace morvel
