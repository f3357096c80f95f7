// Everything that touches oneTBB's task objects and arena lives here. oneTBB
// synchronises inside its library, where ThreadSanitizer cannot see it, and
// recycles its task objects from its own pools; so a ThreadSanitizer build
// compiles this file uninstrumented, and task.cpp marks the happens-before
// edges that oneTBB guarantees (spawn before run, run before wait).

#include <task/async/task_state.hpp>

#include <oneapi/tbb/task_arena.h>

namespace morvel::async::detail
{
    namespace
    {
        // One arena for the process. Spawning and waiting both enter it, so
        // a waiting thread always helps with the work it waits for,
        // whichever thread spawned it. A thread that finds every slot taken
        // hands its spawn or wait to the arena as a task (see run_job for
        // who may pick it up).
        tbb::task_arena& pool()
        {
            static tbb::task_arena arena;
            return arena;
        }

        // True while this thread runs a job, hence is inside the pool.
        thread_local bool running_job = false;

        // Runs `action` inside the pool. A thread already running a job
        // calls it directly: entering the arena again would start a new
        // outermost level, where the thread may pick up anything, waits
        // handed over by application threads included, whatever the job's
        // isolation.
        template < typename Action >
        void in_pool( const Action& action )
        {
            if( running_job )
            {
                action();
            }
            else
            {
                pool().execute( action );
            }
        }

        // Sets running_job for a scope; jobs nest when a waiting thread runs
        // one of the tasks it waits for.
        class JobFlag
        {
        public:
            JobFlag() : outer_{ running_job }
            {
                running_job = true;
            }
            JobFlag( const JobFlag& ) = delete;
            JobFlag& operator=( const JobFlag& ) = delete;
            ~JobFlag()
            {
                running_job = outer_;
            }

        private:
            bool outer_;
        };

        // oneTBB holds on to a copy; it only names the task to run.
        class Runner
        {
        public:
            explicit Runner( TaskCore& core ) : core_{ &core } {}

            void operator()() const
            {
                const JobFlag flag;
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
    {
    }

    // The derived state has already waited.
    TaskCore::~TaskCore() = default;

    void TaskCore::spawn_job()
    {
        in_pool( [this] { group_.run( group_.defer( Runner{ *this } ) ); } );
    }

    void TaskCore::defer_job()
    {
        deferred_ = group_.defer( Runner{ *this } );
    }

    void TaskCore::spawn_deferred_job()
    {
        auto job = std::move( deferred_ );
        in_pool( [this, &job] { group_.run( std::move( job ) ); } );
    }

    // Each job runs isolated: the tasks it spawns carry its isolation, and
    // while it waits, its thread runs only tasks of that isolation, such as
    // its own children. So a thread never stacks, above a job it has not
    // finished, a task that may be waiting for that job (such as the wait an
    // application thread handed to the arena for lack of a slot), and a job
    // that holds a lock while it waits never runs another job that takes
    // the same lock.
    void TaskCore::run_job()
    {
        tbb::this_task_arena::isolate( [this] {
            job_->run();
            // The function's captures go before the task counts as done.
            job_.reset();
        } );
    }

    void TaskCore::wait_job()
    {
        in_pool( [this] { group_.wait(); } );
    }
} // namespace morvel::async::detail
