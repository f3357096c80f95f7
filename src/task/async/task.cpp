#include <task/async/task.hpp>

#if defined( __SANITIZE_THREAD__ )
#include <sanitizer/tsan_interface.h>
#endif

namespace morvel::async::detail
{
    namespace
    {
        // Marks for ThreadSanitizer the edge from spawning a job to running
        // it, which oneTBB provides out of its sight (see pool.cpp).
        void sanitizer_release( [[maybe_unused]] TaskCore* core )
        {
#if defined( __SANITIZE_THREAD__ )
            __tsan_release( core );
#endif
        }

        void sanitizer_acquire( [[maybe_unused]] TaskCore* core )
        {
#if defined( __SANITIZE_THREAD__ )
            __tsan_acquire( core );
#endif
        }
    } // namespace

    void TaskCore::start( std::unique_ptr< Job > job )
    {
        job_ = std::move( job );
        sanitizer_release( this );
        spawn_job();
    }

    void TaskCore::start_after(
        const std::vector< TaskCore* >& inputs, std::unique_ptr< Job > job )
    {
        job_ = std::move( job );
        defer_job();
        // One count more than the inputs, dropped below once every follower
        // is registered, so that inputs finishing meanwhile cannot start the
        // job early.
        inputs_left_.store( inputs.size() + 1, std::memory_order_relaxed );
        for( auto* input : inputs )
        {
            input->set_follower( *this );
        }
        input_done();
    }

    void TaskCore::wait()
    {
        wait_job();
        // Pairs with the unlock in run(), after which the job no longer
        // touches this state.
        const std::lock_guard< std::mutex > lock{ follower_mutex_ };
    }

    void TaskCore::run()
    {
        sanitizer_acquire( this );
        run_job();
        // Started outside the job's isolation, so that the follower can be
        // run by whoever waits for it, like any task spawned there.
        TaskCore* follower{ nullptr };
        {
            const std::lock_guard< std::mutex > lock{ follower_mutex_ };
            done_.store( true, std::memory_order_release );
            follower = follower_;
        }
        if( follower != nullptr )
        {
            follower->input_done();
        }
    }

    void TaskCore::set_follower( TaskCore& follower )
    {
        {
            const std::lock_guard< std::mutex > lock{ follower_mutex_ };
            if( !done_.load( std::memory_order_relaxed ) )
            {
                follower_ = &follower;
                return;
            }
        }
        follower.input_done();
    }

    void TaskCore::input_done()
    {
        if( inputs_left_.fetch_sub( 1, std::memory_order_acq_rel ) == 1 )
        {
            sanitizer_release( this );
            spawn_deferred_job();
        }
    }
} // namespace morvel::async::detail
