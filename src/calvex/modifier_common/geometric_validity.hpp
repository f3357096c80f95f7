#pragma once
// The geometric tests behind every validity test of the modifiers: whether
// an edit spoils a triangle or a tetrahedron, comparing the element after
// the edit with the element it comes from.
//
// Definitions:
// - A triangle is flattened when twice its area is at most
//   FLATTENED_TRIANGLE_RATIO times the square of its longest edge (its
//   height over the longest edge is at most that ratio of the edge), or
//   when its longest edge has zero length. In 2D a triangle whose vertices
//   are exactly collinear (exact predicate) is flattened as well.
// - A 2D triangle is flipped when the exact sign of its area is the
//   opposite of the sign before the edit.
// - A 3D triangle is flipped when its normal turns by more than 90 degrees:
//   the dot product of the normals (unnormalised cross products) after and
//   before the edit is negative. A triangle with no area before the edit
//   cannot flip.
// - A tetrahedron is inverted when the exact sign of its volume after the
//   edit is zero, or is the opposite of the sign before the edit.
// These are computed on doubles; only the signs of the 2D areas and of the
// volumes are exact.

#include <array>
#include <vector>

#include <lumbra/geometry/point.hpp>
#include <lumbra/geometry/triangle.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>

namespace morvel
{
    inline constexpr double FLATTENED_TRIANGLE_RATIO = 1e-10;

    template < index_t dimension >
    [[nodiscard]] bool is_triangle_flattened(
        const Triangle< dimension >& triangle );

    template < index_t dimension >
    [[nodiscard]] bool is_triangle_flipped( const Triangle< dimension >& before,
        const Triangle< dimension >& after );

    /// Flattened after the edit, or flipped.
    template < index_t dimension >
    [[nodiscard]] bool is_triangle_spoiled( const Triangle< dimension >& before,
        const Triangle< dimension >& after );

    [[nodiscard]] bool is_tetrahedron_inverted(
        const std::array< Point3D, 4 >& before,
        const std::array< Point3D, 4 >& after );

    /// The triangles around the vertex (polygons_around_vertex order) as
    /// they would be with the vertex at `point`; the mesh is unchanged.
    template < index_t dimension >
    [[nodiscard]] std::vector< Triangle< dimension > >
    triangles_after_move_point( const TriangulatedSurface< dimension >& mesh,
        index_t vertex, const Point< dimension >& point );
} // namespace morvel
