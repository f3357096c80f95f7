/*
 * Tests FrontalRemesher2D on a unit square split into two triangles along the diagonal 0-2, with a
 * constant metric of 1. SquareFixture builds the points, then the triangles, then the adjacencies,
 * and hands the mesh, builder and metric to the remesher. The tests check that refined_cuts
 * returns nothing for a short cut list, that compute_intersection falls back to an edge midpoint,
 * and the shared apex walk cases.
 */
#include <vector>

#include <gtest/gtest.h>

#include <fenwold/metric/constant_metric.hpp>
#include <fenwold/surface/2d/frontal2d.hpp>
#include <support/points.hpp>

#include "../apex_walk_cases.hpp"

namespace
{
    using namespace morvel;
    using detail::FrontalRemesher2D;
    using test::p2;

    /// 0 (0,0), 1 (1,0), 2 (1,1), 3 (0,1): triangles (0,1,2) and (0,2,3).
    struct SquareFixture
    {
        // Points are created in the order 0 to 3 so that their indices match the triangle corner
        // lists below.
        SquareFixture()
        {
            for( const auto& point :
                { p2( 0, 0 ), p2( 1, 0 ), p2( 1, 1 ), p2( 0, 1 ) } )
            {
                builder->create_point( point );
            }
            builder->create_triangle( { 0, 1, 2 } );
            builder->create_triangle( { 0, 2, 3 } );
            // Adjacencies are computed only after the last triangle exists, so they cover both
            // triangles.
            builder->compute_polygon_adjacencies();
        }

        // Members are initialised in declaration order: the builder needs `*mesh`, and the
        // remesher needs mesh, builder and metric, so moving any of them above what it uses would
        // hand it an unconstructed object.
        std::unique_ptr< TriangulatedSurface< 2 > > mesh{
            TriangulatedSurface< 2 >::create()
        };
        std::unique_ptr< TriangulatedSurfaceBuilder< 2 > > builder{
            TriangulatedSurfaceBuilder< 2 >::create( *mesh )
        };
        ConstantMetric< 2 > metric{ 1. };
        FrontalRemesher2D remesher{ *mesh, *builder, metric, {} };
    };

    TEST( FrontalRemesher2D, refined_cuts_lists_none )
    {
        SquareFixture fixture;
        // The first step has no id and lies inside the square at (0.5, 0.9); the second names
        // vertex 3 at (0, 1). Between vertices 0 and 2 with a last argument of 0, they yield no
        // refined cut.
        const std::vector< GeometricSurfacePath< 2 > > cuts{
            { {}, NO_ID, p2( 0.5, 0.9 ) }, { {}, 3, p2( 0, 1 ) }
        };
        EXPECT_TRUE( fixture.remesher.refined_cuts( 0, 2, cuts, 0. ).empty() );
    }

    TEST( FrontalRemesher2D, compute_intersection_falls_back_to_the_midpoint )
    {
        SquareFixture fixture;
        const auto& mesh = *fixture.mesh;
        // Builds a step on the edge joining two vertices, positioned inside it; `value()` requires
        // that the edge exist.
        const auto step = [&]( index_t from, index_t to ) {
            return SurfacePath{ mesh,
                mesh.polygon_edge_from_vertices( from, to ).value(),
                Position::inside };
        };
        // The vertical line x = 0.25 crosses edge 0-1, from (0,0) to (1,0), at (0.25, 0).
        const InfiniteLine2D vertical{ Vector2D{ { 0, 1 } }, p2( 0.25, 0 ) };
        EXPECT_EQ(
            fixture.remesher.compute_intersection( vertical, step( 0, 1 ) ),
            p2( 0.25, 0 ) );
        // Edge 3-0 is parallel to the line and off it; edge 1-2 lies on
        // the line x = 1.
        EXPECT_EQ(
            fixture.remesher.compute_intersection( vertical, step( 3, 0 ) ),
            p2( 0, 0.5 ) );
        // No single crossing exists in either case, so the expected point is the midpoint: (0,
        // 0.5) for edge 3-0 and (1, 0.5) for edge 1-2.
        EXPECT_EQ( fixture.remesher.compute_intersection(
                       InfiniteLine2D{ Vector2D{ { 0, 1 } }, p2( 1, 0 ) },
                       step( 1, 2 ) ),
            p2( 1, 0.5 ) );
        // A step made from vertex 2 alone yields that vertex's own point, whatever the line.
        EXPECT_EQ(
            fixture.remesher.compute_intersection( vertical, SurfacePath{ 2 } ),
            mesh.point( 2 ) );
    }

    TEST( FrontalRemesher2D, compute_new_apex_on_the_line_walk )
    {
        // Runs the shared apex walk cases in dimension 2, probing FrontalRemesher2D.
        test::check_apex_walk_cases< 2,
            test::ApexProbe< FrontalRemesher2D > >();
    }
} // namespace
