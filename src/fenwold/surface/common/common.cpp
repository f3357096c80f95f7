/*
 * Initialises this library's dependencies in a fixed order: the surface cutter library first, then
 * the metric library.
 */
#include <fenwold/surface/common/common.hpp>

#include <calvex/cutter_surface/calvex_cutter_surface.hpp>
#include <fenwold/metric/common.hpp>

namespace morvel
{
    FenwoldSurfaceCommon::~FenwoldSurfaceCommon() = default;

    void FenwoldSurfaceCommon::do_initialize()
    {
        CalvexCutterSurface::initialize();
        FenwoldMetric::initialize();
    }
} // namespace morvel
