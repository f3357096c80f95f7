#pragma once
// Relaxation of the lines of a BRep output model, in place through the
// model's geometric modifier: one line after the other, vertices not tied
// to a corner slide along their line toward even spacing, and edges shorter
// than 0.4 times the metric are collapsed where the model accepts it and no
// two adjacent triangles of a surface come to face opposite sides (see
// fenwold/line/2d/internal/line_relaxer.hpp). Progress "Relaxing Lines", one
// step per line. The modifier cleans the model once at the end.
//
// A metric value that is not a finite number larger than METRIC_EPSILON
// stops the relaxation with a LumbraException naming the line.
//
// Runs in the caller's thread and must be the only edit of the model
// meanwhile. Every listed uuid must name a line of the model (LumbraException
// otherwise). After an exception the lines already relaxed keep their
// changes and the model is not cleaned; no line mesh keeps the relaxer's
// temporary attributes.

#include <span>

#include <lumbra/basic/uuid.hpp>

#include <calvex/modifier_model/brep_geometric_modifier.hpp>
#include <fenwold/metric/metric.hpp>

namespace morvel
{
    /// Every line, in model order.
    void relax_lines( const BRep& model, BRepGeometricModifier& modifier,
        const Metric< 3 >& metric );
    /// The listed lines, in the order given.
    void relax_lines( const BRep& model, BRepGeometricModifier& modifier,
        const Metric< 3 >& metric, std::span< const uuid > line_ids );
} // namespace morvel
