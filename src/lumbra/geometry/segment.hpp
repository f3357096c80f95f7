/*
 * Holds two endpoints by value and recomputes the direction, length and midpoint from them on each
 * call; nothing is cached.
 */
#pragma once
// A segment between two points, held by value.

#include <array>

#include <lumbra/geometry/vector.hpp>

namespace morvel
{
    template < index_t dimension >
    class Segment
    {
    public:
        constexpr Segment(
            const Point< dimension >& p0, const Point< dimension >& p1 )
            : vertices_{ p0, p1 }
        {
        }

        [[nodiscard]] constexpr const std::array< Point< dimension >, 2 >&
        vertices() const
        {
            return vertices_;
        }

        [[nodiscard]] constexpr Vector< dimension > direction() const
        {
            // The two-point Vector constructor takes `to - from`, so the direction runs from
            // vertices_[0] to vertices_[1] and its length is the segment's length.
            return Vector< dimension >{ vertices_[0], vertices_[1] };
        }

        [[nodiscard]] double length() const
        {
            return direction().length();
        }

        [[nodiscard]] constexpr Point< dimension > barycenter() const
        {
            // This is the midpoint: ends (0,0) and (2,4) give (1,2).
            return ( vertices_[0] + vertices_[1] ) * 0.5;
        }

    private:
        std::array< Point< dimension >, 2 > vertices_;
    };

    using Segment2D = Segment< 2 >;
    using Segment3D = Segment< 3 >;
} // namespace morvel
