/*
 * Initialising the 2D surface library first initialises the common surface library it builds on.
 */
#include <fenwold/surface/2d/common.hpp>

#include <fenwold/surface/common/common.hpp>

namespace morvel
{
    FenwoldSurface2d::~FenwoldSurface2d() = default;

    void FenwoldSurface2d::do_initialize()
    {
        FenwoldSurfaceCommon::initialize();
    }
} // namespace morvel
