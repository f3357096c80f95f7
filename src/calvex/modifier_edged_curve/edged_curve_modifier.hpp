#pragma once
// Edits of one EdgedCurve through its builder: the split and the collapse of
// an edge. Replaced edges are deactivated, never rewritten, and the new
// ones appended, so every other edge keeps its index until the builder
// deletes inactive elements. New edges take their parent edge's values of
// assignable edge attributes; a new vertex takes the interpolation of the
// edge's ends in interpolable floating vertex attributes.

#include <array>
#include <utility>
#include <vector>

#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/edged_curve.hpp>
#include <lumbra/mesh/edged_curve_builder.hpp>

namespace morvel
{
    struct EdgedCurveSplitInfo
    {
        /// The new vertex, at the split point.
        index_t vertex{ NO_ID };
        /// (v0, n) then (n, v1): indices nb_edges() and nb_edges() + 1 of
        /// the mesh before the split, so (n, v1) is the mesh's last edge.
        std::array< index_t, 2 > new_edges{ NO_ID, NO_ID };
    };

    /// Splits the active edge (v0, v1) at `point`, where the new vertex
    /// stands exactly (the point may lie off the edge; interpolation uses
    /// its projection onto the edge). LumbraException for an inactive edge.
    template < index_t dimension >
    EdgedCurveSplitInfo split_edge( const EdgedCurve< dimension >& mesh,
        EdgedCurveBuilder< dimension >& builder, index_t edge,
        const Point< dimension >& point );

    struct EdgedCurveCollapseInfo
    {
        /// The vertex that remains, now at the collapse point.
        index_t vertex{ NO_ID };
        /// The vertex merged into it; no active edge uses it any more.
        index_t merged{ NO_ID };
        /// (new edge, old edge) for each edge of the merged vertex that now
        /// ends at the remaining vertex, in edges_around_vertex order.
        std::vector< std::pair< index_t, index_t > > edges;
    };

    /// Collapses the active edge: the end `kept` (0 or 1) remains and moves
    /// to `point`, the other end's edges are replaced by edges to it, and
    /// the edge is deactivated. LumbraException for an inactive edge or a
    /// local index other than 0 or 1.
    template < index_t dimension >
    EdgedCurveCollapseInfo collapse_edge( const EdgedCurve< dimension >& mesh,
        EdgedCurveBuilder< dimension >& builder, index_t edge,
        local_index_t kept, const Point< dimension >& point );
} // namespace morvel
