#pragma once
// The conflicts of a planned edit (model_plans.hpp): the elements it would
// spoil, as the validity tests of model_validity.hpp report them, without
// making the edit. Templates over the dimension, defined for 2 (Section)
// and 3 (BRep) in edit_conflicts.cpp.

#include <type_traits>

#include <calvex/modifier_model/internal/model_plans.hpp>
#include <calvex/modifier_model/model_conflicts.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/mesh_element.hpp>
#include <lumbra/model/model_traits.hpp>

namespace morvel::detail
{
    template < index_t dimension >
    using ConflictsOf =
        std::conditional_t< dimension == 2, SectionConflicts, BRepConflicts >;

    template < index_t dimension >
    [[nodiscard]] ConflictsOf< dimension > split_conflicts(
        const ModelOf< dimension >& model, const SplitPlan< dimension >& plan,
        const Point< dimension >& point );

    template < index_t dimension >
    [[nodiscard]] ConflictsOf< dimension > collapse_conflicts(
        const ModelOf< dimension >& model, const CollapsePlan& plan,
        const Point< dimension >& point );

    template < index_t dimension >
    [[nodiscard]] ConflictsOf< dimension > swap_conflicts(
        const ModelOf< dimension >& model, const Surface< dimension >& surface,
        const PolygonEdge& edge );

    template < index_t dimension >
    [[nodiscard]] bool move_point_valid( const ModelOf< dimension >& model,
        index_t unique_vertex, const Point< dimension >& point );
} // namespace morvel::detail
