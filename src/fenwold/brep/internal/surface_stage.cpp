/*
 * Builds the default SurfaceStage, whose two callables forward to the whole-run and listed-surface
 * overloads of remesh_surfaces.
 */
#include <fenwold/brep/internal/pipeline.hpp>

#include <fenwold/surface/3d/remesh.hpp>

namespace morvel::detail
{
    SurfaceStage surface_remeshing_stage()
    {
        return { []( BRepRemeshingData& data ) { remesh_surfaces( data ); },
            []( BRepRemeshingData& data, std::span< const uuid > surfaces ) {
                remesh_surfaces( data, surfaces );
            } };
    }
} // namespace morvel::detail
