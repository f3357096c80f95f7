#pragma once
// Exact orientation tests: on which side of a segment, a line, a plane or a
// triangle a point lies, and the sign of a triangle's area or of a
// tetrahedron's volume.
//
// Every answer is the sign of the exact expression evaluated on the given
// double coordinates, as if computed with infinite precision: collinear and
// coplanar inputs answer `zero`, and inputs that plain floating point gets
// wrong (nearly collinear points) answer correctly. Lines and planes are
// taken as stored: the signs are exact for their stored origin and their
// stored (already normalised, hence rounded) direction or normal.
//
// A floating-point evaluation with a proven error bound decides almost every
// call inline; only inputs too close to degenerate for it, or with
// coordinates of extreme magnitude, go to an exact evaluation.
//
// Conventions: `positive` is counter-clockwise in 2D (the point is on the
// left of the segment or line, looking along it) and, in 3D, the side the
// normal points to (for a triangle, the normal (v1 - v0) x (v2 - v0)).
//
// Coordinates must be finite: a NaN or infinite coordinate fails with
// LumbraException.

#include <algorithm>
#include <cmath>
#include <string_view>

#include <lumbra/geometry/infinite_line.hpp>
#include <lumbra/geometry/plane.hpp>
#include <lumbra/geometry/segment.hpp>
#include <lumbra/geometry/triangle.hpp>

namespace morvel
{
    enum struct Side
    {
        positive,
        negative,
        zero
    };

    namespace detail
    {
        // Exact evaluations, for the inputs the inline filters cannot decide.
        [[nodiscard]] Side exact_orientation_2d( const Point2D& a,
            const Point2D& b, const Point2D& c, std::string_view caller );
        [[nodiscard]] Side exact_orientation_3d( const Point3D& a,
            const Point3D& b, const Point3D& c, const Point3D& d,
            std::string_view caller );
        template < index_t dimension >
        [[nodiscard]] Side exact_dot_sign( const Vector< dimension >& normal,
            const Point< dimension >& point, const Point< dimension >& origin,
            std::string_view caller );

        // Sign of a value known to be non-zero.
        [[nodiscard]] inline Side nonzero_sign( double value )
        {
            return value > 0. ? Side::positive : Side::negative;
        }

        // Sign of det[b - a, c - a]. The computed products carry a relative
        // error of at most 3 ulps each, so the computed determinant has the
        // exact sign whenever it exceeds 3 eps (|p1| + |p2|); 8 eps leaves a
        // wide margin, and the absolute term covers products that underflow.
        // NaN and overflow fail the comparison and go to the exact path.
        [[nodiscard]] inline Side orientation_2d( const Point2D& a,
            const Point2D& b, const Point2D& c, std::string_view caller )
        {
            const auto p1 = ( b.value( 0 ) - a.value( 0 ) )
                            * ( c.value( 1 ) - a.value( 1 ) );
            const auto p2 = ( b.value( 1 ) - a.value( 1 ) )
                            * ( c.value( 0 ) - a.value( 0 ) );
            const auto det = p1 - p2;
            const auto bound =
                0x1p-50 * ( std::fabs( p1 ) + std::fabs( p2 ) ) + 0x1p-1060;
            if( std::fabs( det ) > bound )
            {
                return nonzero_sign( det );
            }
            return exact_orientation_2d( a, b, c, caller );
        }

        // Sign of det[b - a, c - a, d - a]. With m_x, m_y, m_z the largest
        // coordinate differences along each axis, the computed determinant
        // is off by less than 48 eps m_x m_y m_z; the filter uses 64 eps.
        // The range checks keep every product away from overflow and keep
        // underflowed products negligible against that bound; inputs outside
        // them (including NaN) take the exact path.
        [[nodiscard]] inline Side orientation_3d( const Point3D& a,
            const Point3D& b, const Point3D& c, const Point3D& d,
            std::string_view caller )
        {
            const auto bx = b.value( 0 ) - a.value( 0 );
            const auto by = b.value( 1 ) - a.value( 1 );
            const auto bz = b.value( 2 ) - a.value( 2 );
            const auto cx = c.value( 0 ) - a.value( 0 );
            const auto cy = c.value( 1 ) - a.value( 1 );
            const auto cz = c.value( 2 ) - a.value( 2 );
            const auto dx = d.value( 0 ) - a.value( 0 );
            const auto dy = d.value( 1 ) - a.value( 1 );
            const auto dz = d.value( 2 ) - a.value( 2 );
            const auto det = bx * ( cy * dz - cz * dy )
                             + by * ( cz * dx - cx * dz )
                             + bz * ( cx * dy - cy * dx );
            // std::max drops a NaN difference, but then det is NaN too and
            // fails the comparison below.
            const auto mx = std::max(
                std::max( std::fabs( bx ), std::fabs( cx ) ), std::fabs( dx ) );
            const auto my = std::max(
                std::max( std::fabs( by ), std::fabs( cy ) ), std::fabs( dy ) );
            const auto mz = std::max(
                std::max( std::fabs( bz ), std::fabs( cz ) ), std::fabs( dz ) );
            const auto lowest = std::min( std::min( mx, my ), mz );
            const auto largest = std::max( std::max( mx, my ), mz );
            if( lowest >= 1e-90 && largest <= 1e90 )
            {
                const auto bound = 0x1p-47 * mx * my * mz;
                if( std::fabs( det ) > bound )
                {
                    return nonzero_sign( det );
                }
            }
            return exact_orientation_3d( a, b, c, d, caller );
        }

        // Sign of normal . (point - origin): each product carries at most 2
        // ulps of relative error and the sum 2 more, so 8 eps of the sum of
        // magnitudes is a safe bound; the absolute term covers underflow.
        template < index_t dimension >
        [[nodiscard]] Side dot_sign( const Vector< dimension >& normal,
            const Point< dimension >& point, const Point< dimension >& origin,
            std::string_view caller )
        {
            double sum = 0.;
            double magnitude = 0.;
            for( index_t c = 0; c < dimension; c++ )
            {
                const auto term = normal.value( c )
                                  * ( point.value( c ) - origin.value( c ) );
                sum += term;
                magnitude += std::fabs( term );
            }
            if( std::fabs( sum ) > 0x1p-50 * magnitude + 0x1p-1060 )
            {
                return nonzero_sign( sum );
            }
            return exact_dot_sign( normal, point, origin, caller );
        }
    } // namespace detail

    /// Sign of the area of the triangle: positive when its vertices turn
    /// counter-clockwise, zero when they are collinear.
    [[nodiscard]] inline Side triangle_area_sign( const Triangle2D& triangle )
    {
        const auto& vertices = triangle.vertices();
        return detail::orientation_2d(
            vertices[0], vertices[1], vertices[2], "triangle_area_sign" );
    }

    /// Side of the point relative to the line through the segment, oriented
    /// from vertex 0 to vertex 1: positive on the left. A point on that line
    /// answers zero, whether or not it lies between the two vertices.
    [[nodiscard]] inline Side point_side_to_segment(
        const Point2D& point, const Segment2D& segment )
    {
        const auto& vertices = segment.vertices();
        return detail::orientation_2d(
            vertices[0], vertices[1], point, "point_side_to_segment" );
    }

    /// Side of the point relative to the line: positive on the left, looking
    /// along its direction.
    [[nodiscard]] inline Side point_side_to_line(
        const Point2D& point, const InfiniteLine2D& line )
    {
        const auto& direction = line.direction();
        const Vector2D left_normal{ std::array< double, 2 >{
            -direction.value( 1 ), direction.value( 0 ) } };
        return detail::dot_sign(
            left_normal, point, line.origin(), "point_side_to_line" );
    }

    /// Side of the point relative to the plane: positive on the side its
    /// normal points to.
    [[nodiscard]] inline Side point_side_to_plane(
        const Point3D& point, const Plane& plane )
    {
        return detail::dot_sign(
            plane.normal(), point, plane.origin(), "point_side_to_plane" );
    }

    /// Sign of det[p1 - p0, p2 - p0, p3 - p0], six times the signed volume
    /// of the tetrahedron: positive when p3 lies on the side the normal of
    /// the triangle (p0, p1, p2) points to, zero when the four are coplanar.
    [[nodiscard]] inline Side tetrahedron_volume_sign( const Point3D& p0,
        const Point3D& p1, const Point3D& p2, const Point3D& p3 )
    {
        return detail::orientation_3d(
            p0, p1, p2, p3, "tetrahedron_volume_sign" );
    }

    /// Side of the point relative to the plane of the triangle: positive on
    /// the side of its normal (v1 - v0) x (v2 - v0). A degenerate triangle
    /// (collinear vertices) answers zero for every point.
    [[nodiscard]] inline Side point_side_to_triangle(
        const Point3D& point, const Triangle3D& triangle )
    {
        const auto& vertices = triangle.vertices();
        return detail::orientation_3d( vertices[0], vertices[1], vertices[2],
            point, "point_side_to_triangle" );
    }
} // namespace morvel
