#include <lumbra/geometry/triangles_meeting.hpp>

#include <bit>

#include <lumbra/geometry/intersection.hpp>
#include <lumbra/geometry/intersection_detection.hpp>
#include <lumbra/geometry/position.hpp>
#include <lumbra/geometry/predicates.hpp>
#include <lumbra/geometry/segment.hpp>
#include <lumbra/geometry/vector.hpp>

namespace
{
    using namespace morvel;

    /// The axes a point keeps when projected on each coordinate plane.
    constexpr std::array< std::array< local_index_t, 2 >, 3 > PLANES{ {
        { 1, 2 },
        { 2, 0 },
        { 0, 1 },
    } };

    Point2D projected( const Point3D& point, local_index_t plane )
    {
        return Point2D{ { point.value( PLANES[plane][0] ),
            point.value( PLANES[plane][1] ) } };
    }

    Triangle2D projected( const Triangle3D& triangle, local_index_t plane )
    {
        const auto& v = triangle.vertices();
        return { projected( v[0], plane ), projected( v[1], plane ),
            projected( v[2], plane ) };
    }

    /// A coordinate plane on which the triangle's projection has an area,
    /// decided exactly: a projection onto it is one-to-one on the
    /// triangle's plane. NO_LID when the vertices are collinear.
    local_index_t area_plane( const Triangle3D& triangle )
    {
        for( local_index_t plane = 0; plane < 3; plane++ )
        {
            if( triangle_area_sign( projected( triangle, plane ) )
                != Side::zero )
            {
                return plane;
            }
        }
        return NO_LID;
    }

    Segment3D edge( const Triangle3D& triangle, local_index_t from )
    {
        const auto& v = triangle.vertices();
        return { v[from], v[( from + 1 ) % 3] };
    }

    /// Where a segment crossing the triangle's plane strictly between its
    /// ends does so (when it is not at a vertex of the triangle).
    Point3D plane_crossing(
        const Segment3D& segment, const Triangle3D& triangle )
    {
        const auto& v = triangle.vertices();
        const auto& ends = segment.vertices();
        const auto normal =
            Vector3D{ v[0], v[1] }.cross( Vector3D{ v[0], v[2] } );
        const auto before = normal.dot( Vector3D{ v[0], ends[0] } );
        const auto after = normal.dot( Vector3D{ v[0], ends[1] } );
        if( before == after )
        {
            return segment.barycenter();
        }
        return ends[0] + segment.direction() * ( before / ( before - after ) );
    }

    /// A point where a segment lying in the plane of a triangle with an
    /// area meets it: an end inside it, or a crossing of one of its sides.
    Point3D coplanar_meeting( const Segment3D& segment,
        const Triangle3D& triangle, local_index_t plane )
    {
        const auto& ends = segment.vertices();
        for( const auto& end : ends )
        {
            if( point_triangle_position( end, triangle ) != Position::outside )
            {
                return end;
            }
        }
        if( plane == NO_LID )
        {
            return segment.barycenter();
        }
        const Segment2D flat{ projected( ends[0], plane ),
            projected( ends[1], plane ) };
        const auto along = flat.direction();
        const auto& v = triangle.vertices();
        for( local_index_t k = 0; k < 3; k++ )
        {
            const auto crossing = segment_segment_intersection(
                flat, { projected( v[k], plane ),
                          projected( v[( k + 1 ) % 3], plane ) } );
            if( crossing.has_intersection() )
            {
                const auto t = along.dot( Vector2D{
                                   flat.vertices()[0], *crossing.result } )
                               / along.length2();
                return ends[0] + segment.direction() * t;
            }
        }
        return segment.barycenter();
    }

    /// A point where the segment meets the closed triangle, if they meet.
    std::optional< Point3D > segment_meeting( const Segment3D& segment,
        const Triangle3D& triangle, local_index_t plane )
    {
        const auto [on_segment, on_triangle] =
            segment_triangle_intersection_detection( segment, triangle );
        switch( on_segment )
        {
        case Position::outside:
            return std::nullopt;
        case Position::vertex0:
            return segment.vertices()[0];
        case Position::vertex1:
            return segment.vertices()[1];
        case Position::parallel:
            return coplanar_meeting( segment, triangle, plane );
        default:
            break;
        }
        switch( on_triangle )
        {
        case Position::vertex0:
            return triangle.vertices()[0];
        case Position::vertex1:
            return triangle.vertices()[1];
        case Position::vertex2:
            return triangle.vertices()[2];
        default:
            return plane_crossing( segment, triangle );
        }
    }

    std::optional< Point3D > some_edge_meeting(
        const TiedTriangle& from, const TiedTriangle& other )
    {
        for( local_index_t k = 0; k < 3; k++ )
        {
            if( auto point = segment_meeting(
                    edge( from.triangle, k ), other.triangle, other.plane ) )
            {
                return point;
            }
        }
        return std::nullopt;
    }

    /// Two triangles sharing vertex `shared` of `from`: they meet beyond it
    /// exactly when the side of one opposite the shared vertex meets the
    /// other (a ray from the shared vertex leaves a triangle through that
    /// side only). Unless the triangle has no area and the shared vertex
    /// lies on that side: then the pair is not decided.
    std::optional< Point3D > opposite_side_meeting( const TiedTriangle& from,
        local_index_t shared, const TiedTriangle& other )
    {
        const auto side = edge( from.triangle, ( shared + 1 ) % 3 );
        if( !from.has_area()
            && point_segment_position( from.point( shared ), side )
                   != Position::outside )
        {
            return std::nullopt;
        }
        return segment_meeting( side, other.triangle, other.plane );
    }

    /// Two triangles with an area sharing an edge meet beyond it when they
    /// lie in one plane on the same side of it.
    std::optional< Point3D > overlap_along_edge( const TiedTriangle& first,
        local_index_t apex, const TiedTriangle& second,
        local_index_t other_apex )
    {
        if( !first.has_area() || !second.has_area()
            || tetrahedron_volume_sign( first.point( 0 ), first.point( 1 ),
                   first.point( 2 ), second.point( other_apex ) )
                   != Side::zero )
        {
            return std::nullopt;
        }
        const Segment3D shared{ first.point( ( apex + 1 ) % 3 ),
            first.point( ( apex + 2 ) % 3 ) };
        const Segment2D flat{ projected( shared.vertices()[0], first.plane ),
            projected( shared.vertices()[1], first.plane ) };
        if( point_side_to_segment(
                projected( first.point( apex ), first.plane ), flat )
            != point_side_to_segment(
                projected( second.point( other_apex ), first.plane ), flat ) )
        {
            return std::nullopt;
        }
        return shared.barycenter();
    }
} // namespace

namespace morvel
{
    TiedTriangle::TiedTriangle(
        const Triangle3D& triangle_in, const std::array< index_t, 3 >& ties_in )
        : triangle{ triangle_in },
          ties{ ties_in },
          plane{ area_plane( triangle_in ) }
    {
    }

    std::optional< Point3D > tied_triangles_meeting(
        const TiedTriangle& first, const TiedTriangle& second )
    {
        // For each vertex of the first, the vertex of the second tied to the
        // same unique vertex.
        std::array< local_index_t, 3 > match{ NO_LID, NO_LID, NO_LID };
        local_index_t nb_shared = 0;
        unsigned used = 0;
        for( local_index_t i = 0; i < 3; i++ )
        {
            for( local_index_t j = 0; j < 3; j++ )
            {
                if( first.ties[i] != NO_ID && first.ties[i] == second.ties[j] )
                {
                    match[i] = j;
                    nb_shared++;
                    used |= 1U << j;
                    break;
                }
            }
        }
        // Two corners of one triangle tied to one vertex: not decided.
        if( std::popcount( used ) != nb_shared )
        {
            return std::nullopt;
        }
        if( nb_shared == 0 )
        {
            if( auto point = some_edge_meeting( first, second ) )
            {
                return point;
            }
            return some_edge_meeting( second, first );
        }
        if( nb_shared == 1 )
        {
            local_index_t i = 0;
            while( match[i] == NO_LID )
            {
                i++;
            }
            if( auto point = opposite_side_meeting( first, i, second ) )
            {
                return point;
            }
            return opposite_side_meeting( second, match[i], first );
        }
        if( nb_shared == 2 )
        {
            local_index_t apex = 0;
            while( match[apex] != NO_LID )
            {
                apex++;
            }
            const auto other_apex = static_cast< local_index_t >(
                3 - match[( apex + 1 ) % 3] - match[( apex + 2 ) % 3] );
            return overlap_along_edge( first, apex, second, other_apex );
        }
        if( !first.has_area() )
        {
            return std::nullopt;
        }
        return first.triangle.barycenter();
    }
} // namespace morvel
