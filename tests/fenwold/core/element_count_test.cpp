/*
 * Checks that check_element_counts refuses a component whose estimated element count at the given
 * metric passes what 32-bit indices hold, and lets it through otherwise. Each case wraps one call
 * on a square section, a long line section or a cube brep, and its expected outcome is the text
 * that failure_of makes of what the call throws. For refusals that text is assembled by refusal.
 * The cases run one after another, each under a trace with its name.
 */
#include <array>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/model/section_builder.hpp>

#include <fenwold/core/element_count.hpp>
#include <fenwold/metric/constant_metric.hpp>

#include "core_test_helpers.hpp"
#include <support/fixtures.hpp>
#include <support/model_building.hpp>

namespace
{
    using namespace morvel;

    /// One line from (0, 0) to (10000, 0) in 4 edges, between two corners.
    Section long_line_section()
    {
        Section section;
        SectionBuilder builder{ section };
        const Point2D from{ { 0, 0 } };
        const Point2D to{ { 10000, 0 } };
        // The corners go in before the polyline, and tie_vertices_by_position runs only once both
        // exist.
        test::add_corner< 2 >( builder, from );
        test::add_corner< 2 >( builder, to );
        const auto points = test::segment_points< 2 >( from, to, 4 );
        test::add_polyline< 2 >( builder, points );
        test::tie_vertices_by_position( section );
        return section;
    }

    std::string refusal( const std::string& type, const uuid& id,
        const std::string& count, const std::string& size )
    {
        // The "lumbra: " prefix is what failure_of gives a LumbraException, and "[check]" is the
        // tag each call passes last. Count and size are written in stream form, as in
        // "4.44444e+09".
        return "lumbra: [check] " + type + " " + id.string() + ": about "
               + count + " elements at metric values down to " + size
               + ", more than 32-bit indices hold";
    }

    // A unit square holds 1 / size^2 elements: 4.29e9 (what 32-bit indices
    // hold) at a size of about 1.526e-5.
    TEST( CheckElementCounts, refuses_components_past_the_index_limit )
    {
        const auto square =
            test::make_square_section( test::SquarePattern::regular, 4 );
        const auto square_id = square.surfaces()[0].id();
        const auto long_line = long_line_section();
        const auto line_id = long_line.lines()[0].id();
        const auto cube = test::make_cube_brep( 2, false );
        const auto nan = std::numeric_limits< double >::quiet_NaN();
        struct Case
        {
            std::string name;
            std::function< void() > check;
            std::string failure;
        };
        const std::vector< Case > cases{
            { "square just under the limit",
                [&] {
                    // 1 / (1.6e-5)^2 is about 3.9e9, under the 4.29e9 limit.
                    check_element_counts(
                        square, ConstantMetric2D{ 1.6e-5 }, "[check]" );
                },
                "no exception" },
            { "square past the limit",
                [&] {
                    // 1 / (1.5e-5)^2 is about 4.44e9, over the limit.
                    check_element_counts(
                        square, ConstantMetric2D{ 1.5e-5 }, "[check]" );
                },
                refusal( "Surface", square_id, "4.44444e+09", "1.5e-05" ) },
            // The half x < 0.5 alone asks 0.5 / 1e-10 elements.
            { "square with a fine half",
                [&] {
                    const test::FunctionMetric< 2 > metric{
                        []( const Point2D& point ) {
                            // The refusal reports the smallest value met, 1e-5, while the count
                            // comes from the fine half alone: 0.5 / (1e-5)^2 = 5e9.
                            return point.value( 0 ) < 0.5 ? 1e-5 : 1.;
                        }
                    };
                    check_element_counts( square, metric, "[check]" );
                },
                refusal( "Surface", square_id, "5e+09", "1e-05" ) },
            { "line 10000 long",
                [&] {
                    // A line asks length / size elements: 10000 / 2e-6 = 5e9.
                    check_element_counts(
                        long_line, ConstantMetric2D{ 2e-6 }, "[check]" );
                },
                refusal( "Line", line_id, "5e+09", "2e-06" ) },
            // Only the listed components count.
            { "square's lines listed alone",
                [&] {
                    std::vector< uuid > lines;
                    for( const auto& line : square.lines() )
                    {
                        lines.push_back( line.id() );
                    }
                    // The surface list is empty, so only the square's lines are counted. At 1.5e-5
                    // a unit-long line asks about 66667 elements, far under the limit.
                    check_element_counts( square, ConstantMetric2D{ 1.5e-5 },
                        lines, {}, "[check]" );
                },
                "no exception" },
            // Values the stages refuse themselves count nothing here.
            { "square under the floor",
                [&] {
                    // Counted, 1e-9 would ask 1e18 elements, so passing here shows such values are
                    // left out.
                    check_element_counts(
                        square, ConstantMetric2D{ 1e-9 }, "[check]" );
                },
                "no exception" },
            { "square with a negative metric",
                [&] {
                    check_element_counts(
                        square, ConstantMetric2D{ -1 }, "[check]" );
                },
                "no exception" },
            { "square with a NaN metric",
                [&] {
                    check_element_counts(
                        square, ConstantMetric2D{ nan }, "[check]" );
                },
                "no exception" },
            // Large, and fine: about 670000 elements.
            { "unit cube at 3e-3",
                [&] {
                    // Six unit faces at 1 / (3e-3)^2 each give 6 x 111111, about 667000.
                    check_element_counts(
                        cube, ConstantMetric3D{ 3e-3 }, "[check]" );
                },
                "no exception" },
            { "unit cube past the limit",
                [&] {
                    // Each face alone matches the square past the limit. The expected text names
                    // cube.surfaces()[0], so the refusal is expected at the first surface.
                    check_element_counts(
                        cube, ConstantMetric3D{ 1.5e-5 }, "[check]" );
                },
                refusal( "Surface", cube.surfaces()[0].id(), "4.44444e+09",
                    "1.5e-05" ) },
        };
        for( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            // EXPECT_EQ rather than ASSERT, so one wrong case does not hide the results of those
            // after it.
            EXPECT_EQ( test::failure_of( test.check ), test.failure );
        }
    }
} // namespace
