#pragma once
// Geometric edits of a BRep that keep its components conformal: an edge
// split, an edge collapse or a vertex move reaches every component mesh that
// shares the edited unique vertices, through the model's relationships.
//
// The modifier refers to the model (which must outlive it) and makes its
// own builder on it. It keeps no state between calls: several modifiers may
// edit one model in turn. The inactive marks of replaced elements live in
// the meshes themselves.
//
// Edits never rewrite an element that a split or a collapse replaces: they
// deactivate it and append the new ones, so element indices stay valid, and
// name the same (possibly inactive) elements, until a cleaning. The swap is
// the exception: it rewrites its two triangles in place.
//
// New elements take each attribute's default, or their parent's value for
// assignable attributes; a new vertex on an edge takes the interpolation of
// the edge's ends for interpolable floating attributes. Unique vertices are
// never renumbered.
//
// Split propagation, for an edge whose two ends are tied to the unique
// vertices A and B:
// - a line edge: the line edge itself, and in every surface that the line
//   bounds or lies inside, and in every block around the line (blocks that
//   the line or those surfaces bound or lie inside), every edge whose ends
//   are tied to A and B. Other lines are never split, even if they hold an
//   edge between A and B.
// - a surface edge lying on a line (a line bounding or inside the surface
//   holds an edge between A and B): the split of that line edge (the first
//   such line in the surface's boundary then internal order).
// - a surface edge on no line: that edge in that surface and the edges
//   between A and B in the blocks the surface bounds or lies inside.
// An edge with an untied end splits only in its own component.

#include <memory>

#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/mesh_element.hpp>
#include <lumbra/model/brep.hpp>
#include <calvex/modifier_model/model_edit_info.hpp>

namespace morvel
{
    class BRepGeometricModifier
    {
    public:
        using SplitEdgeInfo = BRepSplitEdgeInfo;
        using BRepSplitPolygonEdgeInfo = BRepSplitEdgeInfo;
        using CollapseEdgeInfo = ModelCollapseEdgeInfo< 3 >;

        explicit BRepGeometricModifier( BRep& model );
        ~BRepGeometricModifier();
        BRepGeometricModifier( const BRepGeometricModifier& ) = delete;
        BRepGeometricModifier& operator=(
            const BRepGeometricModifier& ) = delete;
        BRepGeometricModifier( BRepGeometricModifier&& ) noexcept;
        BRepGeometricModifier& operator=( BRepGeometricModifier&& ) = delete;

        /// Splits the surface edge (and its twin) at `point`, where the new
        /// vertex stands exactly, also off the edge; propagates as described
        /// above. The edge's polygon must be active (LumbraException).
        BRepSplitEdgeInfo split_edge( const Surface3D& surface,
            const PolygonEdge& edge,
            const Point3D& point );
        /// Splits the line edge (v0, v1) at `point` into (v0, n), which gets
        /// index nb_edges(), then (n, v1), the last edge; every other edge
        /// keeps its index. The edge must be active (LumbraException).
        BRepSplitEdgeInfo split_edge(
            const Line3D& line, index_t edge, const Point3D& point );

        /// Merges the two unique vertices of the line edge at `point`, in
        /// every component that holds them: where a mesh joins their
        /// vertices by an edge, that edge collapses; elsewhere the vertex of
        /// the merged unique vertex moves to `point` and is tied to the
        /// survivor. The survivor is the end whose unique vertex belongs to
        /// a corner, else to a line, else to more component meshes; then
        /// the end nearer to the point; then local vertex 0. The edit is
        /// made even when it is not valid: see is_collapse_edge_valid. An
        /// end that is not tied collapses the edge in its own mesh only.
        ModelCollapseEdgeInfo< 3 > collapse_edge(
            const Line3D& line, index_t edge, const Point3D& point );
        /// The same for a surface edge, except in that surface's own mesh:
        /// both ends give their triangles to a new vertex at `point`, tied
        /// to the surviving unique vertex, which the first record of the
        /// surface names first (so a caller that marks both ends as done
        /// keeps the merged vertex free). is_collapse_edge_valid refuses a
        /// collapse that would move or merge a corner or line vertex.
        ModelCollapseEdgeInfo< 3 > collapse_edge( const Surface3D& surface,
            const PolygonEdge& edge,
            const Point3D& point );

        /// Moves every component mesh vertex tied to the unique vertex.
        void move_point( index_t unique_vertex, const Point3D& point );

        /// Replaces the inner edge A-B between the triangles (A, B, C) and
        /// (B, A, D) by D-C: the first triangle becomes (C, A, D) and the
        /// one across becomes (D, B, C), in place. LumbraException for a
        /// border edge or an inactive triangle.
        SwapEdgeInfo swap_edge(
            const Surface3D& surface, const PolygonEdge& edge );

        [[nodiscard]] bool is_triangle_active(
            const Surface3D& surface, index_t triangle ) const;
        [[nodiscard]] bool is_edge_active(
            const Line3D& line, index_t edge ) const;

        /// Remove the inactive edges of every line, the inactive polygons of
        /// every surface, or both and the inactive tetrahedra of every
        /// block; the rest is renumbered in order with its attribute values.
        /// Vertices are kept, with their unique-vertex ties.
        void clean_edges_lines();
        void clean_triangles_surfaces();
        void clean_elements();
        /// clean_elements, then removes the vertices that no element uses
        /// in line, surface and block meshes (corner meshes are left as they
        /// are) and updates the unique-vertex ties.
        void clean();

    private:
        struct Impl;
        std::unique_ptr< Impl > impl_;
    };
} // namespace morvel
