/*
 * Checks that ProgressLogger reports to the installed ProgressSink a start with its title and step
 * count, updates, and an end with the final counts. It checks this from many threads, for nested
 * loggers, when the sink throws, and through the default sink that writes via Logger.
 * RecordingSink stores every call under a mutex so the order can be examined afterwards. SinkSwap
 * installs a sink for one test and restores the previous one on destruction.
 */
#include <lumbra/basic/progress_logger.hpp>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/basic/logger.hpp>

namespace morvel
{
    namespace
    {
        struct Event
        {
            std::string kind;
            uuid id;
            std::string title;
            index_t current;
            index_t nb_steps;
        };

        // Callbacks may arrive from worker threads, so record and events share one mutex. events
        // returns a copy taken under the lock, and start stores current as 0.
        class RecordingSink : public ProgressSink
        {
        public:
            void start(
                uuid id, std::string_view title, index_t nb_steps ) override
            {
                record( { "start", id, std::string{ title }, 0, nb_steps } );
            }

            void update( uuid id, index_t current, index_t nb_steps ) override
            {
                record( { "update", id, "", current, nb_steps } );
            }

            void end( uuid id, index_t current, index_t nb_steps ) override
            {
                record( { "end", id, "", current, nb_steps } );
            }

            std::vector< Event > events() const
            {
                const std::lock_guard< std::mutex > lock{ mutex_ };
                return events_;
            }

        private:
            void record( Event event )
            {
                const std::lock_guard< std::mutex > lock{ mutex_ };
                events_.push_back( std::move( event ) );
            }

            mutable std::mutex mutex_;
            std::vector< Event > events_;
        };

        // Throws from every callback, to show that sink failures never reach the code doing the
        // work.
        class ThrowingSink : public ProgressSink
        {
        public:
            void start( uuid, std::string_view, index_t ) override
            {
                throw std::runtime_error{ "start" };
            }
            void update( uuid, index_t, index_t ) override
            {
                throw std::runtime_error{ "update" };
            }
            void end( uuid, index_t, index_t ) override
            {
                throw std::runtime_error{ "end" };
            }
        };

        // The previous sink is held as a shared_ptr and put back in the destructor, even if an
        // assertion ends the test early.
        class SinkSwap
        {
        public:
            explicit SinkSwap( std::shared_ptr< ProgressSink > sink )
                : previous_{ ProgressLogger::set_sink( std::move( sink ) ) }
            {
            }
            ~SinkSwap()
            {
                ProgressLogger::set_sink( previous_ );
            }

        private:
            std::shared_ptr< ProgressSink > previous_;
        };
    } // namespace

    TEST( ProgressLogger, SinkSeesTitleStepsAndFinalCountFromThreads )
    {
        auto sink = std::make_shared< RecordingSink >();
        const SinkSwap swap{ sink };
        constexpr int nb_threads = 4;
        constexpr index_t per_thread = 250;
        constexpr index_t initial_steps = 10;
        {
            // threads is declared after logger, so it is destroyed first: every jthread joins
            // before the logger's destructor sends the end event.
            ProgressLogger logger{ "Remeshing Lines", initial_steps };
            std::vector< std::jthread > threads;
            for( int t = 0; t < nb_threads; t++ )
            {
                threads.emplace_back( [&logger] {
                    for( index_t i = 0; i < per_thread; i++ )
                    {
                        logger.increment();
                        // Per thread, i = 0, 10, …, 240 gives 25 extra steps, so 4 threads add
                        // 100. The end therefore reports 10 + 100 = 110 steps and 4 × 250 = 1000
                        // done.
                        if( i % 10 == 0 )
                        {
                            logger.increment_nb_steps( 1 );
                        }
                    }
                } );
            }
        }
        const auto events = sink->events();
        ASSERT_GE( events.size(), 2u );
        const auto& start = events.front();
        EXPECT_EQ( start.kind, "start" );
        EXPECT_EQ( start.title, "Remeshing Lines" );
        EXPECT_EQ( start.nb_steps, initial_steps );
        const auto& end = events.back();
        EXPECT_EQ( end.kind, "end" );
        EXPECT_EQ( end.current, nb_threads * per_thread );
        EXPECT_EQ( end.nb_steps, initial_steps + nb_threads * per_thread / 10 );
        index_t highest_update = 0;
        for( const auto& event : events )
        {
            EXPECT_EQ( event.id, start.id );
            if( event.kind == "update" )
            {
                // No update may report more progress or more steps than the end. The highest
                // update must reach the final count, so the last increment is not lost.
                EXPECT_LE( event.current, end.current );
                EXPECT_LE( event.nb_steps, end.nb_steps );
                highest_update = std::max( highest_update, event.current );
            }
        }
        EXPECT_EQ( highest_update, end.current );
    }

    TEST( ProgressLogger, LoggersAreToldApart )
    {
        auto sink = std::make_shared< RecordingSink >();
        const SinkSwap swap{ sink };
        {
            ProgressLogger outer{ "Outer", 1 };
            {
                ProgressLogger inner{ "Inner", 0 };
            }
            outer.increment();
        }
        const auto events = sink->events();
        // Expected sequence: Outer start, Inner start, Inner end at 0, one event from
        // outer.increment, and Outer end at 1. Each logger keeps its own id throughout.
        ASSERT_EQ( events.size(), 5u );
        EXPECT_EQ( events[0].title, "Outer" );
        EXPECT_EQ( events[1].title, "Inner" );
        EXPECT_NE( events[0].id, events[1].id );
        EXPECT_EQ( events[2].kind, "end" );
        EXPECT_EQ( events[2].id, events[1].id );
        EXPECT_EQ( events[2].current, 0u );
        EXPECT_EQ( events[4].kind, "end" );
        EXPECT_EQ( events[4].id, events[0].id );
        EXPECT_EQ( events[4].current, 1u );
    }

    TEST( ProgressLogger, ThrowingSinkDoesNotStopTheWork )
    {
        const SinkSwap swap{ std::make_shared< ThrowingSink >() };
        // The constructor, increment, increment_nb_steps and the destructor all call the sink, and
        // none of their exceptions may escape.
        EXPECT_NO_THROW( {
            ProgressLogger logger( "Throwing", 2 );
            logger.increment();
            logger.increment_nb_steps( 1 );
        } );
    }

    TEST( ProgressLogger, DefaultSinkWritesStartAndEndButNotEveryStep )
    {
        std::vector< std::string > messages;
        auto previous_sink = Logger::set_sink(
            [&messages]( Logger::Level, std::string_view message ) {
                messages.emplace_back( message );
            } );
        const auto previous_level = Logger::level();
        // The default sink writes through Logger, so the level is set to info to make sure its
        // messages are not filtered. Sink and level are restored by hand before the assertions.
        Logger::set_level( Logger::Level::info );
        constexpr index_t nb_steps = 1000;
        {
            ProgressLogger logger{ "Model split", nb_steps };
            for( index_t i = 0; i < nb_steps; i++ )
            {
                logger.increment();
            }
        }
        Logger::set_sink( std::move( previous_sink ) );
        Logger::set_level( previous_level );
        ASSERT_GE( messages.size(), 2u );
        // At least a start and an end message, but fewer than one per step: most of the 1000
        // increments produce no message. The last message shows the final count.
        EXPECT_LT( messages.size(), std::size_t{ nb_steps } );
        EXPECT_NE( messages.front().find( "Model split" ), std::string::npos );
        EXPECT_NE( messages.back().find( "Model split" ), std::string::npos );
        EXPECT_NE( messages.back().find( "1000/1000" ), std::string::npos );
    }
} // namespace morvel
