/*
 * Checks the line remesher shared by the 2D and 3D stages, using Section models.
 * LineRemesherOutput queues points per background edge. remesh_lines_impl walks each line by the
 * metric to build its output twin, inserts the walk points back into the background line, and
 * records in remeshed_line_attribute the output unique vertex each background vertex stands for.
 * SectionRun gives each test a context whose corner stage has already run, because the insertion
 * ties line ends to the corner twins. The cases cover resampling, snapping onto and reusing
 * background vertices, failures on bad lines and metrics, list order winning over thread timing,
 * and refusals of duplicate lists, second runs and unknown uuids.
 */
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/model/lumbra_model.hpp>
#include <lumbra/model/section_builder.hpp>

#include <calvex/modifier_model/calvex_modifier_model.hpp>
#include <fenwold/core/common.hpp>
#include <fenwold/corner/remesh.hpp>
#include <fenwold/line/common/common.hpp>
#include <fenwold/line/common/remesher.hpp>
#include <fenwold/metric/constant_metric.hpp>

#include <support/fixtures.hpp>
#include <support/model_validator.hpp>

#include "../../core/core_test_helpers.hpp"
#include "../line_test_helpers.hpp"

namespace
{
    using namespace morvel;
    using SectionData = RemeshingData< Section, SectionGeometricModifier >;

    /// A full run's context over `background`, after the corner stage.
    struct SectionRun
    {
        // Runs the corner stage at construction, so a test only has to call the line stage.
        SectionRun( Section& background, const Metric2D& metric )
            : data( background, output, metric )
        {
            remesh_corners( data );
        }

        // Goes from a background line uuid to its component id, then through the context's mapping
        // to the output line.
        [[nodiscard]] const Line2D& twin( const uuid& line ) const
        {
            return output.line( data.output_id(
                data.background().line( line ).component_id() ) );
        }

        // Must stay declared before data: members are constructed in declaration order, and the
        // constructor hands data a reference to output.
        Section output;
        SectionData data;
    };

    const uuid& only_line( const Section& model )
    {
        // The first line in the model's order, which is the only line of a single-line background.
        return model.lines()[0].id();
    }

    index_t output_unique_vertex(
        const Section& output, const Line2D& line, index_t vertex )
    {
        // vertex indexes the output line's own mesh; the tests below take vertices 0 and 1 as its
        // ends.
        return output.unique_vertex( { line.component_id(), vertex } );
    }

    /// The unique vertex of the first point of the output twin of the
    /// corner at `point`.
    index_t corner_unique_vertex( const SectionRun& run, const Point2D& point )
    {
        const auto& corner = run.data.background().corner(
            test::corner_at( run.data.background(), point ) );
        // The twin's component id pairs the background corner's type with the uuid the context
        // maps that corner to.
        const ComponentID twin{ corner.component_type(),
            run.data.output_id( corner.component_id() ) };
        return run.output.unique_vertex( { twin, 0 } );
    }

    /// The vertices of a line mesh in order along its active edges, from
    /// `from` until no unused edge leads on.
    std::vector< index_t > vertex_chain(
        const EdgedCurve2D& mesh, index_t from )
    {
        // Each edge is taken once, so on a closed line the walk returns to from, appends it a
        // second time and stops; a four-vertex loop gives five entries.
        std::vector< bool > used( mesh.nb_edges(), false );
        std::vector< index_t > chain{ from };
        while( true )
        {
            index_t next{ NO_ID };
            for( const auto& around : mesh.edges_around_vertex( chain.back() ) )
            {
                if( !used[around.edge] )
                {
                    used[around.edge] = true;
                    // Steps to the far end of the first unused edge found around the current
                    // vertex.
                    next = mesh.edge_vertex( around.opposite() );
                    break;
                }
            }
            if( next == NO_ID )
            {
                return chain;
            }
            chain.push_back( next );
        }
    }

    void expect_points_near( const std::vector< Point2D >& actual,
        const std::vector< Point2D >& expected )
    {
        // An assertion, because both vectors are indexed together below.
        ASSERT_EQ( actual.size(), expected.size() );
        for( std::size_t p = 0; p < actual.size(); p++ )
        {
            EXPECT_TRUE( actual[p].inexact_equal( expected[p], 1e-6 ) )
                << "point " << p << ": " << actual[p].string() << " instead of "
                << expected[p].string();
        }
    }

    Point2D point( double x, double y )
    {
        return Point2D{ { x, y } };
    }

    TEST( FenwoldLineCommon, initialises_the_libraries_below )
    {
        FenwoldLineCommon::initialize();
        test::expect_initialized(
            { &typeid( FenwoldLineCommon ), &typeid( FenwoldCore ),
                &typeid( CalvexModifierModel ), &typeid( LumbraModel ) } );
    }

    TEST( LineRemesherOutput, add_point_keeps_each_queue_ordered_from_vertex_0 )
    {
        Section section;
        SectionBuilder builder{ section };
        const std::vector< Point2D > points{ point( 4, 0 ), point( 0, 0 ) };
        const auto line = test::add_polyline< 2 >( builder, points );
        const auto& mesh = section.line( line ).mesh();
        detail::LineRemesherOutput< 2 > output{ uuid{}, uuid{} };
        // Edge 0 runs from (4, 0): distances are measured from there.
        output.add_point( mesh, 0, point( 3, 0 ), 10 );
        output.add_point( mesh, 0, point( 1, 0 ), 30 );
        output.add_point( mesh, 0, point( 2, 0 ), 20 );
        // A second point at (3, 0), with vertex 11, which the expected order places before 10.
        output.add_point( mesh, 0, point( 3, 0 ), 11 );
        std::vector< index_t > order;
        for( const auto& [position, vertex] : output.points.at( 0 ) )
        {
            order.push_back( vertex );
        }
        EXPECT_EQ( order, ( std::vector< index_t >{ 11, 10, 20, 30 } ) );
        // All four points lie on edge 0, so there is only one queue.
        EXPECT_EQ( output.points.size(), 1u );
    }

    struct ResampleCase
    {
        std::string name;
        std::vector< Point2D > points;
        bool closed;
        // Whether the line's ends sit on corners or are free.
        test::LineEnds ends;
        // The value of the constant metric for the run.
        double metric;
        /// The output line in walk order, both ends included.
        std::vector< Point2D > expected;
        /// The output line is at least this share of the background line
        /// long.
        double min_length_ratio{ 0.5 };
    };

    std::vector< ResampleCase > resample_cases()
    {
        // The tiny closed square has a perimeter of 0.04 and still gets three edges, with walk
        // points 0.04 / 3 and 2 × 0.04 / 3 along it, at (0.01, third) and (third, 0.01). The
        // back-and-forth line of "two equal edges" is 0.02 long, so both its points land at 2 ×
        // third: once 0.00667 going out, and once 0.00333 back from (0.01, 0).
        const auto third = 0.01 / 3;
        // A straight line from (0, 0) to (1, 0) through many background vertices.
        const auto fine =
            test::segment_points< 2 >( point( 0, 0 ), point( 1, 0 ), 100 );
        std::vector< Point2D > square_walk;
        for( const auto& [from, to] :
            std::vector< std::pair< Point2D, Point2D > >{
                { point( 0, 0 ), point( 1, 0 ) },
                { point( 1, 0 ), point( 1, 1 ) },
                { point( 1, 1 ), point( 0, 1 ) },
                { point( 0, 1 ), point( 0, 0 ) } } )
        {
            // Each side of the unit square is split at its quarters, so with metric 0.25 the
            // closed walk has 16 edges of 0.25 and ends back at (0, 0).
            for( index_t k = 0; k < 4; k++ )
            {
                square_walk.push_back( from + ( to - from ) * ( k / 4. ) );
            }
        }
        square_walk.push_back( point( 0, 0 ) );
        const std::vector< Point2D > square{ point( 0, 0 ), point( 1, 0 ),
            point( 1, 1 ), point( 0, 1 ) };
        // Along (1, 0) -> (-3, 1), a unit circle around the origin is met
        // at the edge's start and 8/17 of the way; then every unit length.
        const Point2D crossing = point( -15. / 17, 8. / 17 );
        // The unit direction of the second edge. Past crossing + along, 9 / √17 − 1 ≈ 1.18 of the
        // line is left; a point 2 past crossing would lie about 0.18 from the end, below 0.4 times
        // the metric, so the last edge keeps about 1.18.
        const auto along = point( -4, 1 ) / std::sqrt( 17. );
        // The bend's vertex is kept; the walk goes on up from there.
        const auto bend_up = std::sqrt( 0.05 );
        // In the U shape, the point after (−0.4, 0) would be (−0.1, 0), about 0.112 from the end
        // (0, 0.05) and below 0.4 × 0.3 = 0.12, so the walk ends there. Its length is about 1.0
        // against 4.95 for the background, hence the ratio of 0.2. In the 0.415 case the last
        // edge, 0.17, is just above 0.4 × 0.415 = 0.166 and is kept.
        return {
            { "single short edge", { point( 0, 0 ), point( 0.5, 0 ) }, false,
                test::LineEnds::corners, 1,
                { point( 0, 0 ), point( 0.5, 0 ) } },
            { "tiny closed line",
                { point( 0, 0 ), point( 0.01, 0 ), point( 0.01, 0.01 ),
                    point( 0, 0.01 ) },
                true, test::LineEnds::corners, 1,
                { point( 0, 0 ), point( 0.01, third ), point( third, 0.01 ),
                    point( 0, 0 ) } },
            { "two equal edges", { point( 0, 0 ), point( 0.01, 0 ) }, true,
                test::LineEnds::corners, 1,
                { point( 0, 0 ), point( 2 * third, 0 ), point( 2 * third, 0 ),
                    point( 0, 0 ) } },
            // The point at 0.9 would be within 0.4 times the metric of the
            // end: the walk stops at 0.6, the last edge is 4/3 of the metric.
            { "straight fine line", fine, false, test::LineEnds::corners, 0.3,
                { point( 0, 0 ), point( 0.3, 0 ), point( 0.6, 0 ),
                    point( 1, 0 ) } },
            { "bend",
                { point( 0, 0 ), point( 0.2, 0 ), point( 0.5, 0 ),
                    point( 0.5, 1 ) },
                false, test::LineEnds::corners, 0.3,
                { point( 0, 0 ), point( 0.3, 0 ), point( 0.5, 0 ),
                    point( 0.5, bend_up ), point( 0.5, bend_up + 0.3 ),
                    point( 0.5, bend_up + 0.6 ), point( 0.5, 1 ) } },
            // The walk keeps its last edge as it comes, down to 0.4 times
            // the metric: evening the spacing is left to the relaxation.
            { "last edge of half the metric", fine, false,
                test::LineEnds::corners, 0.4,
                { point( 0, 0 ), point( 0.4, 0 ), point( 0.8, 0 ),
                    point( 1, 0 ) } },
            { "last edge of 0.41 times the metric", fine, false,
                test::LineEnds::corners, 0.415,
                { point( 0, 0 ), point( 0.415, 0 ), point( 0.83, 0 ),
                    point( 1, 0 ) } },
            // 0.3 to the end is not below 0.4 times 0.7: the point at 0.7
            // stays.
            { "one walk point", fine, false, test::LineEnds::corners, 0.7,
                { point( 0, 0 ), point( 0.7, 0 ), point( 1, 0 ) } },
            { "two sphere crossings",
                { point( 0, 0 ), point( 1, 0 ), point( -3, 1 ) }, false,
                test::LineEnds::corners, 1,
                { point( 0, 0 ), point( 1, 0 ), crossing, crossing + along,
                    point( -3, 1 ) } },
            { "U shape",
                { point( -1, 0 ), point( 1, 0 ), point( 1, 1 ), point( 0, 1 ),
                    point( 0, 0.05 ) },
                false, test::LineEnds::corners, 0.3,
                { point( -1, 0 ), point( -0.7, 0 ), point( -0.4, 0 ),
                    point( 0, 0.05 ) },
                // Cut short on purpose.
                0.2 },
            // The last output edge replaces the middle vertex: it stays
            // within the tolerance of that edge.
            { "two short straight edges",
                { point( 0, 0 ), point( 0.3, 0 ), point( 0.6, 0 ) }, false,
                test::LineEnds::corners, 1,
                { point( 0, 0 ), point( 0.6, 0 ) } },
            { "closed line through a corner", square, true,
                test::LineEnds::corners, 0.25, square_walk },
            { "closed line without corner", square, true, test::LineEnds::free,
                0.25, square_walk },
            // A repeated point at an end makes a zero-length edge there: the
            // line stays open and is remeshed from its first to its last
            // point.
            { "repeated first point",
                { point( 0, 0 ), point( 0, 0 ), point( 0.5, 0 ),
                    point( 1, 0 ) },
                false, test::LineEnds::corners, 0.3,
                { point( 0, 0 ), point( 0.3, 0 ), point( 0.6, 0 ),
                    point( 1, 0 ) } },
            { "repeated last point",
                { point( 0, 0 ), point( 0.5, 0 ), point( 1, 0 ),
                    point( 1, 0 ) },
                false, test::LineEnds::corners, 0.3,
                { point( 0, 0 ), point( 0.3, 0 ), point( 0.6, 0 ),
                    point( 1, 0 ) } },
            { "repeated first point, no corner",
                { point( 0, 0 ), point( 0, 0 ), point( 0.5, 0 ),
                    point( 1, 0 ) },
                false, test::LineEnds::free, 0.3,
                { point( 0, 0 ), point( 0.3, 0 ), point( 0.6, 0 ),
                    point( 1, 0 ) } },
            { "open line without corner", fine, false, test::LineEnds::free,
                0.3,
                { point( 0, 0 ), point( 0.3, 0 ), point( 0.6, 0 ),
                    point( 1, 0 ) } },
        };
    }

    TEST( RemeshLines, resamples_one_line_by_the_metric )
    {
        for( const auto& test : resample_cases() )
        {
            SCOPED_TRACE( test.name );
            auto background =
                test::make_line_section( test.points, test.closed, test.ends );
            const ConstantMetric2D metric{ test.metric };
            SectionRun run{ background, metric };
            // Only the line stage runs here, since SectionRun has already run the corners.
            detail::remesh_lines_impl( run.data );
            const auto& twin = run.twin( only_line( background ) );
            // output_walk lists the twin's points in walk order, with both ends included.
            expect_points_near(
                test::output_walk( twin.mesh() ), test.expected );
            // A walk of n points has n − 1 edges, closed lines included, since their start is
            // listed again at the end.
            EXPECT_EQ( twin.mesh().nb_edges(), test.expected.size() - 1 );
            EXPECT_TRUE( test::remeshed_lines_consistent( run.data ) );
            EXPECT_MODEL_VALID( background );
            EXPECT_TRUE( test::line_lengths_kept( background, run.output,
                { { only_line( background ), twin.id() } },
                test.min_length_ratio ) );
            // Vertices 0 and 1 of the twin are its start and its end.
            const auto start = output_unique_vertex( run.output, twin, 0 );
            const auto end = output_unique_vertex( run.output, twin, 1 );
            if( test.ends == test::LineEnds::corners )
            {
                // When the ends sit on corners, the twin's ends share the unique vertices of the
                // corner twins at those points.
                EXPECT_EQ(
                    start, corner_unique_vertex( run, test.expected.front() ) );
                EXPECT_EQ(
                    end, corner_unique_vertex( run, test.expected.back() ) );
            }
            EXPECT_EQ( run.output.is_closed( twin ), test.closed );
            if( test.closed )
            {
                // A closed twin starts and ends on the same unique vertex.
                EXPECT_EQ( start, end );
            }
        }
    }

    // A size much smaller at the start of a closed line than one step
    // away: the first point lies within 0.4 times its own size of the end,
    // which is the start. The walk goes round the whole line all the same,
    // and no step but the last is longer than the size where it starts.
    TEST( RemeshLines,
        a_closed_line_with_a_small_size_at_its_start_keeps_its_walk )
    {
        constexpr index_t nb_points = 64;
        std::vector< Point2D > circle;
        for( index_t k = 0; k < nb_points; k++ )
        {
            const auto angle = 2 * std::numbers::pi * k / nb_points;
            circle.push_back( point( std::cos( angle ), std::sin( angle ) ) );
        }
        constexpr double corner_size = 0.05;
        constexpr double size = 0.5;
        // At circle[0] the size is 0.05, and it grows by 5 per unit of distance until it reaches
        // 0.5 at a distance of 0.09, ten times the size at the start.
        const test::FunctionMetric< 2 > metric{ [&]( const Point2D& at ) {
            return std::min(
                size, corner_size + 5 * point_point_distance( at, circle[0] ) );
        } };
        for( const auto ends :
            { test::LineEnds::corners, test::LineEnds::free } )
        {
            SCOPED_TRACE(
                ends == test::LineEnds::corners ? "corner" : "no corner" );
            auto background = test::make_line_section( circle, true, ends );
            SectionRun run{ background, metric };
            detail::remesh_lines_impl( run.data );
            const auto& twin = run.twin( only_line( background ) );
            const auto walk = test::output_walk( twin.mesh() );
            ASSERT_GE( walk.size(), 2u );
            // Every edge but the last is at most the metric at its own start, with a relative
            // slack of 1e-9; the last edge is bounded by (1 + 0.4) × 0.5 = 0.7.
            for( std::size_t k = 0; k + 2 < walk.size(); k++ )
            {
                EXPECT_LE( point_point_distance( walk[k], walk[k + 1] ),
                    metric.metric( walk[k] ) * ( 1 + 1e-9 ) )
                    << "edge " << k;
            }
            // The last edge may also span the point left out near the end.
            EXPECT_LE(
                point_point_distance( walk[walk.size() - 2], walk.back() ),
                ( 1 + 0.4 ) * size );
            EXPECT_TRUE( run.output.is_closed( twin ) );
            EXPECT_EQ( output_unique_vertex( run.output, twin, 0 ),
                output_unique_vertex( run.output, twin, 1 ) );
            EXPECT_TRUE( test::remeshed_lines_consistent( run.data ) );
            EXPECT_MODEL_VALID( background );
            // The output must keep at least 0.9 of the background length, which is about 2π for
            // this 64-gon.
            EXPECT_TRUE( test::line_lengths_kept( background, run.output,
                { { only_line( background ), twin.id() } }, 0.9 ) );
        }
    }

    TEST( RemeshLines, an_open_line_of_null_length_gets_one_edge )
    {
        // Two corners at one place, each tied to its own end of the line.
        Section background;
        SectionBuilder builder{ background };
        const std::vector< Point2D > points{ point( 0, 0 ), point( 0, 0 ) };
        const auto line = test::add_polyline< 2 >( builder, points );
        for( const index_t end : { 0u, 1u } )
        {
            const auto corner = test::add_corner< 2 >( builder, points[end] );
            builder.add_corner_line_boundary_relationship( corner, line );
            // Each end gets its own unique vertex, which keeps the line open even though both its
            // points coincide.
            const auto unique_vertex = builder.create_unique_vertex();
            builder.set_unique_vertex(
                { background.corner( corner ).component_id(), 0 },
                unique_vertex );
            builder.set_unique_vertex(
                { background.line( line ).component_id(), end },
                unique_vertex );
        }
        // Open by construction, unlike the closed null-length lines that fail in failure_cases.
        ASSERT_FALSE( background.is_closed( background.line( line ) ) );
        const ConstantMetric2D metric{ 1 };
        SectionRun run{ background, metric };
        detail::remesh_lines_impl( run.data );
        const auto& twin = run.twin( line );
        // Two vertices and one edge: an open line of null length is kept rather than refused.
        EXPECT_EQ( twin.mesh().nb_vertices(), 2u );
        EXPECT_EQ( twin.mesh().nb_edges(), 1u );
        EXPECT_FALSE( run.output.is_closed( twin ) );
        EXPECT_TRUE( test::remeshed_lines_consistent( run.data ) );
        EXPECT_MODEL_VALID( background );
        EXPECT_MODEL_VALID( run.output );
    }

    TEST( RemeshLines, reuses_a_background_vertex_at_a_new_point )
    {
        // The bend's vertex (0.5, 0) is kept as an output point.
        auto background =
            test::make_line_section( { point( 0, 0 ), point( 0.2, 0 ),
                                         point( 0.5, 0 ), point( 0.5, 1 ) },
                false, test::LineEnds::corners );
        const ConstantMetric2D metric{ 0.3 };
        SectionRun run{ background, metric };
        detail::remesh_lines_impl( run.data );
        const auto& mesh = background.line( only_line( background ) ).mesh();
        // 4 vertices, and 4 new points off them.
        EXPECT_EQ( mesh.nb_vertices(), 8u );
        index_t nb_at_bend{ 0 };
        const auto attribute =
            mesh.vertex_attribute_manager().find_attribute< index_t >(
                remeshed_line_attribute );
        for( index_t v = 0; v < mesh.nb_vertices(); v++ )
        {
            if( mesh.point( v ).inexact_equal( point( 0.5, 0 ) ) )
            {
                nb_at_bend++;
                EXPECT_NE( attribute->value( v ), NO_ID );
                // The value at the bend is a unique vertex numbered after those of the corner
                // stage, which takes one per corner.
                EXPECT_GE( attribute->value( v ), background.nb_corners() );
            }
        }
        // Only one background vertex stands at the bend, so the walk point there reuses that
        // vertex instead of inserting a second one.
        EXPECT_EQ( nb_at_bend, 1u );
        EXPECT_TRUE( test::remeshed_lines_consistent( run.data ) );
    }

    // A walk point within the snapping distance of a background vertex but
    // not on it: the output vertex tied there takes the vertex's position,
    // where the surfaces around the line stand.
    TEST( RemeshLines, a_point_snapped_onto_a_background_vertex_stands_on_it )
    {
        // 5e-7 away from the walk point at 0.3: close enough to be snapped onto, but not equal to
        // it.
        const auto near = point( 0.3 + 5e-7, 0 );
        auto background =
            test::make_line_section( { point( 0, 0 ), near, point( 1, 0 ) },
                false, test::LineEnds::corners );
        const ConstantMetric2D metric{ 0.3 };
        SectionRun run{ background, metric };
        detail::remesh_lines_impl( run.data );
        const auto& mesh = background.line( only_line( background ) ).mesh();
        const auto& twin_line = run.twin( only_line( background ) );
        const auto& twin = twin_line.mesh();
        const auto attribute =
            mesh.vertex_attribute_manager().find_attribute< index_t >(
                remeshed_line_attribute );
        index_t nb_tied{ 0 };
        for( index_t b = 0; b < mesh.nb_vertices(); b++ )
        {
            for( index_t o = 0; o < twin.nb_vertices(); o++ )
            {
                if( output_unique_vertex( run.output, twin_line, o )
                    == attribute->value( b ) )
                {
                    nb_tied++;
                    // Exact equality: the output vertex takes the background vertex's coordinates,
                    // not those of the walk point.
                    EXPECT_EQ( twin.point( o ), mesh.point( b ) )
                        << "output vertex " << o << " at background vertex "
                        << b;
                }
            }
        }
        // The matching pairs must add up to the number of output vertices.
        EXPECT_EQ( nb_tied, twin.nb_vertices() );
        EXPECT_TRUE( test::remeshed_lines_consistent( run.data ) );
    }

    TEST( RemeshLines, splits_one_edge_at_two_points_in_order )
    {
        auto background = test::make_line_section(
            { point( 0, 0 ), point( 1, 0 ) }, false, test::LineEnds::corners );
        const ConstantMetric2D metric{ 0.3 };
        SectionRun run{ background, metric };
        detail::remesh_lines_impl( run.data );
        const auto& mesh = background.line( only_line( background ) ).mesh();
        // The chain follows the background line from its start vertex 0.
        const auto chain = vertex_chain( mesh, 0 );
        std::vector< Point2D > along;
        for( const auto v : chain )
        {
            along.push_back( mesh.point( v ) );
        }
        expect_points_near( along, { point( 0, 0 ), point( 0.3, 0 ),
                                       point( 0.6, 0 ), point( 1, 0 ) } );
        // The point nearer to the edge's start is inserted first.
        ASSERT_EQ( chain.size(), 4u );
        // The point nearer the edge's start gets the lower index.
        EXPECT_LT( chain[1], chain[2] );
        // The values along the background line follow the output line.
        const auto attribute =
            mesh.vertex_attribute_manager().find_attribute< index_t >(
                remeshed_line_attribute );
        const auto& twin = run.twin( only_line( background ) );
        // Output vertices 0 and 1 are the ends and 2 and 3 the walk points, so along the
        // background the values run 0, 2, 3, 1.
        const std::vector< index_t > output_order{ 0, 2, 3, 1 };
        for( std::size_t k = 0; k < chain.size(); k++ )
        {
            EXPECT_EQ( attribute->value( chain[k] ),
                output_unique_vertex( run.output, twin, output_order[k] ) );
        }
        for( index_t e = 0; e < mesh.nb_edges(); e++ )
        {
            // After a full run no inactive edge is left, unlike after the failure in
            // first_failure_in_list_order_reaches_the_caller.
            EXPECT_TRUE( mesh.is_edge_active( e ) ) << "cleaned, edge " << e;
        }
    }

    struct FailureCase
    {
        std::string name;
        // Builds the background; the expected message is then made from it, because the message
        // names the line's uuid.
        std::function< Section() > make;
        double metric;
        std::function< std::string( const Section& ) > expected;
    };

    /// A line (0, 0) - (1, 0) between two corners, the second corner moved
    /// to `far_corner`, so that it is tied to no vertex of the line.
    Section line_with_corner_at( const Point2D& far_corner )
    {
        Section section;
        SectionBuilder builder{ section };
        const std::vector< Point2D > points{ point( 0, 0 ), point( 1, 0 ) };
        const auto line = test::add_polyline< 2 >( builder, points );
        builder.add_corner_line_boundary_relationship(
            test::add_corner< 2 >( builder, point( 0, 0 ) ), line );
        builder.add_corner_line_boundary_relationship(
            test::add_corner< 2 >( builder, far_corner ), line );
        test::tie_vertices_by_position( section );
        return section;
    }

    std::vector< FailureCase > failure_cases()
    {
        // Each message starts with "lumbra: ", and its "<line>" placeholder, six characters long,
        // is replaced by the uuid of the model's first line, which is known only once the model is
        // built.
        const auto message = []( std::string text ) {
            return [text]( const Section& model ) {
                auto result = "lumbra: " + text;
                const auto at = result.find( "<line>" );
                if( at != std::string::npos )
                {
                    result.replace( at, 6, only_line( model ).string() );
                }
                return result;
            };
        };
        const auto open_line = [] {
            return test::make_line_section( { point( 0, 0 ), point( 1, 0 ) },
                false, test::LineEnds::corners );
        };
        // Every metric failure reports the value at (0 0), where the walk along open_line starts.
        const auto metric_message = [&message]( std::string value ) {
            return message( "[LocalLineRemesher] Metric value " + value
                            + " at point (0 0) on Line <line> is not a "
                              "finite number larger than 1e-06" );
        };
        // The closed null-length lines fail with or without a corner, unlike the open one kept
        // earlier. The metric bound is strict, so 1e-6 itself fails. Near 1e12, doubles are 2^−13
        // ≈ 1.2e-4 apart, so a step of 1e-5 leaves the point where it is.
        return {
            { "null length",
                [] {
                    // Three coincident points on a closed line give a length of zero.
                    return test::make_line_section(
                        { point( 0, 0 ), point( 0, 0 ), point( 0, 0 ) }, true,
                        test::LineEnds::free );
                },
                1,
                message( "[LocalLineRemesher] Found a Line of null length" ) },
            { "null length through a corner",
                [] {
                    return test::make_line_section(
                        { point( 0, 0 ), point( 0, 0 ), point( 0, 0 ) }, true,
                        test::LineEnds::corners );
                },
                1,
                message( "[LocalLineRemesher] Found a Line of null length" ) },
            { "zero metric", open_line, 0, metric_message( "0" ) },
            { "negative metric", open_line, -1, metric_message( "-1" ) },
            { "NaN metric", open_line, std::nan( "" ),
                metric_message( "nan" ) },
            { "infinite metric", open_line, HUGE_VAL, metric_message( "inf" ) },
            // The constraint setters refuse these sizes too; the model edits
            // would snap points this close together.
            { "metric at the setters' bound", open_line, 1e-6,
                metric_message( "1e-06" ) },
            { "metric below the snapping distance", open_line, 1e-7,
                metric_message( "1e-07" ) },
            // Steps of 1e-5 vanish in the spacing of doubles near 1e12.
            { "metric too small for the coordinates",
                [] {
                    return test::make_line_section(
                        { point( 1e12, 0 ), point( 1e12 + 1, 0 ) }, false,
                        test::LineEnds::corners );
                },
                1e-5,
                message( "[LocalLineRemesher] The walk along Line <line> does "
                         "not advance from point (1e+12 0) with metric value "
                         "1e-05: the value is too small for the coordinates "
                         "there" ) },
            { "corner off the line",
                [] { return line_with_corner_at( point( 5, 5 ) ); }, 0.1,
                message( "[LocalLineRemesher] Line <line> has fewer than two "
                         "ends" ) },
            { "line without vertex",
                [] {
                    Section section;
                    SectionBuilder builder{ section };
                    // A line with no mesh vertex, bounded by one corner.
                    const auto line = builder.add_line();
                    builder.add_corner_line_boundary_relationship(
                        test::add_corner< 2 >( builder, point( 0, 0 ) ), line );
                    test::tie_vertices_by_position( section );
                    return section;
                },
                0.1,
                message( "[LocalLineRemesher] Line <line> has no vertex" ) },
            // Two pieces: (0, 0) - (1, 0) and (2, 0) - (3, 0); the walk would
            // go back and forth along the first one.
            { "line in two pieces",
                [] {
                    // The far corner at (3, 0) becomes the end of the second piece.
                    auto section = line_with_corner_at( point( 3, 0 ) );
                    SectionBuilder builder{ section };
                    auto mesh =
                        builder.line_mesh_builder( only_line( section ) );
                    mesh->create_edge( mesh->create_point( point( 2, 0 ) ),
                        mesh->create_point( point( 3, 0 ) ) );
                    test::tie_vertices_by_position( section );
                    return section;
                },
                0.01,
                message( "[LocalLineRemesher] Line <line> does not lead from "
                         "its start to its end" ) },
        };
    }

    TEST( RemeshLines, bad_lines_and_metrics_fail_clearly )
    {
        for( const auto& test : failure_cases() )
        {
            SCOPED_TRACE( test.name );
            auto background = test.make();
            const auto& mesh =
                background.line( only_line( background ) ).mesh();
            // Taken before the run to show that nothing gets inserted.
            const auto nb_vertices = mesh.nb_vertices();
            // A walk that would not end stops here instead.
            std::atomic< std::size_t > nb_calls{ 0 };
            const test::FunctionMetric< 2 > metric{ [&]( const Point2D& ) {
                // Counted atomically, since the metric may be called from several threads; past a
                // million calls it throws, so a walk that never ends gives a different message
                // instead of hanging.
                if( ++nb_calls > 1000000 )
                {
                    throw lumbra_exception( "[TestMetric] The walk goes on" );
                }
                return test.metric;
            } };
            SectionRun run{ background, metric };
            EXPECT_EQ( test::failure_of(
                           [&] { detail::remesh_lines_impl( run.data ); } ),
                test.expected( background ) );
            // Nothing was inserted into the background.
            EXPECT_EQ( mesh.nb_vertices(), nb_vertices );
            EXPECT_FALSE( mesh.vertex_attribute_manager().attribute_exists(
                remeshed_line_attribute ) );
        }
    }

    /// Horizontal lines (0, k) - (1, k) for k = 0 to nb - 1, each between
    /// two corners; line k is the k-th of the model.
    Section parallel_lines( index_t nb )
    {
        Section section;
        SectionBuilder builder{ section };
        for( index_t k = 0; k < nb; k++ )
        {
            // Ten pieces per line, so each line has the 11 vertices the later tests expect.
            const auto points =
                test::segment_points< 2 >( point( 0, k ), point( 1, k ), 10 );
            const auto line = test::add_polyline< 2 >( builder, points );
            builder.add_corner_line_boundary_relationship(
                test::add_corner< 2 >( builder, points.front() ), line );
            builder.add_corner_line_boundary_relationship(
                test::add_corner< 2 >( builder, points.back() ), line );
        }
        test::tie_vertices_by_position( section );
        return section;
    }

    /// The lowest and highest unique vertex of the interior output vertices
    /// of the twin of `line`.
    std::pair< index_t, index_t > new_unique_vertices(
        const SectionRun& run, const uuid& line )
    {
        const auto& twin = run.twin( line );
        // Starts at NO_ID and 0 so that any value narrows it; a twin with only its two ends gives
        // back (NO_ID, 0).
        std::pair< index_t, index_t > range{ NO_ID, 0 };
        // Starts from vertex 2, since vertices 0 and 1 are the ends tied to the corners' unique
        // vertices.
        for( index_t v = 2; v < twin.mesh().nb_vertices(); v++ )
        {
            const auto u = output_unique_vertex( run.output, twin, v );
            range.first = std::min( range.first, u );
            range.second = std::max( range.second, u );
        }
        return range;
    }

    TEST( RemeshLines, inserts_in_list_order_whatever_finishes_first )
    {
        // The first line is slow to resample, the last fast.
        const test::FunctionMetric< 2 > slow_first{ []( const Point2D& at ) {
            if( at.value( 1 ) < 0.5 )
            {
                std::this_thread::sleep_for( std::chrono::milliseconds( 5 ) );
            }
            return 0.1;
        } };
        test::for_one_and_eight_threads( [&] {
            auto background = parallel_lines( 3 );
            SectionRun run{ background, slow_first };
            test::ProgressRecorder progress;
            detail::remesh_lines_impl( run.data );
            const auto ids = test::background_lines( run.data );
            for( std::size_t k = 0; k + 1 < ids.size(); k++ )
            {
                EXPECT_LT( new_unique_vertices( run, ids[k] ).second,
                    new_unique_vertices( run, ids[k + 1] ).first );
            }
            EXPECT_TRUE( test::remeshed_lines_consistent( run.data ) );
            const auto report = progress.report( "Remeshing Lines" );
            // Three started steps and a count of three, one per line.
            EXPECT_EQ( report.started_steps, 3u );
            EXPECT_EQ( report.current, 3u );
            EXPECT_TRUE( report.ended );
        } );
    }

    TEST( RemeshLines, first_failure_in_list_order_reaches_the_caller )
    {
        // Lines 1 and 3 fail; line 1 only after a while, line 3 at once.
        const test::FunctionMetric< 2 > failing{ []( const Point2D& at ) {
            const auto y = at.value( 1 );
            if( std::fabs( y - 1 ) < 0.5 )
            {
                std::this_thread::sleep_for( std::chrono::milliseconds( 50 ) );
                throw lumbra_exception( "[TestMetric] line 1" );
            }
            if( std::fabs( y - 3 ) < 0.5 )
            {
                throw lumbra_exception( "[TestMetric] line 3" );
            }
            // Off the background vertices: the insertion splits edges.
            return 0.25;
        } };
        test::for_one_and_eight_threads( [&] {
            auto background = parallel_lines( 4 );
            SectionRun run{ background, failing };
            test::ProgressRecorder progress;
            // The first failure in list order reaches the caller with the "lumbra: " prefix.
            EXPECT_EQ( test::failure_of(
                           [&] { detail::remesh_lines_impl( run.data ); } ),
                "lumbra: [TestMetric] line 1" );
            const auto ids = test::background_lines( run.data );
            // Line 0 is inserted; the background is not cleaned.
            EXPECT_TRUE(
                test::remeshed_lines_consistent( run.data, { ids[0] } ) );
            const auto& first = background.line( ids[0] ).mesh();
            bool has_inactive{ false };
            for( index_t e = 0; e < first.nb_edges(); e++ )
            {
                has_inactive = has_inactive || !first.is_edge_active( e );
            }
            EXPECT_TRUE( has_inactive );
            // Line 2, resampled, is not inserted.
            const auto& third = background.line( ids[2] ).mesh();
            EXPECT_FALSE( third.vertex_attribute_manager().attribute_exists(
                remeshed_line_attribute ) );
            EXPECT_EQ( third.nb_vertices(), 11u );
            EXPECT_GT( run.twin( ids[2] ).mesh().nb_vertices(), 2u );
            const auto report = progress.report( "Remeshing Lines" );
            // Progress stops at 2 of 4 steps and is still ended.
            EXPECT_EQ( report.current, 2u );
            EXPECT_EQ( report.nb_steps, 4u );
            EXPECT_TRUE( report.ended );
        } );
    }

    TEST( RemeshLines, an_insertion_failure_leaves_the_later_lines_alone )
    {
        // Without the corner stage the first line cannot be tied to its
        // corners: its insertion fails.
        test::for_one_and_eight_threads( [] {
            auto background = parallel_lines( 3 );
            Section output;
            const ConstantMetric2D metric{ 0.25 };
            SectionData data{ background, output, metric };
            const auto ids = test::background_lines( data );
            // The last line carries the attribute from an earlier run.
            auto earlier = detail::find_or_create_remeshed_line_attribute(
                background.line( ids[2] ).mesh() );
            earlier->set_value( 3, 7 );
            const auto failure =
                test::failure_of( [&] { detail::remesh_lines_impl( data ); } );
            // The message names the corner stage that was not run.
            EXPECT_NE( failure.find( "remesh the corners before the lines" ),
                std::string::npos )
                << failure;
            const auto has_attribute = [&]( const uuid& line ) {
                return background.line( line )
                    .mesh()
                    .vertex_attribute_manager()
                    .attribute_exists( remeshed_line_attribute );
            };
            EXPECT_TRUE( has_attribute( ids[0] ) );
            EXPECT_FALSE( has_attribute( ids[1] ) );
            EXPECT_EQ( background.line( ids[1] ).mesh().nb_vertices(), 11u );
            const auto kept =
                background.line( ids[2] )
                    .mesh()
                    .vertex_attribute_manager()
                    .find_attribute< index_t >( remeshed_line_attribute );
            EXPECT_EQ( kept, earlier );
            EXPECT_EQ( kept->value( 3 ), 7u );
        } );
    }

    TEST( RemeshLines, model_without_lines )
    {
        Section background;
        SectionBuilder builder{ background };
        test::add_corner< 2 >( builder, point( 0, 0 ) );
        const ConstantMetric2D metric{ 1 };
        SectionRun run{ background, metric };
        test::ProgressRecorder progress;
        detail::remesh_lines_impl( run.data );
        const auto report = progress.report( "Remeshing Lines" );
        // A model without lines reports zero steps and an ended progress.
        EXPECT_EQ( report.nb_steps, 0u );
        EXPECT_TRUE( report.ended );
    }

    TEST( RemeshLines, a_line_listed_twice_is_refused_before_any_work )
    {
        auto background = parallel_lines( 2 );
        const ConstantMetric2D metric{ 0.3 };
        SectionRun run{ background, metric };
        const auto ids = test::background_lines( run.data );
        // ids[1] appears twice, with ids[0] between the two.
        const std::vector< uuid > listed{ ids[1], ids[0], ids[1] };
        EXPECT_EQ( test::failure_of(
                       [&] { detail::remesh_lines_impl( run.data, listed ); } ),
            "lumbra: [remesh_lines] Line " + ids[1].string()
                + " is listed more than once" );
        for( const auto& id : ids )
        {
            // No twin gets a vertex and no background line changes, so the duplicate is found
            // before ids[0], listed earlier, is worked on.
            EXPECT_EQ( run.twin( id ).mesh().nb_vertices(), 0u );
            EXPECT_EQ( background.line( id ).mesh().nb_vertices(), 11u );
        }
    }

    TEST( RemeshLines, a_second_run_on_one_context_is_refused )
    {
        auto background = parallel_lines( 2 );
        const ConstantMetric2D metric{ 0.3 };
        SectionRun run{ background, metric };
        detail::remesh_lines_impl( run.data );
        const auto ids = test::background_lines( run.data );
        const auto nb_output_vertices = run.twin( ids[0] ).mesh().nb_vertices();
        const auto nb_background_vertices =
            background.line( ids[0] ).mesh().nb_vertices();
        const auto nb_unique_vertices = run.output.nb_unique_vertices();
        // Tries both a full rerun and a run over one listed line.
        for( const auto& again : std::vector< std::function< void() > >{
                 [&] { detail::remesh_lines_impl( run.data ); },
                 [&] {
                     const std::vector< uuid > listed{ ids[1] };
                     detail::remesh_lines_impl( run.data, listed );
                 } } )
        {
            const auto failure = test::failure_of( again );
            EXPECT_NE( failure.find( "already has a mesh: a context remeshes "
                                     "its lines once" ),
                std::string::npos )
                << failure;
            // After the refusal, the twin, the background and the unique vertex count are as the
            // first run left them.
            EXPECT_EQ(
                run.twin( ids[0] ).mesh().nb_vertices(), nb_output_vertices );
            EXPECT_EQ( background.line( ids[0] ).mesh().nb_vertices(),
                nb_background_vertices );
            EXPECT_EQ( run.output.nb_unique_vertices(), nb_unique_vertices );
            EXPECT_TRUE( test::remeshed_lines_consistent( run.data ) );
            EXPECT_MODEL_VALID( background );
        }
    }

    TEST( RemeshLines, a_listed_uuid_that_is_no_line_fails_in_its_turn )
    {
        auto background = parallel_lines( 2 );
        const ConstantMetric2D metric{ 0.3 };
        SectionRun run{ background, metric };
        const auto ids = test::background_lines( run.data );
        const uuid unknown;
        // The unknown uuid sits between the model's two lines in the list.
        const std::vector< uuid > listed{ ids[0], unknown, ids[1] };
        const auto failure = test::failure_of(
            [&] { detail::do_remesh_lines_impl( run.data, listed ); } );
        EXPECT_NE( failure.find( unknown.string() ), std::string::npos )
            << failure;
        EXPECT_TRUE( test::remeshed_lines_consistent( run.data, { ids[0] } ) );
        EXPECT_FALSE( background.line( ids[1] )
                          .mesh()
                          .vertex_attribute_manager()
                          .attribute_exists( remeshed_line_attribute ) );
    }
} // namespace
