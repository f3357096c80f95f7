#pragma once
// Whether an edit of a BRep through its geometric modifier makes a sharp
// angle where its meshes meet or fill space, or brings a surface across
// another, without making the edit. The validity tests of model_validity.hpp
// refuse inverted and flattened elements only; these look at the angles and
// meetings between elements:
// - A wedge: where an edge is held by triangles of two surfaces (along a
//   line), the angle between their half-planes at the edge, 180 degrees
//   when they lie flat, 0 when one is turned onto the other. An edit
//   sharpens a wedge when, at an edge of a triangle it creates or moves,
//   the angle to a triangle of another surface falls below
//   MIN_WEDGE_DEGREES and below the smallest angle between the same two
//   surfaces at that edge before the edit; an edge a collapse makes of two
//   is compared with the smaller angle at either.
// - A crossing: an edit makes one when a triangle it creates or moves meets
//   a triangle of another surface around it beyond the vertices they share,
//   where that triangle met none of the triangles the edit replaces before
//   the edit.
// - A tetrahedron of a block mesh: an edit spoils the tetrahedra when one
//   it moves or creates gets a dihedral angle below MIN_DIHEDRAL_DEGREES
//   that is smaller than every dihedral angle of the tetrahedra around the
//   edited vertices before the edit, or one above MAX_DIHEDRAL_DEGREES that
//   is larger than every one of them.
// Elements without area or volume after the edit count as fully sharp;
// before the edit they give no angle. The model is left unchanged.

#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/mesh_element.hpp>
#include <lumbra/model/brep.hpp>

namespace morvel
{
    inline constexpr double MIN_WEDGE_DEGREES = 30.;
    inline constexpr double MIN_DIHEDRAL_DEGREES = 10.;
    inline constexpr double MAX_DIHEDRAL_DEGREES = 170.;

    /// Moving every vertex tied to the unique vertex to `point`: wedges,
    /// crossings and tetrahedra.
    [[nodiscard]] bool does_move_sharpen(
        const BRep& model, index_t unique_vertex, const Point3D& point );

    /// Collapsing the edge between two unique vertices at `point`, as the
    /// modifier collapses a line or surface edge: every vertex tied to
    /// either goes to the point and the elements holding both vanish.
    /// Wedges, crossings and tetrahedra.
    [[nodiscard]] bool does_collapse_sharpen( const BRep& model,
        index_t unique_vertex0, index_t unique_vertex1, const Point3D& point );

    /// Swapping the inner surface edge: wedges and crossings (the model's
    /// test allows no
    /// swap of an edge that a block mesh holds).
    [[nodiscard]] bool does_swap_sharpen(
        const BRep& model, const Surface3D& surface, const PolygonEdge& edge );
} // namespace morvel
