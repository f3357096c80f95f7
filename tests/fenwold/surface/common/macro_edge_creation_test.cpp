/*
 * Exercises how a two-dimensional frontal remesher creates the sides of new macro triangles on a 3
 * x 3 triangulated grid whose twelve border vertices are locked. Each test fixes what the path
 * search yields by loading one entry into the scripted remesher's paths, cuts and refined lists,
 * then calls reuse_macro_edge, find_new_macro_edge_path, choose_split_point or
 * find_or_create_macro_edge through the remesher's state. The checks look at the returned record
 * (id, ends, half-edges, split vertex, created flag) and at the background: its vertex and
 * triangle counts, its validity and the macro edge ids left on its half-edges. An ImproveCheck
 * carries the queue edge's midpoint and the best distance so far, and the calls update it.
 */
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/geometry/distance.hpp>
#include <support/points.hpp>

#include "frontal_test_support.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;
    using Ids = std::vector< index_t >;
    using Remesher = ScriptedRemesher< 2 >;
    using Impl = Remesher::Impl;
    using Cut = GeometricSurfacePath< 2 >;

    /// The 3 x 3 grid (vertex (i, j) is 4 j + i at (i, j)) with its border
    /// vertices locked and the queue seeded: one border macro edge per
    /// border edge.
    class MacroEdgeCreation : public ::testing::Test
    {
    protected:
        // The list walks the border in order (bottom row, right column, top row back, left column
        // down), so each entry neighbours the next and the last wraps back to 0; the queue is
        // seeded only once every locked point is added.
        void SetUp() override
        {
            impl().initialize_attributes();
            for( const auto vertex :
                Ids{ 0, 1, 2, 3, 7, 11, 15, 14, 13, 12, 8, 4 } )
            {
                impl().add_remeshed_point( vertex, true );
            }
            impl().initialize_queue();
        }

        Impl& impl()
        {
            return remesher.state();
        }

        // Finds the half-edge running from `from` to `to` and unwraps the lookup, so only
        // half-edges present in the background can be named, and a border edge exists in one
        // direction only.
        PolygonEdge edge( index_t from, index_t to ) const
        {
            return background.mesh->polygon_edge_from_vertices( from, to )
                .value();
        }

        /// The queue record of the border macro edge (0, 1).
        detail::MacroEdge< 2 > bottom_edge()
        {
            // Linear search by end vertices; on a miss the test is marked failed and the queue's
            // first record is returned so the caller still has a value to work with.
            for( const auto& queued : impl().queue )
            {
                if( queued.vertex0 == 0 && queued.vertex1 == 1 )
                {
                    return queued;
                }
            }
            ADD_FAILURE() << "no border macro edge (0, 1)";
            return impl().queue.front();
        }

        // Declared before the remesher, which is built from the background and the metric: members
        // are initialised in declaration order.
        Background< 2 > background{ grid< 2 >( 3, 3 ) };
        ConstantMetric< 2 > metric{ 1. };
        Remesher remesher{ background, metric };
    };

    TEST_F(
        MacroEdgeCreation, reuses_a_macro_edge_in_the_reverse_direction_only )
    {
        // The border walk ends with 8, 4, 0, so the left border macro edge runs from 4 to 0;
        // asking for the reverse, 0 to 4, reuses it, while the same direction, 4 to 0, is refused.
        // The unchanged triangle count shows that reuse edits nothing.
        const auto nb_triangles = background.mesh->nb_polygons();
        const auto left =
            impl().graph.macro_edge_from_oriented_vertices( 4, 0 );
        ASSERT_TRUE( left );
        const auto reused = impl().reuse_macro_edge( 0, 4 );
        ASSERT_TRUE( reused );
        EXPECT_FALSE( reused->created );
        EXPECT_EQ( reused->id, *left );
        EXPECT_EQ( reused->vertex0, 0 );
        EXPECT_EQ( reused->vertex1, 4 );
        // A border edge has no twin: the record names the edge itself.
        EXPECT_EQ(
            reused->edges, ( std::vector< PolygonEdge >{ edge( 4, 0 ) } ) );
        EXPECT_TRUE( reused->border_edges.empty() );
        EXPECT_FALSE( reused->vertex );
        EXPECT_FALSE( impl().reuse_macro_edge( 4, 0 ) );
        EXPECT_EQ( background.mesh->nb_polygons(), nb_triangles );

        // An inner macro edge is seen from its other side.
        const auto inner = impl().graph.register_macro_edge( 5, 6, 0 );
        impl().graph.add_macro_edge_info( edge( 5, 6 ), inner );
        EXPECT_EQ( impl().reuse_macro_edge( 6, 5 ).value().edges,
            ( std::vector< PolygonEdge >{ edge( 6, 5 ) } ) );
    }

    // One scripted search: path is what the path search yields (nullopt for none), cuts the points
    // along it, refined the indices of cuts offered as split points, and usable whether a path
    // must come back.
    struct PathCase
    {
        std::string name;
        std::optional< std::vector< SurfacePath > > path;
        std::vector< Cut > cuts;
        Ids refined;
        bool usable;
    };

    TEST_F( MacroEdgeCreation, a_path_through_another_output_vertex_is_refused )
    {
        // From locked 0 to inner 10, across the grid.
        const auto inside = Cut{ edge( 5, 6 ), NO_ID, p2( 1.5, 1 ) };
        // With tolerance 0.05, the point 1e-9 along edge 4-5 lies within it of vertex 4, a locked
        // output vertex other than the ends, so it is refused; the point 1e-9 along edge 4-0 lies
        // within it of end 0 and is accepted. Cutting exactly at ends 0 and 10 is accepted,
        // cutting at locked vertex 1 is not, and an empty path is usable with no cuts.
        const std::vector< PathCase > cases{
            { "no path", std::nullopt, {}, {}, false },
            { "an empty path", std::vector< SurfacePath >{}, {}, {}, true },
            { "through its own ends",
                std::vector< SurfacePath >{ SurfacePath{ 0 } },
                { Cut{ {}, 0, p2( 0, 0 ) }, inside, Cut{ {}, 10, p2( 2, 2 ) } },
                { 1 }, true },
            { "through another output vertex",
                std::vector< SurfacePath >{ SurfacePath{ 0 } },
                { Cut{ {}, 0, p2( 0, 0 ) }, Cut{ {}, 1, p2( 1, 0 ) } }, {},
                false },
            { "snapping onto another output vertex",
                std::vector< SurfacePath >{ SurfacePath{ 0 } },
                { Cut{ edge( 4, 5 ), NO_ID, p2( 1e-9, 1 ) } }, {}, false },
            { "snapping onto an end",
                std::vector< SurfacePath >{ SurfacePath{ 0 } },
                { Cut{ edge( 4, 0 ), NO_ID, p2( 0, 1e-9 ) } }, {}, true },
        };
        for( const auto& row : cases )
        {
            SCOPED_TRACE( row.name );
            // Each list holds a single entry, the answer for this call.
            remesher.paths = { row.path };
            remesher.cuts = { row.cuts };
            remesher.refined = { row.refined };
            const auto found =
                impl().find_new_macro_edge_path( bottom_edge(), 0, 10, 0.05 );
            // A refused path comes back with no cuts and with refined cleared, whatever was
            // scripted.
            ASSERT_EQ( found.cuts.has_value(), row.usable );
            if( row.usable )
            {
                EXPECT_EQ( found.cuts->size(), row.cuts.size() );
                EXPECT_EQ( found.refined, row.refined );
            }
            else
            {
                EXPECT_TRUE( found.refined.empty() );
            }
        }
    }

    // refined lists candidate indices into the cuts, best_before seeds the ImproveCheck, and
    // chosen is the expected index.
    struct SplitCase
    {
        std::string name;
        Ids refined;
        double best_before;
        std::optional< index_t > chosen;
    };

    TEST_F(
        MacroEdgeCreation, split_points_must_be_inner_far_from_ends_and_nearer )
    {
        // Candidates for a side from 0 to 10, whose midpoint is (1, 1); the
        // queue edge runs from (0, 0) to (1, 0).
        const std::vector< Cut > cuts{
            Cut{ {}, 5, p2( 1, 1 ) },                  // 0: inner vertex
            Cut{ {}, 1, p2( 1, 0 ) },                  // 1: border vertex
            Cut{ edge( 5, 6 ), NO_ID, p2( 1.5, 1 ) },  // 2: inner edge
            Cut{ edge( 1, 2 ), NO_ID, p2( 1.5, 0 ) },  // 3: border edge
            Cut{ edge( 1, 5 ), NO_ID, p2( 1, 0.01 ) }, // 4: near an end
            Cut{ edge( 5, 9 ), NO_ID, p2( 1, 1.5 ) },  // 5: as near as 2
            Cut{ edge( 6, 10 ), NO_ID, p2( 2, 1.2 ) }, // 6: inner edge
        };
        const auto max = std::numeric_limits< double >::max();
        // Among the candidates that pass, the one nearest the side's midpoint (1, 1) wins: in {2,
        // 6, 0}, cut 0 is 0 away, cut 2 is 0.5 and cut 6 about 1.02. Cuts 2 and 5 are both 0.5
        // away, so the earlier one in refined wins. The winner must also be nearer the queue edge
        // midpoint (0.5, 0) than best_before: cut 0 is sqrt(1.25), about 1.118, away, above 1.0
        // but below 1.2. Cut 4 is 0.01 from vertex 1 at (1, 0), the queue edge's end, inside
        // tolerance 0.05.
        const std::vector< SplitCase > cases{
            { "border vertex", { 1 }, max, std::nullopt },
            { "border edge", { 3 }, max, std::nullopt },
            { "within the tolerance of an end", { 4 }, max, std::nullopt },
            { "nearest to the middle", { 2, 6, 0 }, max, 0 },
            { "tie: earlier index", { 5, 2 }, max, 5 },
            { "tie: earlier index again", { 2, 5 }, max, 2 },
            { "not nearer than an earlier split", { 0, 2, 6 }, 1.0,
                std::nullopt },
            { "only the nearer ones count", { 0, 6 }, 1.2, 0 },
        };
        const auto queue_edge = bottom_edge();
        for( const auto& row : cases )
        {
            SCOPED_TRACE( row.name );
            Impl::ImproveCheck check{ p2( 0.5, 0 ), row.best_before };
            const auto chosen = impl().choose_split_point(
                queue_edge, 0, 10, row.refined, cuts, 0.05, check );
            EXPECT_EQ( chosen, row.chosen );
            // On success best_distance becomes the winner's distance to the queue edge midpoint;
            // with no winner it keeps best_before, in most rows the largest double.
            EXPECT_EQ(
                check.best_distance, chosen ? point_point_distance(
                                         cuts[*chosen].point, check.midpoint )
                                            : row.best_before );
        }

        // A vertex touching a covered triangle is refused too.
        impl().graph.set_output_triangle(
            background.mesh->polygons_around_vertex( 5 ).front().polygon, 0 );
        Impl::ImproveCheck check{ p2( 0.5, 0 ) };
        const Ids vertex_only{ 0 };
        EXPECT_FALSE( impl().choose_split_point(
            queue_edge, 0, 10, vertex_only, cuts, 0.05, check ) );
        // Index 7 is past the seven cuts (0 to 6), and the lookup throws std::out_of_range rather
        // than reading beyond them.
        const Ids outside{ 7 };
        EXPECT_THROW( (void)impl().choose_split_point(
                          queue_edge, 0, 10, outside, cuts, 0.05, check ),
            std::out_of_range );
    }

    TEST_F(
        MacroEdgeCreation, split_points_beside_another_macro_edge_are_refused )
    {
        // An inner macro edge from (1, 1) to (2, 1); the candidates lie
        // above it or beyond its end, the queue edge's own macro edge far
        // below.
        auto& graph = impl().graph;
        // Macro edge from 5 at (1, 1) to 6 at (2, 1); every candidate lies near vertex 6, so
        // closeness to this macro edge decides.
        const auto inner = graph.register_macro_edge( 5, 6, 0 );
        graph.add_macro_edge_info( edge( 5, 6 ), inner );
        // Vertical offsets from vertex 6 of 1e-4 and 0.04 fall inside tolerance 0.05 and are
        // refused, while 0.06 falls outside and is accepted; the last point, about 1.4e-4 from
        // vertex 6 on edge 6-11, is refused as well.
        const struct
        {
            std::string name;
            Cut cut;
            bool chosen;
        } cases[]{
            { "a hair's breadth above",
                Cut{ edge( 6, 10 ), NO_ID, p2( 2, 1 + 1e-4 ) }, false },
            { "within the tolerance",
                Cut{ edge( 6, 10 ), NO_ID, p2( 2, 1.04 ) }, false },
            { "beyond the tolerance",
                Cut{ edge( 6, 10 ), NO_ID, p2( 2, 1.06 ) }, true },
            // The triangles across this edge do not touch the macro edge.
            { "beside its end",
                Cut{ edge( 6, 11 ), NO_ID, p2( 2 + 1e-4, 1 + 1e-4 ) }, false },
        };
        for( const auto& row : cases )
        {
            SCOPED_TRACE( row.name );
            const std::vector< Cut > cuts{ row.cut };
            // A fresh check per row, since a chosen point lowers best_distance and would raise the
            // bar for later rows.
            Impl::ImproveCheck check{ p2( 0.5, 0 ) };
            const auto chosen = impl().choose_split_point(
                bottom_edge(), 0, 10, Ids{ 0 }, cuts, 0.05, check );
            EXPECT_EQ( chosen.has_value(), row.chosen );
        }
    }
} // namespace

namespace
{
    /// Whether the triangle of the half-edge lies on the right of the
    /// segment from a to b.
    bool lies_right_of( const TriangulatedSurface< 2 >& mesh,
        const PolygonEdge& edge, const Point2D& a, const Point2D& b )
    {
        // The z component of (b - a) x (centre - a): a negative value means the barycentre lies
        // clockwise of the direction from a to b. For a = (0, 0), b = (2, 1) and centre (1, 0) it
        // is 2 * 0 - 1 * 1 = -1, so on the right.
        const auto centre = mesh.polygon_barycenter( edge.polygon );
        const auto cross = ( b.value( 0 ) - a.value( 0 ) )
                               * ( centre.value( 1 ) - a.value( 1 ) )
                           - ( b.value( 1 ) - a.value( 1 ) )
                                 * ( centre.value( 0 ) - a.value( 0 ) );
        return cross < 0;
    }

    TEST_F( MacroEdgeCreation, cuts_a_side_along_an_existing_edge )
    {
        // An empty scripted path means 0 and 5 are joined directly; they share a grid edge, so no
        // point is inserted.
        const auto n = impl().graph.nb_macro_edges();
        const auto nb_vertices = background.mesh->nb_vertices();
        remesher.paths = { std::vector< SurfacePath >{} };
        Impl::ImproveCheck check{ p2( 0.5, 0 ) };
        const auto side = impl().find_or_create_macro_edge(
            0, 5, n, 0.05, check, bottom_edge() );
        ASSERT_TRUE( side );
        EXPECT_TRUE( side->created );
        EXPECT_EQ( side->id, n );
        EXPECT_EQ( side->vertex0, 0 );
        EXPECT_EQ( side->vertex1, 5 );
        // The half-edge kept is 5 -> 0, whose triangle lies right of the walk 0 -> 5, so it runs
        // against the walk.
        EXPECT_EQ(
            side->edges, ( std::vector< PolygonEdge >{ edge( 5, 0 ) } ) );
        EXPECT_TRUE( side->border_edges.empty() );
        EXPECT_FALSE( side->vertex );
        EXPECT_EQ( background.mesh->nb_vertices(), nb_vertices );
        // Recorded but not registered: the walk reads it as under
        // construction.
        EXPECT_EQ( impl().graph.nb_macro_edges(), n );
        // The walk finds the id on 5 -> 0 and takes that step with opposite false, because the
        // half-edge runs against the walk.
        const auto path = remesher.macro_edge_path( 0, 5, n );
        ASSERT_EQ( path.size(), 1 );
        EXPECT_FALSE( path[0].opposite );
        EXPECT_TRUE( surface_is_valid( *background.mesh ) );

        // Taken back: the id leaves the background.
        impl().remove_macro_edge( *side );
        EXPECT_TRUE( impl().graph.macro_edges( edge( 5, 0 ) ).empty() );
    }

    TEST_F( MacroEdgeCreation, cuts_a_side_across_triangles_on_its_right )
    {
        auto& graph = impl().graph;
        const auto n = graph.nb_macro_edges();
        const auto nb_vertices = background.mesh->nb_vertices();
        // Ids already on the edge the cut crosses, one per side.
        graph.add_macro_edge_info( edge( 1, 5 ), 7 );
        graph.add_macro_edge_info( edge( 5, 1 ), 8 );
        remesher.paths = { std::vector< SurfacePath >{ SurfacePath{ 0 } } };
        remesher.cuts = { { Cut{ edge( 1, 5 ), NO_ID, p2( 1, 0.5 ) } } };
        Impl::ImproveCheck check{ p2( 0.5, 0 ) };
        const auto side = impl().find_or_create_macro_edge(
            0, 6, n, 0.05, check, bottom_edge() );
        ASSERT_TRUE( side );
        ASSERT_TRUE( side->created );
        ASSERT_TRUE( surface_is_valid( *background.mesh ) );
        ASSERT_EQ( background.mesh->nb_vertices(), nb_vertices + 1 );
        // The inserted point is appended, so it takes index nb_vertices.
        const auto middle = nb_vertices;
        EXPECT_EQ( background.mesh->point( middle ), p2( 1, 0.5 ) );
        EXPECT_FALSE( remesher.is_macro_vertex( middle ) );

        ASSERT_EQ( side->edges.size(), 2 );
        for( const auto& half_edge : side->edges )
        {
            // Vertex 6 is at (2, 1), so every recorded half-edge must have its triangle right of
            // the side 0 -> 6.
            EXPECT_TRUE( lies_right_of(
                *background.mesh, half_edge, p2( 0, 0 ), p2( 2, 1 ) ) );
            EXPECT_TRUE( graph.is_edge_on_macro_edge( n, half_edge ) );
        }
        const auto path = remesher.macro_edge_path( 0, 6, n );
        ASSERT_EQ( path.size(), 2 );
        EXPECT_EQ( graph.far_vertex( path[0] ), middle );
        EXPECT_EQ( graph.far_vertex( path[1] ), 6 );

        // Both halves of the crossed edge keep its ids, side by side.
        const auto ids = [&]( index_t from, index_t to ) {
            const auto& list = graph.macro_edges( edge( from, to ) );
            return Ids( list.begin(), list.end() );
        };
        // Splitting 1-5 at middle gives 1 -> middle and middle -> 5, which keep the 7 of 1 -> 5,
        // and their twins, which keep the 8 of 5 -> 1.
        EXPECT_EQ( ids( 1, middle ), Ids{ 7 } );
        EXPECT_EQ( ids( middle, 5 ), Ids{ 7 } );
        EXPECT_EQ( ids( 5, middle ), Ids{ 8 } );
        EXPECT_EQ( ids( middle, 1 ), Ids{ 8 } );
    }

    TEST_F( MacroEdgeCreation, refuses_a_side_already_running_that_way )
    {
        // The bottom border macro edge already runs 0 -> 1, so a new side 0 -> 1 is refused, while
        // 1 -> 0 reuses it without creating anything.
        Impl::ImproveCheck check{ p2( 0.5, 0 ) };
        EXPECT_FALSE( impl().find_or_create_macro_edge(
            0, 1, 12, 0.05, check, bottom_edge() ) );
        const auto reused = impl().find_or_create_macro_edge(
            1, 0, 12, 0.05, check, bottom_edge() );
        ASSERT_TRUE( reused );
        EXPECT_FALSE( reused->created );
        // No path at all.
        EXPECT_FALSE( impl().find_or_create_macro_edge(
            0, 10, 12, 0.05, check, bottom_edge() ) );
    }

    TEST_F(
        MacroEdgeCreation, a_reverse_side_whose_chain_breaks_fails_the_attempt )
    {
        auto& graph = impl().graph;
        const auto n = graph.nb_macro_edges();
        // Registered from 5 to 10, which share an edge, but its chain leaves
        // 10 towards 11 and stops there: no walk joins its ends.
        const auto broken = graph.register_macro_edge( 5, 10, 0 );
        graph.add_macro_edge_info( edge( 10, 11 ), broken );
        graph.add_macro_edge_info( edge( 4, 5 ), broken );
        ASSERT_EQ( graph.macro_edge_from_oriented_vertices( 5, 10 ), broken );
        const auto nb_triangles = background.mesh->nb_polygons();
        // A cut along the edge 10 -> 5 would be possible.
        remesher.paths = { std::vector< SurfacePath >{} };
        Impl::ImproveCheck check{ p2( 0.5, 0 ) };
        // Reversing the broken id fails, and the attempt leaves the triangles, half-edge 10 -> 5
        // and the number of macro edges as they were, even with a direct cut scripted.
        EXPECT_FALSE( impl().reuse_macro_edge( 10, 5 ) );
        EXPECT_FALSE( impl().find_or_create_macro_edge(
            10, 5, n + 1, 0.05, check, bottom_edge() ) );
        EXPECT_EQ( background.mesh->nb_polygons(), nb_triangles );
        EXPECT_TRUE( graph.macro_edges( edge( 10, 5 ) ).empty() );
        EXPECT_EQ( graph.nb_macro_edges(), n + 1 );
    }

    TEST_F( MacroEdgeCreation, a_split_at_a_vertex_edits_nothing )
    {
        const auto nb_vertices = background.mesh->nb_vertices();
        const auto nb_triangles = background.mesh->nb_polygons();
        // The only candidate is vertex 5 itself; instead of cutting, the call returns a record
        // naming 5 as the split vertex to retry with.
        remesher.paths = { std::vector< SurfacePath >{ SurfacePath{ 0 } } };
        remesher.cuts = { { Cut{ {}, 5, p2( 1, 1 ) } } };
        remesher.refined = { { 0 } };
        Impl::ImproveCheck check{ p2( 0.5, 0 ) };
        const auto retry = impl().find_or_create_macro_edge(
            0, 10, 12, 0.05, check, bottom_edge() );
        ASSERT_TRUE( retry );
        EXPECT_EQ( retry->vertex, 5 );
        EXPECT_FALSE( retry->created );
        EXPECT_EQ( background.mesh->nb_vertices(), nb_vertices );
        EXPECT_EQ( background.mesh->nb_polygons(), nb_triangles );
        // The distance from (1, 1) to the queue edge midpoint (0.5, 0): sqrt(0.5^2 + 1^2) =
        // sqrt(1.25).
        EXPECT_DOUBLE_EQ( check.best_distance, std::sqrt( 1.25 ) );
    }

    /// A path the cutter cannot join (its two points share no triangle, as
    /// points a hair from a vertex can leave it): the attempt fails with
    /// the background and the macro edges as they were.
    TEST_F( MacroEdgeCreation, a_cut_the_cutter_refuses_fails_without_edit )
    {
        const auto nb_vertices = background.mesh->nb_vertices();
        const auto nb_triangles = background.mesh->nb_polygons();
        const auto nb_macro_edges = impl().graph.nb_macro_edges();
        remesher.paths = { std::vector< SurfacePath >{ SurfacePath{ 0 } } };
        // (1, 0.5) lies on edge 1-5 and (2, 1.5) on edge 6-10, and no triangle holds both; with no
        // refined index there is no split to fall back on.
        remesher.cuts = { { Cut{ edge( 1, 5 ), NO_ID, p2( 1, 0.5 ) },
            Cut{ edge( 6, 10 ), NO_ID, p2( 2, 1.5 ) } } };
        remesher.refined = { {} };
        Impl::ImproveCheck check{ p2( 0.5, 0 ) };
        EXPECT_FALSE( impl().find_or_create_macro_edge(
            0, 10, 12, 0.05, check, bottom_edge() ) );
        EXPECT_EQ( background.mesh->nb_vertices(), nb_vertices );
        EXPECT_EQ( background.mesh->nb_polygons(), nb_triangles );
        EXPECT_EQ( impl().graph.nb_macro_edges(), nb_macro_edges );
        EXPECT_TRUE( surface_is_valid( *background.mesh ) );
    }

    TEST_F( MacroEdgeCreation, a_split_inside_an_edge_inserts_one_point )
    {
        auto& graph = impl().graph;
        // Id 4 on half-edge 5 -> 6 shows what the inserted point does to ids already on the edge
        // it splits.
        graph.add_macro_edge_info( edge( 5, 6 ), 4 );
        const auto nb_vertices = background.mesh->nb_vertices();
        remesher.paths = { std::vector< SurfacePath >{ SurfacePath{ 0 } } };
        remesher.cuts = { { Cut{ edge( 5, 6 ), NO_ID, p2( 1.5, 1 ) } } };
        remesher.refined = { { 0 } };
        Impl::ImproveCheck check{ p2( 0.5, 0 ) };
        const auto retry = impl().find_or_create_macro_edge(
            0, 10, 12, 0.05, check, bottom_edge() );
        ASSERT_TRUE( retry );
        ASSERT_EQ( background.mesh->nb_vertices(), nb_vertices + 1 );
        EXPECT_EQ( retry->vertex, nb_vertices );
        EXPECT_EQ( background.mesh->point( nb_vertices ), p2( 1.5, 1 ) );
        EXPECT_TRUE( surface_is_valid( *background.mesh ) );
        // Both halves of 5 -> 6 around the new point carry id 4.
        for( const auto& [from, to] :
            std::vector< std::pair< index_t, index_t > >{
                { 5, nb_vertices }, { nb_vertices, 6 } } )
        {
            const auto& ids = graph.macro_edges( edge( from, to ) );
            EXPECT_EQ( Ids( ids.begin(), ids.end() ), Ids{ 4 } );
        }
    }

    TEST( MacroEdgeCreationOnBorder, a_side_along_the_border_is_kept_apart )
    {
        // Only the four corners are locked, so the border macro edges run corner to corner and
        // vertex 1 is not an output vertex.
        auto background = grid< 2 >( 3, 3 );
        const ConstantMetric< 2 > metric{ 1. };
        Remesher remesher{ background, metric };
        auto& impl = remesher.state();
        impl.initialize_attributes();
        for( const auto corner : Ids{ 0, 3, 15, 12 } )
        {
            impl.add_remeshed_point( corner, true );
        }
        impl.initialize_queue();
        const auto n = impl.graph.nb_macro_edges();
        remesher.paths = { std::vector< SurfacePath >{ SurfacePath{ 0 } } };
        remesher.cuts = { { Cut{ {}, 1, p2( 1, 0 ) } } };
        // (1.5, 0) is halfway between corners 0 and 3.
        Impl::ImproveCheck check{ p2( 1.5, 0 ) };
        const auto side = impl.find_or_create_macro_edge(
            0, 2, n, 0.05, check, impl.queue.front() );
        ASSERT_TRUE( side );
        EXPECT_TRUE( side->created );
        // A side along the border lists its half-edges in border_edges instead of edges, in
        // walking order 0 -> 1 then 1 -> 2, and each carries the new id n.
        EXPECT_TRUE( side->edges.empty() );
        const auto& mesh = *background.mesh;
        EXPECT_EQ( side->border_edges,
            ( std::vector< PolygonEdge >{
                mesh.polygon_edge_from_vertices( 0, 1 ).value(),
                mesh.polygon_edge_from_vertices( 1, 2 ).value() } ) );
        for( const auto& half_edge : side->border_edges )
        {
            EXPECT_TRUE( impl.graph.is_edge_on_macro_edge( n, half_edge ) );
        }
    }
} // namespace
