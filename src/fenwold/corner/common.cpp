/*
 * Initialises fenwold_core whenever fenwold_corner is initialised.
 */
#include <fenwold/corner/common.hpp>

#include <fenwold/core/common.hpp>

namespace morvel
{
    FenwoldCorner::~FenwoldCorner() = default;

    void FenwoldCorner::do_initialize()
    {
        FenwoldCore::initialize();
    }
} // namespace morvel
