/*
 * Decides exactly where a segment meets a plane, a 2D line, another 2D segment or a 3D triangle,
 * reducing every case to the signs of side and orientation predicates. Each end's side is turned
 * into a Position by position_from_sides, and a zero-length segment is answered first so that its
 * two zero sides are not read as parallel. Two 2D segments are tested by each one's ends against
 * the other, with a closed-interval overlap test for collinear ones. A triangle first goes through
 * a degeneracy test on a 2D projection chosen by dropped_axis; a segment crossing its plane is
 * then placed on it from orientations of the segment's line against each edge, and a coplanar
 * segment is projected and tested in 2D.
 */
#include <lumbra/geometry/intersection_detection.hpp>

#include <array>
#include <cmath>
#include <string_view>

#include <lumbra/geometry/position.hpp>
#include <lumbra/geometry/predicates.hpp>
#include <lumbra/geometry/vector.hpp>

namespace
{
    using namespace morvel;

    // The answer for a segment whose ends lie on the given sides of a
    // figure.
    Position position_from_sides( Side side0, Side side1 )
    {
        // Both ends on the figure means the whole segment lies on it.
        if( side0 == Side::zero && side1 == Side::zero )
        {
            return Position::parallel;
        }
        if( side0 == Side::zero )
        {
            return Position::vertex0;
        }
        if( side1 == Side::zero )
        {
            return Position::vertex1;
        }
        // Opposite nonzero sides, e.g. positive and negative, put a crossing strictly between the
        // ends; equal ones, both positive or both negative, mean no meeting.
        return side0 == side1 ? Position::outside : Position::inside;
    }

    template < index_t dimension >
    bool is_point( const Segment< dimension >& segment )
    {
        // Exact coordinate equality: ends that differ by any amount, however small, make a real
        // segment here.
        return segment.vertices()[0] == segment.vertices()[1];
    }

    template < typename SideOf, index_t dimension >
    Position segment_position_from(
        const Segment< dimension >& segment, const SideOf& side_of )
    {
        const auto& vertices = segment.vertices();
        const auto side0 = side_of( vertices[0] );
        // A single point gives two equal sides, so two zeros would be read as parallel; it is
        // answered here instead, with side_of called once.
        if( is_point( segment ) )
        {
            return side0 == Side::zero ? Position::vertex0 : Position::outside;
        }
        return position_from_sides( side0, side_of( vertices[1] ) );
    }

    // Two segments on one line overlap when an end of one lies on the other
    // (closed segments).
    bool collinear_overlap(
        const Segment2D& segment0, const Segment2D& segment1 )
    {
        // Called only for segments on one line, where two closed intervals overlap exactly when an
        // end of one lies in the other, so these four tests cover overlap, containment and a
        // single shared end.
        for( const auto& vertex : segment1.vertices() )
        {
            if( point_segment_position( vertex, segment0 )
                != Position::outside )
            {
                return true;
            }
        }
        for( const auto& vertex : segment0.vertices() )
        {
            if( point_segment_position( vertex, segment1 )
                != Position::outside )
            {
                return true;
            }
        }
        return false;
    }

    constexpr std::string_view SEGMENT_TRIANGLE_CALLER =
        "segment_triangle_intersection_detection";

    Side orientation(
        const Point3D& a, const Point3D& b, const Point3D& c, const Point3D& d )
    {
        return detail::orientation_3d( a, b, c, d, SEGMENT_TRIANGLE_CALLER );
    }

    // The coordinate to drop so that the triangle's projection keeps its
    // area: the one along which its (computed) normal is largest. Dropping a
    // coordinate is exact, and for points of the plane the projected
    // orientations have the signs of the 3D ones (up to one common sign).
    index_t dropped_axis( const Triangle3D& triangle )
    {
        const auto& v = triangle.vertices();
        const auto normal =
            Vector3D{ v[0], v[1] }.cross( Vector3D{ v[0], v[2] } );
        index_t axis = 0;
        // Strict > keeps the lower axis on ties: a normal (0, 3, -3) drops axis 1.
        for( index_t c = 1; c < 3; c++ )
        {
            if( std::fabs( normal.value( c ) )
                > std::fabs( normal.value( axis ) ) )
            {
                axis = c;
            }
        }
        return axis;
    }

    Point2D projected( const Point3D& point, index_t dropped )
    {
        // Kept coordinates in cyclic order: dropping z keeps (x, y), dropping x keeps (y, z),
        // dropping y keeps (z, x).
        const auto u = ( dropped + 1 ) % 3;
        const auto v = ( dropped + 2 ) % 3;
        return Point2D{ { point.value( u ), point.value( v ) } };
    }

    bool is_degenerate( const Triangle3D& triangle )
    {
        const auto& v = triangle.vertices();
        const auto dropped = dropped_axis( triangle );
        // Collinear 3D vertices project to collinear points whichever axis is dropped, giving
        // Side::zero.
        return detail::orientation_2d( projected( v[0], dropped ),
                   projected( v[1], dropped ), projected( v[2], dropped ),
                   SEGMENT_TRIANGLE_CALLER )
               == Side::zero;
    }

    // A segment of the triangle's plane meets the closed triangle.
    bool coplanar_segment_meets(
        const Segment3D& segment, const Triangle3D& triangle )
    {
        const auto dropped = dropped_axis( triangle );
        const auto& v = triangle.vertices();
        const Triangle2D flat{ projected( v[0], dropped ),
            projected( v[1], dropped ), projected( v[2], dropped ) };
        const Segment2D flat_segment{ projected(
                                          segment.vertices()[0], dropped ),
            projected( segment.vertices()[1], dropped ) };
        // An end in the closed flat triangle settles it; the edge tests below catch a segment with
        // both ends outside that passes through it.
        for( const auto& end : flat_segment.vertices() )
        {
            if( point_triangle_position( end, flat ) != Position::outside )
            {
                return true;
            }
        }
        for( index_t e = 0; e < 3; e++ )
        {
            const Segment2D side{ flat.vertices()[e],
                flat.vertices()[( e + 1 ) % 3] };
            // first != outside counts a crossing, an end touching the edge, and a collinear
            // overlap with the edge (parallel).
            if( segment_segment_intersection_detection( flat_segment, side )
                    .first
                != Position::outside )
            {
                return true;
            }
        }
        return false;
    }

    // The line through p and q meets the closed triangle at one point (the
    // segment is known to cross the plane): where, from the sides of the
    // triangle's edges seen along the line.
    Position line_position_on_triangle(
        const Point3D& p, const Point3D& q, const Triangle3D& triangle )
    {
        const auto& v = triangle.vertices();
        std::array< Side, 3 > sides;
        // Edge e runs from v[e] to v[(e + 1) % 3]; the line meets the closed triangle when no two
        // of these signs are opposite.
        for( index_t e = 0; e < 3; e++ )
        {
            sides[e] = orientation( p, q, v[e], v[( e + 1 ) % 3] );
        }
        bool has_positive{ false };
        bool has_negative{ false };
        index_t nb_zeros = 0;
        index_t zero_edge = 0;
        for( index_t e = 0; e < 3; e++ )
        {
            has_positive = has_positive || sides[e] == Side::positive;
            has_negative = has_negative || sides[e] == Side::negative;
            if( sides[e] == Side::zero )
            {
                nb_zeros++;
                zero_edge = e;
            }
        }
        if( has_positive && has_negative )
        {
            return Position::outside;
        }
        if( nb_zeros == 0 )
        {
            return Position::inside;
        }
        if( nb_zeros == 1 )
        {
            // Relies on edge0, edge1, edge2 being consecutive in Position: zero_edge 2 gives
            // edge2.
            return static_cast< Position >(
                static_cast< index_t >( Position::edge0 ) + zero_edge );
        }
        // Two edges through the line: their common vertex. Edges e and e + 1
        // share vertex e + 1.
        for( index_t e = 0; e < 3; e++ )
        {
            // E.g. sides[2] and sides[0] zero: e = 2 gives vertex0, the end of edge 2 and start of
            // edge 0. Relies on vertex0 to vertex2 being consecutive.
            if( sides[e] == Side::zero && sides[( e + 1 ) % 3] == Side::zero )
            {
                return static_cast< Position >(
                    static_cast< index_t >( Position::vertex0 )
                    + ( e + 1 ) % 3 );
            }
        }
        return Position::outside;
    }

    // segment0 is a single point: where it lies on segment1.
    std::pair< Position, Position > point_on_segment(
        const Segment2D& point, const Segment2D& segment )
    {
        const auto position =
            point_segment_position( point.vertices()[0], segment );
        if( position == Position::outside )
        {
            return { Position::outside, Position::outside };
        }
        // The point is both ends of its own segment and is reported as vertex0.
        return { Position::vertex0, position };
    }
} // namespace

namespace morvel
{
    Position segment_plane_intersection_detection(
        const Segment3D& segment, const Plane& plane )
    {
        // Each end's side comes from the exact point_side_to_plane, shared with the 2D line case
        // through segment_position_from.
        return segment_position_from(
            segment, [&plane]( const Point3D& point ) {
                return point_side_to_plane( point, plane );
            } );
    }

    Position segment_line_intersection_detection(
        const Segment2D& segment, const InfiniteLine2D& line )
    {
        return segment_position_from( segment, [&line]( const Point2D& point ) {
            return point_side_to_line( point, line );
        } );
    }

    std::pair< Position, Position > segment_segment_intersection_detection(
        const Segment2D& segment0, const Segment2D& segment1 )
    {
        constexpr std::pair< Position, Position > apart{ Position::outside,
            Position::outside };
        if( is_point( segment0 ) )
        {
            return point_on_segment( segment0, segment1 );
        }
        if( is_point( segment1 ) )
        {
            // The helper answers with the point first, so the pair is swapped back to { on
            // segment0, on segment1 }.
            const auto [on1, on0] = point_on_segment( segment1, segment0 );
            return { on0, on1 };
        }
        const auto& vertices0 = segment0.vertices();
        const auto& vertices1 = segment1.vertices();
        // Both sides are zero only when segment0 lies on segment1's line; parallel segments off
        // that line give equal nonzero sides, hence outside, and end as apart below.
        const auto on0 = position_from_sides(
            point_side_to_segment( vertices0[0], segment1 ),
            point_side_to_segment( vertices0[1], segment1 ) );
        if( on0 == Position::parallel )
        {
            if( collinear_overlap( segment0, segment1 ) )
            {
                return { Position::parallel, Position::parallel };
            }
            return apart;
        }
        const auto on1 = position_from_sides(
            point_side_to_segment( vertices1[0], segment0 ),
            point_side_to_segment( vertices1[1], segment0 ) );
        // Each segment must be crossed or touched by the other's line: segment0's ends on opposite
        // sides of segment1's line while segment1's ends are both on one side of segment0 gives
        // on1 outside and no meeting.
        if( on0 == Position::outside || on1 == Position::outside )
        {
            return apart;
        }
        return { on0, on1 };
    }

    std::pair< Position, Position > segment_triangle_intersection_detection(
        const Segment3D& segment, const Triangle3D& triangle )
    {
        constexpr std::pair< Position, Position > apart{ Position::outside,
            Position::outside };
        // Collinear vertices give no plane for the orientations below, so such a triangle meets
        // nothing.
        if( is_degenerate( triangle ) )
        {
            return apart;
        }
        const auto& v = triangle.vertices();
        const auto& ends = segment.vertices();
        if( is_point( segment ) )
        {
            // A zero-length segment must lie on the triangle's plane before its position on the
            // triangle is asked.
            if( orientation( v[0], v[1], v[2], ends[0] ) != Side::zero )
            {
                return apart;
            }
            const auto on_triangle =
                point_triangle_position( ends[0], triangle );
            if( on_triangle == Position::outside )
            {
                return apart;
            }
            return { Position::vertex0, on_triangle };
        }
        // The sides of the ends relative to the triangle's plane, as the exact orientations of
        // (v0, v1, v2, end).
        const auto on_segment =
            position_from_sides( orientation( v[0], v[1], v[2], ends[0] ),
                orientation( v[0], v[1], v[2], ends[1] ) );
        if( on_segment == Position::outside )
        {
            return apart;
        }
        if( on_segment == Position::parallel )
        {
            // Both ends on the plane: the question is answered in 2D on the projection.
            if( coplanar_segment_meets( segment, triangle ) )
            {
                return { Position::parallel, Position::parallel };
            }
            return apart;
        }
        // The segment meets the plane at exactly one point within it, so where the line through
        // its ends hits the triangle is where the segment does.
        const auto on_triangle =
            line_position_on_triangle( ends[0], ends[1], triangle );
        if( on_triangle == Position::outside )
        {
            return apart;
        }
        return { on_segment, on_triangle };
    }
} // namespace morvel
