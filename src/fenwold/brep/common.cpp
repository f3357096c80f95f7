#include <fenwold/brep/common.hpp>

#include <fenwold/corner/common.hpp>
#include <fenwold/line/3d/common.hpp>
#include <fenwold/solid/common.hpp>
// PENDING #include <fenwold/surface/3d/common.hpp>

namespace morvel
{
    FenwoldBRep::~FenwoldBRep() = default;

    void FenwoldBRep::do_initialize()
    {
        FenwoldCorner::initialize();
        FenwoldLine3d::initialize();
        // PENDING FenwoldSurface3d::initialize();
        FenwoldSolid::initialize();
    }
} // namespace morvel
