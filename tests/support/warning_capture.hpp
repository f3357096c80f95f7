#pragma once
// WarningCapture: the warnings the Logger receives while it lives, for the
// tests of code that reports through it.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <lumbra/basic/logger.hpp>

namespace morvel::test
{
    /// The warnings logged while it lives; the sink and threshold found
    /// are put back at its end.
    class WarningCapture
    {
    public:
        WarningCapture()
            : previous_sink_( Logger::set_sink(
                [this]( Logger::Level level, std::string_view message ) {
                    if( level == Logger::Level::warn )
                    {
                        warnings.emplace_back( message );
                    }
                } ) ),
              previous_level_( Logger::level() )
        {
            Logger::set_level( Logger::Level::warn );
        }
        ~WarningCapture()
        {
            Logger::set_sink( std::move( previous_sink_ ) );
            Logger::set_level( previous_level_ );
        }
        WarningCapture( const WarningCapture& ) = delete;
        WarningCapture& operator=( const WarningCapture& ) = delete;

        std::vector< std::string > warnings;

    private:
        Logger::Sink previous_sink_;
        Logger::Level previous_level_;
    };
} // namespace morvel::test
