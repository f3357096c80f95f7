#pragma once
// Relaxation of the surfaces of a Section output model, in place through the
// model's geometric modifier: one surface after the other, a surface relaxer
// (fenwold/surface/2d/surface_relaxer.hpp) with the caller's metric swaps
// edges, collapses vertices of valence 3 to 5 and edges shorter than 0.433
// times the metric, and smooths vertices; corner and line vertices never
// move. Progress "Relaxing Surfaces", one step per surface. The modifier
// cleans the model once, after the last surface (also when there is none).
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

#include <calvex/modifier_model/section_geometric_modifier.hpp>
#include <fenwold/metric/metric.hpp>

namespace morvel
{
    /// Every surface, in model order.
    void relax_surfaces( const Section& model,
        SectionGeometricModifier& modifier, const Metric< 2 >& metric );
    /// The listed surfaces, in the order given.
    void relax_surfaces( const Section& model,
        SectionGeometricModifier& modifier, const Metric< 2 >& metric,
        std::span< const uuid > surfaces );
} // namespace morvel
