#pragma once
// Geometric edits of a Section that keep its components conformal. They
// behave as those of BRepGeometricModifier (see brep_geometric_modifier.hpp)
// with lines and surfaces only: a split of a line edge reaches the edges
// between the same two unique vertices in the surfaces around the line, a
// split of a surface edge lying on a line is the split of that line edge,
// and a split of a surface edge on no line stays in its surface.

#include <memory>

#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/mesh_element.hpp>
#include <lumbra/model/section.hpp>
#include <calvex/modifier_model/model_edit_info.hpp>

namespace morvel
{
    class SectionGeometricModifier
    {
    public:
        using SplitEdgeInfo = SectionSplitEdgeInfo;
        using SectionSplitPolygonEdgeInfo = SectionSplitEdgeInfo;
        using CollapseEdgeInfo = ModelCollapseEdgeInfo< 2 >;

        explicit SectionGeometricModifier( Section& model );
        ~SectionGeometricModifier();
        SectionGeometricModifier( const SectionGeometricModifier& ) = delete;
        SectionGeometricModifier& operator=(
            const SectionGeometricModifier& ) = delete;
        SectionGeometricModifier( SectionGeometricModifier&& ) noexcept;
        SectionGeometricModifier& operator=( SectionGeometricModifier&& ) = delete;

        /// Splits the surface edge (and its twin) at `point`, where the new
        /// vertex stands exactly, also off the edge; propagates as described
        /// above. The edge's polygon must be active (LumbraException).
        SectionSplitEdgeInfo split_edge( const Surface2D& surface,
            const PolygonEdge& edge,
            const Point2D& point );
        /// Splits the line edge (v0, v1) at `point` into (v0, n), which gets
        /// index nb_edges(), then (n, v1), the last edge; every other edge
        /// keeps its index. The edge must be active (LumbraException).
        SectionSplitEdgeInfo split_edge(
            const Line2D& line, index_t edge, const Point2D& point );

        /// Merges the two unique vertices of the line edge at `point`, in
        /// every component that holds them: where a mesh joins their
        /// vertices by an edge, that edge collapses; elsewhere the vertex of
        /// the merged unique vertex moves to `point` and is tied to the
        /// survivor. The survivor is the end whose unique vertex belongs to
        /// a corner, else to a line, else to more component meshes; then
        /// the end nearer to the point; then local vertex 0. The edit is
        /// made even when it is not valid: see is_collapse_edge_valid. An
        /// end that is not tied collapses the edge in its own mesh only.
        ModelCollapseEdgeInfo< 2 > collapse_edge(
            const Line2D& line, index_t edge, const Point2D& point );
        /// The same for a surface edge, except in that surface's own mesh:
        /// both ends give their triangles to a new vertex at `point`, tied
        /// to the surviving unique vertex, which the first record of the
        /// surface names first (so a caller that marks both ends as done
        /// keeps the merged vertex free). is_collapse_edge_valid refuses a
        /// collapse that would move or merge a corner or line vertex.
        ModelCollapseEdgeInfo< 2 > collapse_edge( const Surface2D& surface,
            const PolygonEdge& edge,
            const Point2D& point );

        /// Moves every component mesh vertex tied to the unique vertex.
        void move_point( index_t unique_vertex, const Point2D& point );

        /// Replaces the inner edge A-B between the triangles (A, B, C) and
        /// (B, A, D) by D-C: the first triangle becomes (C, A, D) and the
        /// one across becomes (D, B, C), in place. LumbraException for a
        /// border edge or an inactive triangle.
        SwapEdgeInfo swap_edge(
            const Surface2D& surface, const PolygonEdge& edge );

        [[nodiscard]] bool is_triangle_active(
            const Surface2D& surface, index_t triangle ) const;
        [[nodiscard]] bool is_edge_active(
            const Line2D& line, index_t edge ) const;

        /// Remove the inactive edges of every line, the inactive polygons of
        /// every surface, or both; the rest is renumbered in order with its attribute values.
        /// Vertices are kept, with their unique-vertex ties.
        void clean_edges_lines();
        void clean_triangles_surfaces();
        void clean_elements();
        /// clean_elements, then removes the vertices that no element uses
        /// in line and surface meshes (corner meshes are left as they
        /// are) and updates the unique-vertex ties.
        void clean();

    private:
        struct Impl;
        std::unique_ptr< Impl > impl_;
    };
} // namespace morvel
