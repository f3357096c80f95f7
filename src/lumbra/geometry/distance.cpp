/*
 * Computes the distances declared in distance.hpp for dimensions 2 and 3, with helpers kept in an
 * anonymous namespace. For segment pairs, zero-length segments are settled first. Otherwise the
 * common perpendicular of the two lines is solved, or, for nearly parallel directions, the lowest
 * facing parameter on segment0 is taken. That point is clamped onto segment0 and projected onto
 * segment1, falling back to an end of segment1 when the projection leaves it. For triangles, a
 * projection onto the face is tried first, and the nearest of the three edge projections is used
 * when it fails.
 */
#include <lumbra/geometry/distance.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <lumbra/geometry/internal/segment_point.hpp>
#include <lumbra/geometry/normal.hpp>

namespace
{
    using namespace morvel;

    // Below this sine between the directions, the line-line parameter is
    // dominated by rounding and the parallel rule is applied instead.
    constexpr double PARALLEL_SINE = 1e-12;

    // Equals |v0|^2 |v1|^2 sin^2 of the angle between them, the same quantity as the 3D overload,
    // so one parallel test serves both dimensions.
    double cross_length2( const Vector2D& vector0, const Vector2D& vector1 )
    {
        const auto cross = dot_perpendicular( vector0, vector1 );
        return cross * cross;
    }

    // The squared length of the cross product, |v0|^2 |v1|^2 sin^2 of the angle.
    double cross_length2( const Vector3D& vector0, const Vector3D& vector1 )
    {
        return vector0.cross( vector1 ).length2();
    }

    // The result of the parallel rule: the chosen parameter along segment0, plus a vertex of
    // segment1 when that vertex completes the pair.
    struct ParallelClosest
    {
        double parameter0;
        // The vertex of segment1 in the closest pair, when it is one.
        std::optional< local_index_t > vertex1;
    };

    // Parallel segments have a whole interval of closest points on segment0
    // (the part facing segment1, or one end): take its lowest parameter.
    template < index_t dimension >
    ParallelClosest parallel_closest( const Segment< dimension >& segment0,
        const Segment< dimension >& segment1 )
    {
        const auto direction = segment0.direction();
        const auto length2 = direction.length2();
        const auto& origin = segment0.vertices()[0];
        // Projects a vertex of segment1 onto segment0's line, measured so that 0 is segment0's
        // first vertex and 1 its second.
        const auto parameter = [&]( local_index_t vertex ) {
            return Vector< dimension >{ origin, segment1.vertices()[vertex] }
                       .dot( direction )
                   / length2;
        };
        const auto parameter_start = parameter( 0 );
        const auto parameter_end = parameter( 1 );
        // Marks which vertex of segment1 projects lowest, so the nearer vertex can be named when
        // segment1 lies wholly to one side.
        const local_index_t low = parameter_start <= parameter_end ? 0 : 1;
        const auto low_parameter = std::min( parameter_start, parameter_end );
        const auto high_parameter = std::max( parameter_start, parameter_end );
        // All of segment1 lies before segment0's start, so segment0's start pairs with the
        // higher-projecting vertex. For parameters -3 and -1, low is 0 and vertex 1 is returned.
        if( high_parameter < 0. )
        {
            return { 0., static_cast< local_index_t >( 1 - low ) };
        }
        // All of segment1 lies after the start: the lowest projection is the answer, clamped to
        // segment0's end. For parameters 0.4 and 2.0 this gives 0.4 and the low vertex.
        if( low_parameter > 0. )
        {
            return { std::min( low_parameter, 1. ), low };
        }
        // Segment1 spans parameter 0, so segment0's start faces it. The point on segment1 is left
        // for the caller to find by projection.
        return { 0., std::nullopt };
    }

    // Parameter on segment0 of the common perpendicular of the two lines.
    template < index_t dimension >
    double line_line_parameter( const Segment< dimension >& segment0,
        const Segment< dimension >& segment1, double cross2 )
    {
        // This is the textbook solution of the two normal equations; cross2 is the determinant
        // |d0|^2 |d1|^2 - (d0.d1)^2. The result is unclamped and may fall outside [0, 1].
        const auto direction0 = segment0.direction();
        const auto direction1 = segment1.direction();
        const Vector< dimension > offset{ segment1.vertices()[0],
            segment0.vertices()[0] };
        const auto d0d1 = direction0.dot( direction1 );
        const auto d0r = direction0.dot( offset );
        const auto d1r = direction1.dot( offset );
        return ( d0d1 * d1r - d0r * direction1.length2() ) / cross2;
    }

    // Returns the point's projection onto the triangle's face when it falls inside the closed
    // triangle. Otherwise it returns nothing, and the caller uses the edges instead. A degenerate
    // triangle always returns nothing.
    template < index_t dimension >
    std::optional< Point< dimension > > face_projection(
        const Point< dimension >& point, const Triangle< dimension >& triangle )
    {
        const auto& vertices = triangle.vertices();
        if constexpr( dimension == 2 )
        {
            const auto area = triangle_signed_area( triangle );
            if( area == 0. )
            {
                return std::nullopt;
            }
            for( local_index_t v = 0; v < 3; v++ )
            {
                // An edge whose cross sign is opposite to the signed area puts the point outside
                // across that edge. A zero sign, on the border, is accepted.
                const auto side = dot_perpendicular(
                    Vector2D{ vertices[v], vertices[( v + 1 ) % 3] },
                    Vector2D{ vertices[v], point } );
                if( side * area < 0. )
                {
                    return std::nullopt;
                }
            }
            return point;
        }
        else
        {
            const auto normal = triangle_normal( triangle );
            if( !normal )
            {
                return std::nullopt;
            }
            for( local_index_t v = 0; v < 3; v++ )
            {
                // A negative component along the normal means the point lies outside the prism
                // standing on this edge.
                const auto side =
                    Vector3D{ vertices[v], vertices[( v + 1 ) % 3] }
                        .cross( Vector3D{ vertices[v], point } )
                        .dot( *normal );
                if( side < 0. )
                {
                    return std::nullopt;
                }
            }
            // Subtracts the normal scaled by the dot product of the normal with the offset from
            // vertex 0, moving the point to the face.
            return point
                   - *normal * normal->dot( Vector3D{ vertices[0], point } );
        }
    }
} // namespace

namespace morvel
{
    template < index_t dimension >
    double point_point_distance(
        const Point< dimension >& point0, const Point< dimension >& point1 )
    {
        return std::sqrt( point_point_distance_squared( point0, point1 ) );
    }

    template < index_t dimension >
    double point_point_distance_squared(
        const Point< dimension >& point0, const Point< dimension >& point1 )
    {
        return Vector< dimension >{ point0, point1 }.length2();
    }

    template < index_t dimension >
    Point< dimension > point_segment_projection(
        const Point< dimension >& point, const Segment< dimension >& segment )
    {
        const auto direction = segment.direction();
        const auto length2 = direction.length2();
        // The negated test also catches a NaN length, sending it to the first vertex as the
        // zero-length rule does.
        if( !( length2 > 0. ) )
        {
            return segment.vertices()[0];
        }
        // Segment (0,0)-(2,0) and point (3,1) give parameter 6/4 = 1.5, which segment_point clamps
        // to the exact vertex (2,0).
        return detail::segment_point( segment,
            Vector< dimension >{ segment.vertices()[0], point }.dot( direction )
                / length2 );
    }

    template < index_t dimension >
    double point_segment_distance(
        const Point< dimension >& point, const Segment< dimension >& segment )
    {
        return point_point_distance(
            point, point_segment_projection( point, segment ) );
    }

    template < index_t dimension >
    std::tuple< double, Point< dimension >, Point< dimension > >
    segment_segment_distance( const Segment< dimension >& segment0,
        const Segment< dimension >& segment1 )
    {
        const auto& start0 = segment0.vertices()[0];
        const auto& start1 = segment1.vertices()[0];
        const auto direction0 = segment0.direction();
        const auto direction1 = segment1.direction();
        const auto length2_0 = direction0.length2();
        const auto length2_1 = direction1.length2();
        const auto result = []( const Point< dimension >& closest0,
                                const Point< dimension >& closest1 ) {
            return std::tuple{ point_point_distance( closest0, closest1 ),
                closest0, closest1 };
        };
        // A degenerate segment0 reduces to its first vertex; when both are degenerate, the
        // projection onto segment1 is its first vertex too.
        if( !( length2_0 > 0. ) )
        {
            return result(
                start0, point_segment_projection( start0, segment1 ) );
        }
        if( !( length2_1 > 0. ) )
        {
            return result(
                point_segment_projection( start1, segment0 ), start1 );
        }
        const auto cross2 = cross_length2( direction0, direction1 );
        double parameter0;
        // Both sides scale as |d0|^2 |d1|^2, so this compares the sine of the angle with
        // PARALLEL_SINE whatever the segment lengths.
        if( cross2 <= PARALLEL_SINE * PARALLEL_SINE * length2_0 * length2_1 )
        {
            const auto parallel = parallel_closest( segment0, segment1 );
            // Segment1 lies wholly to one side along segment0, so the pair is already complete.
            if( parallel.vertex1 )
            {
                return result(
                    detail::segment_point( segment0, parallel.parameter0 ),
                    segment1.vertices()[*parallel.vertex1] );
            }
            // Only the parameter is known here; the point on segment1 comes from the projection
            // below.
            parameter0 = parallel.parameter0;
        }
        else
        {
            parameter0 = line_line_parameter( segment0, segment1, cross2 );
        }
        const auto closest0 = detail::segment_point( segment0, parameter0 );
        // Projects closest0 onto segment1's line as a parameter, 0 at start1 and 1 at its other
        // vertex.
        const auto parameter1 =
            Vector< dimension >{ start1, closest0 }.dot( direction1 )
            / length2_1;
        // A clamped parameter on segment1 moves the closest point there to
        // an end, and the closest point on segment0 follows it.
        if( parameter1 < 0. )
        {
            return result(
                point_segment_projection( start1, segment0 ), start1 );
        }
        if( parameter1 > 1. )
        {
            const auto& end1 = segment1.vertices()[1];
            return result( point_segment_projection( end1, segment0 ), end1 );
        }
        // Both parameters lie within their segments, so the perpendicular pair is the closest
        // pair.
        return result(
            closest0, detail::segment_point( segment1, parameter1 ) );
    }

    template < index_t dimension >
    Point< dimension > point_line_projection(
        const Point< dimension >& point, const InfiniteLine< dimension >& line )
    {
        const auto& direction = line.direction();
        // No division by the length, because InfiniteLine normalises its direction on
        // construction.
        return line.origin()
               + direction
                     * direction.dot(
                         Vector< dimension >{ line.origin(), point } );
    }

    template < index_t dimension >
    double point_line_distance(
        const Point< dimension >& point, const InfiniteLine< dimension >& line )
    {
        return point_point_distance(
            point, point_line_projection( point, line ) );
    }

    double point_plane_signed_distance(
        const Point3D& point, const Plane& plane )
    {
        // The dot product of the plane normal with the offset from the plane's origin.
        return plane.normal().dot( Vector3D{ plane.origin(), point } );
    }

    double point_plane_distance( const Point3D& point, const Plane& plane )
    {
        return std::fabs( point_plane_signed_distance( point, plane ) );
    }

    Point3D point_plane_projection( const Point3D& point, const Plane& plane )
    {
        return point
               - plane.normal() * point_plane_signed_distance( point, plane );
    }

    template < index_t dimension >
    std::tuple< double, Point< dimension > > point_triangle_distance(
        const Point< dimension >& point, const Triangle< dimension >& triangle )
    {
        // A point over the face is closest to its projection. Otherwise the closest point lies on
        // an edge.
        if( const auto projection = face_projection( point, triangle ) )
        {
            return { point_point_distance( point, *projection ), *projection };
        }
        const auto& vertices = triangle.vertices();
        auto best_distance2 = std::numeric_limits< double >::infinity();
        auto closest = vertices[0];
        for( local_index_t v = 0; v < 3; v++ )
        {
            const auto candidate = point_segment_projection( point,
                Segment< dimension >{ vertices[v], vertices[( v + 1 ) % 3] } );
            const auto distance2 =
                point_point_distance_squared( point, candidate );
            // A strict comparison keeps the earlier edge on ties, following the order (v0,v1),
            // (v1,v2), (v2,v0).
            if( distance2 < best_distance2 )
            {
                best_distance2 = distance2;
                closest = candidate;
            }
        }
        return { point_point_distance( point, closest ), closest };
    }

    // Explicit instantiations for 2D and 3D let the header declare templates without bodies. The
    // plane functions are 3D only and need none.
    template double point_point_distance( const Point2D&, const Point2D& );
    template double point_point_distance( const Point3D&, const Point3D& );
    template double point_point_distance_squared(
        const Point2D&, const Point2D& );
    template double point_point_distance_squared(
        const Point3D&, const Point3D& );
    template Point2D point_segment_projection(
        const Point2D&, const Segment2D& );
    template Point3D point_segment_projection(
        const Point3D&, const Segment3D& );
    template double point_segment_distance( const Point2D&, const Segment2D& );
    template double point_segment_distance( const Point3D&, const Segment3D& );
    template std::tuple< double, Point2D, Point2D > segment_segment_distance(
        const Segment2D&, const Segment2D& );
    template std::tuple< double, Point3D, Point3D > segment_segment_distance(
        const Segment3D&, const Segment3D& );
    template Point2D point_line_projection(
        const Point2D&, const InfiniteLine2D& );
    template Point3D point_line_projection(
        const Point3D&, const InfiniteLine3D& );
    template double point_line_distance(
        const Point2D&, const InfiniteLine2D& );
    template double point_line_distance(
        const Point3D&, const InfiniteLine3D& );
    template std::tuple< double, Point2D > point_triangle_distance(
        const Point2D&, const Triangle2D& );
    template std::tuple< double, Point3D > point_triangle_distance(
        const Point3D&, const Triangle3D& );
} // namespace morvel
