/*
 * Tests `try_cut_along_path` with a `CutEdgeRemoval` policy on a flat 5 by 5 grid, in 2D and on a
 * tilted plane in 3D. `Permissions` holds each original triangle's origin and the vertex pairs the
 * caller keeps, and `cut_with` turns it into the origin and may-remove callbacks of the policy.
 * `cuts_between` supplies the cut points of a straight path. After a successful cut,
 * `expect_cut_reported` checks the surface, its area, the chain of path half-edges, the replaced
 * triangles and the edge sources, comparing the sources against geometry through `lies_along`.
 * Each test records counts and area before cutting, because the cut edits the surface in place
 * through the builder.
 */
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <calvex/cutter_surface/cut_along_path.hpp>
#include <lumbra/basic/lumbra_exception.hpp>
#include <support/dimensions.hpp>

#include "cutter_test_support.hpp"

namespace
{
    using namespace morvel;

    // Vertices per grid row; `flat_vertex` indexes row by row, so (4, 1) is 1 * 5 + 4 = 9.
    constexpr index_t FLAT_SIZE = 5;

    index_t flat_vertex( index_t i, index_t j )
    {
        return j * FLAT_SIZE + i;
    }

    template < index_t dimension >
    Point< dimension > flat_point( double x, double y )
    {
        if constexpr( dimension == 2 )
        {
            return Point2D{ { x, y } };
        }
        else
        {
            // A tilted plane: the cut works in the plane of the triangles.
            return Point3D{ { x, y, 0.3 * x + 0.2 * y } };
        }
    }

    // The cutter tests' grid, flat.
    template < index_t dimension >
    test::TestGrid< dimension > flat_grid()
    {
        auto grid = test::make_grid< dimension >( FLAT_SIZE );
        // Only positions change: vertex indices and triangles stay those of `make_grid`, and in 3D
        // whatever third coordinate the grid had is replaced by the plane's.
        for( index_t v = 0; v < grid.surface->nb_vertices(); v++ )
        {
            const auto& point = grid.surface->point( v );
            grid.builder->set_point( v,
                flat_point< dimension >( point.value( 0 ), point.value( 1 ) ) );
        }
        return grid;
    }

    using VertexPair = std::array< index_t, 2 >;

    // What the caller of a cut says: the origin of each triangle of the
    // surface as built, and the edges it keeps.
    struct Permissions
    {
        // Indexed by triangle; any triangle index at or past its size has no origin, as `cut_with`
        // reads it.
        std::vector< index_t > origins;
        // Unordered pairs: `is_kept` matches an edge in either direction.
        std::vector< VertexPair > kept;
    };

    // Linear scan over the kept pairs, comparing the edge's two end vertices in both orders.
    template < index_t dimension >
    bool is_kept( const TriangulatedSurface< dimension >& surface,
        const Permissions& permissions, const PolygonEdge& edge )
    {
        const auto v0 = surface.polygon_edge_vertex( edge, 0 );
        const auto v1 = surface.polygon_edge_vertex( edge, 1 );
        for( const auto& [a, b] : permissions.kept )
        {
            if( ( a == v0 && b == v1 ) || ( a == v1 && b == v0 ) )
            {
                return true;
            }
        }
        return false;
    }

    template < index_t dimension >
    CutAlongPathAttempt< dimension > cut_with(
        const TriangulatedSurface< dimension >& surface,
        TriangulatedSurfaceBuilder< dimension >& builder,
        const Permissions& permissions, index_t from, index_t to,
        std::span< const GeometricSurfacePath< dimension > > cuts )
    {
        // A triangle not covered by `origins`, such as one created by the cut itself, gets NO_ID.
        const auto origin = [&]( index_t triangle ) {
            return triangle < permissions.origins.size()
                       ? permissions.origins[triangle]
                       : NO_ID;
        };
        // An edge may be removed exactly when the caller did not list it as kept.
        const auto may_remove = [&]( const PolygonEdge& edge ) {
            return !is_kept( surface, permissions, edge );
        };
        return try_cut_along_path( surface, builder, from, to, cuts,
            CutEdgeRemoval{ origin, may_remove } );
    }

    // The cut points of the straight path between two vertices.
    template < index_t dimension >
    std::vector< GeometricSurfacePath< dimension > > cuts_between(
        const TriangulatedSurface< dimension >& surface, index_t from,
        index_t to )
    {
        // The vertex path comes first; the cut points are then computed along it.
        const auto path = test::straight_path( surface, from, to );
        return test::straight_cuts< dimension >(
            surface, from, to, std::span< const SurfacePath >{ path } );
    }

    // True when both ends of `edge` lie within 1e-9 of `old` and the two run the same way. The
    // positive dot product tells a half-edge from its twin, which lies on the same segment in the
    // opposite direction.
    template < index_t dimension >
    bool lies_along( const TriangulatedSurface< dimension >& surface,
        const PolygonEdge& edge, const PolygonEdge& old )
    {
        for( const local_index_t end : { 0, 1 } )
        {
            if( test::distance_to_edge(
                    surface.point( surface.polygon_edge_vertex( edge, end ) ),
                    surface, old )
                > 1e-9 )
            {
                return false;
            }
        }
        const Vector< dimension > along{
            surface.point( surface.polygon_edge_vertex( edge, 0 ) ),
            surface.point( surface.polygon_edge_vertex( edge, 1 ) )
        };
        const Vector< dimension > old_along{
            surface.point( surface.polygon_edge_vertex( old, 0 ) ),
            surface.point( surface.polygon_edge_vertex( old, 1 ) )
        };
        return along.dot( old_along ) > 0;
    }

    // What a cut with edge removal promises, beyond a valid surface of the
    // same area: one chain of path half-edges from `from` to `to`, without
    // source; every replaced triangle reported; every half-edge of a new
    // triangle that lies along a half-edge of a replaced one reported in
    // `edges` with that half-edge, and no other.
    template < index_t dimension >
    void expect_cut_reported( const TriangulatedSurface< dimension >& surface,
        index_t nb_old_polygons, double old_area,
        const SurfaceCutPathInfo< dimension >& info, index_t from, index_t to )
    {
        EXPECT_SURFACE_VALID( surface );
        EXPECT_NEAR( test::active_area( surface ), old_area, 1e-9 * old_area );
        // The left path half-edges must link head to tail, starting at `from`; `chain` collects
        // the vertices they pass, including any new ones.
        std::vector< index_t > chain{ from };
        for( const auto& mapping : info.left_path_edges )
        {
            EXPECT_TRUE( surface.is_polygon_active( mapping.key.polygon ) );
            ASSERT_EQ(
                surface.polygon_edge_vertex( mapping.key, 0 ), chain.back() );
            chain.push_back( surface.polygon_edge_vertex( mapping.key, 1 ) );
        }
        EXPECT_EQ( chain.back(), to );
        // Right half-edge i must run from chain[i + 1] back to chain[i], so the two sides pair up
        // as twins along the path.
        ASSERT_EQ( info.right_path_edges.size(), info.left_path_edges.size() );
        std::vector< PolygonEdge > path;
        for( std::size_t i = 0; i < info.right_path_edges.size(); i++ )
        {
            const auto& key = info.right_path_edges[i].key;
            EXPECT_EQ( surface.polygon_edge_vertex( key, 1 ), chain[i] );
            EXPECT_EQ( surface.polygon_edge_vertex( key, 0 ), chain[i + 1] );
            path.push_back( key );
            path.push_back( info.left_path_edges[i].key );
        }
        // Union of the sources of all new triangles, sorted and without duplicates, so a triangle
        // split into several pieces is counted once.
        std::vector< index_t > replaced;
        for( const auto& mapping : info.polygons )
        {
            // New triangles are appended, so their indices start at the old polygon count.
            EXPECT_GE( mapping.key, nb_old_polygons );
            for( const auto source : mapping.sources )
            {
                ASSERT_LT( source, nb_old_polygons );
                replaced.push_back( source );
            }
        }
        std::sort( replaced.begin(), replaced.end() );
        replaced.erase(
            std::unique( replaced.begin(), replaced.end() ), replaced.end() );
        // A triangle is listed as replaced exactly when it is no longer active; this catches both
        // unreported replacements and reported triangles that were left active.
        for( index_t t = 0; t < nb_old_polygons; t++ )
        {
            const bool listed = std::find( replaced.begin(), replaced.end(), t )
                                != replaced.end();
            EXPECT_EQ( listed, !surface.is_polygon_active( t ) )
                << "triangle " << t;
        }
        // For every half-edge of every new triangle, the expected sources are found geometrically
        // among all replaced triangles' half-edges. The reported sources are those of the matching
        // entry in `info.edges`, and the last match wins if the key is listed twice.
        for( const auto& mapping : info.polygons )
        {
            for( local_index_t e = 0; e < 3; e++ )
            {
                const PolygonEdge edge{ mapping.key, e };
                std::vector< PolygonEdge > expected;
                for( const auto old : replaced )
                {
                    for( local_index_t o = 0; o < 3; o++ )
                    {
                        if( lies_along( surface, edge, { old, o } ) )
                        {
                            expected.push_back( { old, o } );
                        }
                    }
                }
                std::vector< PolygonEdge > reported;
                for( const auto& listed : info.edges )
                {
                    if( listed.key == edge )
                    {
                        reported.assign(
                            listed.sources.begin(), listed.sources.end() );
                    }
                }
                const bool on_path =
                    std::find( path.begin(), path.end(), edge ) != path.end();
                // Path half-edges have no counterpart in a replaced triangle and must report none.
                if( on_path )
                {
                    EXPECT_TRUE( reported.empty() );
                    continue;
                }
                // `reported` is not sorted, so the cut must list its sources in `PolygonEdge`
                // order.
                std::sort( expected.begin(), expected.end() );
                EXPECT_EQ( reported, expected )
                    << "triangle " << mapping.key << " edge " << int( e );
            }
        }
    }

    // Lets TYPED_TEST_SUITE run each test once per dimension in `test::Dimensions`.
    template < typename Dimension >
    using CutWithEdgeRemoval = test::DimensionTest< Dimension >;

    TYPED_TEST_SUITE(
        CutWithEdgeRemoval, test::Dimensions, test::DimensionName );
} // namespace

// A path through pieces of one triangle becomes one new edge between its
// ends, with no new vertex, whatever the number of edges it crosses.
TYPED_TEST( CutWithEdgeRemoval, OneEdgeThroughPiecesOfOneTriangle )
{
    constexpr auto dimension = TypeParam::value;
    auto grid = flat_grid< dimension >();
    auto& surface = *grid.surface;
    const auto from = flat_vertex( 0, 0 );
    const auto to = flat_vertex( 4, 1 );
    const auto cuts = cuts_between( surface, from, to );
    // From vertex 0 to vertex 9 the path crosses several grid edges, so the single-edge result is
    // not trivial.
    ASSERT_GE( cuts.size(), 4u );
    // Every triangle has origin 0 and no edge is kept, so every crossed edge may be removed.
    const Permissions permissions{
        std::vector< index_t >( surface.nb_polygons(), 0 ), {}
    };
    const auto nb_polygons = surface.nb_polygons();
    const auto nb_vertices = surface.nb_vertices();
    const auto area = test::active_area( surface );
    const auto attempt = cut_with< dimension >(
        surface, *grid.builder, permissions, from, to, cuts );
    ASSERT_TRUE( attempt.was_cut() ) << attempt.refusal;
    EXPECT_EQ( surface.nb_vertices(), nb_vertices );
    // The whole path is one edge, and as a path edge it has no sources.
    ASSERT_EQ( attempt.info.left_path_edges.size(), 1u );
    EXPECT_TRUE( attempt.info.left_path_edges.front().sources.empty() );
    // The crossed triangles are replaced one for one.
    const auto crossings = std::count_if( cuts.begin(), cuts.end(),
        []( const auto& cut ) { return cut.vertex == NO_ID; } );
    EXPECT_EQ(
        surface.nb_polygons() - nb_polygons, attempt.info.polygons.size() );
    EXPECT_EQ( attempt.info.polygons.size(), std::size_t( crossings ) + 1 );
    expect_cut_reported( surface, nb_polygons, area, attempt.info, from, to );
}

// An edge between pieces of two triangles, an edge the caller keeps, or a
// triangle of no origin is split where the path crosses it, and nowhere
// else.
TYPED_TEST( CutWithEdgeRemoval, KeptEdgesAreSplit )
{
    constexpr auto dimension = TypeParam::value;
    const auto from = flat_vertex( 0, 0 );
    const auto to = flat_vertex( 4, 1 );
    struct Case
    {
        std::string name;
        // From the triangle's lowest corner (i, j), and the fixture.
        index_t ( *origin )( index_t, index_t );
        std::vector< VertexPair > kept;
    };
    const std::vector< Case > cases{
        { "two origins, left and right of x = 2",
            []( index_t i, index_t ) -> index_t { return i < 2 ? 0 : 1; }, {} },
        { "a kept diagonal", []( index_t, index_t ) -> index_t { return 0; },
            { { flat_vertex( 1, 0 ), flat_vertex( 2, 1 ) } } },
        { "a kept border-to-border edge",
            []( index_t, index_t ) -> index_t { return 0; },
            { { flat_vertex( 3, 0 ), flat_vertex( 3, 1 ) } } },
        { "no origin", []( index_t, index_t ) -> index_t { return NO_ID; },
            {} },
    };
    for( const auto& test : cases )
    {
        SCOPED_TRACE( test.name );
        auto grid = flat_grid< dimension >();
        auto& surface = *grid.surface;
        Permissions permissions{ {}, test.kept };
        for( index_t t = 0; t < surface.nb_polygons(); t++ )
        {
            // A triangle's origin comes from its lowest vertex index decoded back to (i, j). For
            // example, 7 gives (2, 1), which has origin 1 in the first case.
            const auto corners = surface.triangle_vertices( t );
            const auto lowest =
                *std::min_element( corners.begin(), corners.end() );
            permissions.origins.push_back(
                test.origin( lowest % FLAT_SIZE, lowest / FLAT_SIZE ) );
        }
        const auto cuts = cuts_between( surface, from, to );
        std::vector< Point< dimension > > expected;
        std::size_t crossings = 0;
        // A crossing needs a new vertex when either side has no origin, when the two sides have
        // different origins, or when the crossed edge is kept.
        for( const auto& cut : cuts )
        {
            if( cut.vertex != NO_ID )
            {
                continue;
            }
            crossings++;
            // Every crossing of an interior path must be on an edge with a triangle across it.
            const auto across = surface.polygon_adjacent( cut.edge );
            ASSERT_TRUE( across );
            if( permissions.origins[cut.edge.polygon] == NO_ID
                || permissions.origins[cut.edge.polygon]
                       != permissions.origins[*across]
                || is_kept( surface, permissions, cut.edge ) )
            {
                expected.push_back( cut.point );
            }
        }
        // Each row keeps at least one crossing.
        ASSERT_FALSE( expected.empty() );
        ASSERT_LE( expected.size(), crossings );
        const auto nb_polygons = surface.nb_polygons();
        const auto nb_vertices = surface.nb_vertices();
        const auto area = test::active_area( surface );
        const auto attempt = cut_with< dimension >(
            surface, *grid.builder, permissions, from, to, cuts );
        ASSERT_TRUE( attempt.was_cut() ) << attempt.refusal;
        // There is one new vertex per crossing that stays split and none for removed edges.
        ASSERT_EQ( surface.nb_vertices() - nb_vertices, expected.size() );
        // New vertices are appended in path order, and the k-th one ends left path half-edge k.
        for( std::size_t k = 0; k < expected.size(); k++ )
        {
            EXPECT_LT( point_point_distance(
                           surface.point( nb_vertices + k ), expected[k] ),
                1e-12 );
            // The chain runs through each new vertex.
            EXPECT_EQ( surface.polygon_edge_vertex(
                           attempt.info.left_path_edges[k].key, 1 ),
                nb_vertices + k );
        }
        expect_cut_reported(
            surface, nb_polygons, area, attempt.info, from, to );
    }
}

// A stretch whose new edge would leave its triangles (two triangles forming
// a quadrilateral that is not convex) is split as without edge removal.
TYPED_TEST( CutWithEdgeRemoval, StretchThatCannotBeRetriangulatedIsSplit )
{
    constexpr auto dimension = TypeParam::value;
    auto surface = TriangulatedSurface< dimension >::create();
    auto builder = TriangulatedSurfaceBuilder< dimension >::create( *surface );
    // `start`, `low`, `high` and `end` make two triangles sharing `low`–`high`. On the line from
    // (0, 0) to (1.2, 1.5), x = 1 gives y = 1.25, which is above `high` at (1, 1), so a direct
    // edge would leave the triangles.
    const auto start = builder->create_point( flat_point< dimension >( 0, 0 ) );
    const auto low = builder->create_point( flat_point< dimension >( 1, -1 ) );
    const auto high = builder->create_point( flat_point< dimension >( 1, 1 ) );
    const auto end =
        builder->create_point( flat_point< dimension >( 1.2, 1.5 ) );
    builder->create_triangle( { start, low, high } );
    builder->create_triangle( { high, low, end } );
    builder->compute_polygon_adjacencies();
    const auto crossed = test::directed_edge( *surface, low, high );
    ASSERT_TRUE( crossed );
    // One cut point in the middle of the shared edge, at (1, 0.5), off the straight line to `end`.
    const std::vector< GeometricSurfacePath< dimension > > cuts{ { *crossed,
        NO_ID, flat_point< dimension >( 1, 0.5 ) } };
    // Both triangles share origin 0 and nothing is kept, so only the geometry blocks the removal.
    const Permissions permissions{ { 0, 0 }, {} };
    const auto area = test::active_area( *surface );
    const auto attempt = cut_with< dimension >(
        *surface, *builder, permissions, start, end, cuts );
    ASSERT_TRUE( attempt.was_cut() ) << attempt.refusal;
    // The four original points plus the split vertex give five, so the new vertex is index 4.
    ASSERT_EQ( surface->nb_vertices(), 5u );
    EXPECT_LT( point_point_distance(
                   surface->point( 4 ), flat_point< dimension >( 1, 0.5 ) ),
        1e-12 );
    expect_cut_reported( *surface, 2, area, attempt.info, start, end );
}

// A refusal found after the check played a retriangulation edits nothing:
// the path comes back onto the edge the retriangulation removed.
TYPED_TEST( CutWithEdgeRemoval, RefusalAfterARetriangulationEditsNothing )
{
    constexpr auto dimension = TypeParam::value;
    auto grid = flat_grid< dimension >();
    auto& surface = *grid.surface;
    const auto from = flat_vertex( 0, 0 );
    const auto middle = flat_vertex( 4, 1 );
    // The path runs from vertex 0 to vertex 9 and then continues past it.
    auto cuts = cuts_between( surface, from, middle );
    ASSERT_EQ( cuts.back().vertex, middle );
    // This is the last edge crossing before `middle`, and a copy of it is appended, so the path
    // returns onto the same edge after reaching `middle`.
    const auto last = cuts[cuts.size() - 2];
    ASSERT_EQ( last.vertex, NO_ID );
    cuts.push_back( last );
    // The path then ends at the first vertex of that crossed edge.
    const auto to = surface.polygon_edge_vertex( last.edge, 0 );
    const Permissions permissions{
        std::vector< index_t >( surface.nb_polygons(), 0 ), {}
    };
    const auto nb_polygons = surface.nb_polygons();
    const auto nb_vertices = surface.nb_vertices();
    const auto attempt = cut_with< dimension >(
        surface, *grid.builder, permissions, from, to, cuts );
    // The refusal names the appended cut point, the last one, and the vertex it cannot be joined
    // to.
    EXPECT_EQ( attempt.refusal, absl::StrCat( "Cut point ", cuts.size() - 1,
                                    " cannot be joined to vertex ", middle ) );
    // Editing nothing means no triangle or vertex was added and none was deactivated.
    EXPECT_EQ( surface.nb_polygons(), nb_polygons );
    EXPECT_EQ( surface.nb_vertices(), nb_vertices );
    for( index_t t = 0; t < nb_polygons; t++ )
    {
        EXPECT_TRUE( surface.is_polygon_active( t ) );
    }
    EXPECT_SURFACE_VALID( surface );
}
