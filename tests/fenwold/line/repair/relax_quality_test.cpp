// How the line stage fits line edges to the metric: the share of edges whose
// length is within [1/sqrt2, sqrt2] times the metric at their midpoint, after
// remesh_lines, repair_lines and relax_lines in that order. Relaxation must
// not lower it, except where a case says it may (the smoothing does not
// read the metric, so a steep gradient can cost an edge). The figures are
// printed.

#include <algorithm>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fenwold/line/2d/relax.hpp>
#include <fenwold/line/2d/remesh.hpp>
#include <fenwold/line/2d/repair.hpp>
#include <fenwold/line/3d/relax.hpp>
#include <fenwold/line/3d/remesh.hpp>
#include <fenwold/line/3d/repair.hpp>

#include <support/fixtures.hpp>
#include <support/model_validator.hpp>

#include "../../core/core_test_helpers.hpp"
#include "../line_test_helpers.hpp"
#include "line_repair_test_helpers.hpp"

namespace
{
    using namespace morvel;

    template < index_t dimension >
    struct Fixture
    {
        std::string name;
        std::function< test::ModelOf< dimension >() > make;
    };

    template < index_t dimension >
    test::MetricFit line_fit( const test::ModelOf< dimension >& model,
        const Metric< dimension >& metric )
    {
        test::MetricFit fit;
        fit.add( test::output_edge_ratios< dimension >( model, metric ) );
        return fit;
    }

    template < index_t dimension >
    std::vector< Point< dimension > > corner_points(
        const test::ModelOf< dimension >& model )
    {
        std::vector< Point< dimension > > points;
        for( const auto& corner : model.corners() )
        {
            points.push_back( corner.mesh().point( 0 ) );
        }
        return points;
    }

    /// Relaxes the lines of `model` and checks that the fit does not drop.
    template < index_t dimension >
    void relax_and_compare( const std::string& name,
        test::ModelOf< dimension >& model,
        test::ModifierOf< dimension >& modifier,
        const Metric< dimension >& metric, bool with_surfaces )
    {
        const auto before = line_fit< dimension >( model, metric );
        const auto corners = corner_points< dimension >( model );
        relax_lines( model, modifier, metric );
        const auto after = line_fit< dimension >( model, metric );
        std::cout << "[relax] " << name << "\n  before: " << before.string()
                  << "\n  after:  " << after.string() << "\n";
        ::testing::Test::RecordProperty(
            name + " before", std::to_string( before.share_within() ) );
        ::testing::Test::RecordProperty(
            name + " after", std::to_string( after.share_within() ) );
        EXPECT_GE( after.share_within(), before.share_within() )
            << "before: " << before.string() << "\nafter: " << after.string();
        EXPECT_EQ( corner_points< dimension >( model ), corners );
        if( with_surfaces )
        {
            EXPECT_MODEL_VALID( model );
        }
    }

    template < index_t dimension >
    struct MetricCase
    {
        std::string name;
        test::FunctionMetric< dimension > metric;
        /// Fixtures (by name) on which relaxation lowers the share.
        std::vector< std::string > lowered_on;
    };

    template < index_t dimension >
    std::vector< MetricCase< dimension > > metric_cases()
    {
        return {
            { "constant 0.1",
                test::FunctionMetric< dimension >{
                    []( const Point< dimension >& ) { return 0.1; } },
                {} },
            { "graded 0.05 + 0.1x",
                test::linear_metric< dimension >( 0.05, 0.1 ), {} },
            // Sliding toward even spacing moves vertices away from where
            // the size changes fastest: straight lines lose edges from the
            // band, the circle's chords gain more than they lose.
            { "steep 0.02 + 0.3x",
                test::linear_metric< dimension >( 0.02, 0.3 ),
                { "split square", "square", "cube", "internal line" } },
        };
    }

    /// The share of the output model's line edges within the band, printed.
    template < index_t dimension >
    double stage_share( const std::string& name, const std::string& stage,
        const test::ModelOf< dimension >& output,
        const Metric< dimension >& metric )
    {
        const auto fit = line_fit< dimension >( output, metric );
        std::cout << "[line stage] " << name << ", after " << stage << ": "
                  << fit.string() << "\n";
        ::testing::Test::RecordProperty(
            name + " " + stage, std::to_string( fit.share_within() ) );
        return fit.share_within();
    }

    template < index_t dimension >
    void check_fixtures( const std::vector< Fixture< dimension > >& fixtures )
    {
        for( const auto& metric_case : metric_cases< dimension >() )
        {
            const auto& metric = metric_case.metric;
            for( const auto& fixture : fixtures )
            {
                const auto name = fixture.name + ", " + metric_case.name;
                SCOPED_TRACE( name );
                // The stage as a user runs it; the surfaces of the output
                // are not remeshed yet.
                test::Run< dimension > run{ fixture.make(),
                    std::make_unique< test::FunctionMetric< dimension > >(
                        metric ) };
                remesh_corners( run.data );
                remesh_lines( run.data );
                stage_share< dimension >(
                    name, "remesh_lines", run.output, metric );
                repair_lines( run.data );
                const auto repaired = stage_share< dimension >(
                    name, "repair_lines", run.output, metric );
                const auto corners = corner_points< dimension >( run.output );
                relax_lines( run.output, run.data.output_modifier(), metric );
                const auto relaxed = stage_share< dimension >(
                    name, "relax_lines", run.output, metric );
                EXPECT_EQ( corner_points< dimension >( run.output ), corners );
                const auto& lowered = metric_case.lowered_on;
                if( std::find( lowered.begin(), lowered.end(), fixture.name )
                    == lowered.end() )
                {
                    EXPECT_GE( relaxed, repaired );
                }
            }
            // The fixture's own evenly spaced lines, with its surfaces.
            for( const auto& fixture : fixtures )
            {
                SCOPED_TRACE( fixture.name + " as built" );
                auto model = fixture.make();
                test::ModifierOf< dimension > modifier{ model };
                relax_and_compare< dimension >(
                    fixture.name + " as built, " + metric_case.name, model,
                    modifier, metric, true );
            }
        }
    }

    TEST( RelaxLinesQuality, keeps_or_raises_the_fit_on_sections )
    {
        check_fixtures< 2 >( {
            { "split square",
                [] { return test::make_split_square_section( 20 ); } },
            { "circle inclusion",
                [] { return test::make_circle_inclusion_section( 4 ); } },
            { "square",
                [] {
                    return test::make_square_section(
                        test::SquarePattern::regular, 20 );
                } },
        } );
    }

    TEST( RelaxLinesQuality, keeps_or_raises_the_fit_on_breps )
    {
        check_fixtures< 3 >( {
            { "cube", [] { return test::make_cube_brep( 12, false ); } },
            { "internal line",
                [] { return test::make_internal_line_brep( 4 ); } },
        } );
    }
} // namespace
