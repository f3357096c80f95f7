#pragma once
// The bodies of remesh, detail::remesh and local_remesh, with the surface
// stage as a parameter: the drivers pass remesh_surfaces, tests may pass a
// stage of their own to drive the other stages on known surface meshes.

#include <functional>
#include <span>
#include <tuple>
#include <vector>

#include <lumbra/basic/model_mapping.hpp>
#include <lumbra/basic/uuid.hpp>
#include <lumbra/model/brep.hpp>

#include <fenwold/brep/remesh.hpp>
#include <fenwold/core/remeshing_data.hpp>

namespace morvel::detail
{
    using BRepRemeshingData = RemeshingData< BRep, BRepGeometricModifier >;

    /// Remeshes every background surface of the run, or the listed ones
    /// (background uuids, in the given order), into their output twins.
    struct SurfaceStage
    {
        std::function< void( BRepRemeshingData& ) > every_surface;
        std::function< void( BRepRemeshingData&, std::span< const uuid > ) >
            listed_surfaces;
    };

    /// remesh_surfaces.
    [[nodiscard]] SurfaceStage surface_remeshing_stage();

    [[nodiscard]] std::tuple< BRep, ModelMapping > run_remesh( BRep& model,
        const Metric< 3 >& metric, const BRepRemeshOptions& options,
        const SurfaceStage& surface_stage );

    [[nodiscard]] std::tuple< BRep, ModelMapping > run_local_remesh(
        BRep& model, const Metric< 3 >& metric,
        const std::vector< std::reference_wrapper< const Block3D > >& blocks,
        const SurfaceStage& surface_stage );
} // namespace morvel::detail
