#pragma once
// Triangles over the vertices of a polygon, without new points: what closes
// a gap of an output surface whose border runs through vertices that are
// already placed.
//
// The triangles keep the polygon's order (each runs along it the way the
// polygon does), so a polygon given against the border of the triangles
// around it closes that border consistently. At each step the corner whose
// triangle is best shaped (area over the sum of its squared sides, the
// first such corner on ties) is cut off; in the plane, among the corners
// whose triangle turns the way the polygon does and holds no other vertex
// left (its ears), so that a simple polygon gets triangles inside it only.
// Nothing checks that the polygon is simple or planar: where no corner is
// an ear, the best shaped one is cut off. Fewer than three vertices give
// no triangle.

#include <array>
#include <span>
#include <vector>

#include <lumbra/basic/types.hpp>
#include <lumbra/geometry/point.hpp>

namespace morvel
{
    namespace detail
    {
        /// Triangles as positions in `polygon`.
        template < index_t dimension >
        [[nodiscard]] std::vector< std::array< index_t, 3 > > polygon_fill(
            std::span< const Point< dimension > > polygon );
    } // namespace detail
} // namespace morvel
