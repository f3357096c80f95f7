// Everything that touches oneTBB's task objects and arena lives here. oneTBB
// synchronises inside its library, where ThreadSanitizer cannot see it, and
// recycles its task objects from its own pools; so a ThreadSanitizer build
// compiles this file uninstrumented, and task.cpp marks the happens-before
// edges that oneTBB guarantees (spawn before run, run before wait).

#include <task/async/internal/task_state.hpp>

#include <oneapi/tbb/task_arena.h>

namespace morvel::async::detail
{
    namespace
    {
        // One arena for the process. Spawning and waiting both enter it, so
        // a waiting thread always helps with the work it waits for,
        // whichever thread spawned it.
        tbb::task_arena& pool()
        {
            static tbb::task_arena arena;
            return arena;
        }

        // oneTBB holds on to a copy; it only names the task to run.
        class Runner
        {
        public:
            explicit Runner( TaskCore& core ) : core_{ &core } {}

            void operator()() const
            {
                core_->run();
            }

        private:
            TaskCore* core_;
        };
    } // namespace

    std::size_t pool_concurrency()
    {
        return static_cast< std::size_t >( pool().max_concurrency() );
    }

    // Isolated: a cancelled enclosing oneTBB algorithm must not cancel our
    // jobs, or a task would end with neither a result nor an exception.
    TaskCore::TaskCore()
        : context_{ tbb::task_group_context::isolated }, group_{ context_ }
    {}

    // The derived state has already waited.
    TaskCore::~TaskCore() = default;

    void TaskCore::spawn_job()
    {
        pool().execute( [this] {
            group_.run( group_.defer( Runner{ *this } ) );
        } );
    }

    void TaskCore::defer_job()
    {
        deferred_ = group_.defer( Runner{ *this } );
    }

    void TaskCore::spawn_deferred_job()
    {
        auto job = std::move( deferred_ );
        pool().execute( [this, &job] {
            group_.run( std::move( job ) );
        } );
    }

    void TaskCore::wait_job()
    {
        pool().execute( [this] {
            group_.wait();
        } );
    }
} // namespace morvel::async::detail
