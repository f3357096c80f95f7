/*
 * Defines the FenwoldBRep library's initialisation, which brings up the corner, 3D line, 3D
 * surface and solid libraries in that order.
 */
#include <fenwold/brep/common.hpp>

#include <fenwold/corner/common.hpp>
#include <fenwold/line/3d/common.hpp>
#include <fenwold/solid/common.hpp>
#include <fenwold/surface/3d/common.hpp>

namespace morvel
{
    FenwoldBRep::~FenwoldBRep() = default;

    void FenwoldBRep::do_initialize()
    {
        FenwoldCorner::initialize();
        FenwoldLine3d::initialize();
        FenwoldSurface3d::initialize();
        FenwoldSolid::initialize();
    }
} // namespace morvel
