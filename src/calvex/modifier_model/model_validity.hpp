#pragma once
// Tests that an edit of a model through its geometric modifier would leave
// every component mesh it reaches valid, without making the edit. They
// follow the same propagation as the modifiers (brep_geometric_modifier.hpp).
//
// An edit is valid when, in every component mesh it reaches:
// - no triangle is flipped or flattened and no tetrahedron is inverted
//   (see calvex/modifier_common/geometric_validity.hpp for the exact
//   definitions and thresholds), comparing each new or moved element with
//   the element it replaces;
// - for a collapse, the link condition holds on every collapsed mesh edge
//   (the vertices, and in a solid the edges, that both ends share are those
//   of the elements around the edge; an inner edge between two border
//   vertices may not be collapsed; in a solid, the same holds on its border
//   surface, so every border facet that does not hold the edge stays the
//   facet of a tetrahedron, and the last tetrahedron of a block mesh is
//   never collapsed away), the collapse removes no line's last edge,
//   does not merge two unique vertices that both belong to corners, and
//   every component mesh holding the merged unique vertex joins it by an
//   edge to the surviving one (otherwise the collapse would merge two
//   vertices of one mesh that no edge joins, or drag a vertex of a
//   component, such as a line touching the edge at one end only, along);
// - for a surface collapse, no corner or line vertex moves or merges: at
//   most one end belongs to a corner or a line, and the point is that
//   end's own;
// - for a swap, the edge is an inner edge on no line, no block mesh holds
//   the edge (a swap would break the block's conformity), and the new edge
//   does not exist yet.
//
// Results: the conflict records of model_conflicts.hpp (valid when empty())
// or, for a move, a bool (true when valid).

#include <vector>

#include <calvex/modifier_model/model_conflicts.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/mesh_element.hpp>
#include <lumbra/model/brep.hpp>
#include <lumbra/model/section.hpp>

namespace morvel
{
    /// Moving every vertex tied to the unique vertex to `point`.
    [[nodiscard]] bool is_move_point_valid(
        const BRep& model, index_t unique_vertex, const Point3D& point );
    [[nodiscard]] bool is_move_point_valid(
        const Section& model, index_t unique_vertex, const Point2D& point );

    /// The collapse of a line edge at `point` (the modifier's collapse_edge).
    [[nodiscard]] BRepConflicts is_collapse_edge_valid( const BRep& model,
        const Line3D& line, index_t edge, const Point3D& point );
    [[nodiscard]] SectionConflicts is_collapse_edge_valid( const Section& model,
        const Line2D& line, index_t edge, const Point2D& point );

    /// The collapse of a surface edge at `point`.
    [[nodiscard]] BRepConflicts is_collapse_edge_valid( const BRep& model,
        const Surface3D& surface, const PolygonEdge& edge,
        const Point3D& point );
    [[nodiscard]] SectionConflicts is_collapse_edge_valid( const Section& model,
        const Surface2D& surface, const PolygonEdge& edge,
        const Point2D& point );

    /// The swap of an inner surface edge.
    [[nodiscard]] BRepConflicts is_swap_edge_valid(
        const BRep& model, const Surface3D& surface, const PolygonEdge& edge );
    [[nodiscard]] SectionConflicts is_swap_edge_valid( const Section& model,
        const Surface2D& surface, const PolygonEdge& edge );

    /// The split of a surface edge at `point`, with its propagation.
    [[nodiscard]] BRepConflicts is_split_edge_valid( const BRep& model,
        const Surface3D& surface, const PolygonEdge& edge,
        const Point3D& point );
    [[nodiscard]] SectionConflicts is_split_edge_valid( const Section& model,
        const Surface2D& surface, const PolygonEdge& edge,
        const Point2D& point );

    /// An edge of a line mesh.
    struct LineMeshEdge
    {
        uuid line;
        index_t edge{ NO_ID };
    };

    /// The active line edges joining the unique vertices of the two ends of
    /// the surface edge, in the lines that bound the surface or lie inside
    /// it (boundary lines first, in relationship order). Empty when an end
    /// is not tied.
    [[nodiscard]] std::vector< LineMeshEdge > component_mesh_edges(
        const BRep& model, const Surface3D& surface, const PolygonEdge& edge );
    [[nodiscard]] std::vector< LineMeshEdge > component_mesh_edges(
        const Section& model, const Surface2D& surface,
        const PolygonEdge& edge );
} // namespace morvel
