#pragma once
// Geometric edits of a Section that keep its components conformal. They
// behave as those of BRepGeometricModifier (see brep_geometric_modifier.hpp)
// with lines and surfaces only: a split of a line edge reaches the edges
// between the same two unique vertices in the surfaces around the line, a
// split of a surface edge lying on a line is the split of that line edge,
// and a split of a surface edge on no line stays in its surface.

#include <calvex/modifier_model/geometric_modifier_base.hpp>
#include <lumbra/model/section.hpp>

namespace morvel
{
    /// The edits and their records are those of GeometricModifierBase
    /// (geometric_modifier_base.hpp).
    class SectionGeometricModifier
        : public detail::GeometricModifierBase< Section, 2 >
    {
    public:
        using SplitEdgeInfo = SectionSplitEdgeInfo;
        using SectionSplitPolygonEdgeInfo = SectionSplitEdgeInfo;
        using CollapseEdgeInfo = ModelCollapseEdgeInfo< 2 >;

        explicit SectionGeometricModifier( Section& model )
            : GeometricModifierBase( model, "SectionGeometricModifier" )
        {
        }
    };
} // namespace morvel
