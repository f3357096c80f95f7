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

#include <calvex/modifier_model/geometric_modifier_base.hpp>
#include <lumbra/model/brep.hpp>

namespace morvel
{
    /// The edits and their records are those of GeometricModifierBase
    /// (geometric_modifier_base.hpp), with the blocks.
    class BRepGeometricModifier
        : public detail::GeometricModifierBase< BRep, 3 >
    {
    public:
        using SplitEdgeInfo = BRepSplitEdgeInfo;
        using BRepSplitPolygonEdgeInfo = BRepSplitEdgeInfo;
        using CollapseEdgeInfo = ModelCollapseEdgeInfo< 3 >;

        explicit BRepGeometricModifier( BRep& model )
            : GeometricModifierBase( model, "BRepGeometricModifier" )
        {
        }
    };
} // namespace morvel
