#pragma once
// Processor time of the calling thread, for benchmarks that compare work
// done in one thread while the machine may be busy with other work.

#include <ctime>

namespace morvel::bench
{
    [[nodiscard]] inline double thread_cpu_seconds()
    {
        timespec now{};
        clock_gettime( CLOCK_THREAD_CPUTIME_ID, &now );
        return static_cast< double >( now.tv_sec ) + 1e-9 * now.tv_nsec;
    }
} // namespace morvel::bench
