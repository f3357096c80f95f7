#pragma once
// The edits shared by BRepGeometricModifier and SectionGeometricModifier:
// carrying out a plan of model_plans.hpp on a model and a builder of its
// own, moves, swaps and cleanings. Instantiated for 2 (Section) and 3 (BRep):
// the edits in model_operations.cpp, the cleanings in model_cleaning.cpp,
// the renewal of a collapsed surface's survivor in surface_collapse.cpp.

#include <string_view>

#include <calvex/modifier_model/geometric_modifier_base.hpp>
#include <calvex/modifier_model/internal/model_plans.hpp>
#include <calvex/modifier_model/model_edit_info.hpp>
#include <lumbra/basic/component_mesh_vertex.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/mesh_element.hpp>
#include <lumbra/model/model_traits.hpp>

namespace morvel::detail
{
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
        void move_point(
            index_t unique_vertex, const Point< dimension >& point );
        SwapEdgeInfo swap(
            const Surface< dimension >& surface, const PolygonEdge& edge );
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
        void set_point( const ComponentMeshVertex& vertex,
            const Point< dimension >& point );

    private:
        Model& model_;
        typename ModelTraits< ModelOf< dimension > >::Builder builder_;
        std::string_view name_;
    };
} // namespace morvel::detail
