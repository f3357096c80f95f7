#pragma once
// A triangle of three points, held by value. Normals and positions of points
// relative to a triangle are in normal.hpp and position.hpp.

#include <array>

#include <lumbra/geometry/point.hpp>

namespace morvel
{
    template < index_t dimension >
    class Triangle
    {
    public:
        constexpr Triangle( const Point< dimension >& p0,
            const Point< dimension >& p1, const Point< dimension >& p2 )
            : vertices_{ p0, p1, p2 }
        {
        }

        [[nodiscard]] constexpr const std::array< Point< dimension >, 3 >&
        vertices() const
        {
            return vertices_;
        }

        [[nodiscard]] Point< dimension > barycenter() const
        {
            return ( vertices_[0] + vertices_[1] + vertices_[2] ) / 3.;
        }

    private:
        std::array< Point< dimension >, 3 > vertices_;
    };

    using Triangle2D = Triangle< 2 >;
    using Triangle3D = Triangle< 3 >;
} // namespace morvel
