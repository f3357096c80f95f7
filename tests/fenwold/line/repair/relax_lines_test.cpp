/*
 * Tests line relaxation on sections and BReps: inner vertices slide toward even spacing, edges
 * below a metric-derived threshold collapse, and corners, free line ends and branchings stay where
 * they are. The temporary "vertex stamp" and "fixed" vertex attributes must be gone afterwards,
 * whether relaxation succeeds or fails. Small models come from corner_line and line_and_triangles.
 * Results are read back through used_points, which skips vertices that collapses have left without
 * edges. Some tests drive the internal LineRelaxer step by step: constructing it creates the
 * attributes, seed() fixes corners and stamps the other vertices, and metric_process handles one
 * vertex. Other tests call relax_lines, sometimes with a list of line ids and a progress recorder.
 */
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/mesh/surface_mesh_builder.hpp>
#include <lumbra/model/section_builder.hpp>

#include <fenwold/line/2d/internal/line_relaxer.hpp>
#include <fenwold/line/2d/relax.hpp>
#include <fenwold/line/3d/relax.hpp>
#include <fenwold/metric/constant_metric.hpp>

#include <support/model_building.hpp>
#include <support/model_validator.hpp>

#include "../../core/core_test_helpers.hpp"
#include "../line_test_helpers.hpp"
#include "line_repair_test_helpers.hpp"

namespace
{
    using namespace morvel;
    using test::point_at;
    using Relaxer = detail::LineRelaxer< Section, SectionGeometricModifier >;

    // Stamp value that both ends of a collapsed edge carry afterwards. seed() gives other stamps:
    // 0 on the corners and 1 on the inner vertex in the attribute test.
    constexpr index_t retired = NO_ID;

    // Builds a 2D point. y defaults to 0, so most lines here lie on the x axis and take one number
    // per vertex.
    Point2D p( double x, double y = 0 )
    {
        return point_at< 2 >( x, y );
    }

    // Each model built here has a single line, or the test means the first one in the model's
    // iteration order.
    const Line2D& first_line( const Section& model )
    {
        return *model.lines().begin();
    }

    /// Points of the line's vertices that active edges use, in vertex order.
    std::vector< Point2D > used_points( const EdgedCurve2D& mesh )
    {
        std::vector< Point2D > points;
        for( index_t v = 0; v < mesh.nb_vertices(); v++ )
        {
            // Collapses leave vertices in the mesh without edges, so only vertices with an
            // incident edge count as part of the line's shape.
            if( !mesh.edges_around_vertex( v ).empty() )
            {
                points.push_back( mesh.point( v ) );
            }
        }
        return points;
    }

    /// An open line between two corners through the inner points.
    Section corner_line( double start, std::vector< double > inner, double end )
    {
        // For example corner_line( 0, { 1 }, 4 ) gives (0, 0), (1, 0), (4, 0): edges of 1 and 3,
        // with a corner at each end.
        std::vector< Point2D > points{ p( start ) };
        for( const auto x : inner )
        {
            points.push_back( p( x ) );
        }
        points.push_back( p( end ) );
        return test::make_line_section(
            points, false, test::LineEnds::corners );
    }

    bool has_temporary_attribute( const Section& model )
    {
        // Returns true while any line still holds either temporary attribute. The tests use it
        // after success, after failure and after a relaxer leaves scope.
        for( const auto& line : model.lines() )
        {
            const auto& manager = line.mesh().vertex_attribute_manager();
            if( manager.attribute_exists( "vertex stamp" )
                || manager.attribute_exists( "fixed" ) )
            {
                return true;
            }
        }
        return false;
    }

    TEST( RelaxLines, slides_an_inner_vertex_toward_even_spacing )
    {
        auto model = corner_line( 0, { 1 }, 4 );
        SectionGeometricModifier modifier{ model };
        {
            // The relaxer is scoped so that its attributes are removed before relax_lines runs on
            // the same model.
            const ConstantMetric2D metric{ 0.5 };
            Relaxer relaxer{ model, modifier, first_line( model ), &metric };
            // Vertex 1 lies between neighbours at x = 0 and x = 4, so the expected optimum is
            // their midpoint, x = 2.
            EXPECT_EQ( relaxer.optimal_point( 1 ), p( 2 ) );
        }
        // Half way to x = 2 each time: 1.5, 1.75, 1.875; the next move would
        // be 3.125 % of the mean edge length.
        relax_lines( model, modifier, ConstantMetric2D{ 0.5 } );
        // Only the inner vertex moves and nothing collapses, so all three vertices are still in
        // use.
        EXPECT_EQ( used_points( first_line( model ).mesh() ),
            ( std::vector< Point2D >{ p( 0 ), p( 1.875 ), p( 4 ) } ) );
        EXPECT_MODEL_VALID( model );
    }

    TEST( RelaxLines, does_not_move_a_vertex_between_equal_edges )
    {
        auto model = corner_line( 0, { 1 }, 2 );
        SectionGeometricModifier modifier{ model };
        {
            // No metric is given. With an edge of 1 on each side, the midpoint is already x = 1.
            Relaxer relaxer{ model, modifier, first_line( model ), nullptr };
            EXPECT_EQ( relaxer.optimal_point( 1 ), p( 1 ) );
        }
        // The vertex is already at its optimum, so the whole relaxation leaves all three points in
        // place.
        relax_lines( model, modifier, ConstantMetric2D{ 0.5 } );
        EXPECT_EQ( used_points( first_line( model ).mesh() ),
            ( std::vector< Point2D >{ p( 0 ), p( 1 ), p( 2 ) } ) );
    }

    TEST( LineRelaxer, collapses_edges_shorter_than_the_threshold )
    {
        struct Case
        {
            std::string name;
            std::vector< double > inner;
            // Whether metric_process( 1 ) reports that vertex 1 collapsed.
            bool collapses;
            // The vertex collapsed onto, which must stay where it is.
            index_t target;
        };
        // The metric 2.5 gives a threshold of exactly 1.
        const std::vector< Case > cases{
            { "an edge of 0.75", { 2, 2.75 }, true, 2 },
            { "an edge of exactly 1", { 2, 3 }, false, NO_ID },
            { "onto a corner", { 0.5 }, true, 0 },
        };
        // Worked cases on a line from 0 to 5. Inner {2, 2.75} gives edges 2, 0.75 and 2.25, and
        // vertex 1 collapses onto vertex 2. Inner {2, 3} gives 2, 1 and 2, and the edge of exactly
        // 1 is kept. Inner {0.5} gives 0.5 and 4.5, and vertex 1 collapses onto corner vertex 0.
        const ConstantMetric2D metric{ 2.5 };
        for( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            auto model = corner_line( 0, test.inner, 5 );
            SectionGeometricModifier modifier{ model };
            const auto& line = first_line( model );
            const auto& mesh = line.mesh();
            Relaxer relaxer{ model, modifier, line, &metric };
            // seed() runs before metric_process so that the corners are fixed and the vertices are
            // stamped.
            relaxer.seed();
            // Counted beforehand: a collapse must remove exactly one edge.
            const auto nb_edges = relaxer.nb_edges();
            // Read before the collapse, because the target vertex must keep its position.
            const auto target_point =
                test.collapses ? mesh.point( test.target ) : Point2D{};
            // ASSERT because the checks below depend on which branch was taken.
            ASSERT_EQ( relaxer.metric_process( 1 ), test.collapses );
            const auto stamps =
                mesh.vertex_attribute_manager().find_attribute< index_t >(
                    "vertex stamp" );
            const auto fixed =
                mesh.vertex_attribute_manager().find_attribute< bool >(
                    "fixed" );
            // Without a collapse, vertex 1 is not fixed and no edge is lost.
            if( !test.collapses )
            {
                EXPECT_EQ( relaxer.nb_edges(), nb_edges );
                EXPECT_FALSE( fixed->value( 1 ) );
                continue;
            }
            EXPECT_EQ( relaxer.nb_edges(), nb_edges - 1 );
            // The relaxer's own edge count and the mesh's active edges must agree.
            EXPECT_EQ( test::nb_active_edges( mesh ), nb_edges - 1 );
            EXPECT_EQ( mesh.point( test.target ), target_point );
            // Both ends of the collapsed edge end up fixed and stamped retired.
            for( const auto vertex : { index_t{ 1 }, test.target } )
            {
                EXPECT_TRUE( fixed->value( vertex ) ) << vertex;
                EXPECT_EQ( stamps->value( vertex ), retired ) << vertex;
            }
        }
    }

    TEST( RelaxLines, never_moves_corners_nor_shortens_a_three_edge_loop )
    {
        struct Case
        {
            std::string name;
            std::vector< Point2D > points;
            bool closed;
            index_t nb_edges_after;
        };
        const std::vector< Case > cases{
            { "short edges at a corner", { p( 0 ), p( 0.1 ), p( 0.2 ), p( 5 ) },
                false, 1 },
            { "a small loop of three edges", { p( 0 ), p( 0.1 ), p( 0, 0.1 ) },
                true, 3 },
        };
        // With the metric 2.5, the two edges of 0.1 next to corner 0 are short, and the open line
        // ends with one edge from 0 to 5. The loop has edges of 0.1, about 0.141 and 0.1, yet
        // keeps all three.
        for( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            auto model = test::make_line_section(
                test.points, test.closed, test::LineEnds::corners );
            // Corner positions are recorded in the model's corner order, to compare against after
            // relaxation.
            std::vector< Point2D > corners;
            for( const auto& corner : model.corners() )
            {
                corners.push_back( corner.mesh().point( 0 ) );
            }
            SectionGeometricModifier modifier{ model };
            relax_lines( model, modifier, ConstantMetric2D{ 2.5 } );
            EXPECT_EQ( test::nb_active_edges( first_line( model ).mesh() ),
                test.nb_edges_after );
            index_t c{ 0 };
            for( const auto& corner : model.corners() )
            {
                EXPECT_EQ( corner.mesh().point( 0 ), corners[c++] );
                // Every line vertex tied to the corner's unique vertex must still lie on the
                // corner, not only the corner's own mesh vertex.
                const auto unique =
                    model.unique_vertex( { corner.component_id(), 0 } );
                for( const auto vertex : model.component_mesh_vertices(
                         unique, first_line( model ).id() ) )
                {
                    EXPECT_EQ( first_line( model ).mesh().point( vertex ),
                        corner.mesh().point( 0 ) );
                }
            }
            EXPECT_MODEL_VALID( model );
            // Also checks cleanup on the successful path.
            EXPECT_FALSE( has_temporary_attribute( model ) );
        }
    }

    /// Corners at (0, 0) and (3, 0), a line through (0.5, 0) between them,
    /// and a surface of the given triangles over the points (0, 0), (0.5,
    /// 0), (3, 0), (1.5, 1).
    Section line_and_triangles(
        const std::vector< std::array< index_t, 3 > >& triangles )
    {
        Section model;
        SectionBuilder builder{ model };
        // Only the first three points form the line. The fourth, (1.5, 1), is the apex used by the
        // triangles, whose indices refer to this vector.
        const std::vector< Point2D > points{ p( 0 ), p( 0.5 ), p( 3 ),
            p( 1.5, 1 ) };
        const auto line =
            test::add_polyline< 2 >( builder, std::span{ points.data(), 3 } );
        for( const auto& end : { points[0], points[2] } )
        {
            // Each end of the line gets its own corner.
            builder.add_corner_line_boundary_relationship(
                test::add_corner< 2 >( builder, end ), line );
        }
        const auto surface =
            test::add_triangle_surface< 2 >( builder, points, triangles );
        builder.add_line_surface_boundary_relationship( line, surface );
        test::tie_vertices_by_position( model );
        return model;
    }

    TEST( LineRelaxer, keeps_a_two_edge_line_where_a_surface_has_one_polygon )
    {
        const ConstantMetric2D metric{ 2.5 };
        // With only triangle (0, 1, 3), the collapse of vertex 1 (an edge of 0.5 against the
        // threshold 1 that 2.5 gives) is refused. Adding (1, 2, 3) lets it collapse.
        for( const auto& [triangles, collapses] : std::vector<
                 std::pair< std::vector< std::array< index_t, 3 > >, bool > >{
                 { { { 0, 1, 3 } }, false },
                 { { { 0, 1, 3 }, { 1, 2, 3 } }, true } } )
        {
            SCOPED_TRACE( triangles.size() );
            auto model = line_and_triangles( triangles );
            SectionGeometricModifier modifier{ model };
            Relaxer relaxer{ model, modifier, first_line( model ), &metric };
            relaxer.seed();
            EXPECT_EQ( relaxer.metric_process( 1 ), collapses );
            if( collapses )
            {
                // Validity is checked only after clean().
                modifier.clean();
                EXPECT_MODEL_PARTS_VALID( model );
            }
        }
    }

    TEST( RelaxLines, never_moves_nor_collapses_at_line_ends_and_branchings )
    {
        // A line with free ends; a star of three edges.
        auto free_ends = test::make_line_section(
            { p( 0 ), p( 0.2 ), p( 2 ) }, false, test::LineEnds::free );
        // The star joins vertex 0 to three arms of about 0.5 each, all below the threshold 1. Even
        // so, the centre is a branching and the tips are line ends, so nothing may change.
        Section star;
        {
            SectionBuilder builder{ star };
            const auto line = builder.add_line();
            auto mesh = builder.line_mesh_builder( line );
            mesh->create_point( p( 0 ) );
            for( const auto& arm : { p( 0.5 ), p( 0, 0.5 ), p( -0.5, 0.1 ) } )
            {
                mesh->create_edge( 0, mesh->create_point( arm ) );
            }
            test::tie_vertices_by_position( star );
        }
        const ConstantMetric2D metric{ 2.5 };
        {
            SectionGeometricModifier modifier{ free_ends };
            relax_lines( free_ends, modifier, metric );
            // The inner vertex collapses onto vertex 0; the ends stay.
            EXPECT_EQ( used_points( first_line( free_ends ).mesh() ),
                ( std::vector< Point2D >{ p( 0 ), p( 2 ) } ) );
        }
        {
            const auto before = used_points( first_line( star ).mesh() );
            SectionGeometricModifier modifier{ star };
            relax_lines( star, modifier, metric );
            EXPECT_EQ( used_points( first_line( star ).mesh() ), before );
            // relax_lines ends by cleaning, so a collapse would have lowered this total.
            EXPECT_EQ( first_line( star ).mesh().nb_edges(), 3u );
        }
    }

    TEST( RelaxLines, an_empty_list_relaxes_nothing_but_cleans )
    {
        auto model = corner_line( 0, { 0.3 }, 4 );
        SectionGeometricModifier modifier{ model };
        // Splitting edge 1 (from 0.3 to 4) at x = 2 leaves the old edge deactivated beside two new
        // ones: four edges, three of them active.
        modifier.split_edge( first_line( model ), 1, p( 2 ) );
        const auto before = used_points( first_line( model ).mesh() );
        test::ProgressRecorder progress;
        // The 0.3 edge is below the threshold 1, so any relaxation would collapse it. An empty
        // list must leave it alone.
        relax_lines( model, modifier, ConstantMetric2D{ 2.5 },
            std::span< const uuid >{} );
        const auto report = progress.report( "Relaxing Lines" );
        // An empty list starts no progress step.
        EXPECT_EQ( report.started_steps, 0u );
        EXPECT_EQ( report.current, 0u );
        const auto& mesh = first_line( model ).mesh();
        // Total and active counts now match: the deactivated split edge was cleaned away.
        EXPECT_EQ( mesh.nb_edges(), 3u );
        EXPECT_EQ( test::nb_active_edges( mesh ), 3u );
        EXPECT_EQ( used_points( mesh ), before );
    }

    TEST( RelaxLines, relaxes_the_listed_lines_in_order_and_counts_them )
    {
        const std::vector< test::Polyline< 2 > > lines{
            { { p( 0 ), p( 1 ), p( 4 ) } },
            { { p( 0, 1 ), p( 1, 1 ), p( 4, 1 ) } },
        };
        auto model = test::lines_model( lines );
        SectionGeometricModifier modifier{ model };
        // Only the second line in iteration order is listed.
        const std::vector< uuid > listed{ ( ++model.lines().begin() )->id() };
        test::ProgressRecorder progress;
        relax_lines( model, modifier, ConstantMetric2D{ 0.5 }, listed );
        EXPECT_EQ( progress.report( "Relaxing Lines" ).current, 1u );
        // The unlisted first line keeps its inner vertex at x = 1. The listed line reaches 1.875,
        // as in the single-line test.
        EXPECT_EQ( model.lines().begin()->mesh().point( 1 ), p( 1 ) );
        EXPECT_EQ( model.line( listed[0] ).mesh().point( 1 ), p( 1.875, 1 ) );
        EXPECT_FALSE( has_temporary_attribute( model ) );
    }

    TEST( RelaxLines, leaves_no_temporary_attribute_after_a_failure )
    {
        const std::vector< test::Polyline< 2 > > lines{
            { { p( 0 ), p( 1 ), p( 4 ) } },
            { { p( 0, 1 ), p( 1, 1 ), p( 4, 1 ) } },
        };
        {
            SCOPED_TRACE( "the metric fails" );
            auto model = test::lines_model( lines );
            SectionGeometricModifier modifier{ model };
            // The metric's own exception reaches the caller, and cleanup still happens.
            EXPECT_EQ( test::failure_of( [&] {
                relax_lines( model, modifier, test::throwing_metric< 2 >() );
            } ),
                "lumbra: [ThrowingMetric] No value" );
            EXPECT_FALSE( has_temporary_attribute( model ) );
        }
        {
            // Once collapsed to three edges, the loop cannot lose another
            // one; with no surface to stop them, its free vertices slide
            // onto the corner until they stand on it.
            SCOPED_TRACE( "a loop shrinking onto its corner" );
            auto model = test::make_line_section(
                { p( 0 ), p( 0.1 ), p( 0.1, 0.1 ), p( 0, 0.1 ) }, true,
                test::LineEnds::corners );
            SectionGeometricModifier modifier{ model };
            EXPECT_EQ( test::failure_of( [&] {
                relax_lines( model, modifier, ConstantMetric2D{ 2.5 } );
            } ),
                "lumbra: [Point::operator/] Cannot divide Point by something "
                "close to zero" );
            EXPECT_FALSE( has_temporary_attribute( model ) );
        }
        {
            SCOPED_TRACE( "the second attribute cannot be created" );
            auto model = test::lines_model( lines );
            const auto& second = *( ++model.lines().begin() );
            // Someone else's attribute of that name and another type, of
            // which a handle is held.
            const auto held =
                second.mesh()
                    .vertex_attribute_manager()
                    .find_or_create_attribute< VariableAttribute, double >(
                        "fixed", 0. );
            // The relaxation's bool "fixed" cannot be created beside this double one of the same
            // name, so relax_lines fails with a lumbra error.
            SectionGeometricModifier modifier{ model };
            EXPECT_NE( test::failure_of( [&] {
                relax_lines( model, modifier, ConstantMetric2D{ 0.5 } );
            } ).find( "lumbra: " ),
                std::string::npos );
            // The failure still removes "vertex stamp" from every line.
            for( const auto& line : model.lines() )
            {
                EXPECT_FALSE(
                    line.mesh().vertex_attribute_manager().attribute_exists(
                        "vertex stamp" ) );
            }
            // The first line's "fixed" attribute was created and then removed.
            EXPECT_FALSE( model.lines()
                              .begin()
                              ->mesh()
                              .vertex_attribute_manager()
                              .attribute_exists( "fixed" ) );
            // It is left where it was.
            EXPECT_NO_THROW( (void)second.mesh()
                                 .vertex_attribute_manager()
                                 .find_attribute< double >( "fixed" ) );
            // The first line was relaxed before the failure.
            EXPECT_EQ( model.lines().begin()->mesh().point( 1 ), p( 1.875 ) );
        }
    }

    TEST( RelaxLines, refuses_metric_values_the_walk_refuses )
    {
        for( const auto& [value, text] :
            std::vector< std::pair< double, std::string > >{
                { std::nan( "" ), "nan" }, { 0, "0" }, { 1e-7, "1e-07" },
                { HUGE_VAL, "inf" } } )
        {
            SCOPED_TRACE( text );
            // The message names point (1 0), the first inner vertex. The checks below show that
            // nothing moved before the failure.
            auto model = corner_line( 0, { 1, 1.5, 3 }, 4 );
            const auto& line = first_line( model );
            const auto points = used_points( line.mesh() );
            SectionGeometricModifier modifier{ model };
            // Each refused value appears in the message as it is printed: nan, 0, 1e-07 or inf.
            // 1e-07 fails because it is not larger than 1e-06.
            EXPECT_EQ( test::failure_of( [&] {
                relax_lines( model, modifier, ConstantMetric2D{ value } );
            } ),
                "lumbra: [LineRelaxer] Metric value " + text
                    + " at point (1 0) on Line " + line.id().string()
                    + " is not a finite number larger than 1e-06" );
            // Nothing moved nor collapsed.
            EXPECT_EQ( used_points( line.mesh() ), points );
            EXPECT_FALSE( has_temporary_attribute( model ) );
            EXPECT_MODEL_VALID( model );
        }
    }

    TEST( LineRelaxer, holds_its_attributes_for_its_life )
    {
        auto model = corner_line( 0, { 1 }, 4 );
        SectionGeometricModifier modifier{ model };
        const auto& manager =
            first_line( model ).mesh().vertex_attribute_manager();
        {
            Relaxer relaxer{ model, modifier, first_line( model ), nullptr };
            // Constructing the relaxer alone creates both attributes.
            EXPECT_TRUE( manager.attribute_exists( "vertex stamp" ) );
            EXPECT_TRUE( manager.attribute_exists( "fixed" ) );
            relaxer.seed();
            // Corners fixed; the inner vertex queued once.
            const auto stamps =
                manager.find_attribute< index_t >( "vertex stamp" );
            const auto fixed = manager.find_attribute< bool >( "fixed" );
            EXPECT_EQ( ( std::vector< index_t >{ stamps->value( 0 ),
                           stamps->value( 1 ), stamps->value( 2 ) } ),
                ( std::vector< index_t >{ 0, 1, 0 } ) );
            EXPECT_EQ( ( std::vector< bool >{ fixed->value( 0 ),
                           fixed->value( 1 ), fixed->value( 2 ) } ),
                ( std::vector< bool >{ true, false, true } ) );
            // Without a metric nothing collapses.
            EXPECT_FALSE( relaxer.metric_process( 1 ) );
        }
        // Destroying the relaxer at the end of its scope removes both attributes.
        EXPECT_FALSE( has_temporary_attribute( model ) );
    }

    TEST( RelaxLines, relaxes_brep_lines_too )
    {
        const std::vector< test::Polyline< 3 > > lines{
            { { point_at< 3 >( 0, 0, 0 ), point_at< 3 >( 1, 0, 0 ),
                point_at< 3 >( 4, 0, 0 ) } },
        };
        auto model = test::lines_model( lines );
        BRepGeometricModifier modifier{ model };
        // The 3D overload gives the same result as the 2D line from 0 through 1 to 4: the inner
        // vertex ends at x = 1.875.
        relax_lines( model, modifier, ConstantMetric3D{ 0.5 } );
        EXPECT_EQ( model.lines().begin()->mesh().point( 1 ),
            point_at< 3 >( 1.875, 0, 0 ) );
        EXPECT_MODEL_VALID( model );
    }
} // namespace
