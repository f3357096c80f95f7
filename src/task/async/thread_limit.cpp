/*
 * Caps the pool for the lifetime of a ThreadLimit by holding a oneTBB global_control on
 * max_allowed_parallelism inside Impl, after rejecting a count of zero; max_concurrency reports
 * the cap that applies now, bounded by the pool's own size.
 */
#include <task/async/thread_limit.hpp>

#include <algorithm>

#include <oneapi/tbb/global_control.h>

#include <lumbra/basic/lumbra_exception.hpp>
#include <task/async/task_state.hpp> // pool_concurrency

namespace morvel::async
{
    class ThreadLimit::Impl
    {
    public:
        explicit Impl( std::size_t max_threads )
            : control_{ tbb::global_control::max_allowed_parallelism,
                  max_threads }
        {
        }

    private:
        tbb::global_control control_;
    };

    namespace
    {
        // Runs in the member initialiser, so a zero count throws before any Impl or global_control
        // exists.
        std::size_t checked( std::size_t max_threads )
        {
            if( max_threads == 0 )
            {
                throw lumbra_exception(
                    "[ThreadLimit] The number of threads must be at least 1" );
            }
            return max_threads;
        }
    } // namespace

    ThreadLimit::ThreadLimit( std::size_t max_threads )
        : impl_{ std::make_unique< Impl >( checked( max_threads ) ) }
    {
    }

    ThreadLimit::~ThreadLimit() = default;

    std::size_t max_concurrency()
    {
        const auto allowed = tbb::global_control::active_value(
            tbb::global_control::max_allowed_parallelism );
        const auto slots = detail::pool_concurrency();
        // A cap of 8 over a pool of 4 slots gives 4.
        return std::min( allowed, slots );
    }
} // namespace morvel::async
