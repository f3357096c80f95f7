/*
 * Tests geometric helpers of the 3D frontal remesher on one small fixed mesh. They cover building
 * a cutting plane for a traced path, filtering cuts by distance to a segment, intersecting a plane
 * with a path step, and dropping the stored plane when a trace fails. The shared apex walk cases
 * run as well. Fixture creates the mesh and its builder, then the metric and the remesher, in
 * member declaration order. Its constructor body fills the mesh only afterwards, so the remesher
 * is constructed over an empty mesh.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fenwold/metric/constant_metric.hpp>
#include <fenwold/surface/3d/frontal3d.hpp>
#include <lumbra/geometry/distance.hpp>
#include <support/points.hpp>

#include "../apex_walk_cases.hpp"

namespace
{
    using namespace morvel;
    using detail::FrontalRemesher3D;
    using detail::MacroEdge;
    using test::p3;
    using Edge = MacroEdge< 3 >;

    /// 0 (0,0,0), 1 (1,0,0), 2 (0,1,0), 3 (0,0,1): triangles (0,1,2)
    /// (normal +z) and (0,3,1) (normal +y... turned away from 2).
    /// 4 (2,0,0), 5 (2,1,0), 6 (3,0,0): triangle (4,5,6), normal -z.
    /// 7 (5,5,5) and 8 (6,5,5): isolated, without normal.
    struct Fixture
    {
        Fixture()
        {
            for( const auto& point : { p3( 0, 0, 0 ), p3( 1, 0, 0 ),
                     p3( 0, 1, 0 ), p3( 0, 0, 1 ), p3( 2, 0, 0 ), p3( 2, 1, 0 ),
                     p3( 3, 0, 0 ), p3( 5, 5, 5 ), p3( 6, 5, 5 ) } )
            {
                builder->create_point( point );
            }
            builder->create_triangle( { 0, 1, 2 } );
            builder->create_triangle( { 0, 3, 1 } );
            builder->create_triangle( { 4, 5, 6 } );
            // Adjacencies are computed once, after every triangle exists.
            builder->compute_polygon_adjacencies();
        }

        std::unique_ptr< TriangulatedSurface< 3 > > mesh{
            TriangulatedSurface< 3 >::create()
        };
        std::unique_ptr< TriangulatedSurfaceBuilder< 3 > > builder{
            TriangulatedSurfaceBuilder< 3 >::create( *mesh )
        };
        ConstantMetric< 3 > metric{ 1. };
        // Declared last, so the mesh, builder and metric it receives are already constructed.
        FrontalRemesher3D remesher{ *mesh, *builder, metric, {} };
    };

    // edge0 and edge1 define the macro edge, and apex is set on it. a and b are the endpoints
    // passed to compute_plane, and has_plane is whether a plane should result.
    struct PlaneCase
    {
        std::string name;
        index_t edge0;
        index_t edge1;
        index_t apex;
        index_t a;
        index_t b;
        bool has_plane;
    };

    // Vertices 2 and 5 sit on triangles with normals +z and −z, so their normals cancel; vertices
    // 7 and 8 belong to no triangle and have no normal. For 0 to 3 the direction (0, 0, 1) is
    // parallel to the +z normal, so no plane can contain both.
    TEST( FrontalRemesher3D, compute_plane_holds_the_trace_and_the_normal )
    {
        const std::vector< PlaneCase > cases{
            { "proposed triangle", 0, 1, 2, 0, 2, true },
            { "degenerate triangle: vertex normals", 0, 1, 4, 0, 2, true },
            { "no apex yet: vertex normals", 0, 1, NO_ID, 0, 2, true },
            { "one vertex normal only", 0, 1, 4, 2, 7, true },
            { "vertex normals cancel exactly", 0, 1, 4, 2, 5, false },
            { "no vertex normal at all", 0, 1, 4, 7, 8, false },
            { "from equals to", 0, 1, 2, 2, 2, false },
            { "direction along the normal", 0, 1, 2, 0, 3, false },
        };
        for( const auto& row : cases )
        {
            SCOPED_TRACE( row.name );
            Fixture fixture;
            const auto& mesh = *fixture.mesh;
            Edge edge{ fixture.remesher, row.edge0, row.edge1,
                Edge::BorderType::border };
            // The apex is set after construction; NO_ID stands for no apex yet.
            edge.apex = row.apex;
            const auto plane =
                fixture.remesher.compute_plane( edge, row.a, row.b );
            ASSERT_EQ( plane.has_value(), row.has_plane );
            if( !plane )
            {
                continue;
            }
            // The plane's origin is the end point b.
            EXPECT_EQ( plane->origin(), mesh.point( row.b ) );
            for( const auto v : { row.a, row.b } )
            {
                // Both endpoints satisfy normal · p = plane constant, so the trace lies in the
                // plane.
                EXPECT_NEAR( plane->normal().dot( Vector3D{ mesh.point( v ) } ),
                    plane->plane_constant(), 1e-12 );
            }
            // The surface normal (+z here) lies in the plane.
            EXPECT_NEAR( plane->normal().value( 2 ), 0., 1e-12 );
        }
    }

    TEST( FrontalRemesher3D,
        refined_cuts_lists_cuts_not_closer_than_the_tolerance )
    {
        Fixture fixture;
        // The segment from 0 to 4 runs along x from 0 to 2.
        const double tolerance = 0.25;
        const std::vector< GeometricSurfacePath< 3 > > cuts{
            { {}, NO_ID, p3( 1, 0.25, 0 ) },
            { {}, NO_ID, p3( 1, 0.2499999, 0 ) },
            { {}, NO_ID, p3( 0.5, 0, 0 ) },
            // A cut through a vertex is measured at the vertex.
            { {}, 3, p3( 1, 0, 0 ) },
            { {}, 1, p3( 9, 9, 9 ) },
        };
        EXPECT_EQ( fixture.remesher.refined_cuts( 0, 4, cuts, tolerance ),
            ( std::vector< index_t >{ 0, 3 } ) );
        // is_point_valid is strict: a point just under the tolerance is valid, and one exactly at
        // it is not.
        EXPECT_TRUE( FrontalRemesher3D::is_point_valid(
            Segment3D{ p3( 0, 0, 0 ), p3( 2, 0, 0 ) }, p3( 1, 0.2499999, 0 ),
            tolerance ) );
        EXPECT_FALSE( FrontalRemesher3D::is_point_valid(
            Segment3D{ p3( 0, 0, 0 ), p3( 2, 0, 0 ) }, p3( 1, 0.25, 0 ),
            tolerance ) );
    }

    TEST( FrontalRemesher3D, compute_intersection_falls_back_to_the_midpoint )
    {
        Fixture fixture;
        const auto& mesh = *fixture.mesh;
        const Plane plane{ Vector3D{ { 1, 0, 0 } }, p3( 0.25, 0, 0 ) };
        // Builds a path step through the mesh edge between two vertices.
        const auto step = [&]( index_t from, index_t to ) {
            return SurfacePath{ mesh,
                mesh.polygon_edge_from_vertices( from, to ).value(),
                Position::inside };
        };
        // Edge 0-1 crosses x = 0.25; edge 0-2 lies in x = 0 (parallel, off
        // the plane); a step through a vertex is the vertex.
        EXPECT_EQ( fixture.remesher.compute_intersection( plane, step( 0, 1 ) ),
            p3( 0.25, 0, 0 ) );
        EXPECT_EQ( fixture.remesher.compute_intersection( plane, step( 2, 0 ) ),
            p3( 0, 0.5, 0 ) );
        // Even with the edge lying inside the plane x = 0, the result is the midpoint.
        EXPECT_EQ(
            fixture.remesher.compute_intersection(
                Plane{ Vector3D{ { 1, 0, 0 } }, p3( 0, 0, 0 ) }, step( 2, 0 ) ),
            p3( 0, 0.5, 0 ) );
        // A step through vertex 5 gives that vertex's point, whatever the plane.
        EXPECT_EQ(
            fixture.remesher.compute_intersection( plane, SurfacePath{ 5 } ),
            mesh.point( 5 ) );
    }

    TEST( FrontalRemesher3D, a_failed_trace_forgets_the_plane )
    {
        Fixture fixture;
        Edge edge{ fixture.remesher, 0, 1, Edge::BorderType::border };
        edge.apex = 2;
        // No plane is stored before any trace.
        EXPECT_FALSE( fixture.remesher.plane() );
        // Without a plane, find_cuts dereferences the empty optional and throws.
        EXPECT_THROW(
            static_cast< void >( fixture.remesher.find_cuts( 0, 2, {} ) ),
            std::bad_optional_access );
        static_cast< void >(
            fixture.remesher.propagate_along_path( edge, 1, 2 ) );
        EXPECT_TRUE( fixture.remesher.plane() );
        // Equal endpoints give no plane, so the trace fails and the plane from the previous call
        // is cleared.
        EXPECT_FALSE( fixture.remesher.propagate_along_path( edge, 2, 2 ) );
        EXPECT_FALSE( fixture.remesher.plane() );
    }

    TEST( FrontalRemesher3D, compute_new_apex_on_the_plane_walk )
    {
        // Runs the shared apex walk cases in dimension 3 through FrontalRemesher3D.
        test::check_apex_walk_cases< 3,
            test::ApexProbe< FrontalRemesher3D > >();
    }
} // namespace
