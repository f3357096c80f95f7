#include <fenwold/brep/internal/pipeline.hpp>

#include <lumbra/basic/lumbra_exception.hpp>

namespace morvel::detail
{
    // PENDING until the surface stage is merged.
    SurfaceStage surface_remeshing_stage()
    {
        return { []( BRepRemeshingData& ) {
                    throw lumbra_exception( "[remesh] pending surface stage" );
                },
            []( BRepRemeshingData&, std::span< const uuid > ) {
                throw lumbra_exception( "[remesh] pending surface stage" );
            } };
    }
} // namespace morvel::detail
