/*
 * Checks the path pieces of the cutter surface on a small test grid. SurfacePath records one step
 * of a path, either a crossed edge or a passed vertex. SegmentWalk fills the finder's hooks with
 * the plainest answers so the test can reach the base's own members. determine_cuts turns a
 * three-step path into one cut per step, in 2D and in 3D. Initialising the library twice must
 * leave it initialised.
 */
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <calvex/cutter_surface/calvex_cutter_surface.hpp>
#include <calvex/cutter_surface/determine_cuts.hpp>
#include <calvex/cutter_surface/surface_path_finder.hpp>
#include <lumbra/geometry/intersection_detection.hpp>

#include "cutter_test_support.hpp"

namespace
{
    using namespace morvel;

    // The smallest walker over the segment between its ends: enough to
    // reach the base's members and hooks.
    class SegmentWalk : public SurfaceSegmentFinder< 2 >
    {
    public:
        using SurfaceSegmentFinder< 2 >::SurfaceSegmentFinder;

        SurfacePath next_vertex_intersection(
            const SurfacePath&, index_t ) const override
        {
            return {};
        }

        SurfacePath next_edge_intersection(
            const PolygonEdge& entry ) const override
        {
            // Builds a plain crossing of the entry edge. With Position::inside the step holds no
            // vertex, which the finder test checks as NO_ID.
            return SurfacePath{ surface(), entry, Position::inside };
        }

        Position segment_intersects( const Segment2D& segment ) const override
        {
            // Keeps only the position part of the library detector's answer. It tells whether the
            // given segment meets the walk's segment from vertex from to vertex to, and at which
            // end.
            return segment_segment_intersection_detection(
                segment, this->segment() )
                .first;
        }

        bool is_edge_orientation_ok(
            const Point2D&, const Point2D& ) const override
        {
            return true;
        }

        bool is_edge_intersection_ok(
            const Point2D&, const Point2D& ) const override
        {
            return true;
        }
    };
} // namespace

TEST( SurfacePath, StepsThroughVerticesAndAcrossEdges )
{
    // make_grid< 2 >( 3 ) numbers vertices row by row from (0, 0), vertex x + 3y at (x, y). So
    // vertex 4 is (1, 1), 5 is (2, 1) and 8 is (2, 2).
    const auto grid = test::make_grid< 2 >( 3 );
    const auto& surface = *grid.surface;
    // Triangle 0 is (0, 1, 4): its edge 1 runs from vertex 1 to vertex 4.
    const PolygonEdge edge{ 0, 1 };
    struct Case
    {
        Position position;
        index_t vertex;
    };
    // Each case pairs a position with the vertex the step should pick. vertex0 takes the edge's
    // first end (1) and vertex1 its second (4). inside and parallel leave NO_ID, so has_vertex is
    // false for them.
    for( const auto& test : { Case{ Position::vertex0, 1 },
             Case{ Position::vertex1, 4 }, Case{ Position::inside, NO_ID },
             Case{ Position::parallel, NO_ID } } )
    {
        const SurfacePath step{ surface, edge, test.position };
        EXPECT_EQ( step.edge, edge );
        EXPECT_EQ( step.position, test.position );
        EXPECT_EQ( step.vertex, test.vertex );
        EXPECT_EQ( step.has_vertex(), test.vertex != NO_ID );
        EXPECT_TRUE( step.across );
    }
    // A step built from a vertex id alone has no edge (edge.edge is NO_LID) and the position
    // outside.
    const SurfacePath through{ 7 };
    EXPECT_EQ( through.vertex, 7 );
    EXPECT_EQ( through.edge, PolygonEdge{} );
    EXPECT_EQ( through.edge.edge, NO_LID );
    EXPECT_EQ( through.position, Position::outside );
    EXPECT_TRUE( through.across );
    const SurfacePath empty;
    EXPECT_EQ( empty.vertex, NO_ID );
    EXPECT_EQ( empty.edge.polygon, NO_ID );
    EXPECT_TRUE( empty.across );
}

TEST( SurfacePathFinder, EdgeSegmentsAndOppositeCornersAcross )
{
    const auto grid = test::make_grid< 2 >( 3 );
    // The walk follows the grid's diagonal from vertex 0 at (0, 0) to vertex 8 at (2, 2).
    const SegmentWalk walk{ *grid.surface, 0, 8 };
    EXPECT_EQ( &walk.surface(), grid.surface.get() );
    EXPECT_EQ( walk.from(), 0 );
    EXPECT_EQ( walk.to(), 8 );
    EXPECT_EQ( walk.segment().vertices()[1], ( Point2D{ { 2., 2. } } ) );
    const auto segment = walk.edge_segment( { 0, 1 } );
    EXPECT_EQ( segment.vertices()[0], ( Point2D{ { 1., 0. } } ) );
    EXPECT_EQ( segment.vertices()[1], ( Point2D{ { 1., 1. } } ) );
    // Across the diagonal 0 -> 4 of triangle 0 lies triangle 1 (0, 4, 3).
    const auto opposite = walk.adjacent_opposite_vertex( { 0, 2 } );
    // The result names the neighbouring polygon, here 1, and through polygon_vertex its corner
    // opposite the shared diagonal, here 3.
    EXPECT_EQ( opposite.polygon, 1 );
    EXPECT_EQ( grid.surface->polygon_vertex( opposite ), 3 );
    // The bottom edge 0 -> 1 is on the border.
    EXPECT_THROW(
        static_cast< void >( walk.adjacent_opposite_vertex( { 0, 0 } ) ),
        std::bad_optional_access );
    // The edge from (1, 0) to (1, 1) meets the diagonal y = x only at (1, 1), its second end,
    // hence vertex1.
    EXPECT_EQ( walk.segment_intersects( walk.edge_segment( { 0, 1 } ) ),
        Position::vertex1 );
    EXPECT_EQ( walk.next_edge_intersection( { 0, 1 } ).vertex, NO_ID );
}

// from = vertex 0, across the edge 1 -> 5 of the 3 x 3 grid at (1, 0.5),
// then vertex 5 = (2, 1): the straight path from 0 to 5.
TEST( DetermineCuts, OneCutPerStepInPathOrder )
{
    // Runs the same checks for both dimensions, with cuts_of wrapping the determine_cuts overload
    // under test.
    const auto check = []( const auto& grid, const auto& cuts_of ) {
        const auto& surface = *grid.surface;
        const auto crossed = surface.polygon_edge_from_vertices( 1, 4 );
        ASSERT_TRUE( crossed );
        const std::vector< SurfacePath > path{ SurfacePath{ 0 },
            SurfacePath{ surface, *crossed, Position::inside },
            SurfacePath{ 5 } };
        const auto cuts =
            cuts_of( surface, std::span< const SurfacePath >{ path } );
        ASSERT_EQ( cuts.size(), 3u );
        EXPECT_EQ( cuts[0].vertex, 0 );
        EXPECT_EQ( cuts[0].point, surface.point( 0 ) );
        EXPECT_EQ( cuts[1].vertex, NO_ID );
        EXPECT_EQ( cuts[1].edge, *crossed );
        // Vertex 5 is (2, 1), and the line y = x / 2 crosses x = 1 at (1, 0.5), the midpoint of
        // vertices 1 and 4. That point is computed, so it is compared within 1e-12. Vertex cuts
        // must equal the stored points exactly.
        EXPECT_TRUE( cuts[1].point.inexact_equal(
            ( surface.point( 1 ) + surface.point( 4 ) ) * 0.5, 1e-12 ) );
        EXPECT_EQ( cuts[2].vertex, 5 );
        EXPECT_EQ( cuts[2].point, surface.point( 5 ) );
    };
    {
        const auto grid = test::make_grid< 2 >( 3 );
        check( grid, []( const TriangulatedSurface2D& surface,
                         std::span< const SurfacePath > path ) {
            return determine_cuts( surface, 0, 5, path );
        } );
    }
    {
        const auto grid = test::make_grid< 3 >( 3 );
        const auto& surface = *grid.surface;
        // The vertical plane through vertices 0 and 5.
        const Vector3D along{ surface.point( 0 ), surface.point( 5 ) };
        // The direction from vertex 0 to vertex 5 crossed with the z axis gives a horizontal
        // normal. The plane is therefore vertical and holds both ends of the path.
        const Plane plane{ along.cross( Vector3D{ { 0., 0., 1. } } ),
            surface.point( 5 ) };
        check( grid, [&plane]( const TriangulatedSurface3D& mesh,
                         std::span< const SurfacePath > path ) {
            return determine_cuts( mesh, 0, 5, plane, path );
        } );
    }
}

TEST( CalvexCutterSurface, InitialisesOnce )
{
    CalvexCutterSurface::initialize();
    CalvexCutterSurface::initialize();
    EXPECT_TRUE(
        find_or_create_library< CalvexCutterSurface >().is_initialized() );
}
