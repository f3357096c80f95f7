#pragma once
// Whether collapsing one edge of a triangulated surface is valid.

#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/mesh_element.hpp>
#include <lumbra/mesh/solid_mesh.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>

namespace morvel
{
    /// True when merging the two ends of the edge at `point` keeps the mesh
    /// valid:
    /// - link condition: the vertices joined to both ends by an edge are
    ///   exactly the opposite vertices of the triangles on the edge (one on
    ///   the border, two inside);
    /// - an inner edge whose two ends are both on the border is refused
    ///   (the collapse would pinch the surface);
    /// - no triangle around either end that survives the collapse is
    ///   flipped or flattened once both ends stand at `point`
    ///   (geometric_validity.hpp).
    /// The edge's triangle must be active.
    template < index_t dimension >
    [[nodiscard]] bool is_collapse_edge_valid(
        const TriangulatedSurface< dimension >& mesh, const PolygonEdge& edge,
        const Point< dimension >& point );

    namespace detail
    {
        /// The topological part of is_collapse_edge_valid (link condition,
        /// no pinching of the border, every opposite vertex keeps a
        /// triangle), without geometry.
        template < index_t dimension >
        [[nodiscard]] bool is_collapse_edge_topologically_valid(
            const TriangulatedSurface< dimension >& mesh,
            const PolygonEdge& edge );

        /// The link condition for the solid edge between the two vertices:
        /// the vertices and the edges that the links of both ends share are
        /// those of the link of the edge; an inner edge whose two ends are
        /// both on the border is refused. For an edge on the border, the
        /// same holds on the border surface: the vertices that border edges
        /// join to both ends are the apices of the border facets holding
        /// the edge, and no two border facets, one through each end, share
        /// their other two vertices (so the border keeps every facet that
        /// does not hold the edge, and a lone tetrahedron is never
        /// collapsed). False when no active tetrahedron holds both
        /// vertices.
        [[nodiscard]] bool is_collapse_edge_topologically_valid(
            const SolidMesh< 3 >& mesh, index_t vertex0, index_t vertex1 );
    } // namespace detail
} // namespace morvel
