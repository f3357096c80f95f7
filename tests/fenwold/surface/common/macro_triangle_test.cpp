/*
 * Tests the macro triangle steps of a scripted frontal remesher on a 3 x 3 background grid, once
 * per dimension in test::Dimensions. SetUp locks the twelve border vertices and seeds the queue,
 * so every test starts with twelve macro edges, one per border edge. The helpers find background
 * half-edges, copy a queued macro edge with a chosen apex, and record a cut side on the graph. The
 * tests call create_macro_triangle, set_macro_edge_adjacency, remove_macro_triangle, the painting
 * key and has_border_border_edge directly on the remesher's internal state, then check the output
 * mesh, the graph records and the queue.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <absl/hash/hash.h>
#include <gtest/gtest.h>
#include <support/dimensions.hpp>

#include "frontal_test_support.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;
    using Ids = std::vector< index_t >;

    // Record of one side of a macro triangle; the tests fill in its id, its end vertices, its
    // created flag and its background half-edges.
    template < index_t dimension >
    using Info = typename ScriptedRemesher< dimension >::Impl::MacroEdgesInfo;

    /// The 3 x 3 grid (vertex (i, j) is 4 j + i; triangles 0 and 1 are
    /// (0, 1, 5) and (0, 5, 4)) with every border vertex locked, so that
    /// each border edge is one border macro edge, and the queue seeded.
    template < typename T >
    class MacroTriangle : public ::testing::Test
    {
    protected:
        static constexpr auto dimension = T::value;
        using Edge = detail::MacroEdge< dimension >;

        void SetUp() override
        {
            impl().initialize_attributes();
            // The border walked once around, with vertex (i, j) at 4 j + i: the bottom row 0 to 3,
            // up the right column 7, 11, 15, back along the top 14, 13, 12, and down the left
            // column 8, 4.
            for( const auto vertex :
                Ids{ 0, 1, 2, 3, 7, 11, 15, 14, 13, 12, 8, 4 } )
            {
                // Points are added after the attributes exist and before the queue is seeded, the
                // same order used by every fixture in these tests.
                impl().add_remeshed_point( vertex, true );
            }
            impl().initialize_queue();
        }

        typename ScriptedRemesher< dimension >::Impl& impl()
        {
            return remesher.state();
        }

        // Half-edge from -> to of the background; value() expects a triangle on that side, e.g.
        // edge( 0, 1 ) lies in triangle 0 (0, 1, 5).
        PolygonEdge edge( index_t from, index_t to ) const
        {
            return background.mesh->polygon_edge_from_vertices( from, to )
                .value();
        }

        /// The queued record of a macro edge, with its apex set.
        Edge queued( index_t id, index_t apex )
        {
            const auto found = std::find_if( impl().queue.begin(),
                impl().queue.end(),
                [id]( const Edge& candidate ) { return candidate.id == id; } );
            EXPECT_NE( found, impl().queue.end() );
            // A copy, so setting the apex leaves the queued element unchanged.
            auto result = *found;
            result.apex = apex;
            return result;
        }

        /// A side cut along existing background edges: its id recorded on
        /// the half-edges on the right of from -> to, as a cut leaves it.
        Info< dimension > cut_side( index_t from, index_t to, index_t id )
        {
            Info< dimension > info{ id, from, to };
            info.created = true;
            // Each side here is a single background edge, so edges holds only edge( to, from );
            // created marks the id as new, and remove_macro_triangle takes ids back only from
            // created sides.
            info.edges.push_back( edge( to, from ) );
            impl().graph.update_macro_edge( info.edges, id );
            return info;
        }

        // Declared before remesher, which is built from them: members are initialized in
        // declaration order, so these are ready when the remesher's constructor runs.
        Background< dimension > background{ grid< dimension >( 3, 3 ) };
        ConstantMetric< dimension > metric{ 1. };
        ScriptedRemesher< dimension > remesher{ background, metric };
    };
    TYPED_TEST_SUITE( MacroTriangle, test::Dimensions );

    TYPED_TEST( MacroTriangle, closes_its_edges_and_queues_its_new_sides )
    {
        auto& impl = this->impl();
        auto& graph = impl.graph;
        // bottom is the border macro edge 0 -> 1, the base of the first macro triangle.
        const auto bottom =
            graph.macro_edge_from_oriented_vertices( 0, 1 ).value();
        const auto n = graph.nb_macro_edges();
        // The 4 x 4 vertices give 3 border edges per side, 12 in all, one macro edge each, so ids
        // 0 to 11 are taken and new sides start at n = 12.
        ASSERT_EQ( n, 12 );

        // (0, 1) with apex 5 over background triangle 0; both sides new.
        const auto first = this->cut_side( 0, 5, n );
        // Side ids follow the base's winding: (0, 5) takes n = 12 and (5, 1) takes 13, the next
        // free ids.
        const auto second = this->cut_side( 5, 1, n + 1 );
        const std::array< index_t, 1 > covered{ 0 };
        // The arguments are the base, the side from the base's start to the apex, the side from
        // the apex to the base's end, and the background triangles covered.
        impl.create_macro_triangle(
            this->queued( bottom, 5 ), first, second, covered );

        const auto& output = this->remesher.remeshed();
        ASSERT_EQ( output.nb_polygons(), 1 );
        // Corners come out as base start, base end, apex: the output vertices of 0, 1 and 5.
        EXPECT_EQ( output.triangle_vertices( 0 ),
            ( std::array< index_t, 3 >{ graph.output_vertex( 0 ),
                graph.output_vertex( 1 ), graph.output_vertex( 5 ) } ) );
        EXPECT_EQ( graph.output_triangle( 0 ), 0 );
        // A border macro edge holds its triangle in the second slot. The new sides below hold
        // theirs in the first slot, and the reused border edge left later reads NO_ID, then 1.
        EXPECT_EQ( graph.output_triangles( bottom ).second, 0 );
        ASSERT_EQ( graph.nb_macro_edges(), n + 2 );
        EXPECT_EQ( graph.macro_edge_vertices( n ), ( std::pair{ 0u, 5u } ) );
        EXPECT_EQ(
            graph.macro_edge_vertices( n + 1 ), ( std::pair{ 5u, 1u } ) );
        // Each new side has triangle 0 on one side only and is pushed onto the queue as an inner
        // edge, ready to carry the next macro triangle.
        for( const auto id : { n, n + 1 } )
        {
            EXPECT_EQ(
                graph.output_triangles( id ), ( std::pair{ 0u, NO_ID } ) );
            EXPECT_TRUE( std::any_of(
                impl.queue.begin(), impl.queue.end(), [id]( const auto& edge ) {
                    return edge.id == id
                           && edge.type
                                  == std::decay_t<
                                      decltype( edge ) >::BorderType::inner;
                } ) );
        }
        // Nothing across the border edge; the new side walks its cut.
        EXPECT_FALSE( output.polygon_adjacent( PolygonEdge{ 0, 0 } ) );
        // The path from 0 to 5 of side n is the single background edge that cut_side recorded.
        EXPECT_EQ( this->remesher.macro_edge_path( 0, 5, n ).size(), 1 );
        EXPECT_TRUE( graph.is_macro_triangle_on_macro_edge( covered, bottom ) );

        // (0, 5) with apex 4 over triangle 1: reuses border edge (4, 0),
        // cuts (4, 5); the two output triangles meet across (0, 5).
        const auto left =
            graph.macro_edge_from_oriented_vertices( 4, 0 ).value();
        // created keeps its default of false, so this side records no new id and the graph grows
        // by one id only, the one for third, n + 2 = 14.
        Info< TypeParam::value > reused{ left, 0, 4 };
        const auto third = this->cut_side( 4, 5, n + 2 );
        const std::array< index_t, 1 > covered_next{ 1 };
        impl.create_macro_triangle(
            this->queued( n, 4 ), reused, third, covered_next );

        ASSERT_EQ( output.nb_polygons(), 2 );
        // Local edge k runs from corner k: triangle 0 (0, 1, 5) meets triangle 1 along its edge 2,
        // 5 -> 0, and edge 0 of triangle 1 runs back along it.
        EXPECT_EQ( output.polygon_adjacent( PolygonEdge{ 1, 0 } ), 0 );
        EXPECT_EQ( output.polygon_adjacent( PolygonEdge{ 0, 2 } ), 1 );
        EXPECT_FALSE( output.polygon_adjacent( PolygonEdge{ 1, 2 } ) );
        // Side n now holds both output triangles, 0 first and 1 second.
        EXPECT_EQ( graph.output_triangles( n ).second, 1 );
        EXPECT_EQ( graph.output_triangles( left ), ( std::pair{ NO_ID, 1u } ) );
        EXPECT_EQ( graph.nb_macro_edges(), n + 3 );
        EXPECT_TRUE( surface_is_valid( output ) );

        // The reused side read from its other side: the half-edges along it.
        const auto info = impl.macro_edges_info( 0, 5, n ).value();
        // The twin of the half-edge 5 -> 0 that cut_side recorded; the side comes back marked as
        // not created.
        EXPECT_EQ(
            info.edges, ( std::vector< PolygonEdge >{ this->edge( 0, 5 ) } ) );
        EXPECT_FALSE( info.created );
    }

    TYPED_TEST( MacroTriangle, adjacency_needs_a_first_triangle )
    {
        auto& impl = this->impl();
        const auto bottom =
            impl.graph.macro_edge_from_oriented_vertices( 0, 1 ).value();
        // The triangle goes in through the builder alone, so no macro triangle records it; after
        // the call on bottom, every edge of triangle 0 is expected to have no neighbour.
        auto& builder = this->remesher.remeshed_builder();
        builder.create_triangle( { 0, 1, 2 } );
        impl.set_macro_edge_adjacency( 1, 0, 0, bottom );
        for( const local_index_t e : { 0, 1, 2 } )
        {
            EXPECT_FALSE( this->remesher.remeshed().polygon_adjacent(
                PolygonEdge{ 0, e } ) );
        }
    }

    TYPED_TEST( MacroTriangle, removing_a_side_takes_one_id_off_each_edge )
    {
        auto& impl = this->impl();
        auto& graph = impl.graph;
        // One past the graph's count, so the id matches none of the twelve macro edges registered
        // in SetUp.
        const auto id = graph.nb_macro_edges() + 1;
        Info< TypeParam::value > side{ id, 5, 10 };
        side.created = true;
        graph.add_macro_edge_info( this->edge( 5, 6 ), id );
        graph.add_macro_edge_info( this->edge( 5, 6 ), id );
        // Id 2 sits before id on (6, 10), so removal has to look past another id to find it.
        graph.add_macro_edge_info( this->edge( 6, 10 ), 2 );
        graph.add_macro_edge_info( this->edge( 6, 10 ), id );
        Info< TypeParam::value > existing{ 3, 0, 1 };
        // Traced: (5, 6) goes from { id, id } to { id }, (6, 10) from { 2, id } to { 2 }, and (0,
        // 1) keeps the id 0 that bottom got in SetUp.
        impl.remove_macro_triangle( side, existing );
        const auto ids = [&]( index_t from, index_t to ) {
            const auto& list = graph.macro_edges( this->edge( from, to ) );
            return Ids( list.begin(), list.end() );
        };
        EXPECT_EQ( ids( 5, 6 ), Ids{ id } );
        EXPECT_EQ( ids( 6, 10 ), Ids{ 2 } );
        // The existing side was not created: its ids stay.
        EXPECT_EQ( ids( 0, 1 ), Ids{ 0 } );
    }

    TYPED_TEST( MacroTriangle, painting_keys_name_an_edge_by_its_vertices )
    {
        using Key = typename ScriptedRemesher<
            TypeParam::value >::Impl::MacroPolygonEdge;
        const auto& mesh = *this->background.mesh;
        // Interior edge 5-6, built from either half and with either flag, gives a single key: the
        // half-edge 6 -> 5, border false and sorted vertices, so == and the absl hash agree.
        const Key one{ { this->edge( 5, 6 ), true }, mesh };
        const Key other{ { this->edge( 6, 5 ), false }, mesh };
        EXPECT_TRUE( one == other );
        EXPECT_EQ( absl::HashOf( one ), absl::HashOf( other ) );
        EXPECT_EQ( one.edge, this->edge( 6, 5 ) );
        EXPECT_FALSE( one.border );
        EXPECT_EQ( one.vertices, ( std::array< index_t, 2 >{ 5, 6 } ) );
        // Border edge 0 -> 1 has no twin; built with true, its key keeps border set and keeps its
        // own half-edge, and it differs from the interior key.
        const Key border{ { this->edge( 0, 1 ), true }, mesh };
        EXPECT_TRUE( border.border );
        EXPECT_EQ( border.edge, this->edge( 0, 1 ) );
        EXPECT_FALSE( border == one );
    }

    // One row: the candidate vertex, the two ends placed on macro edge 0, and the expected result.
    struct BorderBorderCase
    {
        index_t vertex;
        index_t vertex0;
        index_t vertex1;
        bool expected;
    };

    TYPED_TEST( MacroTriangle, a_border_candidate_on_a_border_edge )
    {
        // Border vertices are those listed in SetUp, and 5, 6 and 9 are inside. The rows expect
        // true only where vertex is 2 and vertex1 is 1, the ends of border edge (1, 2), whatever
        // vertex0 is.
        const std::vector< BorderBorderCase > cases{ { 2, 0, 1, true },
            { 2, 5, 1, true }, { 2, 5, 6, false }, { 5, 0, 1, false },
            { 9, 5, 6, false } };
        for( const auto& row : cases )
        {
            // Macro edge 0 with no apex; only its two ends change from row to row.
            auto edge = this->queued( 0, NO_ID );
            edge.vertex0 = row.vertex0;
            edge.vertex1 = row.vertex1;
            EXPECT_EQ( this->impl().has_border_border_edge( edge, row.vertex ),
                row.expected )
                << row.vertex << " " << row.vertex0 << " " << row.vertex1;
        }
    }
} // namespace
