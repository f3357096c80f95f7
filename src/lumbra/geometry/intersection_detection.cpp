#include <lumbra/geometry/intersection_detection.hpp>

#include <lumbra/geometry/predicates.hpp>

namespace
{
    using namespace morvel;

    // The answer for a segment whose ends lie on the given sides of a
    // figure.
    Position position_from_sides( Side side0, Side side1 )
    {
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
        return side0 == side1 ? Position::outside : Position::inside;
    }

    template < index_t dimension >
    bool is_point( const Segment< dimension >& segment )
    {
        return segment.vertices()[0] == segment.vertices()[1];
    }

    template < typename SideOf, index_t dimension >
    Position segment_position_from( const Segment< dimension >& segment,
        const SideOf& side_of )
    {
        const auto& vertices = segment.vertices();
        const auto side0 = side_of( vertices[0] );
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
        for( const auto& vertex : segment1.vertices() )
        {
            if( point_segment_position( vertex, segment0 ) != Position::outside )
            {
                return true;
            }
        }
        for( const auto& vertex : segment0.vertices() )
        {
            if( point_segment_position( vertex, segment1 ) != Position::outside )
            {
                return true;
            }
        }
        return false;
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
        return { Position::vertex0, position };
    }
} // namespace

namespace morvel
{
    Position segment_plane_intersection_detection(
        const Segment3D& segment, const Plane& plane )
    {
        return segment_position_from( segment, [&plane]( const Point3D& point ) {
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
            const auto [on1, on0] = point_on_segment( segment1, segment0 );
            return { on0, on1 };
        }
        const auto& vertices0 = segment0.vertices();
        const auto& vertices1 = segment1.vertices();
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
        if( on0 == Position::outside || on1 == Position::outside )
        {
            return apart;
        }
        return { on0, on1 };
    }
} // namespace morvel
