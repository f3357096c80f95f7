#pragma once
// Progress reports of long operations: a title, a number of steps that may
// grow, and a count of steps done that any thread may advance.
//
// Each report goes to the ProgressSink installed when the ProgressLogger was
// created: start on creation, update on every change of the count or of the
// number of steps, end on destruction. Updates from several threads reach
// the sink concurrently and not necessarily in increasing order; the end
// report carries the final values. The default sink writes through Logger
// at the start, at most about once a second while running, and at the end.
//
// Reporting never fails the work it observes: an exception thrown by the
// sink is dropped.

#include <memory>
#include <string_view>

#include <lumbra/basic/types.hpp>
#include <lumbra/basic/uuid.hpp>

namespace morvel
{
    class ProgressSink
    {
    public:
        virtual ~ProgressSink() = default;

        virtual void start(
            uuid id, std::string_view title, index_t nb_steps ) = 0;

        /// May be called from several threads at once.
        virtual void update( uuid id, index_t current, index_t nb_steps ) = 0;

        virtual void end( uuid id, index_t current, index_t nb_steps ) = 0;
    };

    class ProgressLogger
    {
    public:
        ProgressLogger( std::string_view title, index_t nb_steps );
        ~ProgressLogger();

        ProgressLogger( const ProgressLogger& ) = delete;
        ProgressLogger& operator=( const ProgressLogger& ) = delete;

        /// Counts one step as done. Thread-safe.
        void increment();

        /// Adds n steps to the number of steps. Thread-safe.
        void increment_nb_steps( index_t n );

        /// Installs sink for the ProgressLoggers created from now on and
        /// returns the one it replaces. A null sink silences them.
        static std::shared_ptr< ProgressSink > set_sink(
            std::shared_ptr< ProgressSink > sink );

    private:
        struct Impl;
        std::unique_ptr< Impl > impl_;
    };
} // namespace morvel
