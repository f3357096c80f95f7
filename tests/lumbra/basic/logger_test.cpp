/*
 * Checks that Logger routes each message to a replaceable sink, with the pieces of one call joined
 * into a single string and messages below the threshold dropped. The LoggerCapture fixture
 * installs a sink that appends to records_, and puts back the sink and level it found when the
 * test ends, so tests cannot leak settings into each other. The tests cover how arguments are
 * joined, threshold filtering, the sink that set_sink hands back, logging from inside a sink, and
 * calls from many threads.
 */
#include <lumbra/basic/logger.hpp>

#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace morvel
{
    namespace
    {
        using Record = std::pair< Logger::Level, std::string >;

        // Captures messages for the length of one test and puts back the
        // sink and threshold found.
        class LoggerCapture : public ::testing::Test
        {
        protected:
            // records_ is declared before previous_sink_, so it is built before set_sink runs; the
            // capturing lambda can therefore be called as soon as it is installed.
            LoggerCapture()
                : previous_sink_{ Logger::set_sink(
                    [this]( Logger::Level level, std::string_view message ) {
                        // The message is copied into a std::string because the view is only known
                        // to stay valid for the length of the sink call.
                        records_.emplace_back( level, std::string{ message } );
                    } ) },
                  previous_level_{ Logger::level() }
            {
            }

            // The sink holds this, so it must be swapped out here, before records_ is destroyed.
            // Tests that install their own sink without restoring it rely on this step.
            ~LoggerCapture() override
            {
                Logger::set_sink( std::move( previous_sink_ ) );
                Logger::set_level( previous_level_ );
            }

            std::vector< Record > records_;

        private:
            Logger::Sink previous_sink_;
            Logger::Level previous_level_;
        };
    } // namespace

    TEST_F( LoggerCapture, PiecesAreConcatenated )
    {
        const std::string_view view{ "view" };
        // Integers, a double and a string_view are joined with no added separators. For example,
        // 0.25 is written as "0.25".
        Logger::info( "count ", 3, " ratio ", 0.25, " ", view );
        Logger::error( "failed" );
        EXPECT_EQ(
            records_, ( std::vector< Record >{
                          { Logger::Level::info, "count 3 ratio 0.25 view" },
                          { Logger::Level::error, "failed" } } ) );
    }

    TEST_F( LoggerCapture, ThresholdDropsLowerLevels )
    {
        // With the threshold at warn, debug and info are dropped and warn and error pass. Lowering
        // it back to debug lets the later debug message through, so the threshold is read on each
        // call.
        Logger::set_level( Logger::Level::warn );
        Logger::debug( "d" );
        Logger::info( "i" );
        Logger::warn( "w" );
        Logger::error( "e" );
        Logger::set_level( Logger::Level::debug );
        Logger::debug( "d" );
        EXPECT_EQ(
            records_, ( std::vector< Record >{ { Logger::Level::warn, "w" },
                          { Logger::Level::error, "e" },
                          { Logger::Level::debug, "d" } } ) );
    }

    TEST_F( LoggerCapture, ReplacedSinkIsReturnedAndNoLongerCalled )
    {
        std::vector< std::string > second;
        auto first = Logger::set_sink(
            [&second]( Logger::Level, std::string_view message ) {
                second.emplace_back( message );
            } );
        Logger::info( "to second" );
        // first is the fixture's capturing sink handed back by set_sink. Calling it directly still
        // appends to records_, while the logger itself now writes only to second.
        first( Logger::Level::info, "through returned" );
        Logger::set_sink( std::move( first ) );
        Logger::info( "to first" );
        EXPECT_EQ( second, ( std::vector< std::string >{ "to second" } ) );
        ASSERT_EQ( records_.size(), 2u );
        EXPECT_EQ( records_[0].second, "through returned" );
        EXPECT_EQ( records_[1].second, "to first" );
    }

    TEST_F( LoggerCapture, SinkLoggingItselfIsDropped )
    {
        Logger::set_sink(
            [this]( Logger::Level level, std::string_view message ) {
                records_.emplace_back( level, std::string{ message } );
                // The warning sent from inside the sink never reaches any sink, so records_ ends
                // up holding only "outer".
                Logger::warn( "from the sink" );
            } );
        Logger::info( "outer" );
        ASSERT_EQ( records_.size(), 1u );
        EXPECT_EQ( records_[0].second, "outer" );
    }

    TEST_F( LoggerCapture, ConcurrentMessagesReachSinkOneAtATime )
    {
        // The capturing sink takes no lock of its own.
        constexpr int nb_threads = 6;
        constexpr int per_thread = 200;
        {
            // The jthreads join when this block closes, so every message has been delivered before
            // the count is checked.
            std::vector< std::jthread > threads;
            for( int t = 0; t < nb_threads; t++ )
            {
                threads.emplace_back( [t] {
                    for( int i = 0; i < per_thread; i++ )
                    {
                        Logger::info( "thread ", t, " message ", i );
                    }
                } );
            }
        }
        // 6 threads times 200 messages gives 1200 records. The count only holds if the logger
        // calls the sink one message at a time, because records_ is unsynchronised.
        EXPECT_EQ( records_.size(), std::size_t{ nb_threads * per_thread } );
    }
} // namespace morvel
