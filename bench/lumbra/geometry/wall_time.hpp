#pragma once
// Wall-clock time of one call, for the geometry benchmarks that time a
// baseline and the measured code side by side.

#include <chrono>

namespace morvel::bench
{
    template < typename Function >
    [[nodiscard]] double seconds( Function&& function )
    {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        function();
        return std::chrono::duration< double >( Clock::now() - start ).count();
    }
} // namespace morvel::bench
