/*
 * Tests the graph that records, for each half-edge of a three-dimensional 3 x 3 grid, the list of
 * macro edge ids lying on it, and the remesher queries built on those lists. Fixture helpers
 * either overwrite a half-edge's list directly in the per-triangle edge_info attribute or append
 * through add_macro_edge_info, while register_macro_edge hands out ids in order from 0. Lookups
 * fall back on the twin's list when a half-edge's own is empty, treat the next unregistered id as
 * under construction, and walk chains of half-edges between registered ends, including through a
 * vertex with two fans. Further tests cover coverage flags, id inheritance when the background is
 * edited, and vertex renumbering of records.
 */
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontal_test_support.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;
    using Ids = std::vector< index_t >;
    using Graph = detail::MacroEdgeGraph< 3 >;

    /// A 3 x 3 grid (vertex (i, j) is 4 j + i) with its remesher, the
    /// polygon attributes created, and `nb_registered` open macro edges.
    class MacroEdgeGraphTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Creates the attributes the graph reads, before any helper writes to edge_info.
            remesher.state().initialize_attributes();
        }

        Graph& graph()
        {
            return remesher.state().graph;
        }

        PolygonEdge edge( index_t from, index_t to ) const
        {
            return background.mesh->polygon_edge_from_vertices( from, to )
                .value();
        }

        void set_ids( const PolygonEdge& half_edge, const Ids& ids )
        {
            // Overwrites one half-edge's list in place: the attribute holds one value per
            // triangle, indexed by local edge, so the triangle's other two lists are untouched.
            graph().edge_info->modify_value(
                half_edge.polygon, [&]( Graph::EdgeInfo& info ) {
                    info[half_edge.edge].assign( ids.begin(), ids.end() );
                } );
        }

        Ids ids( const PolygonEdge& half_edge )
        {
            // Copied into a vector so lists compare directly with Ids.
            const auto& list = graph().macro_edges( half_edge );
            return { list.begin(), list.end() };
        }

        void register_open( index_t count )
        {
            // Ids 0 to count - 1 become registered, all with ends 0 and 1; only their existence
            // matters to the tests that call this.
            for( index_t i = 0; i < count; i++ )
            {
                graph().register_macro_edge( 0, 1, NO_ID );
            }
        }

        /// Records the id along the vertices, on the half-edges running in
        /// the walking direction, or on their twins.
        void record( const Ids& vertices, index_t id, bool on_twins = false )
        {
            for( std::size_t i = 1; i < vertices.size(); i++ )
            {
                // For vertices {4, 5, 6} the id goes on 4 -> 5 and 5 -> 6, or, with on_twins, on 5
                // -> 4 and 6 -> 5.
                const auto from = on_twins ? vertices[i] : vertices[i - 1];
                const auto to = on_twins ? vertices[i - 1] : vertices[i];
                graph().add_macro_edge_info( edge( from, to ), id );
            }
        }

        Ids far_vertices(
            const std::vector< detail::OrientedPolygonEdge >& path )
        {
            Ids result;
            for( const auto& step : path )
            {
                result.push_back( graph().far_vertex( step ) );
            }
            return result;
        }

        Background< 3 > background{ grid< 3 >( 3, 3 ) };
        ConstantMetric< 3 > metric{ 1. };
        ScriptedRemesher< 3 > remesher{ background, metric };
    };

    // own and twin are the lists of 5 -> 6 and 6 -> 5, and last is the expected id.
    struct LastIdCase
    {
        Ids own;
        Ids twin;
        index_t last;
    };

    TEST_F( MacroEdgeGraphTest, last_id_reads_the_twin_only_for_an_empty_list )
    {
        register_open( 10 );
        // The result is the largest id in the half-edge's own list, {2, 9, 4} giving 9; the twin
        // is read only when that list is empty, {3, 7} giving 7, and two empty lists give NO_ID.
        const std::vector< LastIdCase > cases{ { {}, { 3, 7 }, 7 },
            { { 2 }, { 3, 7 }, 2 }, { { 2, 9, 4 }, {}, 9 }, { {}, {}, NO_ID } };
        for( const auto& row : cases )
        {
            set_ids( edge( 5, 6 ), row.own );
            set_ids( edge( 6, 5 ), row.twin );
            // is_edge_on_macro_edge gives the same id as an optional, empty where
            // last_macro_edge_id gives NO_ID.
            EXPECT_EQ( remesher.last_macro_edge_id( edge( 5, 6 ) ), row.last );
            const auto found = remesher.is_edge_on_macro_edge( edge( 5, 6 ) );
            EXPECT_EQ( found.value_or( NO_ID ), row.last );
        }
        // A border half-edge has no twin.
        EXPECT_EQ( remesher.last_macro_edge_id( edge( 0, 1 ) ), NO_ID );
        EXPECT_FALSE( remesher.is_edge_on_macro_edge( edge( 0, 1 ) ) );
        EXPECT_TRUE( remesher.all_macro_edges( edge( 0, 1 ) ).empty() );
    }

    TEST_F( MacroEdgeGraphTest, active_ids_keep_the_one_under_construction )
    {
        register_open( 3 );
        // Ids 0 to 2 are registered, and id 1 gets a second triangle, which drops it from the
        // active ids.
        graph().set_second_triangle( 1, 7 );
        set_ids( edge( 5, 6 ), { 0, 1, 3, 0 } );
        set_ids( edge( 6, 5 ), { 2, 0 } );
        // From own list {0, 1, 3, 0}, 1 goes and 3 stays as the next id to be registered, with
        // order and the repeated 0 kept. all_macro_edges merges both sides into {0, 2, 3}, each id
        // once and without 1.
        EXPECT_EQ(
            remesher.active_macro_edges( edge( 5, 6 ) ), ( Ids{ 0, 3, 0 } ) );
        EXPECT_EQ(
            remesher.all_macro_edges( edge( 5, 6 ) ), ( Ids{ 0, 2, 3 } ) );
        // Id 4 is past the next id, 3, so it is neither registered nor under construction and the
        // lookup throws.
        set_ids( edge( 6, 5 ), { 4 } );
        EXPECT_THROW( (void)remesher.active_macro_edges( edge( 6, 5 ) ),
            std::out_of_range );
    }

    // closed ids get a second triangle for their row only.
    struct ActiveCase
    {
        Ids own;
        Ids twin;
        Ids closed;
        std::optional< index_t > expected;
    };

    TEST_F( MacroEdgeGraphTest, the_only_other_active_id )
    {
        register_open( 10 );
        // The query asks for the only active id other than 5 over both lists: {5} with {5, 8}
        // gives 8; {8, 9} offers two and gives none; nothing else gives none; with 9 closed, {5,
        // 9} with {8} gives 8.
        const std::vector< ActiveCase > cases{ { { 5 }, { 5, 8 }, {}, 8 },
            { { 5 }, { 8, 9 }, {}, std::nullopt },
            { { 5 }, {}, {}, std::nullopt }, { { 5, 9 }, { 8 }, { 9 }, 8 } };
        for( const auto& row : cases )
        {
            set_ids( edge( 5, 6 ), row.own );
            set_ids( edge( 6, 5 ), row.twin );
            for( const auto id : row.closed )
            {
                graph().set_second_triangle( id, 0 );
            }
            EXPECT_EQ( remesher.last_active_macro_edge_id( edge( 5, 6 ), 5 ),
                row.expected );
            // Closures are undone so the rows stay independent.
            for( const auto id : row.closed )
            {
                graph().set_second_triangle( id, NO_ID );
            }
        }
        set_ids( edge( 5, 6 ), { 12 } );
        set_ids( edge( 6, 5 ), {} );
        // Excluding 12 leaves nothing, so the unregistered 12 is never looked up; excluding 5
        // instead makes 12, past the ten registered ids and the next one, throw.
        EXPECT_FALSE( remesher.last_active_macro_edge_id( edge( 5, 6 ), 12 ) );
        EXPECT_THROW(
            (void)remesher.last_active_macro_edge_id( edge( 5, 6 ), 5 ),
            std::out_of_range );
    }

    TEST_F( MacroEdgeGraphTest, oriented_lookup_follows_the_recorded_direction )
    {
        // Registered from 6 to 5 and recorded on 6 -> 5: the unordered lookup finds it either way
        // round, the oriented one only from 6 to 5.
        graph().register_macro_edge( 6, 5, 0 );
        record( { 6, 5 }, 0 );
        EXPECT_EQ( graph().macro_edge_from_vertices( 5, 6 ), 0 );
        EXPECT_EQ( graph().macro_edge_from_oriented_vertices( 6, 5 ), 0 );
        EXPECT_FALSE( graph().macro_edge_from_oriented_vertices( 5, 6 ) );
        EXPECT_FALSE( graph().macro_edge_from_vertices( 5, 10 ) );
    }

    TEST_F( MacroEdgeGraphTest, oriented_lookup_needs_both_ends_and_records )
    {
        struct Case
        {
            std::string name;
            /// Registered ends, then the chain recorded for the same id.
            std::vector< std::pair< Graph::IndexPair, Ids > > macro_edges;
            std::optional< index_t > from_5_to_6;
            std::optional< index_t > from_6_to_5;
        };
        // An id is found only when it is recorded around the asked vertices and its registered
        // ends are that pair in that order. The last case shows that the direction comes from the
        // registered ends: id 1, registered from 5 to 6, is recorded on half-edge 6 -> 5 yet found
        // only from 5 to 6.
        const std::vector< Case > cases{
            { "both sides of a line",
                { { { 5, 6 }, { 5, 6 } }, { { 6, 5 }, { 6, 5 } } }, 0, 1 },
            { "ends without records at 5", { { { 5, 6 }, { 6, 10 } } },
                std::nullopt, std::nullopt },
            { "records without those ends", { { { 5, 10 }, { 5, 6 } } },
                std::nullopt, std::nullopt },
            { "a later id with the ends",
                { { { 5, 10 }, { 5, 6 } }, { { 5, 6 }, { 6, 5 } } }, 1,
                std::nullopt },
        };
        for( const auto& row : cases )
        {
            SCOPED_TRACE( row.name );
            // A fresh background and remesher per row, so ids start again at 0 and records do not
            // pile up.
            Background< 3 > fresh{ grid< 3 >( 3, 3 ) };
            ScriptedRemesher< 3 > own{ fresh, metric };
            own.state().initialize_attributes();
            auto& graph = own.state().graph;
            for( const auto& [ends, chain] : row.macro_edges )
            {
                const auto id =
                    graph.register_macro_edge( ends.first, ends.second, 0 );
                graph.add_macro_edge_info(
                    fresh.mesh->polygon_edge_from_vertices( chain[0], chain[1] )
                        .value(),
                    id );
            }
            EXPECT_EQ( graph.macro_edge_from_oriented_vertices( 5, 6 ),
                row.from_5_to_6 );
            EXPECT_EQ( graph.macro_edge_from_oriented_vertices( 6, 5 ),
                row.from_6_to_5 );
        }
    }

    TEST_F( MacroEdgeGraphTest, an_unregistered_id_fails_only_where_both_meet )
    {
        // Id 0 is written before it is registered: around 6 alone it is
        // passed over; around both ends its recorded ends are read.
        record( { 6, 10 }, 0 );
        EXPECT_FALSE( graph().macro_edge_from_oriented_vertices( 5, 6 ) );
        // Now id 0 lies around both 5 and 6, and reading its ends, with no id registered, throws.
        record( { 5, 6 }, 0 );
        EXPECT_THROW( (void)graph().macro_edge_from_oriented_vertices( 5, 6 ),
            std::out_of_range );
    }

    TEST_F( MacroEdgeGraphTest, walks_an_open_chain_recorded_on_either_side )
    {
        // Each pass registers a new id over the same vertices; the earlier pass's records carry a
        // different id, which the walks pass over.
        for( const bool on_twins : { false, true } )
        {
            SCOPED_TRACE( on_twins );
            const auto id = graph().register_macro_edge( 4, 7, 0 );
            record( { 4, 5, 6, 7 }, id, on_twins );
            // At inner vertex 5 the chain has one step towards each neighbour.
            const auto around =
                remesher.find_edges_around_vertex_on_macro_edge( id, 5 );
            ASSERT_EQ( around.size(), 2 );
            EXPECT_EQ( ( std::set< index_t >{ graph().far_vertex( around[0] ),
                           graph().far_vertex( around[1] ) } ),
                ( std::set< index_t >{ 4, 6 } ) );

            const auto forward = remesher.macro_edge_path( 4, 7, id );
            EXPECT_EQ( far_vertices( forward ), ( Ids{ 5, 6, 7 } ) );
            for( const auto& step : forward )
            {
                // Walking along the recorded half-edge goes from its start.
                EXPECT_EQ( step.opposite, !on_twins );
            }
            EXPECT_EQ( far_vertices( remesher.macro_edge_path( 7, 4, id ) ),
                ( Ids{ 6, 5, 4 } ) );
            // Arriving at 5 from either side goes on to the other side.
            EXPECT_EQ(
                graph().far_vertex(
                    remesher.find_next_edge_on_macro_edge( forward[0], id )
                        .value() ),
                6 );
            // At registered end 7 the walk stops.
            EXPECT_FALSE(
                remesher.find_next_edge_on_macro_edge( forward[2], id ) );
        }
    }

    TEST_F( MacroEdgeGraphTest,
        an_id_under_construction_walks_past_registered_ends )
    {
        // Only id 0 is registered, so id 1 is the next id and counts as under construction.
        register_open( 1 );
        // Id 1 is written on the chain before it is registered.
        record( { 4, 5, 6, 7, 11 }, 1 );
        const auto to_seven = remesher.macro_edge_path( 4, 7, 1 );
        // With no registered ends to stop at, the walk goes on past 7 to 11.
        const auto past =
            remesher.find_next_edge_on_macro_edge( to_seven.back(), 1 );
        ASSERT_TRUE( past );
        EXPECT_EQ( graph().far_vertex( *past ), 11 );

        // Registering id 1 with ends 4 and 7 makes 7 an end, where the walk now stops.
        graph().register_macro_edge( 4, 7, 0 );
        EXPECT_FALSE(
            remesher.find_next_edge_on_macro_edge( to_seven.back(), 1 ) );
    }

    TEST_F(
        MacroEdgeGraphTest, a_closed_border_macro_edge_is_walked_once_around )
    {
        // Start and end are both 0, so the walk stops only after coming back round, with 0 as its
        // last vertex.
        const auto id = graph().register_macro_edge( 0, 0, NO_ID );
        record( { 0, 1, 2, 3, 7, 11, 15, 14, 13, 12, 8, 4, 0 }, id );
        const auto loop = remesher.macro_edge_path( 0, 0, id );
        EXPECT_EQ( far_vertices( loop ),
            ( Ids{ 1, 2, 3, 7, 11, 15, 14, 13, 12, 8, 4, 0 } ) );
    }

    /// Without cells (1, 0) and (0, 1) of the 3 x 3 grid, vertex 5 is all
    /// that joins cell (0, 0) to the rest: two fans there, and the border
    /// passes through it twice, as where a remaining region touches itself.
    class MacroEdgeGraphPinch : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Guards the setup: fewer triangles are found around 5 than it has corners, so its
            // triangles form more than one fan.
            ASSERT_LT( mesh.polygons_around_vertex( 5 ).size(),
                mesh.nb_vertex_corners( 5 ) );
            remesher.state().initialize_attributes();
        }

        Graph& graph()
        {
            return remesher.state().graph;
        }

        /// Searched in every fan, unlike a search around the start vertex.
        PolygonEdge half_edge( index_t from, index_t to ) const
        {
            // Scans every triangle and local edge; on a miss the test is marked failed and a
            // default PolygonEdge comes back.
            for( index_t t = 0; t < mesh.nb_polygons(); t++ )
            {
                for( const local_index_t e : { 0, 1, 2 } )
                {
                    if( mesh.polygon_edge_vertex( { t, e }, 0 ) == from
                        && mesh.polygon_edge_vertex( { t, e }, 1 ) == to )
                    {
                        return PolygonEdge{ t, e };
                    }
                }
            }
            ADD_FAILURE() << "no half-edge " << from << " -> " << to;
            return PolygonEdge{};
        }

        /// Registers a macro edge from the chain's first vertex to its last
        /// and records it on the half-edges running along the chain.
        index_t add_chain( const Ids& chain )
        {
            // The registered ends are the chain's first and last vertices, with NO_ID as the third
            // argument.
            const auto id = graph().register_macro_edge(
                chain.front(), chain.back(), NO_ID );
            for( std::size_t i = 1; i < chain.size(); i++ )
            {
                graph().add_macro_edge_info(
                    half_edge( chain[i - 1], chain[i] ), id );
            }
            return id;
        }

        Background< 3 > background{ grid< 3 >(
            3, 3, []( index_t i, index_t j ) {
                // Keeps every cell except (1, 0) and (0, 1).
                return !( i == 1 && j == 0 ) && !( i == 0 && j == 1 );
            } ) };
        const TriangulatedSurface< 3 >& mesh{ *background.mesh };
        ConstantMetric< 3 > metric{ 1. };
        ScriptedRemesher< 3 > remesher{ background, metric };
    };

    TEST_F( MacroEdgeGraphPinch, chains_pass_through_a_vertex_with_two_fans )
    {
        // Each border chain enters 5 in one fan and leaves it in the other.
        const std::vector< Ids > chains{ { 1, 5, 6, 7 }, { 9, 5, 4 } };
        for( const auto& chain : chains )
        {
            add_chain( chain );
        }
        for( const index_t id : { 0, 1 } )
        {
            SCOPED_TRACE( id );
            const auto& chain = chains[id];
            // At 5 the chain has one step in each fan, two in all.
            EXPECT_EQ(
                remesher.find_edges_around_vertex_on_macro_edge( id, 5 ).size(),
                2 );
            for( const bool forward : { true, false } )
            {
                const Ids vertices =
                    forward ? chain : Ids( chain.rbegin(), chain.rend() );
                // Each chain is walked both ways and must visit its vertices in order, crossing
                // from one fan to the other at 5.
                const auto path = remesher.find_macro_edge_path(
                    vertices.front(), vertices.back(), id );
                ASSERT_TRUE( path ) << "from " << vertices.front();
                Ids reached;
                for( const auto& step : *path )
                {
                    reached.push_back( graph().far_vertex( step ) );
                }
                EXPECT_EQ(
                    reached, Ids( vertices.begin() + 1, vertices.end() ) );
            }
        }
    }

    TEST_F( MacroEdgeGraphPinch,
        a_macro_edge_from_the_vertex_is_found_in_either_fan )
    {
        // One chain leaves 5 in the fan of cell (1, 1), the other in the
        // fan of cell (0, 0).
        const std::vector< Ids > chains{ { 5, 6, 7 }, { 5, 4, 0 } };
        for( const auto& chain : chains )
        {
            add_chain( chain );
        }
        // Lists the ids around 5 across both fans; each chain starts there and must appear exactly
        // once.
        const auto around = graph().macro_edges_around_vertex( 5 );
        for( const index_t id : { 0, 1 } )
        {
            SCOPED_TRACE( id );
            const auto start = chains[id].front();
            const auto end = chains[id].back();
            EXPECT_EQ( std::count( around.begin(), around.end(), id ), 1 );
            EXPECT_EQ( graph().macro_edge_from_vertices( end, start ), id );
            EXPECT_EQ( graph().macro_edge_from_vertices( start, end ), id );
            EXPECT_EQ(
                graph().macro_edge_from_oriented_vertices( start, end ), id );
            EXPECT_FALSE(
                graph().macro_edge_from_oriented_vertices( end, start ) );
            // The new side from end to start is the existing one, walked the
            // other way, not a second side beside it.
            const auto reused = remesher.state().reuse_macro_edge( end, start );
            ASSERT_TRUE( reused );
            EXPECT_EQ( reused->id, id );
            EXPECT_FALSE( reused->created );
            EXPECT_EQ( reused->edges.size(), chains[id].size() - 1 );
        }
    }

    TEST_F( MacroEdgeGraphTest, failures_are_the_exact_standard_errors )
    {
        // Id 0 runs from 4 to 7; vertex 10 is not on it, and id 1 is never registered.
        const auto id = graph().register_macro_edge( 4, 7, 0 );
        record( { 4, 5, 6, 7 }, id );
        try
        {
            (void)graph().find_first_edge( id, 10 );
            ADD_FAILURE() << "no step leaves vertex 10";
        }
        catch( const std::out_of_range& error )
        {
            // Finding the first step from 10 fails in an inlined vector's at(), whose exact
            // message is checked.
            EXPECT_STREQ( error.what(),
                "`InlinedVector::at(size_type) const` failed bounds check" );
        }
        // Starting a path at 10 fails the same bounds check.
        EXPECT_THROW(
            (void)remesher.macro_edge_path( 10, 7, id ), std::out_of_range );
        // The walk stops at end 7, which is not the target.
        EXPECT_THROW( (void)remesher.macro_edge_path( 4, 11, id ),
            std::bad_optional_access );
        // Id 1 is not registered, so reading its vertices or its border flag goes out of range.
        EXPECT_THROW(
            (void)graph().macro_edge_vertices( 1 ), std::out_of_range );
        EXPECT_THROW(
            (void)graph().is_macro_edge_on_boder( 1 ), std::out_of_range );
    }

    TEST_F( MacroEdgeGraphTest, a_way_out_that_stops_short_leaves_the_others )
    {
        const auto id = graph().register_macro_edge( 4, 7, 0 );
        record( { 4, 5, 6, 7 }, id );
        // Stale records leaving 4 that end nowhere.
        record( { 4, 0 }, id );
        record( { 8, 4 }, id );
        // Each way out of 4 is tried and the one reaching 7 is kept; walking from 7, the path ends
        // at 4.
        EXPECT_EQ( far_vertices( remesher.macro_edge_path( 4, 7, id ) ),
            ( Ids{ 5, 6, 7 } ) );
        EXPECT_EQ( far_vertices( remesher.macro_edge_path( 7, 4, id ) ),
            ( Ids{ 6, 5, 4 } ) );
        // No way reaches 11: the walk fails as a walk of its first way does.
        EXPECT_FALSE( remesher.find_macro_edge_path( 4, 11, id ) );
        // find_macro_edge_path reports the failure as an empty optional, macro_edge_path as an
        // exception.
        EXPECT_ANY_THROW( (void)remesher.macro_edge_path( 4, 11, id ) );
    }

    TEST_F(
        MacroEdgeGraphTest, a_loop_that_misses_its_target_ends_with_an_error )
    {
        // Unregistered, so no end stops the walk around the border loop.
        record( { 0, 1, 2, 3, 7, 11, 15, 14, 13, 12, 8, 4, 0 }, 0 );
        try
        {
            (void)remesher.macro_edge_path( 0, 5, 0 );
            ADD_FAILURE() << "the walk never reaches vertex 5";
        }
        catch( const LumbraException& error )
        {
            // The walk comes back to 0 without meeting 5 and throws a LumbraException naming the
            // macro edge and the vertex.
            EXPECT_STREQ( error.what(),
                "[FrontalRemesher::macro_edge_path] "
                "Macro edge 0 does not reach vertex 5" );
        }
    }

    TEST_F( MacroEdgeGraphTest, vertex_and_triangle_coverage )
    {
        // Border vertex 1 counts before anything is recorded; inner vertex 5 does not.
        EXPECT_TRUE( graph().is_vertex_on_macro_edge( 1 ) );
        EXPECT_FALSE( graph().is_vertex_on_macro_edge( 5 ) );
        // Triangle 0 is (0, 1, 5).
        graph().set_output_triangle( 0, 3 );
        EXPECT_TRUE( remesher.is_macro_triangle( 0 ) );
        EXPECT_TRUE( graph().is_vertex_on_macro_edge( 5 ) );
        EXPECT_FALSE( graph().is_vertex_on_macro_edge( 6 ) );

        const std::array< index_t, 1 > triangle{ 0 };
        // Nothing is recorded yet, so id 2 is on none of the triangle's edges.
        EXPECT_FALSE( graph().is_macro_triangle_on_macro_edge( triangle, 2 ) );
        // An inner edge counts on the twin only, a border edge on itself.
        set_ids( edge( 1, 5 ), { 2 } );
        EXPECT_FALSE( graph().is_macro_triangle_on_macro_edge( triangle, 2 ) );
        set_ids( edge( 5, 1 ), { 2 } );
        EXPECT_TRUE( graph().is_macro_triangle_on_macro_edge( triangle, 2 ) );
        set_ids( edge( 0, 1 ), { 6 } );
        EXPECT_TRUE( graph().is_macro_triangle_on_macro_edge( triangle, 6 ) );
        // An empty triangle list is on no macro edge.
        EXPECT_FALSE( graph().is_macro_triangle_on_macro_edge( {}, 6 ) );
    }

    struct InheritanceCase
    {
        std::string name;
        Ids destination;
        Ids source;
        /// 0: another half-edge, 1: the empty edge, 2: the destination.
        int source_kind;
        Ids expected;
    };

    TEST_F( MacroEdgeGraphTest, an_edited_half_edge_inherits_appended_ids )
    {
        // Inheriting appends the source's ids after the destination's own and keeps duplicates:
        // {4} and {4, 6} give {4, 4, 6}. An empty PolygonEdge or the destination itself adds
        // nothing, and the source never changes.
        const std::vector< InheritanceCase > cases{
            { "appends", { 4 }, { 4, 6 }, 0, { 4, 4, 6 } },
            { "empty source", { 4 }, { 4, 6 }, 1, { 4 } },
            { "itself", { 4 }, { 4, 6 }, 2, { 4 } },
            { "nothing to inherit", { 1 }, {}, 0, { 1 } },
        };
        for( const auto& row : cases )
        {
            SCOPED_TRACE( row.name );
            const auto destination = edge( 5, 6 );
            // Same triangle as the destination: one attribute value holds both.
            const auto source = edge( 6, 10 );
            ASSERT_EQ( source.polygon, destination.polygon );
            set_ids( destination, row.destination );
            set_ids( source, row.source );
            const PolygonEdge from = row.source_kind == 0   ? source
                                     : row.source_kind == 1 ? PolygonEdge{}
                                                            : destination;
            graph().update_polygon_edge_info( destination, from );
            EXPECT_EQ( ids( destination ), row.expected );
            EXPECT_EQ( ids( source ), row.source );
        }
    }

    TEST_F(
        MacroEdgeGraphTest, inheriting_within_one_triangle_keeps_both_lists )
    {
        // The destination's second id moves the triangle's lists out of its
        // value while the source is being read, whichever edges they are.
        const index_t triangle = edge( 5, 6 ).polygon;
        // Every ordered pair of distinct local edges of one triangle, with the triangle's value
        // reset before each pair.
        for( const local_index_t to : { 0, 1, 2 } )
        {
            for( const local_index_t from : { 0, 1, 2 } )
            {
                if( from == to )
                {
                    continue;
                }
                SCOPED_TRACE(
                    std::to_string( from ) + " to " + std::to_string( to ) );
                graph().edge_info->set_value( triangle, {} );
                const PolygonEdge destination{ triangle, to };
                const PolygonEdge source{ triangle, from };
                set_ids( destination, { 4 } );
                set_ids( source, { 6 } );
                graph().update_polygon_edge_info( destination, source );
                // Appending 6 to {4} must lose neither list, though both live in the same
                // attribute value.
                EXPECT_EQ( ids( destination ), ( Ids{ 4, 6 } ) );
                EXPECT_EQ( ids( source ), Ids{ 6 } );
            }
        }
    }

    TEST_F(
        MacroEdgeGraphTest, mappings_inherit_in_order_and_skip_empty_sources )
    {
        set_ids( edge( 5, 6 ), { 2 } );
        set_ids( edge( 9, 10 ), { 5, 1 } );
        // Sources {e1, empty edge, key}: only e1 gives its ids.
        graph().update_polygon_edge_info( MultiMapping< PolygonEdge >{
            edge( 5, 6 ), { edge( 9, 10 ), PolygonEdge{}, edge( 5, 6 ) } } );
        // 5 -> 6 keeps its own 2 and gains 5 and 1; the empty edge and the key itself add nothing.
        EXPECT_EQ( ids( edge( 5, 6 ) ), ( Ids{ 2, 5, 1 } ) );

        const std::array< Mapping< PolygonEdge >, 2 > pairs{
            { { edge( 6, 7 ), edge( 9, 10 ) }, { edge( 6, 7 ), edge( 5, 6 ) } }
        };
        // Pairs apply in order: 6 -> 7 gains {5, 1} from 9 -> 10, then {2, 5, 1} from 5 -> 6 as
        // updated above.
        graph().update_polygon_edges_info( pairs );
        EXPECT_EQ( ids( edge( 6, 7 ) ), ( Ids{ 5, 1, 2, 5, 1 } ) );
        EXPECT_EQ( ids( edge( 9, 10 ) ), ( Ids{ 5, 1 } ) );
    }

    TEST_F( MacroEdgeGraphTest, cut_upkeep_returns_right_and_border_path_edges )
    {
        set_ids( edge( 5, 6 ), { 3 } );
        set_ids( edge( 1, 2 ), { 4 } );
        SurfaceCutPathInfo< 3 > cut;
        // Left side: one half-edge inside, one on the border.
        cut.left_path_edges.push_back( { edge( 9, 10 ), { edge( 5, 6 ) } } );
        cut.left_path_edges.push_back( { edge( 0, 1 ), { edge( 1, 2 ) } } );
        cut.edges.push_back( { edge( 10, 11 ), { edge( 9, 10 ) } } );
        // Each left path edge inherits from its source, 9 -> 10 from 5 -> 6 and 0 -> 1 from 1 ->
        // 2; the border one, 0 -> 1, is returned in the first list, and the second, for right path
        // edges, is empty.
        const auto [border, path] = graph().update_edges_info( cut );
        EXPECT_TRUE( path.empty() );
        EXPECT_EQ( border, ( std::vector< PolygonEdge >{ edge( 0, 1 ) } ) );
        EXPECT_EQ( ids( edge( 9, 10 ) ), Ids{ 3 } );
        EXPECT_EQ( ids( edge( 0, 1 ) ), Ids{ 4 } );
        // The other edited half-edges come last: they see the left side's
        // new ids.
        EXPECT_EQ( ids( edge( 10, 11 ) ), Ids{ 3 } );

        // Right path edges with no sources are still returned as the second list, in order.
        cut.right_path_edges.push_back( { edge( 14, 13 ), {} } );
        cut.right_path_edges.push_back( { edge( 13, 12 ), {} } );
        EXPECT_EQ( graph().update_edges_info( cut ).second,
            ( std::vector< PolygonEdge >{ edge( 14, 13 ), edge( 13, 12 ) } ) );
    }

    TEST_F( MacroEdgeGraphTest, recording_and_removing_ids )
    {
        const std::array< PolygonEdge, 2 > chain{ edge( 5, 6 ), edge( 6, 7 ) };
        // update_macro_edge appends the id to each half-edge of the chain, so two calls leave 3
        // there twice.
        graph().update_macro_edge( chain, 3 );
        graph().update_macro_edge( chain, 3 );
        graph().add_macro_edge_info( chain[0], 8 );
        EXPECT_EQ( ids( chain[0] ), ( Ids{ 3, 3, 8 } ) );
        // Removal takes away one occurrence of 3; removing 5, which is absent, changes nothing.
        graph().remove_macro_edge_info( chain[0], 3 );
        graph().remove_macro_edge_info( chain[0], 5 );
        EXPECT_EQ( ids( chain[0] ), ( Ids{ 3, 8 } ) );
    }

    TEST_F( MacroEdgeGraphTest, copies_of_a_vertex_share_its_output_vertex )
    {
        // update_vertex gives each copy vertex 5's output vertex: while 5 has none, copy 1 stays
        // NO_ID; once 5 has 12, both copies take it, overwriting copy 2's own 3, and vertex 9, not
        // involved, keeps 4.
        graph().set_output_vertex( 9, 4 );
        const std::array< index_t, 2 > copies{ 1, 2 };
        graph().update_vertex( 5, copies );
        EXPECT_EQ( graph().output_vertex( 1 ), NO_ID );
        graph().set_output_vertex( 5, 12 );
        graph().set_output_vertex( 2, 3 );
        graph().update_vertex( 5, copies );
        EXPECT_EQ( graph().output_vertex( 1 ), 12 );
        EXPECT_EQ( graph().output_vertex( 2 ), 12 );
        EXPECT_EQ( graph().output_vertex( 9 ), 4 );
    }

    /// Vertex v becomes v + 100.
    struct Shift
    {
        // Adds 100, so every renumbered vertex is easy to spot.
        index_t updated_vertex( index_t vertex ) const
        {
            return vertex + 100;
        }
    };

    TEST_F( MacroEdgeGraphTest, records_renumber_their_vertices_only )
    {
        // A border macro edge from vertex 1 to 2; update renumbers vertex0, vertex1 and a set
        // apex, and leaves point0, length and id as they were.
        detail::MacroEdge< 3 > edge{ remesher, 1, 2,
            detail::MacroEdge< 3 >::BorderType::border };
        const auto before = edge;
        Shift shift;
        edge.update( shift );
        EXPECT_EQ( edge.vertex0, 101 );
        EXPECT_EQ( edge.vertex1, 102 );
        // An apex of NO_ID stays NO_ID instead of being shifted.
        EXPECT_EQ( edge.apex, NO_ID );
        EXPECT_EQ( edge.point0, before.point0 );
        EXPECT_EQ( edge.length, before.length );
        EXPECT_EQ( edge.id, before.id );
        edge.apex = 7;
        edge.update( shift );
        EXPECT_EQ( edge.apex, 107 );

        using Info = ScriptedRemesher< 3 >::Impl::MacroEdgesInfo;
        // Built as id 4 with ends 1 and 2; update renumbers the ends but keeps the id and the
        // half-edges.
        Info info{ 4, 1, 2 };
        info.edges.push_back( PolygonEdge{ 3, 1 } );
        info.update( shift );
        EXPECT_EQ( info.vertex0, 101 );
        EXPECT_EQ( info.vertex1, 102 );
        EXPECT_EQ( info.id, 4 );
        EXPECT_EQ( info.edges.size(), 1 );
        EXPECT_FALSE( info.created );
        // Built from one index, it names split vertex 9, is not created and lists no half-edges.
        const Info met{ 9 };
        EXPECT_EQ( met.vertex, 9 );
        EXPECT_FALSE( met.created );
        EXPECT_TRUE( met.edges.empty() );
    }
} // namespace
