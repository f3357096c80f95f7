#pragma once
// Process-wide logging: messages made of pieces (concatenated as by
// absl::StrCat, std::string_view accepted), a level threshold below which
// messages are dropped before they are built, and one replaceable sink.
//
// The default sink writes "[level] message" lines to std::clog. Sink calls
// are serialised, so a sink need not be thread-safe; a sink must not wait
// for another thread that logs, nor call set_sink. Messages logged from
// inside the sink are dropped. Exceptions thrown by the sink reach the caller
// that logged.

#include <cstdint>
#include <functional>
#include <string_view>

#include <lumbra/basic/lumbra_exception.hpp>

namespace morvel
{
    class Logger
    {
    public:
        enum class Level : std::uint8_t
        {
            debug,
            info,
            warn,
            error
        };

        /// Receives each message that passes the threshold. An empty sink
        /// drops every message.
        using Sink = std::function< void( Level, std::string_view ) >;

        Logger() = delete;

        /// Installs sink for every later message and returns the one it
        /// replaces.
        static Sink set_sink( Sink sink );

        /// Messages below level are dropped; the default is Level::info.
        static void set_level( Level level );

        [[nodiscard]] static Level level();

        [[nodiscard]] static bool is_enabled( Level level );

        template < typename... Pieces >
        static void debug( const Pieces&... pieces )
        {
            log_pieces( Level::debug, pieces... );
        }

        template < typename... Pieces >
        static void info( const Pieces&... pieces )
        {
            log_pieces( Level::info, pieces... );
        }

        template < typename... Pieces >
        static void warn( const Pieces&... pieces )
        {
            log_pieces( Level::warn, pieces... );
        }

        template < typename... Pieces >
        static void error( const Pieces&... pieces )
        {
            log_pieces( Level::error, pieces... );
        }

        /// Sends message to the sink if level passes the threshold.
        static void log( Level level, std::string_view message );

    private:
        template < typename... Pieces >
        static void log_pieces( Level level, const Pieces&... pieces )
        {
            if( !is_enabled( level ) )
            {
                return;
            }
            const auto message =
                absl::StrCat( detail::message_piece( pieces )... );
            log( level, { message.data(), message.size() } );
        }
    };
} // namespace morvel
