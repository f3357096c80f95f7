#pragma once
// What cut_along_path reports: how the elements of the cut surface continue
// those of the surface before the cut, and the half-edges along the cut.
//
// Edge lists are multi-mappings: a key half-edge of the cut surface with the
// half-edges of the surface before the cut that it lies along (its sources).
// A half-edge that the cut left as it was is its own source; a half-edge
// across the interior of an old triangle has no source.
//
// The path runs from `from` to `to` as a chain of active edges. The
// half-edges along it come in two lists, both in path order:
// - left_path_edges: the half-edges running in the path's direction (from
//   `from` towards `to`), whose triangle lies to the left of the path;
// - right_path_edges: the half-edges running against it, whose triangle lies
//   to the right of the path.
// Left and right are those of the triangles' own orientation: a triangle
// lies to the left of each of its half-edges. A path edge on the surface
// border has only the side that exists: with the surface on the path's
// left, its border half-edge is in left_path_edges and nothing in
// right_path_edges for that edge.

#include <vector>

#include <calvex/modifier_surface/mapping.hpp>
#include <lumbra/basic/types.hpp>
#include <lumbra/mesh/mesh_element.hpp>

namespace morvel
{
    template < index_t dimension >
    struct SurfaceCutPathInfo
    {
        /// Vertices of the cut surface with the vertices of the surface
        /// before the cut that they take over. The cut keeps every vertex
        /// id and merges nothing, so this list is empty.
        std::vector< MultiMapping< index_t > > vertices;
        /// Triangles created by the cut (active afterwards) with the
        /// triangle of the surface before the cut that they were cut from;
        /// a triangle of a retriangulation (cut_along_path.hpp) lists every
        /// triangle the retriangulation replaced, in increasing order.
        std::vector< MultiMapping< index_t > > polygons;
        /// Half-edges of the triangles created by the cut that lie along a
        /// half-edge of the surface before the cut, other than the path's
        /// own half-edges, with that half-edge as source.
        std::vector< MultiMapping< PolygonEdge > > edges;
        /// The path's half-edges running from `from` towards `to`.
        std::vector< MultiMapping< PolygonEdge > > left_path_edges;
        /// The path's half-edges running from `to` towards `from`.
        std::vector< MultiMapping< PolygonEdge > > right_path_edges;
    };
} // namespace morvel
