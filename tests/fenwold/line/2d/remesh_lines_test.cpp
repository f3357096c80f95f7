/*
 * Checks the 2D line stage on Section models. remesh_lines resamples each line by the metric into
 * its output twin and inserts the new points into the background, so the surfaces on either side
 * of a line receive them as well. The tests run under a constant and a graded metric on three
 * kinds of background: a split square whose cut is shared by two surfaces, a circle inclusion
 * whose closed line passes through a corner, and local runs that list only some lines. The
 * edge-length checks shared with 3D are driven through expect_lines_follow_the_walk.
 */
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/model/section_builder.hpp>

#include <fenwold/core/common.hpp>
#include <fenwold/corner/remesh.hpp>
#include <fenwold/line/2d/common.hpp>
#include <fenwold/line/2d/remesh.hpp>
#include <fenwold/metric/constant_metric.hpp>

#include <support/fixtures.hpp>
#include <support/model_validator.hpp>

#include "../../core/core_test_helpers.hpp"
#include "../line_test_helpers.hpp"

namespace
{
    using namespace morvel;
    using SectionData = RemeshingData< Section, SectionGeometricModifier >;

    struct MetricCase
    {
        std::string name;
        // A function returning a reference, so each case hands out the static metric held by
        // metric_cases rather than a copy.
        std::function< const Metric2D&() > metric;
    };

    const std::vector< MetricCase >& metric_cases()
    {
        // Static, so the metrics outlive the call and the references returned by the capture-free
        // lambdas stay valid.
        static const ConstantMetric2D constant{ 0.07 };
        static const auto graded = test::linear_metric< 2 >( 0.02, 0.1 );
        static const std::vector< MetricCase > cases{
            { "constant", []() -> const Metric2D& { return constant; } },
            { "graded", []() -> const Metric2D& { return graded; } },
        };
        return cases;
    }

    bool has_vertex_at( const SurfaceMesh2D& mesh, const Point2D& point )
    {
        // A linear scan that compares with a tolerance of 1e-9 rather than exact equality.
        for( index_t v = 0; v < mesh.nb_vertices(); v++ )
        {
            if( mesh.point( v ).inexact_equal( point, 1e-9 ) )
            {
                return true;
            }
        }
        return false;
    }

    TEST( FenwoldLine2d, initialises_fenwold_core )
    {
        FenwoldLine2d::initialize();
        test::expect_initialized(
            { &typeid( FenwoldLine2d ), &typeid( FenwoldCore ) } );
    }

    TEST( RemeshLines2D, both_surfaces_along_a_cut_get_its_points )
    {
        for( const auto& test : metric_cases() )
        {
            SCOPED_TRACE( test.name );
            auto background = test::make_split_square_section( 8 );
            Section output;
            SectionData data{ background, output, test.metric() };
            test::expect_sound_line_stage( data );
            const auto& cut =
                background.line( test::shared_line( background ) );
            const auto& twin =
                output.line( data.output_id( cut.component_id() ) ).mesh();
            EXPECT_GT( twin.nb_vertices(), 10u );
            // Every output point of the cut must be a vertex of each surface's mesh, so both
            // surfaces along the cut get its points.
            for( const auto& surface : background.surfaces() )
            {
                for( index_t v = 0; v < twin.nb_vertices(); v++ )
                {
                    EXPECT_TRUE(
                        has_vertex_at( surface.mesh(), twin.point( v ) ) )
                        << surface.id().string() << " at "
                        << twin.point( v ).string();
                }
            }
        }
    }

    TEST( RemeshLines2D, closed_line_through_its_corner )
    {
        auto background = test::make_circle_inclusion_section( 4 );
        Section output;
        const ConstantMetric2D metric{ 0.1 };
        SectionData data{ background, output, metric };
        // Corners first, because the line stage ties each line's ends to the unique vertices of
        // the corner twins.
        remesh_corners( data );
        remesh_lines( data );
        EXPECT_MODEL_VALID( background );
        EXPECT_TRUE( test::remeshed_lines_consistent( data ) );
        const auto& circle = output.line(
            data.output_id( background.line( test::shared_line( background ) )
                                .component_id() ) );
        EXPECT_TRUE( output.is_closed( circle ) );
        const auto& corner = background.corner(
            test::corner_at( background, Point2D{ { 0.75, 0.5 } } ) );
        // The corner's output twin, addressed by the background corner's type and the uuid that
        // type maps to.
        const auto corner_vertex = output.unique_vertex(
            { { corner.component_type(),
                  data.output_id( corner.component_id() ) },
                0 } );
        // Output vertices 0 and 1 are the two ends of the twin, and on the closed circle both
        // share the corner's unique vertex.
        EXPECT_EQ( output.unique_vertex( { circle.component_id(), 0 } ),
            corner_vertex );
        EXPECT_EQ( output.unique_vertex( { circle.component_id(), 1 } ),
            corner_vertex );
        double length{ 0 };
        for( index_t e = 0; e < circle.mesh().nb_edges(); e++ )
        {
            // Each edge may exceed the metric 0.1 by at most a factor of √2, about 0.141.
            EXPECT_LE( circle.mesh().edge_length( e ), 0.1 * std::sqrt( 2. ) );
            length += circle.mesh().edge_length( e );
        }
        // The loop goes once around: 2 pi 0.25, less what the chords cut.
        EXPECT_NEAR( length, 1.5708, 0.01 );
    }

    TEST( RemeshLines2D, listed_lines_of_a_local_run )
    {
        for( const bool with_cut : { true, false } )
        {
            SCOPED_TRACE( with_cut );
            auto background = test::make_split_square_section( 8 );
            std::vector< uuid > listed;
            if( with_cut )
            {
                listed.push_back( test::shared_line( background ) );
            }
            Section output;
            const ConstantMetric2D metric{ 0.1 };
            // The context lists only the chosen lines, with an empty list for the surfaces.
            SectionData data{ background, output, metric,
                { { ComponentType{ "Line" }, listed },
                    { ComponentType{ "Surface" }, {} } } };
            // When with_cut is false the list is empty, so no line is resampled.
            remesh_lines( data, listed );
            EXPECT_MODEL_VALID( background );
            EXPECT_TRUE( test::remeshed_lines_consistent( data ) );
            for( const auto& line : background.lines() )
            {
                const auto& twin =
                    output.line( data.output_id( line.component_id() ) ).mesh();
                if( with_cut && line.id() == listed.front() )
                {
                    // Only the listed cut is resampled, into 10 edges at metric 0.1.
                    EXPECT_EQ( twin.nb_edges(), 10u );
                }
                else
                {
                    // Lines not listed are carried over with as many vertices as they have in the
                    // background.
                    EXPECT_EQ( twin.nb_vertices(), line.mesh().nb_vertices() );
                }
            }
        }
    }

    TEST( RemeshLines2D, edge_lengths_follow_the_walk )
    {
        // Up to 0.07 the metric stays below 0.4 times the radius of the
        // circle: coarser ones keep background vertices of the circle
        // (its shape), which makes shorter edges on purpose.
        const ConstantMetric2D fine{ 0.045 };
        const ConstantMetric2D coarse{ 0.07 };
        const auto graded = test::linear_metric< 2 >( 0.02, 0.05 );
        // Each of the three metrics is checked on each of the three background shapes.
        test::expect_lines_follow_the_walk< SectionData, Section >( "2D",
            { { "constant 0.045", &fine }, { "constant 0.07", &coarse },
                { "graded", &graded } },
            { [] { return test::make_split_square_section( 8 ); },
                [] { return test::make_circle_inclusion_section( 8 ); },
                [] {
                    return test::make_square_section(
                        test::SquarePattern::regular, 16 );
                } } );
    }
} // namespace
