/*
 * Gives the library an empty destructor and an initialisation step that initialises
 * quillet_surface, then fenwold_surface2d.
 */
#include <fenwold/surface/3d/common.hpp>

#include <fenwold/surface/2d/common.hpp>
#include <quillet/surface/common.hpp>

namespace morvel
{
    FenwoldSurface3d::~FenwoldSurface3d() = default;

    void FenwoldSurface3d::do_initialize()
    {
        QuilletSurface::initialize();
        FenwoldSurface2d::initialize();
    }
} // namespace morvel
