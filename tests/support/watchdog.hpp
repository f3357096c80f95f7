#pragma once
// A watchdog for concurrency tests: a thread that ends the test program with
// a failure when the watched work stalls, so a deadlock shows as a failed
// test naming what stalled instead of a hung run.
//
// The work calls tick() whenever it makes progress (a round finished). When
// no tick arrives for `stall_limit`, the watchdog prints what stalled and how
// far it got, and ends the process with EXIT_FAILURE: deadlocked threads
// cannot be joined, so the test cannot fail in the ordinary way. Destroying
// the watchdog stops it.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace morvel::test
{
    class Watchdog
    {
    public:
        Watchdog( std::string what, std::chrono::seconds stall_limit )
            : what_{ std::move( what ) },
              stall_limit_{ stall_limit },
              thread_{ [this] { watch(); } }
        {
        }
        Watchdog( const Watchdog& ) = delete;
        Watchdog& operator=( const Watchdog& ) = delete;

        ~Watchdog()
        {
            {
                const std::lock_guard< std::mutex > lock{ mutex_ };
                stopped_ = true;
            }
            changed_.notify_one();
            thread_.join();
        }

        void tick()
        {
            {
                const std::lock_guard< std::mutex > lock{ mutex_ };
                ticks_++;
            }
            changed_.notify_one();
        }

    private:
        void watch()
        {
            std::unique_lock< std::mutex > lock{ mutex_ };
            while( !stopped_ )
            {
                const auto seen = ticks_;
                const bool moved = changed_.wait_for( lock, stall_limit_,
                    [this, seen] { return stopped_ || ticks_ != seen; } );
                if( !moved )
                {
                    std::fprintf( stderr,
                        "Watchdog: %s stalled, no progress for %lld s after "
                        "%lld steps\n",
                        what_.c_str(),
                        static_cast< long long >( stall_limit_.count() ),
                        static_cast< long long >( seen ) );
                    std::fflush( stderr );
                    std::_Exit( EXIT_FAILURE );
                }
            }
        }

        std::string what_;
        std::chrono::seconds stall_limit_;
        std::mutex mutex_;
        std::condition_variable changed_;
        long long ticks_{ 0 };
        bool stopped_{ false };
        // Last: started once everything it reads is set.
        std::thread thread_;
    };
} // namespace morvel::test
