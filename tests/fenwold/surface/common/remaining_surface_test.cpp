/*
 * Tests how the frontal remesher turns what a front leaves open into remaining surfaces, once per
 * dimension. HandFront writes macro vertices, covered triangles and macro edges directly into the
 * remesher's state. macro_edges_cycles chains the open macro edges, and get_result copies the
 * region on the left of each cycle. The helpers map results back to the background: cells lists
 * the triangles of grid cells, copied and triples give sorted vertex triples, border_paths gives
 * the vertices of each cycle path, and expect_consistent checks the copy against the background.
 */
#include <algorithm>
#include <array>
#include <numeric>
#include <set>
#include <string>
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
    using Triple = std::array< index_t, 3 >;

    // The output triangle value the tests expect on every background triangle that a remaining
    // surface takes.
    constexpr index_t REMAINING_MARK = NO_ID - 1;
    /// The output triangle standing for "covered" on hand-built fronts.
    constexpr index_t COVERED = 0;

    template < typename Dimension >
    using RemainingSurfaces = test::DimensionTest< Dimension >;
    TYPED_TEST_SUITE( RemainingSurfaces, test::Dimensions );

    /// Vertex (i, j) of the grid 4 x 4 of the fixtures.
    index_t v44( index_t i, index_t j )
    {
        return grid_vertex( 4, i, j );
    }

    /// A front drawn by hand on a background: macro vertices, covered
    /// triangles and macro edges, set straight into the remesher's state.
    template < index_t dimension >
    struct HandFront
    {
        // Members are initialized in declaration order (metric, background, remesher), so the
        // remesher is built on the stored background, not on the moved-from argument.
        explicit HandFront( Background< dimension > background_in )
            : background( std::move( background_in ) ),
              remesher( background, metric )
        {
            // Attributes are set up here, before any test writes vertices, triangles or macro
            // edges.
            impl().initialize_attributes();
        }

        typename ScriptedRemesher< dimension >::Impl& impl()
        {
            return remesher.state();
        }
        const TriangulatedSurface< dimension >& mesh() const
        {
            return *background.mesh;
        }

        void add_macro_vertices( const Ids& vertices )
        {
            for( const auto vertex : vertices )
            {
                // false: these macro vertices are not locked, unlike the border locks used by the
                // other fixtures.
                impl().add_remeshed_point( vertex, false );
            }
        }

        /// Covers every triangle none of whose cells is kept open.
        void cover_all_but( const std::set< index_t >& open )
        {
            // An empty open set covers every triangle of the mesh.
            for( index_t t = 0; t < mesh().nb_polygons(); t++ )
            {
                if( !open.contains( t ) )
                {
                    impl().graph.set_output_triangle( t, COVERED );
                }
            }
        }

        /// A macro edge along the chain of background vertices, the region
        /// to fill on its left: recorded on the half-edges of the covered
        /// side, or on the border half-edges. Returns its id.
        index_t add_macro_edge( const Ids& chain, bool open = true )
        {
            auto& graph = impl().graph;
            // The count before registering; the cycle ids the tests expect match it, with the
            // first edge 0, the next 1, and so on.
            const auto id = graph.nb_macro_edges();
            for( std::size_t k = 0; k + 1 < chain.size(); k++ )
            {
                // Each step needs chain[k] and chain[k + 1] to share a background edge, or value()
                // fails; the twin is tried first, and the border half-edge is used only where the
                // twin is missing.
                const auto twin =
                    mesh().polygon_edge_from_vertices( chain[k + 1], chain[k] );
                graph.add_macro_edge_info(
                    twin ? *twin
                         : mesh()
                               .polygon_edge_from_vertices(
                                   chain[k], chain[k + 1] )
                               .value(),
                    id );
            }
            // Only the first step decides: with no twin there, the macro edge registers NO_ID as
            // its first triangle, otherwise COVERED.
            const bool border =
                !mesh().polygon_edge_from_vertices( chain[1], chain[0] );
            graph.register_macro_edge(
                chain.front(), chain.back(), border ? NO_ID : COVERED );
            // A closed edge has COVERED on both sides, which keeps it out of every cycle, as the
            // square hole test checks.
            if( !open )
            {
                graph.set_second_triangle( id, COVERED );
            }
            return id;
        }

        Triple triple( index_t triangle ) const
        {
            // Sorted so that triangles compare by their vertex set, whatever their corner order.
            auto vertices = mesh().triangle_vertices( triangle );
            std::sort( vertices.begin(), vertices.end() );
            return vertices;
        }

        ConstantMetric< dimension > metric{ 1. };
        Background< dimension > background;
        ScriptedRemesher< dimension > remesher;
    };

    /// The background triangles of the cells (i, j) of a grid nx wide.
    std::set< index_t > cells(
        index_t nx, const std::vector< std::array< index_t, 2 > >& ij )
    {
        std::set< index_t > result;
        for( const auto& [i, j] : ij )
        {
            // Both triangles of cell (i, j), told apart by the last argument.
            result.insert( grid_triangle( nx, i, j, false ) );
            result.insert( grid_triangle( nx, i, j, true ) );
        }
        return result;
    }

    /// The background vertex triples of the remaining mesh's triangles
    /// [begin, end).
    template < index_t dimension >
    std::set< Triple > copied(
        const detail::RemainingSurface< dimension >& remaining, index_t begin,
        index_t end )
    {
        std::set< Triple > result;
        // Corners are mapped back to background ids and sorted; the set makes the order of
        // triangles in the copy irrelevant.
        for( index_t t = begin; t < end; t++ )
        {
            Triple vertices;
            for( const local_index_t v : { 0, 1, 2 } )
            {
                vertices[v] = remaining.background_vertices.at(
                    remaining.mesh->polygon_vertex( PolygonVertex{ t, v } ) );
            }
            std::sort( vertices.begin(), vertices.end() );
            result.insert( vertices );
        }
        return result;
    }

    template < index_t dimension >
    std::set< Triple > triples( const HandFront< dimension >& front,
        const std::set< index_t >& triangles )
    {
        std::set< Triple > result;
        for( const auto t : triangles )
        {
            result.insert( front.triple( t ) );
        }
        return result;
    }

    /// The copy is sound, every vertex copies its background vertex at the
    /// same place, and exactly the macro vertices carry an output vertex.
    template < index_t dimension >
    void expect_consistent( HandFront< dimension >& front,
        const detail::RemainingSurface< dimension >& remaining )
    {
        EXPECT_SURFACE_VALID( *remaining.mesh );
        const auto nb_vertices = remaining.mesh->nb_vertices();
        // One background entry and one remeshed entry per copied vertex, so the loop below stays
        // within both vectors.
        ASSERT_EQ( remaining.background_vertices.size(), nb_vertices );
        ASSERT_EQ( remaining.remeshed_vertices.size(), nb_vertices );
        for( index_t v = 0; v < nb_vertices; v++ )
        {
            const auto background = remaining.background_vertices[v];
            EXPECT_EQ(
                remaining.mesh->point( v ), front.mesh().point( background ) );
            EXPECT_EQ( remaining.remeshed_vertices[v],
                front.impl().graph.output_vertex( background ) );
        }
    }

    /// The background vertices along each border path.
    template < index_t dimension >
    std::vector< Ids > border_paths(
        const detail::RemainingSurface< dimension >& remaining )
    {
        std::vector< Ids > result;
        // One entry per path of cycle_vertices, in their order, each path kept in its own order.
        for( const auto& path : remaining.cycle_vertices )
        {
            auto& vertices = result.emplace_back();
            for( const auto v : path )
            {
                vertices.push_back( remaining.background_vertices.at( v ) );
            }
        }
        return result;
    }

    TYPED_TEST( RemainingSurfaces, a_closed_front_leaves_nothing )
    {
        constexpr auto dimension = TypeParam::value;
        // With or without closed macro edges along the border, a fully covered grid gives no cycle
        // and no remaining surface.
        for( const bool with_edges : { false, true } )
        {
            SCOPED_TRACE(
                with_edges ? "closed border macro edges" : "no macro edge" );
            HandFront< dimension > front{ grid< dimension >( 2, 2 ) };
            // grid( 2, 2 ) has 3 vertices per row, with (i, j) at 3 j + i: 0, 2, 8 and 6 are its
            // corners, and the chains below are its four sides.
            front.add_macro_vertices( { 0, 2, 8, 6 } );
            front.cover_all_but( {} );
            if( with_edges )
            {
                front.add_macro_edge( { 0, 1, 2 }, false );
                front.add_macro_edge( { 2, 5, 8 }, false );
                front.add_macro_edge( { 8, 7, 6 }, false );
                front.add_macro_edge( { 6, 3, 0 }, false );
            }
            EXPECT_TRUE( front.impl().macro_edges_cycles().empty() );
            const auto result = front.impl().get_result();
            EXPECT_TRUE( result.remaining.empty() );
            for( index_t t = 0; t < front.mesh().nb_polygons(); t++ )
            {
                // get_result leaves every triangle covered and marks none as remaining.
                EXPECT_EQ( front.impl().graph.output_triangle( t ), COVERED );
            }
        }
    }

    TYPED_TEST( RemainingSurfaces, a_square_hole_gives_its_triangles )
    {
        constexpr auto dimension = TypeParam::value;
        HandFront< dimension > front{ grid< dimension >( 4, 4 ) };
        // Cells (1, 1) to (2, 2): 4 cells, 8 triangles and the 9 vertices counted below.
        const auto hole =
            cells( 4, { { 1, 1 }, { 2, 1 }, { 1, 2 }, { 2, 2 } } );
        const Ids corners{ v44( 1, 1 ), v44( 3, 1 ), v44( 3, 3 ), v44( 1, 3 ) };
        // Macro vertices outside the hole too: none of them is copied.
        front.add_macro_vertices( { v44( 0, 0 ), v44( 4, 4 ), v44( 0, 2 ) } );
        front.add_macro_vertices( corners );
        front.cover_all_but( hole );
        // The sides go (1, 1), (3, 1), (3, 3), (1, 3) and back, each over two background edges,
        // with the hole on their left.
        const std::vector< Ids > sides{ { v44( 1, 1 ), v44( 2, 1 ),
                                            v44( 3, 1 ) },
            { v44( 3, 1 ), v44( 3, 2 ), v44( 3, 3 ) },
            { v44( 3, 3 ), v44( 2, 3 ), v44( 1, 3 ) },
            { v44( 1, 3 ), v44( 1, 2 ), v44( 1, 1 ) } };
        for( const auto& side : sides )
        {
            front.add_macro_edge( side );
        }
        // A closed macro edge elsewhere is no part of any cycle.
        front.add_macro_edge(
            { v44( 0, 0 ), v44( 1, 0 ), v44( 2, 0 ) }, false );

        const auto result = front.impl().get_result();
        ASSERT_EQ( result.remaining.size(), 1 );
        const auto& remaining = result.remaining[0];
        expect_consistent( front, remaining );
        const auto nb_triangles = remaining.mesh->nb_polygons();
        EXPECT_EQ(
            copied( remaining, 0, nb_triangles ), triples( front, hole ) );
        // Empty here because no triangle of the hole is covered, unlike the later case where
        // covered neighbours are copied as context.
        EXPECT_TRUE( remaining.outer_triangles.empty() );
        EXPECT_EQ( remaining.mesh->nb_vertices(), 9 );
        Ids locked;
        for( index_t v = 0; v < remaining.mesh->nb_vertices(); v++ )
        {
            // NO_ID marks a copied vertex with no output vertex.
            if( remaining.remeshed_vertices[v] != NO_ID )
            {
                locked.push_back( remaining.background_vertices[v] );
            }
        }
        std::sort( locked.begin(), locked.end() );
        auto sorted_corners = corners;
        std::sort( sorted_corners.begin(), sorted_corners.end() );
        // Of the 9 copied vertices, only the four corners carry an output vertex.
        EXPECT_EQ( locked, sorted_corners );
        std::vector< Ids > reversed;
        for( auto side : sides )
        {
            std::reverse( side.begin(), side.end() );
            reversed.push_back( side );
        }
        // Each border path runs its side backwards, in the order the sides were added.
        EXPECT_EQ( border_paths( remaining ), reversed );
        for( index_t t = 0; t < front.mesh().nb_polygons(); t++ )
        {
            // After get_result, the 8 hole triangles hold REMAINING_MARK and all others keep
            // COVERED.
            EXPECT_EQ( front.impl().graph.output_triangle( t ),
                hole.contains( t ) ? REMAINING_MARK : COVERED );
        }
    }

    TYPED_TEST( RemainingSurfaces, an_unclosed_chain_still_gives_its_region )
    {
        // The end vertex of the last macro edge starts no open macro edge
        // (as after a border stretch cut by the initial front's limit).
        constexpr auto dimension = TypeParam::value;
        HandFront< dimension > front{ grid< dimension >( 4, 4 ) };
        const auto hole =
            cells( 4, { { 1, 1 }, { 2, 1 }, { 1, 2 }, { 2, 2 } } );
        front.add_macro_vertices(
            { v44( 1, 1 ), v44( 3, 1 ), v44( 3, 3 ), v44( 1, 3 ) } );
        front.cover_all_but( hole );
        front.add_macro_edge( { v44( 1, 1 ), v44( 2, 1 ), v44( 3, 1 ) } );
        front.add_macro_edge( { v44( 3, 1 ), v44( 3, 2 ), v44( 3, 3 ) } );
        front.add_macro_edge( { v44( 3, 3 ), v44( 2, 3 ), v44( 1, 3 ) } );

        const auto cycles = front.impl().macro_edges_cycles();
        ASSERT_EQ( cycles.size(), 1 );
        // The three open edges chain into one cycle with ids 0, 1 and 2, though the last edge does
        // not end where the first starts.
        EXPECT_EQ( cycles[0], ( Ids{ 0, 1, 2 } ) );
        const auto result = front.impl().get_result();
        ASSERT_EQ( result.remaining.size(), 1 );
        expect_consistent( front, result.remaining[0] );
        // Triangles 0 to 8 of the copy are the 8 triangles of the 4 cells.
        EXPECT_EQ(
            copied( result.remaining[0], 0, 8 ), triples( front, hole ) );
        // One path per macro edge of the cycle, so three.
        EXPECT_EQ( result.remaining[0].cycle_vertices.size(), 3 );
    }

    TYPED_TEST( RemainingSurfaces, touching_regions_get_their_own_surface )
    {
        constexpr auto dimension = TypeParam::value;
        // Two one-cell holes touching at vertex (2, 2).
        const Ids a_in{ v44( 1, 1 ), v44( 2, 1 ), v44( 2, 2 ) };
        // a_in followed by a_out walks round cell (1, 1) through (2, 2); b walks round cell (2, 2)
        // from (2, 2) back to it. Each step is one background edge.
        const Ids a_out{ v44( 2, 2 ), v44( 1, 2 ), v44( 1, 1 ) };
        const Ids b{ v44( 2, 2 ), v44( 3, 2 ), v44( 3, 3 ), v44( 2, 3 ),
            v44( 2, 2 ) };
        struct Row
        {
            std::string name;
            /// The loops in registration order; each step one macro edge.
            std::vector< Ids > loops;
            std::vector< Ids > cycles;
            /// Cell of the region of each remaining surface, in order.
            std::vector< std::array< index_t, 2 > > regions;
        };
        // In the first row, a_in takes ids 0 and 1, b takes 2 to 5 and a_out takes 6 and 7; b
        // closes first, so its cycle and its region come first. In the second row, a_in takes 0
        // and 1, a_out 2 and 3, and b 4 to 7, in order.
        const std::vector< Row > rows{
            { "the second loop entered half-way through the first",
                { a_in, b, a_out }, { { 2, 3, 4, 5 }, { 0, 1, 6, 7 } },
                { { 2, 2 }, { 1, 1 } } },
            { "one loop after the other", { a_in, a_out, b },
                { { 0, 1, 2, 3 }, { 4, 5, 6, 7 } }, { { 1, 1 }, { 2, 2 } } },
        };
        for( const auto& row : rows )
        {
            SCOPED_TRACE( row.name );
            HandFront< dimension > front{ grid< dimension >( 4, 4 ) };
            // Only the two touching cells are left open.
            front.cover_all_but( cells( 4, { { 1, 1 }, { 2, 2 } } ) );
            for( const auto& loop : row.loops )
            {
                front.add_macro_vertices( loop );
                for( std::size_t k = 0; k + 1 < loop.size(); k++ )
                {
                    // Each consecutive pair becomes one macro edge over a single background edge.
                    front.add_macro_edge( { loop[k], loop[k + 1] } );
                }
            }
            const auto cycles = front.impl().macro_edges_cycles();
            EXPECT_EQ( std::vector< Ids >( cycles.begin(), cycles.end() ),
                row.cycles );
            const auto result = front.impl().get_result();
            ASSERT_EQ( result.remaining.size(), row.regions.size() );
            for( std::size_t r = 0; r < row.regions.size(); r++ )
            {
                const auto& remaining = result.remaining[r];
                expect_consistent( front, remaining );
                EXPECT_EQ(
                    copied( remaining, 0, remaining.mesh->nb_polygons() ),
                    triples( front, cells( 4, { row.regions[r] } ) ) );
                // Four single-edge macro edges run round each cell, so there are four paths.
                EXPECT_EQ( remaining.cycle_vertices.size(), 4 );
            }
        }
    }

    TYPED_TEST( RemainingSurfaces, a_ring_is_copied_whole_by_its_first_cycle )
    {
        // The ring of cells around the covered cell (2, 2) of grid( 5, 5 ):
        // bounded by the outer loop and by the loop around the island.
        constexpr auto dimension = TypeParam::value;
        const auto v = []( index_t i, index_t j ) {
            return grid_vertex( 5, i, j );
        };
        std::vector< std::array< index_t, 2 > > ring;
        // The eight cells with i and j from 1 to 3, except (2, 2): 16 triangles.
        for( index_t j = 1; j < 4; j++ )
        {
            for( index_t i = 1; i < 4; i++ )
            {
                if( i != 2 || j != 2 )
                {
                    ring.push_back( { i, j } );
                }
            }
        }
        const auto region = cells( 5, ring );
        HandFront< dimension > front{ grid< dimension >( 5, 5 ) };
        const Ids outer{ v( 1, 1 ), v( 4, 1 ), v( 4, 4 ), v( 1, 4 ) };
        // The island loop (2, 2), (2, 3), (3, 3), (3, 2) turns the other way from the outer loop,
        // so the ring lies on its left as well.
        const Ids island{ v( 2, 2 ), v( 2, 3 ), v( 3, 3 ), v( 3, 2 ) };
        front.add_macro_vertices( outer );
        front.add_macro_vertices( island );
        front.cover_all_but( region );
        front.add_macro_edge( { v( 1, 1 ), v( 2, 1 ), v( 3, 1 ), v( 4, 1 ) } );
        front.add_macro_edge( { v( 4, 1 ), v( 4, 2 ), v( 4, 3 ), v( 4, 4 ) } );
        front.add_macro_edge( { v( 4, 4 ), v( 3, 4 ), v( 2, 4 ), v( 1, 4 ) } );
        front.add_macro_edge( { v( 1, 4 ), v( 1, 3 ), v( 1, 2 ), v( 1, 1 ) } );
        // Island edges take ids 4 to 7, after the outer edges 0 to 3.
        for( std::size_t k = 0; k < island.size(); k++ )
        {
            front.add_macro_edge( { island[k], island[( k + 1 ) % 4] } );
        }

        const auto cycles = front.impl().macro_edges_cycles();
        EXPECT_EQ( std::vector< Ids >( cycles.begin(), cycles.end() ),
            ( std::vector< Ids >{ { 0, 1, 2, 3 }, { 4, 5, 6, 7 } } ) );
        const auto result = front.impl().get_result();
        ASSERT_EQ( result.remaining.size(), 1 );
        const auto& remaining = result.remaining[0];
        expect_consistent( front, remaining );
        EXPECT_EQ( copied( remaining, 0, remaining.mesh->nb_polygons() ),
            triples( front, region ) );
        // Only the outer cycle's paths, though the island's macro vertices
        // keep their output vertices.
        EXPECT_EQ( border_paths( remaining ),
            ( std::vector< Ids >{
                { v( 4, 1 ), v( 3, 1 ), v( 2, 1 ), v( 1, 1 ) },
                { v( 4, 4 ), v( 4, 3 ), v( 4, 2 ), v( 4, 1 ) },
                { v( 1, 4 ), v( 2, 4 ), v( 3, 4 ), v( 4, 4 ) },
                { v( 1, 1 ), v( 1, 2 ), v( 1, 3 ), v( 1, 4 ) } } ) );
        index_t nb_locked{ 0 };
        for( const auto output : remaining.remeshed_vertices )
        {
            nb_locked += output != NO_ID ? 1 : 0;
        }
        // 4 + 4 = 8: the macro vertices of both loops carry output vertices.
        EXPECT_EQ( nb_locked, outer.size() + island.size() );
    }

    TYPED_TEST( RemainingSurfaces, a_long_loop_is_cut_into_cycles )
    {
        constexpr auto dimension = TypeParam::value;
        // A strip whose border loop has 1,200 edges, one macro edge each,
        // registered in loop order.
        HandFront< dimension > front{ grid< dimension >( 599, 1 ) };
        std::vector< index_t > loop;
        PolygonEdge edge{ 0, 0 };
        // grid( 599, 1 ) has 600 vertices on each long side: 599 edges on each long side plus the
        // 2 end edges give 1200 border edges, walked from half-edge {0, 0}.
        for( index_t k = 0; k < 1200; k++ )
        {
            loop.push_back( front.mesh().polygon_edge_vertex( edge, 0 ) );
            edge = front.mesh().next_on_border( edge );
        }
        // Back at the start after exactly 1200 steps, so the loop closes.
        ASSERT_EQ( edge, ( PolygonEdge{ 0, 0 } ) );
        front.add_macro_vertices( loop );
        for( index_t k = 0; k < 1200; k++ )
        {
            // Macro edge k joins loop[k] to loop[k + 1], and the last one wraps to loop[0].
            front.add_macro_edge( { loop[k], loop[( k + 1 ) % 1200] } );
        }

        // A default uuid; once set as the surface id, its string appears in the warning text.
        const uuid surface;
        front.remesher.set_surface_id( surface );
        // Collects the warnings issued while the cycles are built.
        WarningCapture capture;
        const auto cycles = front.impl().macro_edges_cycles();
        EXPECT_EQ( capture.warnings,
            std::vector< std::string >{
                absl::StrCat( "[FrontalRemesher::macro_edges_cycles] Surface ",
                    surface.string(),
                    ": a chain of open macro edges reached 1000; the next ones "
                    "start chains of their own" ) } );
        ASSERT_EQ( cycles.size(), 2 );
        // The chain stops at 1000 edges, ids 0 to 999; the other 200, ids 1000 to 1199, form the
        // second cycle.
        Ids first( 1000 );
        std::iota( first.begin(), first.end(), index_t{ 0 } );
        Ids second( 200 );
        std::iota( second.begin(), second.end(), index_t{ 1000 } );
        EXPECT_EQ( cycles[0], first );
        EXPECT_EQ( cycles[1], second );

        // The first cycle takes the whole strip; the second finds it taken.
        const auto result = front.impl().get_result();
        ASSERT_EQ( result.remaining.size(), 1 );
        const auto& remaining = result.remaining[0];
        expect_consistent( front, remaining );
        // Every background triangle is copied and all are marked, yet only the first cycle's 1000
        // paths become border paths.
        EXPECT_EQ( remaining.mesh->nb_polygons(), front.mesh().nb_polygons() );
        EXPECT_EQ( remaining.cycle_vertices.size(), 1000 );
        for( index_t t = 0; t < front.mesh().nb_polygons(); t++ )
        {
            EXPECT_EQ(
                front.impl().graph.output_triangle( t ), REMAINING_MARK );
        }
    }

    TYPED_TEST( RemainingSurfaces, covered_neighbours_become_context )
    {
        constexpr auto dimension = TypeParam::value;
        HandFront< dimension > front{ grid< dimension >( 4, 4 ) };
        auto hole = cells( 4, { { 1, 1 }, { 2, 1 }, { 1, 2 }, { 2, 2 } } );
        // The hole's triangle (1,1)-(2,1)-(2,2) is covered already: the
        // cycle touches covered triangles along (1,1)-(2,1).
        const auto taken = *hole.begin();
        // hole is a std::set, so taken is its smallest triangle id; the assert pins down which
        // triangle that is.
        ASSERT_EQ( front.triple( taken ),
            ( Triple{ v44( 1, 1 ), v44( 2, 1 ), v44( 2, 2 ) } ) );
        hole.erase( taken );
        front.add_macro_vertices(
            { v44( 1, 1 ), v44( 3, 1 ), v44( 3, 3 ), v44( 1, 3 ) } );
        front.cover_all_but( hole );
        front.add_macro_edge( { v44( 1, 1 ), v44( 2, 1 ), v44( 3, 1 ) } );
        front.add_macro_edge( { v44( 3, 1 ), v44( 3, 2 ), v44( 3, 3 ) } );
        front.add_macro_edge( { v44( 3, 3 ), v44( 2, 3 ), v44( 1, 3 ) } );
        front.add_macro_edge( { v44( 1, 3 ), v44( 1, 2 ), v44( 1, 1 ) } );

        const auto result = front.impl().get_result();
        ASSERT_EQ( result.remaining.size(), 1 );
        const auto& remaining = result.remaining[0];
        expect_consistent( front, remaining );
        // The region is the 7 triangles left open, copied first.
        const auto nb_region = static_cast< index_t >( hole.size() );
        EXPECT_EQ( copied( remaining, 0, nb_region ), triples( front, hole ) );
        // Context: every other triangle around the two touching vertices,
        // after the region, in increasing mesh ids, and left unmarked.
        std::set< index_t > around;
        for( const auto vertex : { v44( 1, 1 ), v44( 2, 1 ) } )
        {
            for( const auto& corner :
                front.mesh().polygons_around_vertex( vertex ) )
            {
                if( !hole.contains( corner.polygon ) )
                {
                    around.insert( corner.polygon );
                    EXPECT_EQ(
                        front.impl().graph.output_triangle( corner.polygon ),
                        COVERED );
                }
            }
        }
        // outer_triangles holds the copy's ids of the context triangles: from nb_region = 7
        // onward, one per triangle in around, following the set's increasing mesh ids.
        Ids expected( around.size() );
        std::iota( expected.begin(), expected.end(), nb_region );
        EXPECT_EQ( remaining.outer_triangles, expected );
        EXPECT_EQ( remaining.mesh->nb_polygons(), nb_region + around.size() );
        EXPECT_EQ(
            copied( remaining, nb_region, remaining.mesh->nb_polygons() ),
            triples( front, around ) );
    }

    // Where the cuts of neighbouring output triangles snap onto the same
    // background edges, the cycle of open macro edges around the gap between
    // them finds every outer triangle covered: no remaining surface, so the
    // front's own output closes the gap, with triangles over the corners
    // that run along each macro edge from its start to its end. Two open
    // macro edges between the same two corners leave no gap.
    TYPED_TEST( RemainingSurfaces,
        a_gap_without_background_triangles_is_closed_in_the_output )
    {
        constexpr auto dimension = TypeParam::value;
        for( const bool two_corners : { false, true } )
        {
            SCOPED_TRACE( two_corners ? "two corners" : "three corners" );
            HandFront< dimension > front{ grid< dimension >( 4, 4 ) };
            // All triangles are covered, so a cycle through these three corners encloses no
            // background triangle.
            const Ids corners{ v44( 1, 1 ), v44( 2, 1 ), v44( 2, 2 ) };
            front.add_macro_vertices( corners );
            front.cover_all_but( {} );
            if( two_corners )
            {
                front.add_macro_edge( { v44( 1, 1 ), v44( 2, 1 ) } );
                // Two edges between (1, 1) and (2, 1) in opposite directions form a cycle of two.
                front.add_macro_edge( { v44( 2, 1 ), v44( 1, 1 ) } );
            }
            else
            {
                front.add_macro_edge( { v44( 1, 1 ), v44( 2, 1 ) } );
                front.add_macro_edge( { v44( 2, 1 ), v44( 2, 2 ) } );
                front.add_macro_edge( { v44( 2, 2 ), v44( 1, 1 ) } );
            }
            // Both cases give exactly one cycle, though neither leaves a remaining surface.
            ASSERT_EQ( front.impl().macro_edges_cycles().size(), 1 );

            const auto result = front.impl().get_result();
            EXPECT_TRUE( result.remaining.empty() );
            const auto& mesh = *result.mesh;
            if( two_corners )
            {
                EXPECT_EQ( mesh.nb_polygons(), 0 );
                continue;
            }
            ASSERT_EQ( mesh.nb_polygons(), 1 );
            // Output vertex k stands for corner k.
            auto vertices = mesh.triangle_vertices( 0 );
            // Rotating the smallest id to the front keeps the cyclic order, so 0, 1, 2 means the
            // triangle turns the way the corners were added and chained.
            std::rotate( vertices.begin(),
                std::min_element( vertices.begin(), vertices.end() ),
                vertices.end() );
            EXPECT_EQ( vertices, ( Triple{ 0, 1, 2 } ) );
        }
    }
} // namespace
