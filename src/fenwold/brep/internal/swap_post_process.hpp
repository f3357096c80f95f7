#pragma once
// The edge-swap post-process of remeshed surfaces: on each listed output
// surface, a BRepSurfaceRelaxer without metric and with its vertex phase
// off, so it only flips inner edges where the worse of the two triangle
// qualities grows strictly (see fenwold/surface/2d/surface_relaxer.hpp).
// No vertex is moved, added or removed; border edges are never flipped.
// Progress "Post-process Surfaces", one step per listed surface (a surface
// without triangles counts too). The modifier is not cleaned here.
//
// Runs in the caller's thread. Nothing is caught: after an exception the
// surfaces already done keep their swaps, and no surface keeps the
// relaxer's temporary attributes but "2d".

#include <span>

#include <lumbra/basic/uuid.hpp>

#include <calvex/modifier_model/brep_geometric_modifier.hpp>
#include <fenwold/core/remeshing_data.hpp>

namespace morvel::detail
{
    /// The listed surfaces of `output`, in the order given.
    void swap_surface_edges( const BRep& output,
        BRepGeometricModifier& modifier, std::span< const uuid > surfaces );

    /// Every output surface of the run, in model order, then one clean() of
    /// the output modifier.
    void post_process_swap_step(
        RemeshingData< BRep, BRepGeometricModifier >& data );
} // namespace morvel::detail
