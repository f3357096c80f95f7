#pragma once
// Relaxation of the surfaces of a BRep output model, in place through the
// model's geometric modifier: one surface after the other, a
// BRepSurfaceRelaxer (fenwold/surface/3d/brep_surface_relaxer.hpp) with the
// caller's metric swaps edges, collapses vertices of valence 3 to 5 and
// edges shorter than 0.433 times the metric, and smooths vertices on their
// tangent plane; corner and line vertices never move. Edits of a surface
// that bounds a meshed block reach its tetrahedra (a shared vertex moves
// with the surface, a collapse collapses the tetrahedra's edge; either is
// refused when a tetrahedron would invert; a swap of an edge that a
// tetrahedron holds is refused). Progress "Relaxing Surfaces", one step
// per surface. The modifier cleans the model once, after the last surface
// (also when there is none). Each relaxed surface mesh keeps the vertex
// attribute "2d".
//
// Runs in the caller's thread and must be the only user of the model and
// the modifier meanwhile; the modifier must be the model's. Every listed
// uuid must name a surface of the model (a uuid listed twice is relaxed
// twice). After an exception the surfaces already relaxed, and the edits
// already made on the failing one, stay; the model is not cleaned (the
// collapsed elements stay inactive) and no surface mesh keeps the relaxer's
// temporary attributes.

#include <span>

#include <lumbra/basic/uuid.hpp>

#include <calvex/modifier_model/brep_geometric_modifier.hpp>
#include <fenwold/metric/metric.hpp>

namespace morvel
{
    /// Every surface, in model order.
    void relax_surfaces( const BRep& model, BRepGeometricModifier& modifier,
        const Metric< 3 >& metric );
    /// The listed surfaces, in the order given.
    void relax_surfaces( const BRep& model, BRepGeometricModifier& modifier,
        const Metric< 3 >& metric, std::span< const uuid > surfaces );
} // namespace morvel
