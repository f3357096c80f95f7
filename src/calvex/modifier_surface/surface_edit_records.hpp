#pragma once
// What the surface edits report: the record of an edge split seen from both
// sides of the edge (SplitPolygonEdgeRecord) and the record of an edge swap
// (SwapEdgeInfo).
//
// Split records list (new, old) pairs in which the first member is always a
// new, active element of the mesh after the split and the second the element
// of the mesh before the split that it replaces (or continues). Each new
// element is the first member of exactly one pair. Old elements are left in
// the mesh, inactive, until it is cleaned; indices stay valid until then.

#include <array>
#include <utility>

#include <absl/container/inlined_vector.h>

#include <lumbra/basic/types.hpp>
#include <lumbra/mesh/mesh_element.hpp>

namespace morvel
{
    /// One split of one edge of a surface mesh, seen from both polygons
    /// around the edge. Side 0 is the polygon named in the split (for a
    /// split reached by propagation through a model, the polygon in which
    /// the edge runs from the vertex tied to the unique vertex of the line
    /// edge's local vertex 0, when there is one); side 1 is the polygon
    /// across the edge, with empty lists on a border edge.
    ///
    /// A split polygon (a, b, c) whose edge (a, b) is split at the new vertex
    /// n becomes (a, n, c) then (n, b, c), in that order in the side's
    /// polygon list. Its edge list holds the three edges of each new
    /// triangle, each paired with the edge of the old triangle it lies on:
    /// (a, n) and (n, b) with the old (a, b), (n, c) and (c, a) of the first
    /// with the empty edge and the old (c, a), (b, c) and (c, n) of the
    /// second with the old (b, c) and the empty edge. The empty edge is
    /// PolygonEdge{} (polygon NO_ID, edge NO_LID).
    struct SplitPolygonEdgeRecord
    {
        /// The new vertex of the surface mesh, at the split point.
        index_t vertex{ NO_ID };
        /// Held without allocation: six edges and two polygons per side.
        std::array<
            absl::InlinedVector< std::pair< PolygonEdge, PolygonEdge >, 6 >, 2 >
            edges;
        std::array< absl::InlinedVector< std::pair< index_t, index_t >, 2 >, 2 >
            polygons;
    };

    /// The record of an edge swap: the swap rewrites the two triangles in
    /// place, so the same indices name the new ones.
    struct SwapEdgeInfo
    {
        /// The two triangles, now (C, A, D) and (D, B, C) for the former
        /// edge A-B between (A, B, C) and (B, A, D).
        std::array< index_t, 2 > polygons{ NO_ID, NO_ID };
        /// The new edge, from D to C, in the first triangle.
        PolygonEdge edge;
    };
} // namespace morvel
