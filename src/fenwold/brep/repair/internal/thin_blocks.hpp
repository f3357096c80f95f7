#pragma once
// What the thin-block repair, run by RepairBRepSurfaces::repair() before
// its passes, works on and where it splits: a block whose boundary surfaces
// hold three triangles or fewer in all encloses no volume, and each of its
// one-triangle boundary surfaces gets one more vertex, on the input twin of
// that surface.

#include <vector>

#include <lumbra/basic/progress_logger.hpp>
#include <lumbra/basic/uuid.hpp>
#include <lumbra/geometry/aabb.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <lumbra/model/brep.hpp>

namespace morvel::detail
{
    /// The one-triangle boundary surfaces of the thin blocks of the model,
    /// blocks in model order and each block's boundaries in model order,
    /// every surface once (the first time it is met). One step of the
    /// logger per block.
    [[nodiscard]] std::vector< uuid > thin_block_surfaces(
        const BRep& output, ProgressLogger& logger );

    /// Where triangle 0 of a thin block's surface is split: of the two rays
    /// cast from its barycenter along its normal and against it, the nearer
    /// hit on the input twin mesh (the backward one on a tie), or the only
    /// hit; without hit, or for a flat triangle that casts no ray, the point
    /// of the input twin mesh closest to the barycenter; the barycenter
    /// itself when the input twin mesh has no active triangle. `input_tree`
    /// is the tree of `input_mesh` (see surface_trees.hpp).
    [[nodiscard]] Point3D thin_surface_split_point(
        const TriangulatedSurface3D& mesh,
        const TriangulatedSurface3D& input_mesh, const AABBTree3D& input_tree );
} // namespace morvel::detail
