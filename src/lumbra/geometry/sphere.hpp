/*
 * Stores a centre and a radius exactly as given. The constructor checks nothing, so a negative or
 * NaN radius is kept. Ball, Sphere2D, Sphere3D and Circle2D are other names for the same template.
 */
#pragma once
// A sphere (a circle in 2D): centre and radius.

#include <lumbra/geometry/point.hpp>

namespace morvel
{
    template < index_t dimension >
    class Sphere
    {
    public:
        constexpr Sphere( const Point< dimension >& origin, double radius )
            : origin_( origin ), radius_( radius )
        {
        }

        [[nodiscard]] constexpr const Point< dimension >& origin() const
        {
            return origin_;
        }

        [[nodiscard]] constexpr double radius() const
        {
            return radius_;
        }

    private:
        Point< dimension > origin_;
        double radius_;
    };

    template < index_t dimension >
    using Ball = Sphere< dimension >;
    using Sphere2D = Sphere< 2 >;
    using Sphere3D = Sphere< 3 >;
    using Circle2D = Sphere< 2 >;
} // namespace morvel
