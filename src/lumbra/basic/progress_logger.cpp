/*
 * Implements ProgressLogger over a process-wide replaceable sink, with a default sink that writes
 * through Logger. Each ProgressLogger takes a shared reference to the sink current at its
 * creation, so set_sink affects only later loggers, and a replaced sink lives until its last
 * logger ends. Counters are atomics advanced without locks. Each change is forwarded to the sink
 * through report(), which swallows exceptions. The default sink keys running operations by the
 * logger's uuid and throttles its RUNNING lines with one shared timestamp.
 */
#include <lumbra/basic/progress_logger.hpp>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <utility>

#include <absl/container/flat_hash_map.h>

#include <lumbra/basic/logger.hpp>

namespace
{
    using Clock = std::chrono::steady_clock;

    // Running reports of the default sink, all loggers together.
    constexpr Clock::duration PRINT_INTERVAL = std::chrono::seconds{ 1 };

    // The title and start time of each operation are stored here because update and end receive
    // only the uuid.
    class LoggerProgressSink final : public morvel::ProgressSink
    {
    public:
        void start( morvel::uuid id, std::string_view title,
            morvel::index_t nb_steps ) override
        {
            {
                const std::lock_guard< std::mutex > lock{ mutex_ };
                running_.insert_or_assign(
                    id, Running{ std::string{ title }, Clock::now() } );
            }
            // Resets the throttle, so no RUNNING line from any logger follows within about a
            // second of this start.
            last_print_.store( Clock::now().time_since_epoch().count(),
                std::memory_order_relaxed );
            morvel::Logger::info(
                "[START] ", title, " (", nb_steps, " steps)" );
        }

        void update( morvel::uuid id, morvel::index_t current,
            morvel::index_t nb_steps ) override
        {
            // Called on every increment: only a clock read and a relaxed
            // load unless a line is due, and one thread wins each slot.
            const auto now = Clock::now().time_since_epoch().count();
            auto last = last_print_.load( std::memory_order_relaxed );
            // Compare-exchange on the value just read. When two threads both see an expired
            // interval, only the one whose exchange succeeds goes on; the other finds last changed
            // and returns.
            if( now - last < PRINT_INTERVAL.count()
                || !last_print_.compare_exchange_strong(
                    last, now, std::memory_order_relaxed ) )
            {
                return;
            }
            std::string title;
            {
                const std::lock_guard< std::mutex > lock{ mutex_ };
                const auto found = running_.find( id );
                if( found == running_.end() )
                {
                    return;
                }
                title = found->second.title;
            }
            // With a total of zero, only the count is shown, with no fraction or percentage.
            if( nb_steps == 0 )
            {
                morvel::Logger::info( "[RUNNING] ", title, " ", current );
                return;
            }
            // The 100. makes the arithmetic floating point: 3 of 8 steps gives 37.5 rather than a
            // truncated 37.
            morvel::Logger::info( "[RUNNING] ", title, " ", current, "/",
                nb_steps, " (", 100. * current / nb_steps, "%)" );
        }

        void end( morvel::uuid id, morvel::index_t current,
            morvel::index_t nb_steps ) override
        {
            Running running;
            {
                const std::lock_guard< std::mutex > lock{ mutex_ };
                const auto found = running_.find( id );
                if( found == running_.end() )
                {
                    return;
                }
                // Moved out and erased under the lock, so the Logger call below runs without
                // holding mutex_.
                running = std::move( found->second );
                running_.erase( found );
            }
            const std::chrono::duration< double > elapsed =
                Clock::now() - running.started;
            morvel::Logger::info( "[END] ", running.title, " (", current, "/",
                nb_steps, " steps, ", elapsed.count(), " s)" );
        }

    private:
        struct Running
        {
            std::string title;
            Clock::time_point started;
        };

        std::mutex mutex_;
        absl::flat_hash_map< morvel::uuid, Running > running_;
        // Steady-clock tick count of the last start or RUNNING line, kept as a raw count so it
        // fits in an atomic.
        std::atomic< Clock::rep > last_print_{ 0 };
    };

    struct SinkSlot
    {
        std::mutex mutex;
        std::shared_ptr< morvel::ProgressSink > sink{
            std::make_shared< LoggerProgressSink >()
        };
    };

    SinkSlot& sink_slot()
    {
        static SinkSlot slot;
        return slot;
    }

    // Copies the shared pointer under the lock, so a concurrent set_sink cannot destroy the sink
    // this caller receives.
    std::shared_ptr< morvel::ProgressSink > current_sink()
    {
        auto& slot = sink_slot();
        const std::lock_guard< std::mutex > lock{ slot.mutex };
        return slot.sink;
    }

    template < typename Report >
    void report( morvel::ProgressSink* sink, Report&& call ) noexcept
    {
        if( sink == nullptr )
        {
            return;
        }
        try
        {
            call( *sink );
        }
        catch( ... )
        {
            // Progress is only observed: its failure must not end the work.
        }
    }
} // namespace

namespace morvel
{
    struct ProgressLogger::Impl
    {
        // Captured once, so every report of this logger goes to the same sink even after set_sink.
        std::shared_ptr< ProgressSink > sink{ current_sink() };
        uuid id;
        std::atomic< index_t > current{ 0 };
        std::atomic< index_t > nb_steps{ 0 };
    };

    ProgressLogger::ProgressLogger( std::string_view title, index_t nb_steps )
        : impl_{ std::make_unique< Impl >() }
    {
        impl_->nb_steps.store( nb_steps, std::memory_order_relaxed );
        report( impl_->sink.get(), [&]( ProgressSink& sink ) {
            sink.start( impl_->id, title, nb_steps );
        } );
    }

    ProgressLogger::~ProgressLogger()
    {
        report( impl_->sink.get(), [this]( ProgressSink& sink ) {
            sink.end(
                impl_->id, impl_->current.load(), impl_->nb_steps.load() );
        } );
    }

    void ProgressLogger::increment()
    {
        // fetch_add returns the old value, so + 1 gives this call's own count: the call that finds
        // 2 reports 3 even while other threads advance the counter.
        const auto current = impl_->current.fetch_add( 1 ) + 1;
        report( impl_->sink.get(), [&]( ProgressSink& sink ) {
            sink.update( impl_->id, current, impl_->nb_steps.load() );
        } );
    }

    void ProgressLogger::increment_nb_steps( index_t n )
    {
        const auto nb_steps = impl_->nb_steps.fetch_add( n ) + n;
        report( impl_->sink.get(), [&]( ProgressSink& sink ) {
            sink.update( impl_->id, impl_->current.load(), nb_steps );
        } );
    }

    std::shared_ptr< ProgressSink > ProgressLogger::set_sink(
        std::shared_ptr< ProgressSink > sink )
    {
        auto& slot = sink_slot();
        const std::lock_guard< std::mutex > lock{ slot.mutex };
        return std::exchange( slot.sink, std::move( sink ) );
    }
} // namespace morvel
