/*
 * Checks parallel_for, parallel_invoke and ThreadLimit against observable counts and marks. The
 * parallel_for cases count how often each index runs and check that an exception is rethrown only
 * after no call is still running. The parallel_invoke cases check that every job has ended before
 * the call returns, and which failure it reports. The ThreadLimit cases check how max_concurrency
 * reacts to nested limits and whether it is restored, and compare the peak number of simultaneous
 * calls with the limit. Most groups run once under a one-thread limit and once under an
 * eight-thread limit.
 */
#include <task/async/parallel.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/basic/lumbra_exception.hpp>
#include <task/async/thread_limit.hpp>

#include "test_helpers.hpp"

namespace
{
    using morvel::LumbraException;
    using namespace morvel::async;
    using morvel::async::test::failure_of;
    using morvel::async::test::pause;

    template < typename Index >
    struct LoopCase
    {
        Index begin;
        Index end;
        Index grain;
    };

    // Counts the calls per index over a window wider than the range, so
    // that calls outside the range show too.
    template < typename Index >
    void expect_every_index_once( const LoopCase< Index >& loop )
    {
        // The window runs from two below begin to two above the larger of begin and end, so a
        // reversed range still gets a positive size; for {5, 3, 1} it is [3, 7), where no index
        // counts as inside.
        const auto low = static_cast< std::int64_t >( loop.begin ) - 2;
        const auto high = std::max( static_cast< std::int64_t >( loop.end ),
                              static_cast< std::int64_t >( loop.begin ) )
                          + 2;
        // One zero-started atomic counter per window slot, since the body may run on several
        // threads at once.
        std::deque< std::atomic< int > > calls(
            static_cast< std::size_t >( high - low ) );
        parallel_for( loop.begin, loop.end, loop.grain, [&]( Index i ) {
            // The slot is the index minus low; for {-50, 50, 1}, low is -52, so index -50 lands in
            // slot 2.
            calls[static_cast< std::size_t >(
                static_cast< std::int64_t >( i ) - low )]++;
        } );
        for( auto i = low; i < high; i++ )
        {
            const bool inside = i >= static_cast< std::int64_t >( loop.begin )
                                && i < static_cast< std::int64_t >( loop.end );
            // The unary plus promotes a uint8_t bound to int, so the message prints a number
            // rather than a character.
            EXPECT_EQ( calls[static_cast< std::size_t >( i - low )].load(),
                inside ? 1 : 0 )
                << "index " << i << " of [" << +loop.begin << ", " << +loop.end
                << ") grain " << +loop.grain;
        }
    }

    TEST( ParallelFor, CallsEveryIndexOnce )
    {
        // The cases cover an empty range, a reversed range, a single index, and a length of 10000
        // that is not a multiple of its grain of 64. They also cover a grain larger than the whole
        // range and a grain of 0.
        const std::vector< LoopCase< unsigned > > unsigned_loops{
            { 0, 0, 1 },
            { 5, 3, 1 },
            { 0, 1, 1 },
            { 0, 1000, 1 },
            { 7, 10007, 64 },
            { 3, 20, 100 },
            { 0, 100000, 0 },
        };
        const std::vector< LoopCase< int > > signed_loops{
            { -50, 50, 1 },
            { -3, -1, 1 },
        };
        // The end is the largest uint8_t value, so a counter that wrapped past it would show up as
        // a second call at index 0.
        const std::vector< LoopCase< std::uint8_t > > small_loops{
            { 0, 255, 1 },
        };
        // Each loop set runs once with one thread and once with eight.
        for( const std::size_t threads : { 1, 8 } )
        {
            const ThreadLimit limit{ threads };
            for( const auto& loop : unsigned_loops )
            {
                expect_every_index_once( loop );
            }
            for( const auto& loop : signed_loops )
            {
                expect_every_index_once( loop );
            }
            for( const auto& loop : small_loops )
            {
                expect_every_index_once( loop );
            }
        }
    }

    TEST( ParallelFor, RethrowsAfterEveryPieceHasEnded )
    {
        std::atomic< int > running{ 0 };
        std::atomic< int > calls{ 0 };
        EXPECT_EQ( failure_of( [&] {
            parallel_for( 0u, 400u, [&]( unsigned i ) {
                // running goes up before the pause and down before the possible throw, so even the
                // throwing call leaves it balanced.
                running++;
                calls++;
                pause( 1 );
                running--;
                if( i == 37 )
                {
                    throw LumbraException{ "index 37" };
                }
            } );
        } ),
            "index 37" );
        // A zero count shows that no call was still inside the body when the exception reached the
        // caller.
        EXPECT_EQ( running.load(), 0 );
        // At most one call per index. More than 37 calls is expected, as an in-order run reaches
        // index 37 only on its 38th call.
        EXPECT_LT( calls.load(), 400 + 1 );
        EXPECT_GT( calls.load(), 37 );
    }

    // A pool job that takes a while and leaves a mark when it ends, so that
    // a missing wait shows as a missing mark.
    struct Jobs
    {
        // fails must stay declared before finished: the default initializer of finished reads
        // fails.size(), and members initialize in declaration order.
        std::vector< bool > fails;
        std::vector< int > finished = std::vector< int >( fails.size(), 0 );

        auto job( std::size_t index )
        {
            return [this, index] {
                // Every job except the last sleeps 20 ms, so the last one ends first. A call that
                // returned at its first failure would therefore leave earlier marks at 0.
                if( index + 1 < fails.size() )
                {
                    pause( 20 );
                }
                // The mark is set before the throw, so failing jobs also count as finished.
                finished[index] = 1;
                if( fails[index] )
                {
                    throw morvel::lumbra_exception( "job ", index );
                }
            };
        }
    };

    TEST( ParallelInvoke, WaitsForEveryJobAndPicksTheException )
    {
        struct Case
        {
            std::vector< bool > fails;
            std::string expected;
        };
        // The expected report is job 1 when both of two jobs fail and job 2 when all three fail,
        // in each case the unpaused last job. When only the paused jobs 0 and 1 fail, it is job 0.
        const std::vector< Case > cases{
            { { false, false }, "no exception" },
            { { true, false }, "job 0" },
            { { false, true }, "job 1" },
            { { true, true }, "job 1" },
            { { true, true, false }, "job 0" },
            { { false, true, false }, "job 1" },
            { { true, true, true }, "job 2" },
        };
        for( const std::size_t threads : { 1, 8 } )
        {
            const ThreadLimit limit{ threads };
            for( const auto& [fails, expected] : cases )
            {
                // Aggregate initialization copies fails; finished then gets one zero per job.
                Jobs jobs{ fails };
                const auto caught = failure_of( [&jobs, &fails] {
                    // parallel_invoke takes its jobs as separate arguments, so the two- and
                    // three-job lists need separate calls.
                    if( fails.size() == 2 )
                    {
                        parallel_invoke( jobs.job( 0 ), jobs.job( 1 ) );
                    }
                    else
                    {
                        parallel_invoke(
                            jobs.job( 0 ), jobs.job( 1 ), jobs.job( 2 ) );
                    }
                } );
                EXPECT_EQ( caught, expected ) << threads << " threads";
                // Every job must have set its mark, failing or not, under both thread counts.
                EXPECT_EQ(
                    jobs.finished, std::vector< int >( fails.size(), 1 ) )
                    << threads << " threads";
            }
        }
    }

    TEST( ThreadLimit, CapsTheThreadsThatRunTasks )
    {
        // Without a limit in scope this is the reference value, which must be at least 1.
        const auto unlimited = max_concurrency();
        EXPECT_GE( unlimited, 1u );
        for( const std::size_t threads : { 1, 2 } )
        {
            {
                const ThreadLimit limit{ threads };
                // A limit can lower the reported concurrency but not raise it above the unlimited
                // value.
                EXPECT_EQ( max_concurrency(), std::min( threads, unlimited ) );
                {
                    // A looser limit nested inside a tighter one leaves the tighter value in
                    // force.
                    const ThreadLimit looser{ threads + 4 };
                    EXPECT_EQ(
                        max_concurrency(), std::min( threads, unlimited ) );
                }
                std::atomic< int > running{ 0 };
                std::atomic< int > most_running{ 0 };
                parallel_for( 0, 64, [&]( int ) {
                    // ++running yields the count including this call. On failure,
                    // compare_exchange_weak reloads most, and the loop stops once most_running is
                    // at least now.
                    const auto now = ++running;
                    auto most = most_running.load();
                    while( now > most
                           && !most_running.compare_exchange_weak( most, now ) )
                    {
                    }
                    pause( 1 );
                    running--;
                } );
                // The peak of calls running at once must not exceed the limit.
                EXPECT_LE( most_running.load(), static_cast< int >( threads ) );
            }
            // Once the limit leaves scope, the unlimited value is back.
            EXPECT_EQ( max_concurrency(), unlimited );
        }
        // A limit of zero is rejected with an exception when it is constructed.
        EXPECT_EQ( failure_of( [] { const ThreadLimit none{ 0 }; } ),
            "[ThreadLimit] The number of threads must be at least 1" );
    }
} // namespace
