// Several application threads using the pool at once, each waiting only for
// its own work: every one of them must keep making progress.

#include <task/async/task.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <support/test_scale.hpp>
#include <support/watchdog.hpp>
#include <task/async/parallel.hpp>
#include <task/async/thread_limit.hpp>

namespace
{
    using namespace morvel::async;

    constexpr int nb_children = 8;

    // A few microseconds of work, so that waits overlap.
    long long child( int i )
    {
        volatile long long sink = 0;
        for( int k = 0; k < 2000; k++ )
        {
            sink = sink + k;
        }
        return sink >= 0 ? i : -i;
    }

    std::vector< Task< long long > > spawn_children()
    {
        std::vector< Task< long long > > children;
        for( int i = 1; i <= nb_children; i++ )
        {
            children.push_back( spawn( [i] { return child( i ); } ) );
        }
        return children;
    }

    long long sum( std::vector< Task< long long > > children )
    {
        long long total = 0;
        for( const auto value : get_all( std::move( children ) ) )
        {
            total += value;
        }
        return total;
    }

    // Each pattern sums 1..nb_children in children of one pool task that
    // waits for them: the nesting that lets a waiting pool thread pick up
    // other work.
    long long spawned_children()
    {
        return spawn( [] { return sum( spawn_children() ); } ).get();
    }

    long long joined_children()
    {
        return spawn( [] {
            return when_all( spawn_children() ).then( sum ).get();
        } ).get();
    }

    long long looped_children()
    {
        return spawn( [] {
            std::atomic< long long > total{ 0 };
            parallel_for( 1, nb_children + 1,
                [&total]( int i ) { total += child( i ); } );
            return total.load();
        } ).get();
    }

    TEST( ConcurrentCallers, EveryCallerKeepsMakingProgress )
    {
        struct Pattern
        {
            std::string name;
            long long ( *run )();
        };
        const std::vector< Pattern > patterns{
            { "spawn and get_all", spawned_children },
            { "when_all and then", joined_children },
            { "parallel_for", looped_children },
        };
        constexpr long long expected = nb_children * ( nb_children + 1 ) / 2;
        constexpr int nb_callers = 8;
        const int nb_rounds = morvel::test::scaled( 300 );
        // 0: the pool as it is; else a cap below the number of callers.
        for( const std::size_t cap : { 0, 1, 3 } )
        {
            std::optional< ThreadLimit > limit;
            if( cap != 0 )
            {
                limit.emplace( cap );
            }
            for( const auto& [name, run] : patterns )
            {
                const auto what = name + " from " + std::to_string( nb_callers )
                                  + " threads, cap " + std::to_string( cap );
                std::atomic< int > wrong{ 0 };
                {
                    morvel::test::Watchdog watchdog{ what,
                        std::chrono::seconds{ 30 } };
                    std::vector< std::jthread > callers;
                    for( int c = 0; c < nb_callers; c++ )
                    {
                        callers.emplace_back( [&, run = run] {
                            for( int round = 0; round < nb_rounds; round++ )
                            {
                                if( run() != expected )
                                {
                                    wrong++;
                                }
                                watchdog.tick();
                            }
                        } );
                    }
                }
                EXPECT_EQ( wrong.load(), 0 ) << what;
            }
        }
    }

    // A thread waiting inside a job must run only that job's own work:
    // starting another job there would, for one, take again a lock that the
    // waiting job holds.
    TEST( ConcurrentCallers, AWaitInsideAJobRunsNoOtherJob )
    {
        thread_local bool waiting = false;
        std::atomic< int > nested{ 0 };
        const auto job = [&] {
            if( waiting )
            {
                nested++;
                return;
            }
            waiting = true;
            parallel_for( 0, 8 * nb_children, []( int i ) { child( i ); } );
            waiting = false;
        };
        constexpr int nb_callers = 4;
        constexpr int nb_jobs = 16;
        const int nb_rounds = morvel::test::scaled( 20 );
        {
            morvel::test::Watchdog watchdog{ "jobs waiting for children",
                std::chrono::seconds{ 30 } };
            std::vector< std::jthread > callers;
            for( int c = 0; c < nb_callers; c++ )
            {
                callers.emplace_back( [&] {
                    for( int round = 0; round < nb_rounds; round++ )
                    {
                        std::vector< Task< void > > jobs;
                        for( int j = 0; j < nb_jobs; j++ )
                        {
                            jobs.push_back( spawn( job ) );
                        }
                        get_all( std::move( jobs ) );
                        watchdog.tick();
                    }
                } );
            }
        }
        EXPECT_EQ( nested.load(), 0 );
    }
} // namespace
