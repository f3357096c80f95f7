/*
 * Locates a point on a segment or a triangle using only the exact 2D orientation predicate. 3D
 * inputs are reduced to 2D by dropping one coordinate, which changes no value. Segments are
 * decided by vertex equality, then collinearity, then a coordinate comparison along one axis.
 * Triangles take their own orientation first, then test the point against the line of each edge.
 * Collinear triangles fall back to segment tests on their three edges and report parallel.
 */
#include <lumbra/geometry/position.hpp>

#include <lumbra/geometry/predicates.hpp>

namespace
{
    using namespace morvel;

    // Index k of these tables is the vertex or edge number k of the triangle.
    constexpr Position VERTEX_POSITIONS[3] = { Position::vertex0,
        Position::vertex1, Position::vertex2 };
    constexpr Position EDGE_POSITIONS[3] = { Position::edge0, Position::edge1,
        Position::edge2 };

    // The kept coordinates stay in cyclic order (axis + 1, axis + 2), so a projected orientation
    // has the sign of that component of the 3D cross product; dropping axis 1 maps (1, 2, 3) to
    // (3, 1).
    Point2D projection( const Point3D& point, index_t dropped_axis )
    {
        return Point2D{ std::array< double, 2 >{
            point.value( ( dropped_axis + 1 ) % 3 ),
            point.value( ( dropped_axis + 2 ) % 3 ) } };
    }

    bool collinear( const Point2D& point, const Segment2D& segment )
    {
        const auto& vertices = segment.vertices();
        // Zero only when the three coordinate pairs are exactly collinear.
        return detail::orientation_2d(
                   vertices[0], vertices[1], point, "point_segment_position" )
               == Side::zero;
    }

    // The three points are collinear in space exactly when their three
    // axis-aligned projections are: those determinants are the components of
    // the cross product (s1 - s0) x (point - s0).
    bool collinear( const Point3D& point, const Segment3D& segment )
    {
        const auto& vertices = segment.vertices();
        for( index_t axis = 0; axis < 3; axis++ )
        {
            if( !collinear( projection( point, axis ),
                    Segment2D{ projection( vertices[0], axis ),
                        projection( vertices[1], axis ) } ) )
            {
                return false;
            }
        }
        return true;
    }

    template < index_t dimension >
    Position segment_position(
        const Point< dimension >& point, const Segment< dimension >& segment )
    {
        const auto& vertices = segment.vertices();
        // The vertex tests come before the zero-length test, so a zero-length segment answers
        // vertex0 for its own point.
        if( point == vertices[0] )
        {
            return Position::vertex0;
        }
        if( point == vertices[1] )
        {
            return Position::vertex1;
        }
        // This also keeps zero-length segments out of the loop below, which needs an axis where
        // the vertices differ.
        if( vertices[0] == vertices[1] || !collinear( point, segment ) )
        {
            return Position::outside;
        }
        // On the segment's line, the point is between the vertices exactly
        // when its coordinate is, along any axis where the vertices differ.
        for( index_t c = 0; c < dimension; c++ )
        {
            const auto v0 = vertices[0].value( c );
            const auto v1 = vertices[1].value( c );
            if( v0 != v1 )
            {
                const auto value = point.value( c );
                // Strict bounds suffice: on the line, a point equal to a vertex along a differing
                // axis is that vertex, already returned above. Segment (0, 0)-(2, 2) with point
                // (1, 1): 0 < 1 < 2, inside; (3, 3) is outside.
                const bool between = v0 < v1 ? ( v0 < value && value < v1 )
                                             : ( v1 < value && value < v0 );
                return between ? Position::inside : Position::outside;
            }
        }
        return Position::outside;
    }

    template < index_t dimension >
    Position degenerate_triangle_position(
        const Point< dimension >& point, const Triangle< dimension >& triangle )
    {
        const auto& vertices = triangle.vertices();
        // Any answer other than outside on any edge, vertex or inside, makes the point lie on the
        // flat triangle: vertices (0, 0), (1, 0), (2, 0) and point (1.5, 0) are inside edge 1.
        for( index_t e = 0; e < 3; e++ )
        {
            if( segment_position( point, Segment< dimension >{ vertices[e],
                                             vertices[( e + 1 ) % 3] } )
                != Position::outside )
            {
                return Position::parallel;
            }
        }
        return Position::outside;
    }

    // Position in a triangle of known, non-zero orientation.
    Position oriented_triangle_position( const Point2D& point,
        const Triangle2D& triangle, Side orientation, std::string_view caller )
    {
        const auto& vertices = triangle.vertices();
        std::array< bool, 3 > on_edge_line{};
        index_t nb_on_edge_lines = 0;
        for( index_t e = 0; e < 3; e++ )
        {
            const auto side = detail::orientation_2d(
                vertices[e], vertices[( e + 1 ) % 3], point, caller );
            if( side == Side::zero )
            {
                on_edge_line[e] = true;
                nb_on_edge_lines++;
            }
            else if( side != orientation )
            {
                return Position::outside;
            }
        }
        if( nb_on_edge_lines == 0 )
        {
            return Position::inside;
        }
        // On one edge line and strictly inside the other two half-planes, the point lies strictly
        // between that edge's vertices.
        if( nb_on_edge_lines == 1 )
        {
            for( index_t e = 0; e < 3; e++ )
            {
                if( on_edge_line[e] )
                {
                    return EDGE_POSITIONS[e];
                }
            }
        }
        // On two edge lines (three is impossible in a non-degenerate
        // triangle): vertex v is shared by edges v and v + 2.
        for( index_t v = 0; v < 3; v++ )
        {
            // Edge v runs from vertex v and edge v + 2 ends at it: on edges 1 and 0, v = 1 matches
            // and gives vertex1.
            if( on_edge_line[v] && on_edge_line[( v + 2 ) % 3] )
            {
                return VERTEX_POSITIONS[v];
            }
        }
        return Position::outside;
    }
} // namespace

namespace morvel
{
    Position point_segment_position(
        const Point2D& point, const Segment2D& segment )
    {
        return segment_position( point, segment );
    }

    Position point_segment_position(
        const Point3D& point, const Segment3D& segment )
    {
        return segment_position( point, segment );
    }

    Position point_triangle_position(
        const Point2D& point, const Triangle2D& triangle )
    {
        const auto& vertices = triangle.vertices();
        const auto orientation = detail::orientation_2d(
            vertices[0], vertices[1], vertices[2], "point_triangle_position" );
        if( orientation == Side::zero )
        {
            return degenerate_triangle_position( point, triangle );
        }
        return oriented_triangle_position(
            point, triangle, orientation, "point_triangle_position" );
    }

    Position point_triangle_position(
        const Point3D& point, const Triangle3D& triangle )
    {
        const auto& vertices = triangle.vertices();
        // Floating-point cross product, used only to pick a projection axis, never to decide the
        // answer.
        const auto normal = Vector3D{ vertices[0], vertices[1] }.cross(
            Vector3D{ vertices[0], vertices[2] } );
        index_t dominant = 0;
        for( index_t c = 1; c < 3; c++ )
        {
            // The largest magnitude wins and ties keep the lower axis: normal (0, 0, 2) drops z
            // and projects onto (x, y).
            if( std::fabs( normal.value( c ) )
                > std::fabs( normal.value( dominant ) ) )
            {
                dominant = c;
            }
        }
        // The rounded normal only suggests the axis: when the exact
        // projection along it is flat, another axis may still see the
        // triangle; when all three are flat, the triangle is.
        for( index_t offset = 0; offset < 3; offset++ )
        {
            const auto axis = ( dominant + offset ) % 3;
            const Triangle2D projected{ projection( vertices[0], axis ),
                projection( vertices[1], axis ),
                projection( vertices[2], axis ) };
            const auto& projected_vertices = projected.vertices();
            const auto orientation = detail::orientation_2d(
                projected_vertices[0], projected_vertices[1],
                projected_vertices[2], "point_triangle_position" );
            if( orientation != Side::zero )
            {
                // The point is projected along the same axis, and the projected triangle's
                // orientation is passed so either winding is accepted.
                return oriented_triangle_position( projection( point, axis ),
                    projected, orientation, "point_triangle_position" );
            }
        }
        // Every projection being flat means the vertices are collinear in 3D, so the edges are
        // tested as 3D segments.
        return degenerate_triangle_position( point, triangle );
    }
} // namespace morvel
