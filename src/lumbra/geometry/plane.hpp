#pragma once
// A plane of 3D space through an origin, with a unit normal.

#include <lumbra/geometry/vector.hpp>

namespace morvel
{
    class Plane
    {
    public:
        /// The normal is normalised here; a zero normal fails like
        /// Vector::normalize.
        Plane( const Vector3D& normal, const Point3D& origin )
            : normal_( normal.normalize() ), origin_( origin )
        {
        }

        [[nodiscard]] const Vector3D& normal() const
        {
            return normal_;
        }

        [[nodiscard]] const Point3D& origin() const
        {
            return origin_;
        }

        /// Signed offset of the plane from the coordinate origin along the
        /// normal: a point p is on the plane when normal . p == plane_constant.
        [[nodiscard]] double plane_constant() const
        {
            return normal_.dot( Vector3D{ origin_ } );
        }

    private:
        Vector3D normal_;
        Point3D origin_;
    };
} // namespace morvel
