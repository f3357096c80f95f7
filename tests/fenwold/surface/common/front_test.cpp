/*
 * Tests how queue initialisation turns locked border vertices into border chains (macro edges),
 * and how it falls back to a seed triangle when no border vertex is locked. Each test wraps a
 * background grid or octahedron in a ScriptedRemesher and calls initialize_attributes, then locks
 * any vertices, then calls initialize_queue. It then reads back the macro edge graph, the queue
 * and the remeshed output. The lock and border_ids helpers work on the same remesher state: lock
 * adds output vertices, and border_ids reads the macro edge ids the graph recorded on each
 * background border edge. The last test checks the 10001-edge cap on a chain and the warning it
 * logs.
 */
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <absl/strings/str_cat.h>
#include <gtest/gtest.h>
#include <support/dimensions.hpp>

#include "frontal_test_support.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;
    using Ids = std::vector< index_t >;
    using BorderType = detail::MacroEdge< 3 >::BorderType;

    /// The border loop of the 3 x 3 grid, in the direction of its edges.
    const Ids grid_border{ 0, 1, 2, 3, 7, 11, 15, 14, 13, 12, 8, 4 };

    // Adds each vertex as a remeshed point flagged true, in the order given. The chain test
    // expects the output vertex count to equal the number of locks afterwards. Call it after
    // initialize_attributes and before initialize_queue.
    template < index_t dimension >
    void lock( ScriptedRemesher< dimension >& remesher, const Ids& vertices )
    {
        for( const auto vertex : vertices )
        {
            remesher.state().add_remeshed_point( vertex, true );
        }
    }

    /// The macro edge ids recorded on the border edges of the loop, in
    /// loop order (one id each, else a failure).
    template < index_t dimension >
    Ids border_ids( ScriptedRemesher< dimension >& remesher, const Ids& loop )
    {
        Ids result;
        const auto& mesh = remesher.background_mesh();
        for( std::size_t i = 0; i < loop.size(); i++ )
        {
            // The edge runs from loop[i] to the next loop vertex, wrapping to loop[0] after the
            // last one. value() throws std::bad_optional_access if the loop is listed against the
            // direction of the border edges.
            const auto edge = mesh.polygon_edge_from_vertices(
                                      loop[i], loop[( i + 1 ) % loop.size()] )
                                  .value();
            const auto& ids = remesher.state().graph.macro_edges( edge );
            EXPECT_LE( ids.size(), 1 );
            // A border edge that carries no chain, such as one on a loop without locks, yields
            // NO_ID instead of failing.
            result.push_back( ids.empty() ? NO_ID : ids[0] );
        }
        return result;
    }

    struct ChainCase
    {
        // Locked border vertices, not necessarily in loop order. The chains are compared as a set,
        // so their numbering does not matter.
        Ids locks;
        /// (start, end, number of border edges) of each chain.
        std::set< std::tuple< index_t, index_t, std::size_t > > chains;
    };

    TEST( FrontInitialisation, one_border_chain_per_stretch_between_locks )
    {
        // Worked from grid_border: with locks 0 and 3, the chain 0,1,2,3 has 3 edges and the chain
        // 3,7,11,15,14,13,12,8,4,0 has 9. A single lock at 0 gives one chain from 0 back to 0 over
        // all 12 edges.
        const std::vector< ChainCase > cases{
            { { 0 }, { { 0, 0, 12 } } },
            { { 0, 3 }, { { 0, 3, 3 }, { 3, 0, 9 } } },
            { { 15, 2, 8, 0 },
                { { 0, 2, 2 }, { 2, 15, 4 }, { 15, 8, 4 }, { 8, 0, 2 } } },
        };
        for( const auto& row : cases )
        {
            // The lock counts 1, 2 and 4 differ, so they are enough to tell the cases apart.
            SCOPED_TRACE( row.locks.size() );
            auto background = grid< 3 >( 3, 3 );
            const ConstantMetric< 3 > metric{ 1. };
            ScriptedRemesher< 3 > remesher{ background, metric };
            auto& impl = remesher.state();
            impl.initialize_attributes();
            lock( remesher, row.locks );
            // Locks are added before this call so that it sees them as chain ends.
            impl.initialize_queue();

            const auto& graph = impl.graph;
            // Each chain becomes one macro edge and one queue element, so both counts equal the
            // number of expected chains.
            ASSERT_EQ( graph.nb_macro_edges(), row.chains.size() );
            ASSERT_EQ( impl.queue.size(), row.chains.size() );
            std::set< std::tuple< index_t, index_t, std::size_t > > chains;
            for( index_t id = 0; id < graph.nb_macro_edges(); id++ )
            {
                const auto [start, end] = graph.macro_edge_vertices( id );
                chains.emplace( start, end,
                    remesher.macro_edge_path( start, end, id ).size() );
                // A fresh border chain has no output triangle on either side yet.
                EXPECT_EQ( graph.output_triangles( id ),
                    ( std::pair{ NO_ID, NO_ID } ) );
                EXPECT_FALSE( impl.skip_queue_element( impl.queue[id] ) );
            }
            EXPECT_EQ( chains, row.chains );
            for( const auto& edge : impl.queue )
            {
                EXPECT_EQ( edge.type, BorderType::border );
            }
            // Every border edge carries one chain; ids change at locks only.
            const auto ids = border_ids( remesher, grid_border );
            for( std::size_t i = 0; i < ids.size(); i++ )
            {
                ASSERT_NE( ids[i], NO_ID );
                // For i = 0 this wraps to the last id, so the edge that closes the loop is
                // compared too.
                const auto previous = ids[( i + ids.size() - 1 ) % ids.size()];
                // True when border edge i starts at a locked vertex.
                const bool at_lock = std::find( row.locks.begin(),
                                         row.locks.end(), grid_border[i] )
                                     != row.locks.end();
                // One lock: a single chain all around the loop.
                EXPECT_EQ(
                    at_lock && row.locks.size() > 1, previous != ids[i] );
            }
            // No vertex but the locks became a macro vertex.
            EXPECT_EQ( remesher.remeshed().nb_vertices(), row.locks.size() );
            // With border chains present, initialisation builds no triangle; only the seed
            // triangle path adds one.
            EXPECT_EQ( remesher.remeshed().nb_polygons(), 0 );
        }
    }

    TEST( FrontInitialisation, a_loop_without_locks_gets_no_chain )
    {
        // The 3 x 3 grid without its middle cell: an annulus.
        auto background = grid< 2 >(
            3, 3, []( index_t i, index_t j ) { return i != 1 || j != 1; } );
        const ConstantMetric< 2 > metric{ 1. };
        ScriptedRemesher< 2 > remesher{ background, metric };
        auto& impl = remesher.state();
        impl.initialize_attributes();
        // Both locks lie on the outer loop and give its two chains; the inner loop 5,9,10,6 holds
        // no lock.
        lock( remesher, { 0, 15 } );
        impl.initialize_queue();
        EXPECT_EQ( impl.graph.nb_macro_edges(), 2 );
        // The inner loop is listed in the direction of its border edges, so every lookup in
        // border_ids finds an edge and reports NO_ID.
        EXPECT_EQ( border_ids( remesher, { 5, 9, 10, 6 } ),
            ( Ids{ NO_ID, NO_ID, NO_ID, NO_ID } ) );
        EXPECT_EQ( remesher.remeshed().nb_polygons(), 0 );
        EXPECT_TRUE( surface_is_valid( *background.mesh ) );
    }

    template < typename Dimension >
    using SeedTriangle = test::DimensionTest< Dimension >;
    TYPED_TEST_SUITE( SeedTriangle, test::Dimensions );

    TYPED_TEST( SeedTriangle, starts_a_closed_surface_from_its_first_triangle )
    {
        constexpr auto dimension = TypeParam::value;
        auto background = octahedron< dimension >();
        const ConstantMetric< dimension > metric{ 1. };
        ScriptedRemesher< dimension > remesher{ background, metric };
        auto& impl = remesher.state();
        impl.initialize_attributes();
        impl.initialize_queue();

        const auto& graph = impl.graph;
        // The octahedron has no border and no lock, so its background triangle 0 becomes the seed.
        const auto [a, b, c] = background.mesh->triangle_vertices( 0 );
        ASSERT_EQ( graph.nb_macro_edges(), 3 );
        // Macro edge k lies on polygon edge {0, k} but runs against the triangle's own direction;
        // for example, side 0 runs from b to a.
        const std::array< std::pair< index_t, index_t >, 3 > sides{ { { b, a },
            { c, b }, { a, c } } };
        for( index_t id = 0; id < 3; id++ )
        {
            EXPECT_EQ( graph.macro_edge_vertices( id ), sides[id] );
            // The seed fills the first side of every macro edge with output triangle 0. The second
            // side stays NO_ID until the front closes it.
            EXPECT_EQ(
                graph.output_triangles( id ), ( std::pair{ 0u, NO_ID } ) );
            const auto& ids = graph.macro_edges( PolygonEdge{ 0, id } );
            EXPECT_EQ( Ids( ids.begin(), ids.end() ), Ids{ id } );
        }
        for( const auto& edge : impl.queue )
        {
            EXPECT_EQ(
                edge.type, detail::MacroEdge< dimension >::BorderType::inner );
            EXPECT_FALSE( impl.skip_queue_element( edge ) );
        }
        // Background triangle 0 maps to output triangle 0, and its neighbour 1 is not covered yet.
        EXPECT_EQ( graph.output_triangle( 0 ), 0 );
        EXPECT_FALSE( remesher.is_macro_triangle( 1 ) );
        const auto& output = remesher.remeshed();
        ASSERT_EQ( output.nb_polygons(), 1 );
        EXPECT_EQ( output.triangle_vertices( 0 ),
            ( std::array< index_t, 3 >{ graph.output_vertex( a ),
                graph.output_vertex( b ), graph.output_vertex( c ) } ) );
        // Seed vertices are not locks, so none of their origins is locked.
        auto result = remesher.common_output();
        ASSERT_EQ( result.origins.size(), 3 );
        for( const auto& origin : result.origins )
        {
            EXPECT_FALSE( origin.locked );
        }

        // Closing a side makes its queue element skippable.
        impl.graph.set_second_triangle( 1, 4 );
        // The element is found by its id, not by its position in the queue.
        const auto side = std::find_if( impl.queue.begin(), impl.queue.end(),
            []( const auto& edge ) { return edge.id == 1; } );
        EXPECT_TRUE( impl.skip_queue_element( *side ) );
    }

    TYPED_TEST( SeedTriangle, is_also_used_when_no_border_vertex_is_locked )
    {
        constexpr auto dimension = TypeParam::value;
        auto background = grid< dimension >( 2, 2 );
        const ConstantMetric< dimension > metric{ 1. };
        ScriptedRemesher< dimension > remesher{ background, metric };
        auto& impl = remesher.state();
        impl.initialize_attributes();
        // Deactivating triangle 0 after initialize_attributes and before initialize_queue makes
        // triangle 1 the first active triangle, so it becomes the seed.
        background.builder->deactivate_polygon( 0 );
        impl.initialize_queue();
        EXPECT_EQ( impl.graph.nb_macro_edges(), 3 );
        EXPECT_EQ( impl.graph.output_triangle( 1 ), 0 );
        // An inactive triangle gets no output triangle.
        EXPECT_EQ( impl.graph.output_triangle( 0 ), NO_ID );
    }

    TYPED_TEST( SeedTriangle, nothing_starts_without_an_active_triangle )
    {
        constexpr auto dimension = TypeParam::value;
        auto background = grid< dimension >( 1, 1 );
        const ConstantMetric< dimension > metric{ 1. };
        ScriptedRemesher< dimension > remesher{ background, metric };
        auto& impl = remesher.state();
        impl.initialize_attributes();
        lock( remesher, { 0 } );
        // Vertex 0 is locked, but both triangles of the 1 x 1 grid are inactive, so neither a
        // border chain nor a seed triangle can start.
        background.builder->deactivate_polygon( 0 );
        background.builder->deactivate_polygon( 1 );
        impl.initialize_queue();
        EXPECT_TRUE( impl.queue.empty() );
        EXPECT_EQ( impl.graph.nb_macro_edges(), 0 );
        EXPECT_EQ( remesher.remeshed().nb_polygons(), 0 );
    }

    struct BoundCase
    {
        /// The second lock, 10001 or 10002 border edges after vertex 0.
        index_t second_lock;
        // Expected macro edge count: two when the second lock ends a chain of exactly 10001 edges,
        // three when the chain is cut at 5004 first.
        std::size_t nb_chains;
        // Whether the chain is cut at the bound, which makes 5004 an unlocked macro vertex and
        // logs a warning.
        bool forced;
    };

    TEST( FrontInitialisation, a_chain_stops_after_10001_border_edges )
    {
        // A 5001 x 1 strip: 10004 border edges. Along the border, vertex
        // 5004 (top row, i = 2) is 10001 edges after vertex 0, vertex 5003
        // 10002 edges after it.
        constexpr index_t length = 5001;
        // The bottom row 0..5001 plus the right side take 5002 edges to reach 10003, and 4999 more
        // leftward edges reach 5004, so 10001 in all. Vertex 5003 is one edge further, beyond the
        // bound.
        for( const auto& row :
            std::vector< BoundCase >{ { 5004, 2, false }, { 5003, 3, true } } )
        {
            SCOPED_TRACE( row.second_lock );
            auto background = grid< 2 >( length, 1 );
            const ConstantMetric< 2 > metric{ 1. };
            ScriptedRemesher< 2 > remesher{ background, metric };
            // The surface id only appears in the warning text, which is compared in full.
            const uuid surface;
            remesher.set_surface_id( surface );
            auto& impl = remesher.state();
            impl.initialize_attributes();
            lock( remesher, { 0, row.second_lock } );
            // Collects the warnings logged while it exists, here those of initialize_queue.
            WarningCapture capture;
            impl.initialize_queue();
            // Only a chain cut at the bound is reported.
            EXPECT_EQ( capture.warnings,
                row.forced ? std::vector< std::string >{ absl::StrCat(
                    "[FrontalRemesher::initialize_queue] Surface ",
                    surface.string(),
                    ": a border chain reached 10001 edges; its end vertex "
                    "5004 becomes a macro vertex" ) }
                           : std::vector< std::string >{} );
            const auto& graph = impl.graph;
            ASSERT_EQ( graph.nb_macro_edges(), row.nb_chains );
            // In both rows, chain 0 starts at lock 0 and ends at 5004 after 10001 edges: at the
            // second lock in one row, at the cut in the other.
            EXPECT_EQ(
                graph.macro_edge_vertices( 0 ), ( std::pair{ 0u, 5004u } ) );
            EXPECT_EQ( remesher.macro_edge_path( 0, 5004, 0 ).size(), 10001 );
            // The two locks, plus 5004 when the chain was cut.
            EXPECT_EQ( remesher.remeshed().nb_vertices(), row.forced ? 3 : 2 );
            if( row.forced )
            {
                // The cut vertex is the last output vertex, and its origin is marked unlocked.
                auto result = remesher.common_output();
                EXPECT_EQ( result.origins.back(),
                    ( detail::VertexOrigin{ 5004, false } ) );
            }
        }
    }
} // namespace
