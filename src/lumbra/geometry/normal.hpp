#pragma once
// Normals and areas of triangles and polygons, and the quarter turn of a 2D
// vector.
//
// A normal is a unit vector, or nothing when the figure is too flat for its
// direction to be trusted. For a triangle: the cross product of its two
// shortest edges is not longer than 1e-12 times the product of their
// lengths (the sine of its largest angle is not above 1e-12), or not longer
// than 1e-30. For a polygon: the sum of the cross products of its fan is
// not longer than 1e-12 times the sum of the products of the fan's edge
// lengths, or than 1e-30. A thin triangle with a well-conditioned angle
// (a needle with a right angle) keeps its normal. The test is made on
// computed doubles; nothing is exact.
//
// Orientation: a normal points to the side from which the vertices turn
// counter-clockwise; a 2D signed area is positive for counter-clockwise
// vertices.

#include <optional>
#include <span>

#include <lumbra/geometry/triangle.hpp>
#include <lumbra/geometry/vector.hpp>

namespace morvel
{
    /// The unit normal of the triangle (right-hand rule on v0, v1, v2), or
    /// nothing for a degenerate triangle (collinear or coincident vertices).
    [[nodiscard]] std::optional< Vector3D > triangle_normal(
        const Triangle3D& triangle );

    /// Positive when v0, v1, v2 turn counter-clockwise, negative when
    /// clockwise, zero (up to rounding) for collinear vertices.
    [[nodiscard]] double triangle_signed_area( const Triangle2D& triangle );

    template < index_t dimension >
    [[nodiscard]] double triangle_area( const Triangle< dimension >& triangle );

    /// The unit normal of a polygon given by its vertices in order, the
    /// polygon being closed from the last vertex back to the first. For a
    /// non-planar polygon this is the normal of its area vector (the sum of
    /// the cross products of its fan from the first vertex). Nothing for
    /// fewer than three vertices or for a polygon without area; three
    /// vertices give exactly triangle_normal.
    [[nodiscard]] std::optional< Vector3D > polygon_normal(
        std::span< const Point3D > vertices );

    /// The vector turned by a quarter turn clockwise: (x, y) becomes
    /// (y, -x), to the right of `vector`; perpendicular( a - b ) points to
    /// the left of the direction from a to b, the positive side of the side
    /// tests (predicates.hpp). Its length is the length of `vector`.
    [[nodiscard]] constexpr Vector2D perpendicular( const Vector2D& vector )
    {
        return Vector2D{ std::array< double, 2 >{
            vector.value( 1 ), -vector.value( 0 ) } };
    }
} // namespace morvel
