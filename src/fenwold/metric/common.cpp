/*
 * Initialises the platform model library when FenwoldMetric is first initialised.
 */
#include <fenwold/metric/common.hpp>

#include <lumbra/model/lumbra_model.hpp>

namespace morvel
{
    FenwoldMetric::~FenwoldMetric() = default;

    void FenwoldMetric::do_initialize()
    {
        LumbraModel::initialize();
    }
} // namespace morvel
