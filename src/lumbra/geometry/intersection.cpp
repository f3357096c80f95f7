#include <lumbra/geometry/intersection.hpp>

#include <cmath>
#include <utility>

#include <lumbra/geometry/distance.hpp>
#include <lumbra/geometry/internal/segment_point.hpp>
#include <lumbra/geometry/intersection_detection.hpp>
#include <lumbra/geometry/normal.hpp>

namespace
{
    using namespace morvel;

    // Rounding puts a crossing at a segment end slightly outside the segment
    // (by about the machine epsilon times the lengths in the computation):
    // crossings that far out are kept and moved to the end.
    constexpr double END_SNAP = 1e-12;

    template < index_t dimension >
    using SphereResult =
        IntersectionResult< SphereIntersectionPoints< dimension > >;

    // The point where a segment meets a hyperplane (a plane in 3D, a line
    // in 2D), once the exact detection has decided that and where they
    // meet; the signed distances of the two ends only place a crossing
    // strictly inside the segment, kept inside despite their rounding.
    template < index_t dimension >
    IntersectionResult< Point< dimension > > detected_crossing(
        const Segment< dimension >& segment, Position position,
        double distance0, double distance1 )
    {
        using Result = IntersectionResult< Point< dimension > >;
        switch( position )
        {
        case Position::parallel:
            return Result{ IntersectionType::parallel };
        case Position::vertex0:
            return Result{ segment.vertices()[0] };
        case Position::vertex1:
            return Result{ segment.vertices()[1] };
        case Position::inside:
        {
            auto parameter = distance0 / ( distance0 - distance1 );
            if( !( parameter >= 0. && parameter <= 1. ) )
            {
                parameter = parameter > 1. ? 1. : ( parameter < 0. ? 0. : 0.5 );
            }
            return Result{ detail::segment_point( segment, parameter ) };
        }
        default:
            return Result{};
        }
    }

    // The distance of the point to the left of the line through `origin`
    // along `direction`, times the direction's length: the expression whose
    // exact sign point_side_to_line and point_side_to_segment take.
    double left_distance(
        const Vector2D& direction, const Point2D& origin, const Point2D& point )
    {
        return dot_perpendicular( direction, Vector2D{ origin, point } );
    }

    template < index_t dimension >
    bool is_degenerate( const Segment< dimension >& segment )
    {
        return !( segment.direction().length2() > 0. );
    }

    // Signed distances along a unit direction from `origin` to the points
    // where its line meets the sphere, lowest first; nothing when the line
    // passes outside. Measured from the foot of the centre on the line,
    // which stays accurate for a tangent line.
    template < index_t dimension >
    std::optional< std::pair< double, double > > line_sphere_parameters(
        const Point< dimension >& origin, const Vector< dimension >& direction,
        const Sphere< dimension >& sphere )
    {
        const auto foot =
            direction.dot( Vector< dimension >{ origin, sphere.origin() } );
        const auto height2 = point_point_distance_squared(
            origin + direction * foot, sphere.origin() );
        const auto radius2 = sphere.radius() * sphere.radius();
        if( height2 > radius2 )
        {
            return std::nullopt;
        }
        const auto half_chord = std::sqrt( radius2 - height2 );
        return std::pair{ foot - half_chord, foot + half_chord };
    }

    template < index_t dimension >
    void add_point( SphereIntersectionPoints< dimension >& points,
        const Point< dimension >& point )
    {
        if( points.empty() || !( points.back() == point ) )
        {
            points.push_back( point );
        }
    }

    template < index_t dimension >
    SphereResult< dimension > sphere_result(
        SphereIntersectionPoints< dimension > points )
    {
        if( points.empty() )
        {
            return SphereResult< dimension >{};
        }
        return SphereResult< dimension >{ std::move( points ) };
    }

    template < index_t dimension >
    bool is_valid( const Sphere< dimension >& sphere )
    {
        return sphere.radius() >= 0.;
    }
} // namespace

namespace morvel
{
    template < index_t dimension >
    IntersectionResult< SphereIntersectionPoints< dimension > >
    segment_sphere_intersection(
        const Segment< dimension >& segment, const Sphere< dimension >& sphere )
    {
        if( !is_valid( sphere ) || is_degenerate( segment ) )
        {
            return SphereResult< dimension >{ IntersectionType::incorrect };
        }
        const auto& start = segment.vertices()[0];
        const auto length = segment.length();
        // Multiplying by the inverse: a length this small is still a valid
        // segment, while Point division refuses divisors below 1e-30.
        const auto direction = segment.direction() * ( 1. / length );
        const auto parameters =
            line_sphere_parameters( start, direction, sphere );
        if( !parameters )
        {
            return SphereResult< dimension >{};
        }
        const auto tolerance =
            END_SNAP
            * ( sphere.radius()
                + point_point_distance( start, sphere.origin() ) );
        SphereIntersectionPoints< dimension > points;
        for( const auto parameter : { parameters->first, parameters->second } )
        {
            if( parameter >= -tolerance && parameter <= length + tolerance )
            {
                add_point( points,
                    detail::segment_point( segment, parameter / length ) );
            }
        }
        return sphere_result( std::move( points ) );
    }

    template < index_t dimension >
    IntersectionResult< SphereIntersectionPoints< dimension > >
    line_sphere_intersection( const InfiniteLine< dimension >& line,
        const Sphere< dimension >& sphere )
    {
        if( !is_valid( sphere ) )
        {
            return SphereResult< dimension >{ IntersectionType::incorrect };
        }
        const auto parameters =
            line_sphere_parameters( line.origin(), line.direction(), sphere );
        if( !parameters )
        {
            return SphereResult< dimension >{};
        }
        SphereIntersectionPoints< dimension > points;
        for( const auto parameter : { parameters->first, parameters->second } )
        {
            add_point( points, line.origin() + line.direction() * parameter );
        }
        return sphere_result( std::move( points ) );
    }

    IntersectionResult< Point3D > segment_plane_intersection(
        const Segment3D& segment, const Plane& plane )
    {
        if( is_degenerate( segment ) )
        {
            return IntersectionResult< Point3D >{ IntersectionType::incorrect };
        }
        const auto& vertices = segment.vertices();
        return detected_crossing( segment,
            segment_plane_intersection_detection( segment, plane ),
            point_plane_signed_distance( vertices[0], plane ),
            point_plane_signed_distance( vertices[1], plane ) );
    }

    IntersectionResult< Point3D > line_plane_intersection(
        const InfiniteLine3D& line, const Plane& plane )
    {
        const auto slope = plane.normal().dot( line.direction() );
        if( slope == 0. )
        {
            return IntersectionResult< Point3D >{ IntersectionType::parallel };
        }
        return IntersectionResult< Point3D >{
            line.origin()
            - line.direction()
                  * ( point_plane_signed_distance( line.origin(), plane )
                      / slope )
        };
    }

    IntersectionResult< Point2D > segment_line_intersection(
        const Segment2D& segment, const InfiniteLine2D& line )
    {
        if( is_degenerate( segment ) )
        {
            return IntersectionResult< Point2D >{ IntersectionType::incorrect };
        }
        const auto& vertices = segment.vertices();
        return detected_crossing( segment,
            segment_line_intersection_detection( segment, line ),
            left_distance( line.direction(), line.origin(), vertices[0] ),
            left_distance( line.direction(), line.origin(), vertices[1] ) );
    }

    IntersectionResult< Point2D > segment_segment_intersection(
        const Segment2D& segment0, const Segment2D& segment1 )
    {
        using Result = IntersectionResult< Point2D >;
        if( is_degenerate( segment0 ) || is_degenerate( segment1 ) )
        {
            return Result{ IntersectionType::incorrect };
        }
        const auto [on0, on1] =
            segment_segment_intersection_detection( segment0, segment1 );
        if( on0 == Position::parallel
            || dot_perpendicular( segment0.direction(), segment1.direction() )
                   == 0. )
        {
            return Result{ IntersectionType::parallel };
        }
        if( on0 == Position::outside )
        {
            return Result{};
        }
        // An end lying on the other segment is the crossing itself.
        if( on1 == Position::vertex0 || on1 == Position::vertex1 )
        {
            return Result{
                segment1.vertices()[on1 == Position::vertex0 ? 0 : 1]
            };
        }
        const auto& direction1 = segment1.direction();
        const auto& origin1 = segment1.vertices()[0];
        const auto& vertices0 = segment0.vertices();
        return detected_crossing( segment0, on0,
            left_distance( direction1, origin1, vertices0[0] ),
            left_distance( direction1, origin1, vertices0[1] ) );
    }

    IntersectionResult< Point3D > line_triangle_intersection(
        const InfiniteLine3D& line, const Triangle3D& triangle )
    {
        using Result = IntersectionResult< Point3D >;
        if( !triangle_normal( triangle ) )
        {
            return Result{ IntersectionType::incorrect };
        }
        const auto& vertices = triangle.vertices();
        const auto& direction = line.direction();
        // The volumes below do not depend on where the line's origin is
        // taken; a point of the line next to the triangle keeps them small
        // and their rounding low.
        const auto origin =
            point_line_projection( triangle.barycenter(), line );
        std::array< double, 3 > weights;
        for( local_index_t v = 0; v < 3; v++ )
        {
            weights[v] = direction.dot(
                Vector3D{ origin, vertices[( v + 1 ) % 3] }.cross(
                    Vector3D{ origin, vertices[( v + 2 ) % 3] } ) );
        }
        const auto sum = weights[0] + weights[1] + weights[2];
        if( sum == 0. )
        {
            return Result{ IntersectionType::parallel };
        }
        for( const auto weight : weights )
        {
            if( weight * sum < 0. )
            {
                return Result{};
            }
        }
        return Result{ vertices[0] * ( weights[0] / sum )
                       + vertices[1] * ( weights[1] / sum )
                       + vertices[2] * ( weights[2] / sum ) };
    }

    template IntersectionResult< SphereIntersectionPoints< 2 > >
    segment_sphere_intersection( const Segment2D&, const Sphere2D& );
    template IntersectionResult< SphereIntersectionPoints< 3 > >
    segment_sphere_intersection( const Segment3D&, const Sphere3D& );
    template IntersectionResult< SphereIntersectionPoints< 2 > >
    line_sphere_intersection( const InfiniteLine2D&, const Sphere2D& );
    template IntersectionResult< SphereIntersectionPoints< 3 > >
    line_sphere_intersection( const InfiniteLine3D&, const Sphere3D& );
} // namespace morvel
