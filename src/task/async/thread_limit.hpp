#pragma once
// Caps the number of threads that run pool tasks, for as long as a ThreadLimit
// lives, and tells how many may run at once.
//
// Limits nest: while several live, the smallest applies. A cap of one still
// runs every task (the waiting thread runs them); it only removes the
// parallelism. The cap is process wide.

#include <cstddef>
#include <memory>

namespace morvel::async
{
    class ThreadLimit
    {
    public:
        /// Throws LumbraException when `max_threads` is 0.
        explicit ThreadLimit( std::size_t max_threads );
        ThreadLimit( const ThreadLimit& ) = delete;
        ThreadLimit& operator=( const ThreadLimit& ) = delete;
        ~ThreadLimit();

    private:
        class Impl;
        std::unique_ptr< Impl > impl_;
    };

    /// The number of threads that may run pool tasks at once now: the
    /// pool's size under the smallest live ThreadLimit.
    [[nodiscard]] std::size_t max_concurrency();
} // namespace morvel::async
