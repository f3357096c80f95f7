#include <fenwold/surface/common/internal/polygon_fill.hpp>

#include <lumbra/geometry/normal.hpp>
#include <lumbra/geometry/triangle.hpp>
#include <lumbra/geometry/vector.hpp>

namespace morvel
{
    namespace detail
    {
        namespace
        {
            template < index_t dimension >
            double shape( const Point< dimension >& a,
                const Point< dimension >& b,
                const Point< dimension >& c )
            {
                const auto sides = Vector< dimension >{ a, b }.length2()
                                   + Vector< dimension >{ b, c }.length2()
                                   + Vector< dimension >{ c, a }.length2();
                return sides > 0.
                           ? triangle_area( Triangle< dimension >{ a, b, c } ) / sides
                           : 0.;
            }
        } // namespace

        template < index_t dimension >
        std::vector< std::array< index_t, 3 > > polygon_fill(
            std::span< const Point< dimension > > polygon )
        {
            std::vector< std::array< index_t, 3 > > triangles;
            if( polygon.size() < 3 )
            {
                return triangles;
            }
            std::vector< index_t > left( polygon.size() );
            for( index_t i = 0; i < left.size(); i++ )
            {
                left[i] = i;
            }
            // Each step takes one vertex out.
            while( left.size() > 3 )
            {
                const auto size = left.size();
                const auto corner = [&]( std::size_t i ) {
                    return std::array< index_t, 3 >{ left[( i + size - 1 ) % size],
                        left[i], left[( i + 1 ) % size] };
                };
                std::size_t best = 0;
                double best_shape = -1.;
                for( std::size_t i = 0; i < size; i++ )
                {
                    const auto [a, b, c] = corner( i );
                    const auto value =
                        shape< dimension >( polygon[a], polygon[b], polygon[c] );
                    if( value > best_shape )
                    {
                        best = i;
                        best_shape = value;
                    }
                }
                triangles.push_back( corner( best ) );
                left.erase( left.begin() + static_cast< std::ptrdiff_t >( best ) );
            }
            triangles.push_back( { left[0], left[1], left[2] } );
            return triangles;
        }

        template std::vector< std::array< index_t, 3 > > polygon_fill< 2 >(
            std::span< const Point2D > );
        template std::vector< std::array< index_t, 3 > > polygon_fill< 3 >(
            std::span< const Point3D > );
    } // namespace detail
} // namespace morvel
