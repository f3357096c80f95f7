/*
 * Tests how line intersections between remeshed output lines are found and repaired. Each output
 * line is tied to the background line it was remeshed from. Models are built from polylines and
 * remeshed either by hand, keeping listed background vertices, or by remesh_corners and
 * remesh_lines. RepairOf exposes the steps: candidate pairs of lines, detect_edges records of
 * (edge, distance) for both lines, repair_edge splitting an output edge at a background point, and
 * repair_duplicated_lines for twin single-edge lines. repair_lines runs the whole loop, and the
 * tests check what it leaves behind: no close pairs, corners in place, both models valid and no
 * deactivated edges.
 */
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/geometry/distance.hpp>

#include <fenwold/line/2d/remesh.hpp>
#include <fenwold/line/2d/repair.hpp>
#include <fenwold/line/3d/remesh.hpp>
#include <fenwold/line/3d/repair.hpp>

#include <support/model_validator.hpp>

#include "../../core/core_test_helpers.hpp"
#include "../line_test_helpers.hpp"
#include "line_repair_test_helpers.hpp"

namespace
{
    using namespace morvel;
    using detail::DetectedEdge;
    using test::point_at;
    using test::Polyline;

    using Records = std::vector< std::pair< index_t, double > >;

    template < typename Container >
    Records sorted_records( const Container& detected )
    {
        Records records;
        for( const auto& record : detected )
        {
            records.emplace_back( record.edge, record.distance );
        }
        std::sort( records.begin(), records.end() );
        return records;
    }

    void expect_records( const Records& found, const Records& expected )
    {
        // Edges must match exactly, distances to within 1e-12.
        ASSERT_EQ( found.size(), expected.size() );
        for( std::size_t i = 0; i < found.size(); i++ )
        {
            EXPECT_EQ( found[i].first, expected[i].first ) << i;
            EXPECT_NEAR( found[i].second, expected[i].second, 1e-12 ) << i;
        }
    }

    /// Every background line kept whole in the output.
    template < index_t dimension >
    std::vector< std::vector< index_t > > whole_lines(
        const std::vector< Polyline< dimension > >& lines )
    {
        // Keeping every vertex index makes each output line equal to its background line.
        std::vector< std::vector< index_t > > kept;
        for( const auto& line : lines )
        {
            kept.push_back( test::all_vertices( line ) );
        }
        return kept;
    }

    template < index_t dimension >
    void expect_sound( const test::DataOf< dimension >& data )
    {
        // Both models must be valid, and the output lines must stay consistent with the background
        // lines they were remeshed from.
        EXPECT_MODEL_VALID( data.background() );
        EXPECT_MODEL_VALID( data.output() );
        EXPECT_TRUE( test::remeshed_lines_consistent( data ) );
    }

    TEST( RepairModelLines, model_without_lines_has_no_candidate )
    {
        test::ProgressRecorder progress;
        test::Run< 2 > run{ Section{}, 1. };
        {
            test::RepairOf< 2 > repair{ run.data };
            // An empty section has no candidates, and the progress report ends with no steps.
            EXPECT_TRUE( repair.candidates().empty() );
            repair.repair_lines();
        }
        const auto report = progress.report( "Repairing line intersections" );
        EXPECT_EQ( report.started_steps, 0u );
        EXPECT_EQ( report.nb_steps, 0u );
        EXPECT_TRUE( report.ended );
    }

    TEST(
        RepairModelLines, lines_sharing_a_corner_are_candidates_but_not_close )
    {
        const std::vector< Polyline< 2 > > lines{
            { { point_at< 2 >( 0, 0 ), point_at< 2 >( 1, 0 ) } },
            { { point_at< 2 >( 0, 0 ), point_at< 2 >( 0, 1 ) } },
        };
        test::Run< 2 > run{ test::lines_model( lines ), 0.1 };
        test::remesh_by_hand< 2 >( run.data, whole_lines( lines ) );
        test::RepairOf< 2 > repair{ run.data };
        const auto& first = run.background_line( 0 ).id();
        const auto& second = run.background_line( 1 ).id();
        // The lines share the corner (0, 0), so each lists the other as a candidate. Meeting only
        // at that corner, they produce no records in either direction.
        EXPECT_EQ(
            repair.candidates().at( first ), std::vector< uuid >{ second } );
        EXPECT_EQ(
            repair.candidates().at( second ), std::vector< uuid >{ first } );
        EXPECT_TRUE( repair.is_line_to_repair( first ) );
        for( const auto& [line, other] :
            { std::pair{ 0, 1 }, std::pair{ 1, 0 } } )
        {
            const auto detected = repair.detect_edges(
                run.output_line( line ), run.output_line( other ) );
            EXPECT_TRUE( detected.line_edges.empty() );
            EXPECT_TRUE( detected.other_edges.empty() );
        }
    }

    TEST( RepairModelLines, detects_edges_by_their_closest_points )
    {
        struct Case
        {
            std::string name;
            Polyline< 2 > line;
            Polyline< 2 > other;
            Records line_edges;
            Records other_edges;
        };
        const auto p = []( double x, double y ) {
            return point_at< 2 >( x, y );
        };
        // Each record is (edge index, distance). A crossing gives distance 0 on both lines. The
        // other line's middle edge of 0.02 crosses yet is not recorded. Approaches only at the
        // ends of the examined edge give no record at all.
        const std::vector< Case > cases{
            { "crossing in the middle of an edge of each",
                { { p( 0, 0 ), p( 1, 0 ) } },
                { { p( 0.5, -0.5 ), p( 0.5, 0.5 ) } }, { { 0, 0. } },
                { { 0, 0. } } },
            { "an edge of the other line too short to count",
                { { p( 0, 0 ), p( 1, 0 ) } },
                { { p( 0.5, -0.5 ), p( 0.5, -0.01 ), p( 0.5, 0.01 ),
                    p( 0.5, 0.5 ) } },
                { { 0, 0. } }, {} },
            { "approaches only at the examined edge's ends",
                { { p( 0, 0 ), p( 1, 0 ) } },
                { { p( -0.5, 0.3 ), p( -0.5, -0.3 ) } }, {}, {} },
            { "a second edge of the other line close on its own side",
                { { p( 0, 0 ), p( 2, 0 ) } },
                { { p( 1, -0.5 ), p( 1, 0.5 ), p( 3, -0.3 ) } }, { { 0, 0. } },
                { { 0, 0. }, { 1, 0. } } },
        };
        for( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            const std::vector< Polyline< 2 > > lines{ test.line, test.other };
            test::Run< 2 > run{ test::lines_model( lines ), 1. };
            test::remesh_by_hand< 2 >( run.data, whole_lines( lines ) );
            test::RepairOf< 2 > repair{ run.data };
            const auto detected = repair.detect_edges(
                run.output_line( 0 ), run.output_line( 1 ) );
            expect_records(
                sorted_records( detected.line_edges ), test.line_edges );
            expect_records(
                sorted_records( detected.other_edges ), test.other_edges );
        }
    }

    TEST( RepairModelLines, keeps_one_record_per_distance_of_an_edge )
    {
        // Two skew approaches of the other line's single edge, one above
        // each edge of the examined line, at different distances.
        const std::vector< Polyline< 3 > > lines{
            { { point_at< 3 >( 0, 0, 0 ), point_at< 3 >( 1, 0, 0 ),
                point_at< 3 >( 1, 1, 0 ) } },
            { { point_at< 3 >( 0.3, -0.5, 0.1 ),
                point_at< 3 >( 1.5, 0.7, 0.3 ) } },
        };
        test::Run< 3 > run{ test::lines_model( lines ), 1. };
        test::remesh_by_hand< 3 >( run.data, whole_lines( lines ) );
        test::RepairOf< 3 > repair{ run.data };
        const auto detected =
            repair.detect_edges( run.output_line( 0 ), run.output_line( 1 ) );
        const auto line_records = sorted_records( detected.line_edges );
        // Each edge of the examined line gets one record, at its own distance.
        ASSERT_EQ( line_records.size(), 2u );
        EXPECT_NE( line_records[0].second, line_records[1].second );
        const auto other_records = sorted_records( detected.other_edges );
        ASSERT_EQ( other_records.size(), 2u );
        std::vector< double > distances;
        for( const auto& [edge, distance] : other_records )
        {
            EXPECT_EQ( edge, 0u );
            distances.push_back( distance );
        }
        std::sort( distances.begin(), distances.end() );
        // The other line's single edge carries both distances: one record for each line edge it
        // approaches.
        std::vector< double > expected{ line_records[0].second,
            line_records[1].second };
        std::sort( expected.begin(), expected.end() );
        EXPECT_EQ( distances, expected );
    }

    TEST( RepairModelLines, repairs_an_edge_at_the_farthest_background_point )
    {
        struct Case
        {
            std::string name;
            Polyline< 2 > background;
            std::vector< index_t > kept;
            DetectedEdge detected;
            // The split point; none when nothing may change.
            std::optional< Point2D > split;
            // Whether the split also adds a vertex to the background line.
            bool background_split;
        };
        const auto p = []( double x, double y ) {
            return point_at< 2 >( x, y );
        };
        const auto on_circle = [&p]( index_t k ) {
            const auto angle = std::numbers::pi / 6 * k;
            return p( std::cos( angle ), std::sin( angle ) );
        };
        Polyline< 2 > circle{ {}, true };
        for( index_t k = 0; k < 12; k++ )
        {
            circle.points.push_back( on_circle( k ) );
        }
        // Worked cases. On the first bumpy line, the background vertex farthest from the single
        // edge (0, 0)–(1, 0) is (0.5, 0.3). A straight line or points near the edge ends give no
        // split, while 1e-3 off the edge still does. On the 12-point unit circle, kept {0, 4, 0}
        // gives two edges between vertices 0 and 4 (120 degrees). Both split at vertex 2 (60
        // degrees), the farthest point of the shorter arc from the chord.
        const std::vector< Case > cases{
            { "a background vertex off the edge",
                { { p( 0, 0 ), p( 0.25, 0.2 ), p( 0.5, 0.3 ), p( 0.75, 0.1 ),
                    p( 1, 0 ) } },
                { 0, 4 }, { 0, 0. }, p( 0.5, 0.3 ), false },
            { "a straight background line",
                { { p( 0, 0 ), p( 0.5, 0 ), p( 1, 0 ) } }, { 0, 2 }, { 0, 0. },
                std::nullopt, false },
            { "only points near the edge ends",
                { { p( 0, 0 ), p( 0.03, 0.03 ), p( 1, 0 ) } }, { 0, 2 },
                { 0, 1. }, std::nullopt, false },
            { "a crossing edge and a background line barely off it",
                { { p( 0, 0 ), p( 0.5, 1e-3 ), p( 1, 0 ) } }, { 0, 2 },
                { 0, 0. }, p( 0.5, 1e-3 ), false },
            { "the closest point of a background edge",
                { { p( 0, 0 ), p( -0.1, 0.1 ), p( -0.5, 0.5 ), p( 0.8, 0.5 ),
                    p( 1, 0 ) } },
                { 0, 4 }, { 0, 1. }, p( 0, 0.5 ), true },
            { "the shorter arc of a closed line", circle, { 0, 4, 0 },
                { 0, 0. }, on_circle( 2 ), false },
            { "the shorter arc also for the edge along the longer one", circle,
                { 0, 4, 0 }, { 1, 0. }, on_circle( 2 ), false },
        };
        for( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            test::Run< 2 > run{ test::lines_model< 2 >( { test.background } ),
                1. };
            test::remesh_by_hand< 2 >( run.data, { test.kept } );
            const auto& output = run.output_line( 0 );
            const auto& background = run.background_line( 0 );
            const auto nb_background_vertices = background.mesh().nb_vertices();
            const auto nb_output_edges = test::nb_active_edges( output.mesh() );
            test::RepairOf< 2 > repair{ run.data };
            const auto repaired = repair.repair_edge( output, test.detected );
            ASSERT_EQ( repaired, test.split.has_value() );
            if( !repaired )
            {
                EXPECT_EQ(
                    test::nb_active_edges( output.mesh() ), nb_output_edges );
                EXPECT_EQ(
                    background.mesh().nb_vertices(), nb_background_vertices );
                continue;
            }
            // The split point is the last vertex created.
            const auto new_vertex = output.mesh().nb_vertices() - 1;
            EXPECT_TRUE( output.mesh()
                             .point( new_vertex )
                             .inexact_equal( *test.split, 1e-12 ) );
            EXPECT_EQ( background.mesh().nb_vertices(),
                nb_background_vertices + ( test.background_split ? 1 : 0 ) );
            // The edge is gone: the same record is refused.
            EXPECT_FALSE( repair.repair_edge( output, test.detected ) );
            // Both models are cleaned before counting, so the replaced edge is no longer counted
            // and exactly one active edge is gained.
            run.data.output_modifier().clean();
            run.data.background_modifier().clean();
            EXPECT_EQ(
                test::nb_active_edges( output.mesh() ), nb_output_edges + 1 );
            expect_sound< 2 >( run.data );
        }
    }

    TEST( RepairModelLines, splits_twin_single_edge_lines_once_each )
    {
        const auto p = []( double x, double y ) {
            return point_at< 2 >( x, y );
        };
        const std::vector< Polyline< 2 > > lines{
            { { p( 0, 0 ), p( 0.25, 0.2 ), p( 0.5, 0.3 ), p( 0.75, 0.2 ),
                p( 1, 0 ) } },
            // Between the same corners, the other way round.
            { { p( 1, 0 ), p( 0.6, -0.25 ), p( 0.3, -0.1 ), p( 0, 0 ) } },
            // A third twin, straight: nothing to split at.
            { { p( 0, 0 ), p( 0.5, 0 ), p( 1, 0 ) } },
            // A single edge with no twin.
            { { p( 2, 0 ), p( 2.5, 0.5 ), p( 3, 0 ) } },
        };
        test::Run< 2 > run{ test::lines_model( lines ), 1. };
        test::remesh_by_hand< 2 >(
            run.data, { { 0, 4 }, { 0, 3 }, { 0, 2 }, { 0, 2 } } );
        {
            test::RepairOf< 2 > repair{ run.data };
            repair.repair_duplicated_lines();
        }
        const std::vector< std::optional< std::pair< index_t, Point2D > > >
            expected{ std::pair{ 2u, p( 0.5, 0.3 ) },
                std::pair{ 1u, p( 0.6, -0.25 ) }, std::nullopt, std::nullopt };
        for( index_t l = 0; l < lines.size(); l++ )
        {
            SCOPED_TRACE( l );
            const auto& mesh = run.output_line( l ).mesh();
            EXPECT_EQ( test::nb_active_edges( mesh ), expected[l] ? 2u : 1u );
            // No deactivated edge is left behind.
            EXPECT_EQ( mesh.nb_edges(), test::nb_active_edges( mesh ) );
            if( !expected[l] )
            {
                continue;
            }
            const auto& [vertex, point] = *expected[l];
            const auto new_vertex = mesh.nb_vertices() - 1;
            EXPECT_EQ( mesh.point( new_vertex ), point );
            const auto& background = run.background_line( l );
            const auto attribute =
                detail::find_or_create_remeshed_line_attribute(
                    background.mesh() );
            // The background vertex that the split used now maps to the new output vertex's unique
            // vertex.
            EXPECT_EQ( attribute->value( vertex ),
                run.output.unique_vertex(
                    { run.output_line( l ).component_id(), new_vertex } ) );
        }
        expect_sound< 2 >( run.data );
    }

    TEST( RepairModelLines, leaves_a_lone_single_edge_line )
    {
        const auto p = []( double x, double y ) {
            return point_at< 2 >( x, y );
        };
        const std::vector< Polyline< 2 > > lines{
            { { p( 0, 0 ), p( 0.5, 0.3 ), p( 1, 0 ) } },
            { { p( 0, 0 ), p( 0.5, -0.3 ), p( 1, 0 ) } },
        };
        test::Run< 2 > run{ test::lines_model( lines ), 1. };
        test::remesh_by_hand< 2 >( run.data, { { 0, 2 }, { 0, 1, 2 } } );
        test::RepairOf< 2 > repair{ run.data };
        repair.repair_duplicated_lines();
        EXPECT_EQ( run.output_line( 0 ).mesh().nb_edges(), 1u );
        EXPECT_EQ( run.output_line( 1 ).mesh().nb_edges(), 2u );
    }

    TEST( RepairLines, lines_far_apart_take_one_round_and_are_cleaned )
    {
        const auto p = []( double x, double y ) {
            return point_at< 2 >( x, y );
        };
        const std::vector< Polyline< 2 > > lines{
            { { p( 0, 0 ), p( 0.5, 0.2 ), p( 1, 0 ) } },
            { { p( 5, 0 ), p( 5.5, 0.2 ), p( 6, 0 ) } },
        };
        test::ProgressRecorder progress;
        test::Run< 2 > run{ test::lines_model( lines ), 0.5 };
        test::remesh_by_hand< 2 >( run.data, whole_lines( lines ) );
        // Deactivated edges that only the final cleaning removes.
        run.data.output_modifier().split_edge(
            run.output_line( 1 ), 0, p( 5.25, 0.1 ) );
        run.data.background_modifier().split_edge(
            run.background_line( 1 ), 1, p( 5.75, 0.1 ) );
        {
            test::RepairOf< 2 > repair{ run.data };
            EXPECT_TRUE( repair.candidates().empty() );
        }
        repair_lines( run.data );
        const auto report = progress.report( "Repairing line intersections" );
        // One progress step per line.
        EXPECT_EQ( report.started_steps, 2u );
        EXPECT_EQ( report.current, 2u );
        EXPECT_EQ( report.nb_steps, 2u );
        for( index_t l = 0; l < 2; l++ )
        {
            for( const auto* mesh : { &run.output_line( l ).mesh(),
                     &run.background_line( l ).mesh() } )
            {
                // After repair_lines, no mesh keeps a deactivated edge.
                EXPECT_EQ( mesh->nb_edges(), test::nb_active_edges( *mesh ) );
            }
        }
        EXPECT_EQ( run.output_line( 0 ).mesh().nb_edges(), 2u );
    }

    /// The output corners stand where the background corners stand.
    template < index_t dimension >
    void expect_corners_in_place( const test::DataOf< dimension >& data )
    {
        for( const auto& corner : data.background().corners() )
        {
            // Each background corner is looked up in the output through output_id. The output
            // corner must be a single vertex at the same point.
            const auto& twin =
                data.output().corner( data.output_id( corner.component_id() ) );
            ASSERT_EQ( twin.mesh().nb_vertices(), 1u );
            EXPECT_EQ( twin.mesh().point( 0 ), corner.mesh().point( 0 ) );
        }
    }

    enum class LineStage
    {
        by_hand,
        remesh_lines
    };

    template < index_t dimension >
    void check_crossing_lines_are_pulled_apart( LineStage stage )
    {
        // The background lines stay apart, farther from each other than
        // the length of their edges; with a metric much longer than the
        // lines, their single-edge outputs cross at (0.5, 0).
        const auto p = []( double x, double y ) {
            return point_at< dimension >( x, y, 0.1 * x );
        };
        Polyline< dimension > arc;
        for( index_t i = 0; i <= 20; i++ )
        {
            // The arc has 21 points from x = -1 to x = 1 on y = 0.6( 1 - x² ), so its chord runs
            // along y = 0.
            const double x = -1 + 0.1 * i;
            arc.points.push_back( p( x, 0.6 * ( 1 - x * x ) ) );
        }
        // Half a circle around the right end of the arc, at least 0.36
        // from it, from above the arc to below its chord.
        Polyline< dimension > hook;
        for( index_t i = 0; i <= 40; i++ )
        {
            // 41 points on the unit circle around (0.5, 0.2), from (0.5, 1.2) down to (0.5, -0.8).
            // The chord is the vertical x = 0.5, which meets the arc's chord at (0.5, 0).
            const auto angle = std::numbers::pi * ( 0.5 - i / 40. );
            hook.points.push_back(
                p( 0.5 + std::cos( angle ), 0.2 + std::sin( angle ) ) );
        }
        const std::vector< Polyline< dimension > > lines{ arc, hook };
        test::Run< dimension > run{ test::lines_model( lines ), 30. };
        if( stage == LineStage::by_hand )
        {
            test::remesh_by_hand< dimension >( run.data,
                { { 0, 20 },
                    { 0, static_cast< index_t >( hook.points.size() - 1 ) } } );
        }
        else
        {
            remesh_corners( run.data );
            remesh_lines( run.data );
            for( index_t l = 0; l < 2; l++ )
            {
                // The metric of 30 turns each line into a single edge, so the crossing is present
                // before repair.
                ASSERT_EQ( run.output_line( l ).mesh().nb_edges(), 1u );
            }
        }
        {
            test::RepairOf< dimension > repair{ run.data };
            const auto crossing = repair.detect_edges(
                run.output_line( 0 ), run.output_line( 1 ) );
            expect_records(
                sorted_records( crossing.line_edges ), { { 0, 0. } } );
        }
        repair_lines( run.data );
        // After repair, no pair of edges is detected as close, and both lines have gained
        // vertices.
        EXPECT_EQ( test::nb_detected_pairs< dimension >( run.data ), 0u );
        for( index_t l = 0; l < 2; l++ )
        {
            EXPECT_GT( run.output_line( l ).mesh().nb_edges(), 2u );
        }
        expect_corners_in_place< dimension >( run.data );
        expect_sound< dimension >( run.data );
    }

    TEST( RepairLines, pulls_crossing_lines_apart )
    {
        for( const auto stage :
            { LineStage::by_hand, LineStage::remesh_lines } )
        {
            SCOPED_TRACE( stage == LineStage::by_hand ? "by hand" : "stage" );
            {
                SCOPED_TRACE( "2D" );
                check_crossing_lines_are_pulled_apart< 2 >( stage );
            }
            {
                SCOPED_TRACE( "3D" );
                check_crossing_lines_are_pulled_apart< 3 >( stage );
            }
        }
    }

    TEST( RepairLines, lines_crossing_at_a_shared_background_vertex_stay_whole )
    {
        // Two straight background lines cross at a vertex of each, tied
        // together: no split of either output line can pull them apart, and
        // rounding must not make a point on a line count as off it.
        for( const double slope : { 0., 0.3, 0.7 } )
        {
            SCOPED_TRACE( slope );
            const auto p = []( double x, double y ) {
                return point_at< 2 >( x, y );
            };
            const Polyline< 2 > first{ test::segment_points< 2 >(
                p( 0, 0 ), p( 1, slope ), 4 ) };
            // The second line passes through this vertex of the first; the two are tied there.
            const auto middle = first.points[2];
            const Polyline< 2 > second{ { middle + p( -0.3, -0.5 ),
                middle + p( -0.15, -0.25 ), middle, middle + p( 0.15, 0.25 ),
                middle + p( 0.3, 0.5 ) } };
            test::Run< 2 > run{ test::lines_model< 2 >( { first, second } ),
                30. };
            remesh_corners( run.data );
            remesh_lines( run.data );
            repair_lines( run.data );
            for( index_t l = 0; l < 2; l++ )
            {
                // Each output line stays a single edge.
                EXPECT_EQ( run.output_line( l ).mesh().nb_edges(), 1u ) << l;
            }
            expect_sound< 2 >( run.data );
        }
    }
} // namespace
