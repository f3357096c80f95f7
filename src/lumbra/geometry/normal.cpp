#include <lumbra/geometry/normal.hpp>

#include <cmath>
#include <lumbra/basic/tolerances.hpp>

namespace
{
    using namespace morvel;

    // The rounding error of a cross product is about the machine epsilon
    // times the product of the two edge lengths: below this sine the
    // direction it gives is noise.
    constexpr double MIN_SINE = 1e-12;

    // The cyclic rotations of a triangle have the same cross product; taking
    // the two edges out of the vertex opposite the longest edge multiplies
    // the two shortest edges, which keeps the rounding error smallest.
    template < index_t dimension >
    std::array< Vector< dimension >, 2 > shortest_edges(
        const Triangle< dimension >& triangle )
    {
        const auto& vertices = triangle.vertices();
        local_index_t longest{ 0 };
        double longest_length2{ -1. };
        for( local_index_t edge = 0; edge < 3; edge++ )
        {
            const auto length2 = Vector< dimension >{ vertices[edge],
                vertices[( edge + 1 ) % 3] }
                                     .length2();
            if( length2 > longest_length2 )
            {
                longest = edge;
                longest_length2 = length2;
            }
        }
        const auto& apex = vertices[( longest + 2 ) % 3];
        return { Vector< dimension >{ apex, vertices[longest] },
            Vector< dimension >{ apex, vertices[( longest + 1 ) % 3] } };
    }

    std::optional< Vector3D > unit_normal(
        const Vector3D& area_vector, double edge_length_product )
    {
        const auto length = area_vector.length();
        // Vector::normalize refuses lengths not above NULL_LENGTH.
        if( !( length > NULL_LENGTH )
            || !( length > MIN_SINE * edge_length_product ) )
        {
            return std::nullopt;
        }
        return area_vector / length;
    }
} // namespace

namespace morvel
{
    std::optional< Vector3D > triangle_normal( const Triangle3D& triangle )
    {
        const auto edges = shortest_edges( triangle );
        return unit_normal(
            edges[0].cross( edges[1] ), edges[0].length() * edges[1].length() );
    }

    double triangle_signed_area( const Triangle2D& triangle )
    {
        const auto edges = shortest_edges( triangle );
        return 0.5 * dot_perpendicular( edges[0], edges[1] );
    }

    template < index_t dimension >
    double triangle_area( const Triangle< dimension >& triangle )
    {
        if constexpr( dimension == 2 )
        {
            return std::fabs( triangle_signed_area( triangle ) );
        }
        else
        {
            const auto edges = shortest_edges( triangle );
            return 0.5 * edges[0].cross( edges[1] ).length();
        }
    }

    std::optional< Vector3D > polygon_normal(
        std::span< const Point3D > vertices )
    {
        if( vertices.size() < 3 )
        {
            return std::nullopt;
        }
        if( vertices.size() == 3 )
        {
            return triangle_normal(
                Triangle3D{ vertices[0], vertices[1], vertices[2] } );
        }
        const auto& origin = vertices[0];
        Vector3D area_vector;
        double edge_length_product{ 0. };
        for( std::size_t v = 1; v + 1 < vertices.size(); v++ )
        {
            const Vector3D edge0{ origin, vertices[v] };
            const Vector3D edge1{ origin, vertices[v + 1] };
            area_vector = area_vector + edge0.cross( edge1 );
            edge_length_product += edge0.length() * edge1.length();
        }
        return unit_normal( area_vector, edge_length_product );
    }

    template double triangle_area( const Triangle2D& );
    template double triangle_area( const Triangle3D& );
} // namespace morvel
