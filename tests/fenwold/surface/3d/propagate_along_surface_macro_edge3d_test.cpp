/*
 * Checks two plane-guided walks over a triangulated grid: the trace of a path from one vertex to
 * another inside a vertical plane, and a walk along a plane until it passes a given distance. Each
 * test builds a GridFront, optionally lifts it onto a curved cylinder, and builds the plane from
 * the two end vertices. It then runs PropagateAlongSurfaceMacroEdge3D through `trace`, or calls
 * its geometric predicates directly. Results are checked against determine_cuts, plane distances
 * and the mesh's triangle adjacency. The last test drives PropagateAlongPlane from the steps of a
 * macro edge on the bent grid.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <calvex/cutter_surface/determine_cuts.hpp>
#include <fenwold/surface/3d/propagate_along_plane.hpp>
#include <fenwold/surface/3d/propagate_along_surface_macro_edge3d.hpp>
#include <lumbra/geometry/distance.hpp>
#include <lumbra/geometry/intersection_detection.hpp>

#include "../common/walk_test_support.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;
    using Path = std::vector< SurfacePath >;
    using Front = GridFront< 3 >;

    // z defaults to 0, so points on the flat grid need only their two grid coordinates.
    Point3D at( double x, double y, double z = 0 )
    {
        return Point3D{ { x, y, z } };
    }

    /// Lifts the grid onto the cylinder z = 0.3 (x - 2)^2.
    void bend( Front& front )
    {
        // Each vertex keeps its x and y and takes z = 0.3 (x - 2)^2, written through the
        // background builder. For example, x = 0 gives 1.2, x = 2 gives 0 and x = 5 gives 2.7.
        for( index_t v = 0; v < front.mesh().nb_vertices(); v++ )
        {
            const auto& p = front.mesh().point( v );
            const auto dx = p.value( 0 ) - 2;
            front.background.builder->set_point(
                v, at( p.value( 0 ), p.value( 1 ), 0.3 * dx * dx ) );
        }
    }

    /// The vertical plane through both vertices, its normal on the right of
    /// the direction from `from` to `to`, as the remesher builds it from the
    /// upward surface normal.
    Plane vertical_plane( const Front& front, index_t from, index_t to )
    {
        const Vector3D along{ front.mesh().point( from ),
            front.mesh().point( to ) };
        // Crossing the direction (dx, dy, dz) with (0, 0, 1) gives (dy, -dx, 0), which is
        // horizontal, so the plane is vertical. For from (0, 1) and to (4, 1), the direction (4,
        // 0, 0) gives the normal (0, -4, 0).
        return Plane{ along.cross( Vector3D{ at( 0, 0, 1 ) } ),
            front.mesh().point( to ) };
    }

    std::optional< Path > trace(
        const Front& front, index_t from, index_t to, const Plane& plane )
    {
        // A fresh search object is built on each call, so two calls share no state and can be
        // compared for determinism.
        return detail::PropagateAlongSurfaceMacroEdge3D{ front.remesher, from,
            to, plane }
            .along_segment();
    }

    TEST( PropagateAlongSurfaceMacroEdge3D,
        crosses_a_bent_surface_along_the_plane )
    {
        Front front{ 6, 3 };
        bend( front );
        const auto from = front.v( 0, 1 );
        const auto to = front.v( 5, 2 );
        const auto plane = vertical_plane( front, from, to );
        const auto path = trace( front, from, to, plane );
        ASSERT_TRUE( path );
        // The first and last entries are the end vertices, so at least three entries means at
        // least one crossing between them.
        ASSERT_GE( path->size(), 3U );
        EXPECT_EQ( path->front(), SurfacePath{ from } );
        EXPECT_EQ( path->back(), SurfacePath{ to } );
        // Every crossing lies in the plane, in the triangle across the
        // previous one, and further along than the previous one.
        const auto cuts =
            determine_cuts( front.mesh(), from, to, plane, *path );
        const Vector3D along{ front.mesh().point( from ),
            front.mesh().point( to ) };
        double progress{ 0 };
        std::optional< index_t > across;
        // k runs from 1 to size - 2, which skips the vertex entries at both ends and visits only
        // the crossings.
        for( std::size_t k = 1; k + 1 < path->size(); k++ )
        {
            const auto& step = ( *path )[k];
            EXPECT_EQ( segment_plane_intersection_detection(
                           front.mesh().segment( step.edge ), plane ),
                Position::inside );
            // From the second crossing on, the crossed edge must lie in the triangle across the
            // previous crossed edge, so the path never skips a triangle. `across` is empty before
            // the first crossing.
            if( k > 1 )
            {
                EXPECT_EQ( step.edge.polygon, across.value_or( NO_ID ) );
            }
            across = front.mesh().polygon_adjacent( step.edge );
            EXPECT_LT( point_plane_distance( cuts[k].point, plane ), 1e-12 );
            // Projects the cut point onto the unnormalised from-to direction. Requiring this value
            // to rise strictly at each crossing means the path never turns back.
            const auto reached =
                Vector3D{ front.mesh().point( from ), cuts[k].point }.dot(
                    along );
            EXPECT_GT( reached, progress );
            progress = reached;
        }
        // Determinism: a second object on the same input.
        EXPECT_EQ( trace( front, from, to, plane ), path );
    }

    TEST(
        PropagateAlongSurfaceMacroEdge3D, follows_a_macro_edge_met_on_the_way )
    {
        // The covered block [1, 3] x [0, 2] behind the macro edge (1,0)
        // (1,1) (1,2) (2,2) (3,2) (3,1) (3,0): the plane enters it on the
        // left side, follows it and leaves it on the right side.
        Front front{ 7, 4 };
        // The four covered cells are the grid cells that make up the block behind the macro edge.
        for( const auto& [i, j] :
            { std::pair{ 1, 0 }, { 2, 0 }, { 1, 1 }, { 2, 1 } } )
        {
            front.cover( i, j );
        }
        front.add_macro_edge( { front.v( 1, 0 ), front.v( 1, 1 ),
            front.v( 1, 2 ), front.v( 2, 2 ), front.v( 3, 2 ), front.v( 3, 1 ),
            front.v( 3, 0 ) } );
        const auto from = front.v( 0, 1 );
        const auto to = front.v( 5, 2 );
        const auto path =
            trace( front, from, to, vertical_plane( front, from, to ) );
        ASSERT_TRUE( path );
        // More than six entries: the two ends, the entry crossing, three macro-edge vertices and
        // the exit crossing.
        ASSERT_GT( path->size(), 6U );
        EXPECT_EQ(
            ( *path )[1].edge, front.edge( front.v( 1, 1 ), front.v( 1, 2 ) ) );
        EXPECT_EQ( ( *path )[2], SurfacePath{ front.v( 1, 2 ) } );
        EXPECT_EQ( ( *path )[3], SurfacePath{ front.v( 2, 2 ) } );
        EXPECT_EQ( ( *path )[4], SurfacePath{ front.v( 3, 2 ) } );
        const auto& exit = ( *path )[5];
        EXPECT_FALSE( exit.across );
        EXPECT_EQ( exit.edge, front.edge( front.v( 3, 2 ), front.v( 3, 1 ) ) );
        // The exit edge belongs to a triangle outside the covered macro triangles, so the path has
        // left the block.
        EXPECT_FALSE( front.remesher.is_macro_triangle( exit.edge.polygon ) );
        EXPECT_EQ( path->back(), SurfacePath{ to } );
    }

    TEST( PropagateAlongSurfaceMacroEdge3D,
        geometric_tests_look_ahead_along_the_plane )
    {
        Front front{ 4, 2 };
        const auto from = front.v( 0, 1 );
        const auto to = front.v( 4, 1 );
        // Normal (0, -4, 0): the positive side is below y = 1.
        const auto plane = vertical_plane( front, from, to );
        const detail::PropagateAlongSurfaceMacroEdge3D search{ front.remesher,
            from, to, plane };
        struct Row
        {
            std::string name;
            Point3D p;
            Point3D q;
            bool orientation_ok;
            bool intersection_ok;
        };
        // orientation_ok is true only where p lies on the positive side (y < 1) and q on the
        // negative side. The reversed pair, the pair lying in the plane and the pair starting at y
        // = 2 all give false.
        const std::vector< Row > rows{
            { "positive to negative, ahead", at( 2, 0 ), at( 2, 2 ), true,
                true },
            { "negative to positive", at( 2, 2 ), at( 2, 0 ), false, true },
            { "in the plane", at( 1, 1 ), at( 3, 1 ), false, true },
            { "one point at from", at( 0, 2 ), at( 2, 0 ), false, false },
            { "one point behind from", at( 1, 0 ), at( -1, 2 ), true, false },
        };
        for( const auto& row : rows )
        {
            SCOPED_TRACE( row.name );
            EXPECT_EQ( search.is_edge_orientation_ok( row.p, row.q ),
                row.orientation_ok );
            EXPECT_EQ( search.is_edge_intersection_ok( row.p, row.q ),
                row.intersection_ok );
        }
        // A segment across y = 1 is inside, a segment lying in the plane is parallel, and (2, 0)
        // to (5, 0.5) stays below y = 1 and is outside.
        EXPECT_EQ(
            search.segment_intersects( Segment3D{ at( 2, 0 ), at( 2, 2 ) } ),
            Position::inside );
        EXPECT_EQ(
            search.segment_intersects( Segment3D{ at( 1, 1 ), at( 3, 1 ) } ),
            Position::parallel );
        EXPECT_EQ(
            search.segment_intersects( Segment3D{ at( 2, 0 ), at( 5, 0.5 ) } ),
            Position::outside );
        // Searching from the start vertex back to itself yields an empty SurfacePath.
        EXPECT_EQ( search.next_vertex_intersection( SurfacePath{ from }, from ),
            SurfacePath{} );
    }

    TEST( PropagateAlongPlane, walks_a_bent_surface_up_to_the_height )
    {
        Front front{ 4, 3 };
        bend( front );
        const auto id = front.add_macro_edge( { front.v( 0, 0 ),
            front.v( 1, 0 ), front.v( 2, 0 ), front.v( 3, 0 ) } );
        // The plane bisecting the macro edge's chord, as the apex search
        // builds it.
        const auto& p0 = front.mesh().point( front.v( 0, 0 ) );
        const auto& p1 = front.mesh().point( front.v( 3, 0 ) );
        const auto origin = ( p0 + p1 ) * 0.5;
        // The plane's normal is the chord from p0 to p1 and it passes through the chord's
        // midpoint, so it bisects the chord.
        const Plane plane{ Vector3D{ p0, p1 }, origin };
        const detail::PropagateAlongPlane walker{ front.remesher, plane };
        const auto walk = walker.along_plane( front.steps( id ), 1.7 );
        ASSERT_TRUE( walk );
        std::vector< double > distances;
        for( const auto& step : *walk )
        {
            const auto point =
                detail::walk_step_point( front.mesh(), plane, step );
            EXPECT_LT( point_plane_distance( point, plane ), 1e-12 );
            distances.push_back( point_point_distance( point, origin ) );
        }
        // At least two steps, so there is at least one step within 1.7 and one past it.
        ASSERT_GE( distances.size(), 2U );
        EXPECT_GT( distances.back(), 1.7 );
        // Every step but the last stays within 1.7 of the origin and the last goes past it: the
        // walk stops at the first step beyond the height.
        for( std::size_t k = 0; k + 1 < distances.size(); k++ )
        {
            EXPECT_LE( distances[k], 1.7 );
        }
    }
} // namespace
