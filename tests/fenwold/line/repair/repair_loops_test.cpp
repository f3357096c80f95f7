/*
 * Tests two loop drivers that keep calling a repair step until a call reports no change.
 * run_line_repair_rounds also runs a follow-up after each repairing call and throws when it
 * reaches an eleventh call. run_line_repair_passes throws at the hundredth pass and returns
 * whether any pass repaired. Each case stubs the step with a counter that repairs for a set number
 * of calls.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fenwold/line/common/internal/repair_loops.hpp>

#include "../../core/core_test_helpers.hpp"

namespace
{
    using morvel::index_t;

    struct LoopCase
    {
        std::string name;
        // Calls that repair before the first one that does not; a count
        // past every limit means "always".
        index_t nb_repairing;
        index_t expected_calls;
        bool throws;
    };

    // Above both limits, so the stubbed step never stops repairing on its own.
    constexpr index_t always = 1000;

    TEST( LineRepairRounds, stop_after_a_quiet_round_or_throw_at_round_eleven )
    {
        const std::vector< LoopCase > cases{
            { "quiet first round", 0, 1, false },
            { "nine repairing rounds", 9, 10, false },
            { "ten repairing rounds", 10, 11, true },
            { "always repairing", always, 11, true },
        };
        for( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            index_t calls{ 0 };
            index_t after_calls{ 0 };
            EXPECT_EQ( morvel::test::failure_of( [&] {
                // The step repairs on its first nb_repairing calls and reports no change after
                // that.
                morvel::detail::run_line_repair_rounds(
                    [&] { return calls++ < test.nb_repairing; },
                    [&] { after_calls++; } );
            } ),
                test.throws ? "lumbra: [RepairModelLines::repair] Too many "
                              "line repair occurs"
                            : "no exception" );
            EXPECT_EQ( calls, test.expected_calls );
            // The follow-up runs once per repairing call. In the always case that includes the
            // eleventh call, before the throw. With ten repairing calls, the quiet eleventh call
            // still throws but runs no follow-up.
            EXPECT_EQ( after_calls, std::min( test.nb_repairing, calls ) );
        }
    }

    TEST( LineRepairPasses, stop_after_a_quiet_pass_or_throw_at_pass_hundred )
    {
        const std::vector< LoopCase > cases{
            { "quiet first pass", 0, 1, false },
            { "98 repairing passes", 98, 99, false },
            { "99 repairing passes", 99, 100, true },
            { "always repairing", always, 100, true },
        };
        for( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            index_t calls{ 0 };
            bool repaired{ false };
            EXPECT_EQ( morvel::test::failure_of( [&] {
                repaired = morvel::detail::run_line_repair_passes(
                    [&] { return calls++ < test.nb_repairing; } );
            } ),
                test.throws ? "lumbra: [RepairModelLines::repair_line] Too "
                              "many line repair occurs"
                            : "no exception" );
            EXPECT_EQ( calls, test.expected_calls );
            if( !test.throws )
            {
                // The return value tells whether any pass repaired.
                EXPECT_EQ( repaired, test.nb_repairing > 0 );
            }
        }
    }
} // namespace
