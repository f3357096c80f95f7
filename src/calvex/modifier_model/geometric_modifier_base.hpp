#pragma once
// The operations that BRepGeometricModifier and SectionGeometricModifier
// share, over their model kind (see brep_geometric_modifier.hpp for what
// they do, section_geometric_modifier.hpp for how a Section differs).
// Instantiated for (BRep, 3) and (Section, 2) only; blocks and their
// tetrahedra exist for BRep only. Error messages name the derived class.

#include <memory>
#include <string_view>
#include <type_traits>

#include <calvex/modifier_model/model_edit_info.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/mesh_element.hpp>

namespace morvel
{
    template < index_t dimension >
    class Line;
    template < index_t dimension >
    class Surface;

    namespace detail
    {
        /// The split record of the model of a dimension.
        template < index_t dimension >
        using SplitInfoOf = std::conditional_t< dimension == 2,
            SectionSplitEdgeInfo, BRepSplitEdgeInfo >;

        template < typename Model, index_t dimension >
        class GeometricModifierBase
        {
        public:
            GeometricModifierBase( const GeometricModifierBase& ) = delete;
            GeometricModifierBase& operator=(
                const GeometricModifierBase& ) = delete;
            GeometricModifierBase& operator=(
                GeometricModifierBase&& ) = delete;

            /// Splits the surface edge (and its twin) at `point`, where the
            /// new vertex stands exactly, also off the edge; propagates as
            /// the model's modifier header describes. The edge's polygon
            /// must be active (LumbraException).
            SplitInfoOf< dimension > split_edge(
                const Surface< dimension >& surface, const PolygonEdge& edge,
                const Point< dimension >& point );
            /// Splits the line edge (v0, v1) at `point` into (v0, n), which
            /// gets index nb_edges(), then (n, v1), the last edge; every
            /// other edge keeps its index. The edge must be active
            /// (LumbraException).
            SplitInfoOf< dimension > split_edge( const Line< dimension >& line,
                index_t edge, const Point< dimension >& point );

            /// Merges the two unique vertices of the line edge at `point`,
            /// in every component that holds them: where a mesh joins their
            /// vertices by an edge, that edge collapses; elsewhere the
            /// vertex of the merged unique vertex moves to `point` and is
            /// tied to the survivor. The survivor is the end whose unique
            /// vertex belongs to a corner, else to a line, else to more
            /// component meshes; then the end nearer to the point; then
            /// local vertex 0. The edit is made even when it is not valid:
            /// see is_collapse_edge_valid. An end that is not tied collapses
            /// the edge in its own mesh only.
            ModelCollapseEdgeInfo< dimension > collapse_edge(
                const Line< dimension >& line, index_t edge,
                const Point< dimension >& point );
            /// The same for a surface edge, except in that surface's own
            /// mesh: both ends give their triangles to a new vertex at
            /// `point`, tied to the surviving unique vertex, which the first
            /// record of the surface names first (so a caller that marks
            /// both ends as done keeps the merged vertex free).
            /// is_collapse_edge_valid refuses a collapse that would move or
            /// merge a corner or line vertex.
            ModelCollapseEdgeInfo< dimension > collapse_edge(
                const Surface< dimension >& surface, const PolygonEdge& edge,
                const Point< dimension >& point );

            /// Moves every component mesh vertex tied to the unique vertex.
            void move_point(
                index_t unique_vertex, const Point< dimension >& point );

            /// Replaces the inner edge A-B between the triangles (A, B, C)
            /// and (B, A, D) by D-C: the first triangle becomes (C, A, D)
            /// and the one across becomes (D, B, C), in place.
            /// LumbraException for a border edge or an inactive triangle.
            SwapEdgeInfo swap_edge(
                const Surface< dimension >& surface, const PolygonEdge& edge );

            [[nodiscard]] bool is_triangle_active(
                const Surface< dimension >& surface, index_t triangle ) const;
            [[nodiscard]] bool is_edge_active(
                const Line< dimension >& line, index_t edge ) const;

            /// Remove the inactive edges of every line, the inactive
            /// polygons of every surface, or both and, in a BRep, the
            /// inactive tetrahedra of every block; the rest is renumbered in
            /// order with its attribute values. Vertices are kept, with
            /// their unique-vertex ties.
            void clean_edges_lines();
            void clean_triangles_surfaces();
            void clean_elements();
            /// clean_elements, then removes the vertices that no element
            /// uses in line, surface and (BRep) block meshes (corner meshes
            /// are left as they are) and updates the unique-vertex ties.
            void clean();

        protected:
            /// `name` is the derived class, for error messages; it must
            /// outlive the object (a literal).
            GeometricModifierBase( Model& model, std::string_view name );
            ~GeometricModifierBase();
            GeometricModifierBase( GeometricModifierBase&& ) noexcept;

        private:
            struct Impl;
            std::unique_ptr< Impl > impl_;
        };
    } // namespace detail
} // namespace morvel
