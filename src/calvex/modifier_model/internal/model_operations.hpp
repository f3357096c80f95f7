#pragma once
// The model-level work shared by BRepGeometricModifier and
// SectionGeometricModifier, and by the validity tests: which component mesh
// edges an edit reaches (a plan, read only), how to carry a plan out, and
// how to check it. Templates over the dimension, instantiated for 2
// (Section) and 3 (BRep) in model_operations.cpp.

#include <array>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include <lumbra/basic/component_id.hpp>
#include <lumbra/basic/component_mesh_vertex.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/mesh_element.hpp>
#include <lumbra/model/brep.hpp>
#include <lumbra/model/brep_builder.hpp>
#include <lumbra/model/section.hpp>
#include <lumbra/model/model_traits.hpp>
#include <lumbra/model/section_builder.hpp>
#include <calvex/modifier_model/model_conflicts.hpp>
#include <calvex/modifier_model/model_edit_info.hpp>
#include <calvex/modifier_model/model_validity.hpp>

namespace morvel::detail
{
    /// The records of the model of a dimension.
    template < index_t dimension >
    using SplitInfoOf = std::conditional_t< dimension == 2,
        SectionSplitEdgeInfo,
        BRepSplitEdgeInfo >;
    template < index_t dimension >
    using ConflictsOf =
        std::conditional_t< dimension == 2, SectionConflicts, BRepConflicts >;

    /// A surface edge to split, with its two vertices, so that it can be
    /// found again if an earlier split of the same edit replaced its
    /// polygon.
    struct PlannedPolygonEdge
    {
        PolygonEdge edge;
        index_t vertex0{ NO_ID };
        index_t vertex1{ NO_ID };
    };

    template < index_t dimension >
    struct SplitPlan
    {
        const Line< dimension >* line{ nullptr };
        index_t line_edge{ NO_ID };
        std::vector< std::pair< const Surface< dimension >*,
            std::vector< PlannedPolygonEdge > > >
            surfaces;
        /// Empty in 2D.
        std::vector< std::pair< const Block3D*,
            std::vector< std::array< index_t, 2 > > > >
            blocks;
    };

    /// One mesh-level step of a collapse: `removed` merges into `kept` when
    /// an edge joins them (`joined`), otherwise it is moved and re-tied.
    struct CollapseOperation
    {
        ComponentID component;
        index_t kept{ NO_ID };
        index_t removed{ NO_ID };
        /// For a line: the edge to collapse.
        index_t line_edge{ NO_ID };
        bool joined{ false };
    };

    struct CollapsePlan
    {
        /// NO_ID for both when an end is untied: only the given component
        /// changes.
        index_t kept_unique_vertex{ NO_ID };
        index_t removed_unique_vertex{ NO_ID };
        /// The component asked for comes first.
        std::vector< CollapseOperation > operations;
        /// Vertices of the kept unique vertex that no operation keeps: they
        /// only move.
        std::vector< ComponentMeshVertex > moved;
    };

    template < index_t dimension >
    [[nodiscard]] std::vector< LineMeshEdge > line_edges_on_surface_edge(
        const ModelOf< dimension >& model,
        const Surface< dimension >& surface,
        const PolygonEdge& edge );

    template < index_t dimension >
    [[nodiscard]] SplitPlan< dimension > plan_line_split(
        const ModelOf< dimension >& model,
        const Line< dimension >& line,
        index_t edge );

    template < index_t dimension >
    [[nodiscard]] SplitPlan< dimension > plan_surface_split(
        const ModelOf< dimension >& model,
        const Surface< dimension >& surface,
        const PolygonEdge& edge );

    /// `component` holds the edge from vertex0 to vertex1; `line_edge` is the
    /// edge for a line, NO_ID otherwise.
    template < index_t dimension >
    [[nodiscard]] CollapsePlan plan_collapse( const ModelOf< dimension >& model,
        const ComponentID& component,
        index_t vertex0,
        index_t vertex1,
        index_t line_edge,
        const Point< dimension >& point );

    template < index_t dimension >
    [[nodiscard]] ConflictsOf< dimension >
        split_conflicts( const ModelOf< dimension >& model,
            const SplitPlan< dimension >& plan,
            const Point< dimension >& point );

    template < index_t dimension >
    [[nodiscard]] ConflictsOf< dimension >
        collapse_conflicts( const ModelOf< dimension >& model,
            const CollapsePlan& plan,
            const Point< dimension >& point );

    template < index_t dimension >
    [[nodiscard]] ConflictsOf< dimension >
        swap_conflicts( const ModelOf< dimension >& model,
            const Surface< dimension >& surface,
            const PolygonEdge& edge );

    template < index_t dimension >
    [[nodiscard]] bool move_point_valid( const ModelOf< dimension >& model,
        index_t unique_vertex,
        const Point< dimension >& point );

    /// The edits, on a model and a builder of its own.
    template < index_t dimension >
    class ModelOperations
    {
    public:
        using Model = ModelOf< dimension >;
        using SplitInfo = SplitInfoOf< dimension >;

        ModelOperations( Model& model, std::string_view name );

        SplitInfo split( const SplitPlan< dimension >& plan,
            const Point< dimension >& point );
        ModelCollapseEdgeInfo< dimension > collapse(
            const CollapsePlan& plan, const Point< dimension >& point );
        void move_point( index_t unique_vertex, const Point< dimension >& point );
        SwapEdgeInfo swap( const Surface< dimension >& surface,
            const PolygonEdge& edge );
        /// After the collapse of a surface edge: the surface's remaining
        /// vertex becomes a new vertex (see surface_collapse.cpp).
        void renew_surface_survivor( const Surface< dimension >& surface,
            ModelCollapseEdgeInfo< dimension >& info );

        void clean_lines();
        void clean_surfaces();
        void clean_blocks();
        void clean_isolated_vertices();

        [[nodiscard]] const Model& model() const
        {
            return model_;
        }
        [[nodiscard]] std::string_view name() const
        {
            return name_;
        }

    private:
        void set_point(
            const ComponentMeshVertex& vertex, const Point< dimension >& point );

    private:
        Model& model_;
        typename ModelTraits< ModelOf< dimension > >::Builder builder_;
        std::string_view name_;
    };
} // namespace morvel::detail
