#pragma once
// Parallel loops and parallel invoke on the shared pool. Both return only
// when all their work has ended, also when some of it threw.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <task/async/task.hpp>
#include <task/async/thread_limit.hpp>

namespace morvel::async
{
    namespace detail
    {
        template < typename Index >
        std::make_unsigned_t< Index > range_size( Index begin, Index end )
        {
            using Size = std::make_unsigned_t< Index >;
            return static_cast< Size >(
                static_cast< Size >( end ) - static_cast< Size >( begin ) );
        }

        // Halves the range until a piece holds at most `chunk` indices; the
        // upper half goes to the pool, so idle threads take the biggest
        // pieces first.
        template < typename Index, typename Function >
        void run_chunks( Index begin, Index end,
            std::make_unsigned_t< Index > chunk, Function& function )
        {
            const auto size = range_size( begin, end );
            if( size <= chunk )
            {
                for( auto i = begin; i != end; ++i )
                {
                    function( i );
                }
                return;
            }
            const auto middle = static_cast< Index >(
                static_cast< decltype( size ) >( begin ) + size / 2 );
            auto upper = spawn( [middle, end, chunk, &function] {
                run_chunks( middle, end, chunk, function );
            } );
            // Should this throw, destroying `upper` waits for it.
            run_chunks( begin, middle, chunk, function );
            upper.get();
        }

        template < typename Jobs, std::size_t... pooled >
        void invoke_all( Jobs& all, std::index_sequence< pooled... > )
        {
            std::vector< Task< void > > tasks;
            tasks.reserve( sizeof...( pooled ) );
            ( tasks.push_back(
                  spawn( [&job = std::get< pooled >( all )] { job(); } ) ),
                ... );
            // Should this throw, destroying `tasks` waits for them and
            // drops their exceptions.
            std::get< sizeof...( pooled ) >( all )();
            get_all( std::move( tasks ) );
        }
    } // namespace detail

    /// Calls `function( i )` once for every i in [begin, end) on the pool, in
    /// pieces of at least `grain` indices (bigger when the range is long for
    /// the pool). An empty or reversed range calls nothing. When calls
    /// throw, the rest of the throwing piece is skipped, every other piece
    /// still runs, and one of the exceptions is rethrown.
    template < std::integral Index, typename Function >
    void parallel_for( std::type_identity_t< Index > begin, Index end,
        std::type_identity_t< Index > grain, Function&& function )
    {
        if( end <= begin )
        {
            return;
        }
        using Size = std::make_unsigned_t< Index >;
        const auto size = detail::range_size( begin, end );
        // A few pieces per thread leave room to even out uneven work.
        const auto pieces = static_cast< Size >(
            std::min< std::size_t >( 4 * max_concurrency(), size ) );
        const auto chunk = std::max< Size >(
            { static_cast< Size >( ( size + pieces - 1 ) / pieces ),
                static_cast< Size >( std::max< Index >( grain, 1 ) ) } );
        detail::run_chunks< Index >( begin, end, chunk, function );
    }

    template < std::integral Index, typename Function >
    void parallel_for(
        std::type_identity_t< Index > begin, Index end, Function&& function )
    {
        parallel_for< Index >(
            begin, end, Index{ 1 }, std::forward< Function >( function ) );
    }

    /// Runs every job but the last as a pool task while the calling thread
    /// runs the last one, then waits for all. The pool jobs are always
    /// waited for, also when the calling thread's job throws. Exceptions: the
    /// calling thread's job wins (the others' exceptions are dropped);
    /// otherwise the first pool job, in argument order, that threw.
    template < typename... Jobs >
    void parallel_invoke( Jobs&&... jobs )
    {
        static_assert(
            sizeof...( Jobs ) >= 2, "parallel_invoke needs two jobs or more" );
        auto all = std::forward_as_tuple( std::forward< Jobs >( jobs )... );
        detail::invoke_all(
            all, std::make_index_sequence< sizeof...( Jobs ) - 1 >{} );
    }
} // namespace morvel::async
