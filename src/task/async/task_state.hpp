#pragma once
// Shared state behind a Task: the job, the result and exception slots, and
// the oneTBB group that runs the job. Public because task.hpp's templates
// hold it; callers use Task and the free functions of task.hpp, not these
// types.

#include <atomic>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include <oneapi/tbb/task_group.h>

namespace morvel::async::detail
{
    /// The user's function, type-erased, with the code storing its outcome.
    class Job
    {
    public:
        virtual ~Job() = default;
        virtual void run() = 0;
    };

    /// The part of a task's state that does not depend on its result type:
    /// the group running the job, completion, and the one follower (a
    /// continuation or a when-all) to start when the job has finished.
    class TaskCore
    {
    public:
        TaskCore();
        TaskCore( const TaskCore& ) = delete;
        TaskCore& operator=( const TaskCore& ) = delete;
        ~TaskCore();

        /// Blocks until the job has run and oneTBB has let go of it; a
        /// thread waiting here runs pool tasks meanwhile.
        void wait();

        [[nodiscard]] bool ready() const
        {
            return done_.load( std::memory_order_acquire );
        }

        /// Runs `job` on the pool now.
        void start( std::unique_ptr< Job > job );

        /// Runs `job` on the pool once every task of `inputs` has finished.
        void start_after( const std::vector< TaskCore* >& inputs,
            std::unique_ptr< Job > job );

        /// Runs the job and starts the follower; called by the pool.
        void run();

    protected:
        std::exception_ptr error_;

    private:
        void set_follower( TaskCore& follower );
        void input_done();

        // Every use of the oneTBB objects below is in pool.cpp.
        void spawn_job();
        void defer_job();
        void spawn_deferred_job();
        void run_job();
        void wait_job();

        tbb::task_group_context context_;
        tbb::task_group group_;
        tbb::task_handle deferred_;

        std::unique_ptr< Job > job_;
        std::atomic< std::size_t > inputs_left_{ 0 };
        std::atomic< bool > done_{ false };
        std::mutex follower_mutex_;
        TaskCore* follower_{ nullptr };
    };

    /// The number of threads the pool can run tasks on.
    [[nodiscard]] std::size_t pool_concurrency();

    template < typename Result >
    class TaskState final : public TaskCore
    {
    public:
        TaskState() = default;

        ~TaskState()
        {
            // The job may still be writing the slots.
            wait();
        }

        template < typename Function >
        void start( Function function )
        {
            TaskCore::start( std::make_unique< Call< Function > >(
                *this, std::move( function ) ) );
        }

        template < typename Function >
        void start_after(
            const std::vector< TaskCore* >& inputs, Function function )
        {
            TaskCore::start_after( inputs, std::make_unique< Call< Function > >(
                                               *this, std::move( function ) ) );
        }

        /// Only after wait().
        [[nodiscard]] Result take()
        {
            if( error_ )
            {
                std::rethrow_exception( error_ );
            }
            if constexpr( !std::is_void_v< Result > )
            {
                return std::move( *value_ );
            }
        }

    private:
        template < typename Function >
        class Call final : public Job
        {
        public:
            Call( TaskState& state, Function function )
                : state_( state ), function_( std::move( function ) )
            {
            }

            void run() override
            {
                try
                {
                    if constexpr( std::is_void_v< Result > )
                    {
                        function_();
                    }
                    else
                    {
                        state_.value_.emplace( function_() );
                    }
                }
                catch( ... )
                {
                    state_.error_ = std::current_exception();
                }
            }

        private:
            TaskState& state_;
            Function function_;
        };

        using Stored =
            std::conditional_t< std::is_void_v< Result >, bool, Result >;
        std::optional< Stored > value_;
    };
} // namespace morvel::async::detail
