#pragma once
// Tasks on the shared oneTBB pool: spawn, continuations and when-all joins.
//
// A Task owns the result or the exception of its job. Waiting on a task
// (wait, get, or destroying it) from any thread enters the pool and runs pool
// tasks meanwhile, so a pool task may spawn tasks and wait for them, also
// when the pool is capped to one thread. Continuations and when-all joins do
// not block a thread: they are started only when their inputs have finished.
// Any number of application threads may spawn and wait at once; each one
// waiting for its own work keeps making progress.
//
// A wait inside a pool task runs only the tasks that task spawned (and the
// continuations and joins of them), never other work, so it cannot end up
// waiting on itself and a lock the task holds is not taken again by other
// work on its thread. A wait on an application thread may run any pool task.
//
// Not promised: the order in which spawned tasks start, or which thread runs
// them. A pool task must wait only for tasks it spawned (or joins of them):
// its wait runs nothing else, so a task spawned elsewhere is left to other
// threads, and under a cap of one thread it would never run.

#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <lumbra/basic/lumbra_exception.hpp>
#include <task/async/task_state.hpp>

namespace morvel::async
{
    template < typename Result >
    class Task;

    namespace detail
    {
        // Lets the free functions below build tasks and reach their state.
        struct TaskAccess
        {
            template < typename Result >
            static Task< Result > make()
            {
                Task< Result > task;
                task.state_ = std::make_unique< TaskState< Result > >();
                return task;
            }

            template < typename Result >
            static TaskState< Result >& state(
                const Task< Result >& task, std::string_view caller )
            {
                if( !task.state_ )
                {
                    throw lumbra_exception( "[", caller,
                        "] The task is empty (default, moved from or "
                        "taken)" );
                }
                return *task.state_;
            }
        };
    } // namespace detail

    template < typename Result >
    class Task
    {
        static_assert( !std::is_reference_v< Result >,
            "A task returns its result by value" );

    public:
        using result_type = Result;

        /// An empty task: valid() is false.
        Task() = default;
        Task( Task&& ) noexcept = default;
        /// Waits for the job of the task replaced.
        Task& operator=( Task&& ) noexcept = default;
        /// Waits for the job: no work outlives its task.
        ~Task() = default;

        /// False for a default, moved-from or already taken task.
        [[nodiscard]] bool valid() const
        {
            return state_ != nullptr;
        }

        /// True once the job has finished (with a result or an exception).
        [[nodiscard]] bool ready() const
        {
            return detail::TaskAccess::state( *this, "Task::ready" ).ready();
        }

        /// Blocks until the job has finished, running pool tasks meanwhile.
        void wait() const
        {
            detail::TaskAccess::state( *this, "Task::wait" ).wait();
        }

        /// Waits, then hands back the result or rethrows the job's own
        /// exception. The task is empty afterwards.
        Result get()
        {
            detail::TaskAccess::state( *this, "Task::get" ).wait();
            const auto taken = std::move( state_ );
            return taken->take();
        }

        /// Runs `function` on the pool once this task has finished, and
        /// returns the task of `function`. `function` receives this task
        /// (finished), or else its value (for a void task, nothing); in the
        /// latter forms an exception of this task goes to the continuation's
        /// slot without calling `function`. This task is consumed.
        template < typename Function >
        [[nodiscard]] auto then( Function function ) &&;

    private:
        friend struct detail::TaskAccess;

        std::unique_ptr< detail::TaskState< Result > > state_;
    };

    /// Runs `function` (callable with no argument) on the pool; its result or
    /// its exception is kept in the returned task.
    template < typename Function >
    [[nodiscard]] auto spawn( Function function )
    {
        using Result = std::invoke_result_t< Function& >;
        auto task = detail::TaskAccess::make< Result >();
        detail::TaskAccess::state( task, "spawn" )
            .start( std::move( function ) );
        return task;
    }

    /// A task that finishes once every task of `tasks` has finished (each
    /// with a result or an exception; none fails the join) and then hands
    /// them back in the order given. Throws on an empty task in the list.
    template < typename R >
    [[nodiscard]] Task< std::vector< Task< R > > > when_all(
        std::vector< Task< R > > tasks )
    {
        std::vector< detail::TaskCore* > inputs;
        inputs.reserve( tasks.size() );
        for( const auto& task : tasks )
        {
            inputs.push_back( &detail::TaskAccess::state( task, "when_all" ) );
        }
        auto joined = detail::TaskAccess::make< std::vector< Task< R > > >();
        detail::TaskAccess::state( joined, "when_all" )
            .start_after( inputs, [tasks = std::move( tasks )]() mutable {
                return std::move( tasks );
            } );
        return joined;
    }

    /// Waits for every task of `tasks`.
    template < typename R >
    void wait_all( const std::vector< Task< R > >& tasks )
    {
        for( const auto& task : tasks )
        {
            task.wait();
        }
    }

    /// Waits for every task, then takes the results in list order: the
    /// exception of the first failed task in the list is rethrown, whichever
    /// failed first in time. Returns the results (nothing for void tasks).
    template < typename R >
    auto get_all( std::vector< Task< R > > tasks )
    {
        wait_all( tasks );
        if constexpr( std::is_void_v< R > )
        {
            for( auto& task : tasks )
            {
                task.get();
            }
        }
        else
        {
            std::vector< R > results;
            results.reserve( tasks.size() );
            for( auto& task : tasks )
            {
                results.push_back( task.get() );
            }
            return results;
        }
    }

    template < typename Result >
    template < typename Function >
    auto Task< Result >::then( Function function ) &&
    {
        auto& previous = detail::TaskAccess::state( *this, "Task::then" );
        auto call = [previous_task = std::move( *this ),
                        function = std::move( function )]() mutable {
            if constexpr( std::is_invocable_v< Function&, Task< Result > > )
            {
                return function( std::move( previous_task ) );
            }
            else if constexpr( std::is_void_v< Result > )
            {
                previous_task.get();
                return function();
            }
            else
            {
                return function( previous_task.get() );
            }
        };
        using Next = std::invoke_result_t< decltype( call )& >;
        auto next = detail::TaskAccess::make< Next >();
        detail::TaskAccess::state( next, "Task::then" )
            .start_after( { &previous }, std::move( call ) );
        return next;
    }
} // namespace morvel::async
