/*
 * Checks Task objects made by spawn, joined by when_all, chained with then and unpacked with
 * get_all. The tests check that each task keeps its own result or exception, that exception types
 * pass through unchanged, and that taken or default tasks refuse get, wait and when_all. They also
 * check that dropping or replacing a task waits for its work, and that joins keep list order and
 * make every result visible to the continuation. The last group nests spawn-and-wait patterns
 * inside pool tasks under one- and eight-thread limits and expects exact counts back, so a wait
 * that could not make progress would hang the test.
 */
#include <task/async/task.hpp>

#include <atomic>
#include <functional>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/basic/lumbra_exception.hpp>
#include <task/async/parallel.hpp>
#include <task/async/thread_limit.hpp>

#include "test_helpers.hpp"

namespace
{
    using morvel::LumbraException;
    using namespace morvel::async;
    using morvel::async::test::pause;

    // Overload for tasks: it calls get through a reference, so the task passed in is emptied by
    // the call. The shared helper is reached through its test:: qualification.
    template < typename Result >
    std::string failure_of( Task< Result >& task )
    {
        return test::failure_of( [&task] { task.get(); } );
    }

    TEST( Task, KeepsTheResultOrTheExceptionOfItsOwnJob )
    {
        // Twenty-four tasks on four threads, so tasks queue and end out of spawn order.
        const ThreadLimit limit{ 4 };
        std::vector< Task< int > > tasks;
        for( int i = 0; i < 24; i++ )
        {
            tasks.push_back( spawn( [i] {
                // The sleeps vary the finishing order: task 0 sleeps 4 ms, task 4 sleeps 0 ms.
                pause( ( 24 - i ) % 5 );
                // Every third task fails: 0, 3, …, 21, eight failures in all.
                if( i % 3 == 0 )
                {
                    throw morvel::lumbra_exception( "job ", i );
                }
                return i * i;
            } ) );
        }
        // Results are read in spawn order, whatever order the tasks finished in.
        for( int i = 0; i < 24; i++ )
        {
            if( i % 3 == 0 )
            {
                EXPECT_EQ(
                    failure_of( tasks[i] ), "job " + std::to_string( i ) );
            }
            else
            {
                EXPECT_EQ( tasks[i].get(), i * i );
            }
        }
    }

    TEST( Task, PassesExceptionsUnchanged )
    {
        // The exception is a standard one, not a LumbraException; get must rethrow it with its own
        // type.
        auto out_of_range =
            spawn( []() -> int { throw std::out_of_range{ "no such key" }; } );
        EXPECT_THROW( out_of_range.get(), std::out_of_range );

        int side_effect = 0;
        // side_effect is checked after get, showing that the job body ran up to its throw.
        auto failing_void = spawn( [&side_effect] {
            side_effect = 1;
            throw LumbraException{ "void job failed" };
        } );
        EXPECT_EQ( failure_of( failing_void ), "void job failed" );
        EXPECT_EQ( side_effect, 1 );
    }

    TEST( Task, EmptyTasksRefuseUse )
    {
        auto task = spawn( [] { return 3; } );
        // get takes the result, so the task is no longer valid and a second get throws.
        EXPECT_EQ( task.get(), 3 );
        EXPECT_FALSE( task.valid() );
        EXPECT_EQ( failure_of( task ),
            "[Task::get] The task is empty (default, moved from or taken)" );

        // A default-constructed task has no work; waiting on it throws.
        Task< void > never_started;
        EXPECT_THROW( never_started.wait(), LumbraException );
        std::vector< Task< void > > list;
        // A list holding one default task makes when_all throw, with a message naming when_all.
        list.emplace_back();
        EXPECT_EQ( test::failure_of(
                       [&list] { (void)when_all( std::move( list ) ); } ),
            "[when_all] The task is empty (default, moved from or taken)" );
    }

    // Whatever the kind of task, letting it go waits for its work.
    TEST( Task, DestructionWaitsForTheWork )
    {
        // Each case makes a task inside a lambda and lets it go out of scope. finished is checked
        // only afterwards, so a drop that did not wait would leave it at 0.
        const std::vector<
            std::pair< std::string, std::function< void( int& ) > > >
            cases{
                { "spawned",
                    []( int& finished ) {
                        auto task = spawn( [&finished] {
                            pause( 30 );
                            finished = 1;
                        } );
                    } },
                { "joined",
                    []( int& finished ) {
                        std::vector< Task< void > > tasks;
                        tasks.push_back( spawn( [&finished] {
                            pause( 30 );
                            finished = 1;
                        } ) );
                        auto joined = when_all( std::move( tasks ) );
                    } },
                { "continued",
                    []( int& finished ) {
                        auto next = spawn( [] {
                            // Dropping the continuation must also cover the first task's pause and
                            // the continuation that sets the mark.
                            pause( 30 );
                        } ).then( [&finished] { finished = 1; } );
                    } },
                { "replaced",
                    []( int& finished ) {
                        auto task = spawn( [&finished] {
                            pause( 30 );
                            finished = 1;
                        } );
                        // Assigning a new task drops the old one; its mark must still be set by
                        // the time the scope ends.
                        task = spawn( [] {} );
                    } },
            };
        for( const auto& [name, make_and_drop] : cases )
        {
            int finished = 0;
            make_and_drop( finished );
            EXPECT_EQ( finished, 1 ) << name;
        }
    }

    // The first task of the list is held back until all the others have
    // ended, so list order and finishing order differ.
    TEST( WhenAll, TakesResultsAndFailuresInListOrder )
    {
        // Task 0 blocks on a latch that only the other tasks count down, so it needs a second
        // thread.
        if( max_concurrency() < 2 )
        {
            GTEST_SKIP() << "needs two threads";
        }
        struct Case
        {
            std::vector< bool > fails;
            std::string first_failure;
        };
        // Case {true, false, true, false} expects task 0 even though task 2 fails earlier in time,
        // because failures are taken in list order.
        const std::vector< Case > cases{
            { { false, false, false, false }, "" },
            { { true, false, true, false }, "task 0" },
            { { false, true, false, true }, "task 1" },
            { { false, false, false, true }, "task 3" },
        };
        for( const auto& [fails, first_failure] : cases )
        {
            const auto nb_tasks = static_cast< int >( fails.size() );
            // The latch counts the nb_tasks - 1 = 3 other tasks.
            std::latch others_done{ nb_tasks - 1 };
            std::vector< Task< int > > tasks;
            for( int i = 0; i < nb_tasks; i++ )
            {
                tasks.push_back( spawn( [i, &fails, &others_done] {
                    if( i == 0 )
                    {
                        // Task 0 waits for the others and then sleeps, so it ends last while
                        // staying first in the list.
                        others_done.wait();
                        pause( 20 );
                    }
                    else
                    {
                        others_done.count_down();
                    }
                    if( fails[i] )
                    {
                        throw morvel::lumbra_exception( "task ", i );
                    }
                    return 10 * i;
                } ) );
            }
            // The continuation gets the joined tasks. Every one of them must already be ready, and
            // get_all turns them into values or throws.
            auto results = when_all( std::move( tasks ) )
                               .then( []( std::vector< Task< int > > joined ) {
                                   for( const auto& task : joined )
                                   {
                                       EXPECT_TRUE( task.ready() );
                                   }
                                   return get_all( std::move( joined ) );
                               } );
            // An empty expected message means no task fails, giving 0, 10, 20, 30.
            if( first_failure.empty() )
            {
                EXPECT_EQ(
                    results.get(), ( std::vector< int >{ 0, 10, 20, 30 } ) );
            }
            else
            {
                EXPECT_EQ( failure_of( results ), first_failure );
            }
        }
    }

    TEST( Then, RunsAfterTheJoinWithEveryResultVisible )
    {
        constexpr int nb_tasks = 16;
        // Plain ints with no atomics: the continuation's reads depend on the join making the
        // writes visible.
        std::vector< int > written( nb_tasks, 0 );
        std::vector< Task< void > > tasks;
        for( int i = 0; i < nb_tasks; i++ )
        {
            tasks.push_back( spawn( [i, &written] {
                pause( i % 4 );
                written[i] = i + 1;
            } ) );
        }
        auto sum = when_all( std::move( tasks ) )
                       .then( [&written]( std::vector< Task< void > > joined ) {
                           // No wait here: the join must have done it.
                           for( const auto& task : joined )
                           {
                               EXPECT_TRUE( task.ready() );
                           }
                           int total = 0;
                           for( const auto value : written )
                           {
                               total += value;
                           }
                           return total;
                       } );
        // Each task writes i + 1, so the sum is 1 + … + 16 = 136.
        EXPECT_EQ( sum.get(), nb_tasks * ( nb_tasks + 1 ) / 2 );

        std::vector< Task< void > > none;
        // Joining an empty list still runs the continuation, with zero tasks.
        auto empty_join = when_all( std::move( none ) )
                              .then( []( std::vector< Task< void > > joined ) {
                                  return joined.size();
                              } );
        EXPECT_EQ( empty_join.get(), 0u );
    }

    TEST( Then, ReceivesTheTaskOrItsValue )
    {
        // A continuation taking an int receives the value; 2 × 21 = 42.
        auto doubled = spawn( [] { return 21; } ).then( []( int value ) {
            return 2 * value;
        } );
        EXPECT_EQ( doubled.get(), 42 );

        // After a void task, the continuation takes no argument.
        auto after_void = spawn( [] {} ).then( [] { return 7; } );
        EXPECT_EQ( after_void.get(), 7 );

        bool called = false;
        // When the first task fails, a value-taking continuation is skipped and the failure passes
        // to the result task.
        auto skipped = spawn( []() -> int {
            throw LumbraException{ "first" };
        } ).then( [&called]( int value ) {
            called = true;
            return value;
        } );
        EXPECT_EQ( failure_of( skipped ), "first" );
        EXPECT_FALSE( called );

        // A continuation taking the Task itself runs even after a failure and can read it; here it
        // returns the message.
        auto handled = spawn( []() -> int {
            throw LumbraException{ "first" };
        } ).then( []( Task< int > previous ) {
            return failure_of( previous );
        } );
        EXPECT_EQ( handled.get(), "first" );

        // An exception thrown by the continuation becomes the result task's failure.
        auto own_failure = spawn( [] { return 1; } ).then( []( int ) -> int {
            throw LumbraException{ "continuation" };
        } );
        EXPECT_EQ( failure_of( own_failure ), "continuation" );
    }

    // Recursive spawn-and-wait from pool tasks: the waiting threads must run
    // the children, also with a single thread.
    long long count_leaves( int depth )
    {
        if( depth == 0 )
        {
            return 1;
        }
        // Each level spawns the left half, computes the right half on this thread, then waits;
        // depth d gives 2^d leaves.
        auto left = spawn( [depth] { return count_leaves( depth - 1 ); } );
        const auto right = count_leaves( depth - 1 );
        return left.get() + right;
    }

    long long count_leaves_joined( int depth )
    {
        if( depth == 0 )
        {
            return 1;
        }
        // Three children per level, so depth 5 gives 3^5 = 243 leaves. The outer get waits inside
        // a pool task.
        std::vector< Task< long long > > children;
        for( int i = 0; i < 3; i++ )
        {
            children.push_back(
                spawn( [depth] { return count_leaves_joined( depth - 1 ); } ) );
        }
        return when_all( std::move( children ) )
            .then( []( std::vector< Task< long long > > joined ) {
                long long total = 0;
                for( const auto value : get_all( std::move( joined ) ) )
                {
                    total += value;
                }
                return total;
            } )
            .get();
    }

    long long chain( int depth )
    {
        if( depth == 0 )
        {
            return 0;
        }
        // Each level spawns one task and waits on it, so depth 200 stacks 200 waits and returns
        // 200.
        return spawn( [depth] { return chain( depth - 1 ); } ).get() + 1;
    }

    long long invoke_leaves( int depth )
    {
        if( depth == 0 )
        {
            return 1;
        }
        long long left = 0;
        long long right = 0;
        // Both halves run through parallel_invoke, nested at every level; depth 10 gives 1024.
        parallel_invoke( [&left, depth] { left = invoke_leaves( depth - 1 ); },
            [&right, depth] { right = invoke_leaves( depth - 1 ); } );
        return left + right;
    }

    long long nested_loops( int nb_outer )
    {
        std::atomic< long long > total{ 0 };
        // Each outer index spawns a task that runs its own 64-index loop, then waits on it: 16 ×
        // 64 = 1024.
        parallel_for( 0, nb_outer, [&total]( int ) {
            auto inner = spawn( [] {
                std::atomic< long long > count{ 0 };
                parallel_for( 0, 64, [&count]( int ) { count++; } );
                return count.load();
            } );
            total += inner.get();
        } );
        return total.load();
    }

    TEST( Task, NestedWaitsDoNotDeadlock )
    {
        struct Pattern
        {
            std::string name;
            // Each pattern is a plain function of the depth and runs under both one and eight
            // threads.
            long long ( *run )( int );
            int depth;
            long long expected;
        };
        const std::vector< Pattern > patterns{
            { "binary spawn", count_leaves, 11, 2048 },
            { "when_all in tasks", count_leaves_joined, 5, 243 },
            { "deep chain", chain, 200, 200 },
            { "parallel_invoke", invoke_leaves, 10, 1024 },
            { "nested loops", nested_loops, 16, 16 * 64 },
        };
        for( const std::size_t threads : { 1, 8 } )
        {
            const ThreadLimit limit{ threads };
            for( const auto& [name, run, depth, expected] : patterns )
            {
                EXPECT_EQ( run( depth ), expected )
                    << name << ", " << threads << " threads";
            }
        }
    }

    TEST( Task, WaitsFromAnotherThreadWithOneThread )
    {
        const ThreadLimit limit{ 1 };
        // count_leaves(4) gives 2^4 = 16. get is called from a separately created std::thread
        // while the limit is one thread.
        auto task = spawn( [] { return count_leaves( 4 ); } );
        long long leaves = 0;
        std::thread waiter{ [&task, &leaves] { leaves = task.get(); } };
        waiter.join();
        EXPECT_EQ( leaves, 16 );
    }
} // namespace
