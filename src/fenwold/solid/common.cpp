/*
 * Defines FenwoldSolid's destructor and its setup, which initialises fenwold_metric.
 */
#include <fenwold/solid/common.hpp>

#include <fenwold/metric/common.hpp>

namespace morvel
{
    FenwoldSolid::~FenwoldSolid() = default;

    void FenwoldSolid::do_initialize()
    {
        FenwoldMetric::initialize();
    }
} // namespace morvel
