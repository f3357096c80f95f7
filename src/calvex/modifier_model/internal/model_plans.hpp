#pragma once
// What an edit of a model reaches, planned before any change (read only):
// for a split, the line edge and the surface and block edges between the
// same two unique vertices; for a collapse, the survivor and, per component
// mesh, the vertex that merges into it or only moves. Templates over the
// dimension, defined for 2 (Section) and 3 (BRep) in model_plans.cpp.

#include <array>
#include <utility>
#include <vector>

#include <lumbra/basic/component_id.hpp>
#include <lumbra/basic/component_mesh_vertex.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/mesh_element.hpp>
#include <lumbra/model/model_traits.hpp>

namespace morvel::detail
{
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
    [[nodiscard]] SplitPlan< dimension > plan_line_split(
        const ModelOf< dimension >& model, const Line< dimension >& line,
        index_t edge );

    template < index_t dimension >
    [[nodiscard]] SplitPlan< dimension > plan_surface_split(
        const ModelOf< dimension >& model, const Surface< dimension >& surface,
        const PolygonEdge& edge );

    /// `component` holds the edge from vertex0 to vertex1; `line_edge` is the
    /// edge for a line, NO_ID otherwise.
    template < index_t dimension >
    [[nodiscard]] CollapsePlan plan_collapse( const ModelOf< dimension >& model,
        const ComponentID& component, index_t vertex0, index_t vertex1,
        index_t line_edge, const Point< dimension >& point );
} // namespace morvel::detail
