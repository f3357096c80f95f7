/*
 * Implements Logger with one function-local state holding the sink, its mutex and an atomic
 * threshold. Reading and setting the level take no lock. log() takes the mutex only for messages
 * that pass the threshold and calls the sink while holding it, which serialises sink calls and
 * makes set_sink wait for a running call.
 */
#include <lumbra/basic/logger.hpp>

#include <atomic>
#include <iostream>
#include <mutex>
#include <utility>

namespace
{
    std::string_view level_name( morvel::Logger::Level level )
    {
        switch( level )
        {
        case morvel::Logger::Level::debug:
            return "debug";
        case morvel::Logger::Level::info:
            return "info";
        case morvel::Logger::Level::warn:
            return "warning";
        case morvel::Logger::Level::error:
            return "error";
        }
        // Reached only for a value outside the four enumerators, such as one cast from an integer.
        return "unknown";
    }

    void write_to_clog( morvel::Logger::Level level, std::string_view message )
    {
        std::clog << '[' << level_name( level ) << "] " << message << '\n';
    }

    struct LoggerState
    {
        std::mutex mutex;
        morvel::Logger::Sink sink{ write_to_clog };
        std::atomic< morvel::Logger::Level > level{
            morvel::Logger::Level::info
        };
    };

    LoggerState& state()
    {
        static LoggerState state;
        return state;
    }

    // Set while this thread runs the sink: a message logged by the sink
    // itself would otherwise wait for the lock this thread holds.
    thread_local bool inside_sink = false;
} // namespace

namespace morvel
{
    Logger::Sink Logger::set_sink( Sink sink )
    {
        auto& logger = state();
        const std::lock_guard< std::mutex > lock{ logger.mutex };
        return std::exchange( logger.sink, std::move( sink ) );
    }

    void Logger::set_level( Level level )
    {
        state().level.store( level, std::memory_order_relaxed );
    }

    Logger::Level Logger::level()
    {
        return state().level.load( std::memory_order_relaxed );
    }

    bool Logger::is_enabled( Level level )
    {
        // Levels compare by enumerator order, with debug lowest. With the threshold at warn, warn
        // and error pass while info and debug are dropped.
        return level >= Logger::level();
    }

    void Logger::log( Level level, std::string_view message )
    {
        if( !is_enabled( level ) || inside_sink )
        {
            return;
        }
        auto& logger = state();
        const std::lock_guard< std::mutex > lock{ logger.mutex };
        if( !logger.sink )
        {
            return;
        }
        inside_sink = true;
        struct Leave
        {
            // Resets the flag even when the sink throws, so later messages of this thread are not
            // silently dropped.
            ~Leave()
            {
                inside_sink = false;
            }
        } leave;
        logger.sink( level, message );
    }
} // namespace morvel
