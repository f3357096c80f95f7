/*
 * Supplies the empty setup step of the CalvexCutterSurface library object.
 */
#include <calvex/cutter_surface/calvex_cutter_surface.hpp>

namespace morvel
{
    void CalvexCutterSurface::do_initialize() {}
} // namespace morvel
