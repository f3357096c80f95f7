/*
 * Table-driven typed test of close_points, which lists the remeshed vertices near the apex of a
 * queue edge and its sides. Each case builds a fresh grid with a constant metric 6 and makes the
 * queue edge's end points (1, 1) and (5, 1) and the case's cells remeshed points. It registers the
 * macro edge between the end points and records its id along row 1, then builds the MacroEdge and
 * the Apex record and lets the optional prepare hook change them. The candidates returned are
 * compared in order, vertex and distance, with the expected list, for each dimension in
 * test::Dimensions.
 */
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/geometry/distance.hpp>
#include <support/dimensions.hpp>

#include "frontal_test_support.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;
    using Cells = std::vector< Cell >;

    // The remesher's internal state; the graph, the background and close_points are all reached
    // through it.
    template < index_t dimension >
    using ImplOf = typename ScriptedRemesher< dimension >::Impl;

    /// On the 6 x 6 grid with the metric 6, the queue edge runs from (1, 1)
    /// to (5, 1) (height 5.66: radius 2.449 around the apex, 0.307 x the
    /// side around each side) and the apex stands at `apex` in `triangle`.
    template < index_t dimension >
    struct CloseCase
    {
        // Shown by SCOPED_TRACE, so a failing row can be told apart from the others.
        std::string name;
        // Plane coordinates (x, y) of the apex, turned into a point of the right dimension by
        // plane_point.
        std::pair< double, double > apex;
        // Triangle index passed to the Apex record together with the point.
        index_t triangle;
        // Cells made remeshed points before any macro edge is registered; only these and the queue
        // edge's end points can come back as candidates.
        Cells macro_vertices;
        /// Extra set-up of the graph, the queue edge and the apex.
        std::function< void( ImplOf< dimension >&,
            detail::MacroEdge< dimension >&, detail::Apex< dimension >& ) >
            prepare;
        // Candidates in the order close_points must return them, each as a cell and a distance,
        // checked to 1e-12.
        std::vector< std::pair< Cell, double > > expected;
    };

    /// Records `id` on the half-edges on the right of the path.
    template < index_t dimension >
    void record( ImplOf< dimension >& impl, const Cells& path, index_t id )
    {
        // The condition k + 1 < size makes an empty or one-cell path record nothing, without the
        // unsigned underflow that size() - 1 would give.
        for( std::size_t k = 0; k + 1 < path.size(); k++ )
        {
            // The half-edge is looked up from path[k + 1] back to path[k], against the walking
            // order; value() needs that half-edge to exist, so consecutive cells must be joined by
            // a grid edge with that orientation.
            impl.graph.add_macro_edge_info(
                impl.background
                    .polygon_edge_from_vertices(
                        vertex( path[k + 1] ), vertex( path[k] ) )
                    .value(),
                id );
        }
    }

    // Fixture parameterised by a dimension type; TYPED_TEST_SUITE runs every test in it once per
    // type in test::Dimensions.
    template < typename Dimension >
    using ClosePoints = test::DimensionTest< Dimension >;
    TYPED_TEST_SUITE( ClosePoints, test::Dimensions );

    TYPED_TEST(
        ClosePoints, lists_the_macro_vertices_near_the_apex_and_its_sides )
    {
        // Compile-time dimension of this instantiation, used to pick the grid, metric and remesher
        // types.
        constexpr auto dimension = TypeParam::value;
        using Edge = detail::MacroEdge< dimension >;
        using ApexRecord = detail::Apex< dimension >;
        // The apex triangle of every case but the last, which uses cell_triangle( 3, 3, false )
        // instead.
        const auto upper_33 = cell_triangle( 3, 3, true );
        // Each expected list rises with distance. In the second case (2, 3) appears twice, at
        // 0.595 and 1.346, so one vertex can be listed more than once. The last case fixes the
        // order of two equal distances: (3, 5) before (4, 5).
        const std::vector< CloseCase< dimension > > cases{
            // Near the apex and both sides: the smallest of three entries.
            { "three entries of one vertex", { 3.25, 3.5 }, upper_33,
                { { 3, 3 } }, {}, { { { 3, 3 }, 0.14865882924943324 } } },
            { "a vertex twice around another one", { 3.25, 3.5 }, upper_33,
                { { 3, 3 }, { 2, 3 }, { 4, 4 } }, {},
                { { { 3, 3 }, 0.14865882924943324 },
                    { { 2, 3 }, 0.5946353169977331 },
                    { { 4, 4 }, 0.9011551125709446 },
                    { { 2, 3 }, 1.346291201783626 } } },
            { "end points known by their position", { 3.25, 3.5 }, upper_33,
                { { 3, 3 } },
                []( ImplOf< dimension >&, Edge& edge, ApexRecord& ) {
                    // Replaces the queue edge's end vertices with (0, 0) and (6, 0), which are not
                    // on the recorded row-1 path; the expected result is the same as in the first
                    // case.
                    edge.vertex0 = vertex( { 0, 0 } );
                    edge.vertex1 = vertex( { 6, 0 } );
                },
                { { { 3, 3 }, 0.14865882924943324 } } },
            { "the walk goes on without a macro edge", { 3.25, 3.5 }, upper_33,
                { { 3, 5 } }, {}, { { { 3, 5 }, 1.5206906325745548 } } },
            // Row 4 carries a macro edge passing 0.5 from the apex: its far
            // ends come in, (3, 5) beyond it does not.
            { "another macro edge stops the walk", { 3.25, 3.5 }, upper_33,
                { { 3, 5 }, { 0, 4 }, { 6, 4 } },
                []( ImplOf< dimension >& impl, Edge&, ApexRecord& ) {
                    // A second macro edge from (0, 4) to (6, 4); its id is then recorded on the
                    // half-edges of row 4, so the walk from the apex meets it.
                    const auto id = impl.graph.register_macro_edge(
                        vertex( { 0, 4 } ), vertex( { 6, 4 } ), 3 );
                    // Records the new id along row 4, in the same orientation as the queue edge on
                    // row 1.
                    record< dimension >( impl,
                        { { 0, 4 }, { 1, 4 }, { 2, 4 }, { 3, 4 }, { 4, 4 },
                            { 5, 4 }, { 6, 4 } },
                        id );
                },
                { { { 6, 4 }, 2.7950849718747373 },
                    { { 0, 4 }, 3.2882366094914763 } } },
            { "the apex on a macro edge", { 3.25, 3.5 }, upper_33, { { 6, 6 } },
                []( ImplOf< dimension >& impl, Edge&, ApexRecord& apex ) {
                    // Puts the apex on a new macro edge from (1, 1) to (6, 6); only (6, 6) comes
                    // back.
                    apex.macro_edge = impl.graph.register_macro_edge(
                        vertex( { 1, 1 } ), vertex( { 6, 6 } ), 3 );
                },
                { { { 6, 6 }, 3.7165171868296265 } } },
            { "the apex on no registered macro edge", { 3.25, 3.5 }, upper_33,
                {},
                []( ImplOf< dimension >&, Edge&, ApexRecord& apex ) {
                    // With no macro edge on the apex and no extra remeshed cells, the list must be
                    // empty.
                    apex.macro_edge = NO_ID;
                },
                {} },
            { "equal distances by vertex", { 3.5, 3.25 },
                cell_triangle( 3, 3, false ), { { 4, 5 }, { 3, 5 } }, {},
                { { { 3, 5 }, 1.8200274723201295 },
                    { { 4, 5 }, 1.8200274723201295 } } },
        };
        // Every row rebuilds the background, the remesher and the graph, so no state carries over
        // from one row to the next.
        for( const auto& row : cases )
        {
            SCOPED_TRACE( row.name );
            auto background = grid< dimension >( NX, NX );
            // Constant metric 6, the value the distances in the case table are measured with.
            const ConstantMetric< dimension > metric{ 6. };
            ScriptedRemesher< dimension > remesher{ background, metric };
            auto& impl = remesher.state();
            // Attributes are initialised before any point or macro edge is added to the state.
            impl.initialize_attributes();
            const auto start = vertex( { 1, 1 } );
            const auto end = vertex( { 5, 1 } );
            // The end points of the queue edge become remeshed points first, then the case's own
            // cells.
            for( const auto corner : { start, end } )
            {
                impl.add_remeshed_point( corner, false );
            }
            for( const auto& cell : row.macro_vertices )
            {
                impl.add_remeshed_point( vertex( cell ), false );
            }
            // The returned id is recorded on the row-1 half-edges and then stored in the
            // MacroEdge.
            const auto id = impl.graph.register_macro_edge( start, end, 0 );
            record< dimension >( impl,
                { { 1, 1 }, { 2, 1 }, { 3, 1 }, { 4, 1 }, { 5, 1 } }, id );
            // An inner queue edge between start and end; its id is not set by the constructor and
            // is assigned next.
            Edge edge{ remesher, start, end, Edge::BorderType::inner };
            edge.id = id;
            // Stops the row unless the height is 4 sqrt 2, about 5.657, the geometry the expected
            // distances assume.
            ASSERT_NEAR( edge.height, 5.656854249492381, 1e-12 );
            const auto point =
                plane_point< dimension >( row.apex.first, row.apex.second );
            // The third field is the distance from the apex to the queue edge's midpoint (3, 1);
            // for the apex (3.25, 3.5) that is sqrt( 0.0625 + 6.25 ), about 2.512.
            ApexRecord apex{ point, row.triangle,
                point_point_distance(
                    point, ( edge.point0 + edge.point1 ) * 0.5 ),
                0., edge.point0 };
            // An empty std::function tests false, so the cases written with {} run without a hook.
            // The hook runs after the edge and the apex exist, so it can overwrite their fields.
            if( row.prepare )
            {
                row.prepare( impl, edge, apex );
            }

            const auto candidates = impl.close_points( edge, apex );
            // An ASSERT rather than an EXPECT, so the loop below never indexes past the end of
            // row.expected.
            ASSERT_EQ( candidates.size(), row.expected.size() );
            for( std::size_t c = 0; c < candidates.size(); c++ )
            {
                // The streamed index c tells which candidate failed.
                EXPECT_EQ(
                    candidates[c].vertex, vertex( row.expected[c].first ) )
                    << c;
                EXPECT_NEAR(
                    candidates[c].distance, row.expected[c].second, 1e-12 )
                    << c;
            }
        }
    }
} // namespace
