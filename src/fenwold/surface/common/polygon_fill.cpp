/*
 * Triangulates a closed polygon, given as points in order, by cutting off one corner triangle at a
 * time and dropping its middle vertex until three vertices remain. At each step ears are preferred
 * over other corners, and among corners of the same kind the best-shaped triangle wins. The ear
 * test needs the polygon's winding, so in 2D the signed area is computed once before the loop. In
 * 3D no corner is rejected, so shape alone decides. The result lists indices into the input, one
 * triple per triangle, n−2 triples for n ≥ 3 points.
 */
#include <fenwold/surface/common/internal/polygon_fill.hpp>

#include <lumbra/geometry/normal.hpp>
#include <lumbra/geometry/position.hpp>
#include <lumbra/geometry/triangle.hpp>
#include <lumbra/geometry/vector.hpp>

namespace morvel
{
    namespace detail
    {
        namespace
        {
            // Scores how close to equilateral a triangle is as its area over the sum of its
            // squared sides. An equilateral triangle of side 1 gives about 0.433 / 3 ≈ 0.144 and a
            // flat one gives 0. Coincident points also give 0 instead of a division by zero.
            template < index_t dimension >
            double shape( const Point< dimension >& a,
                const Point< dimension >& b, const Point< dimension >& c )
            {
                const auto sides = Vector< dimension >{ a, b }.length2()
                                   + Vector< dimension >{ b, c }.length2()
                                   + Vector< dimension >{ c, a }.length2();
                return sides > 0.
                           ? triangle_area( Triangle< dimension >{ a, b, c } )
                                 / sides
                           : 0.;
            }

            /// Twice the signed area of the polygon.
            double signed_area( std::span< const Point2D > polygon )
            {
                // Shoelace sum over each edge p→q, with the last point wrapping to the first. The
                // unit square (0,0),(1,0),(1,1),(0,1) listed anticlockwise gives 2, and listed
                // clockwise gives −2.
                double area{ 0 };
                for( std::size_t i = 0; i < polygon.size(); i++ )
                {
                    const auto& p = polygon[i];
                    const auto& q = polygon[( i + 1 ) % polygon.size()];
                    area += p.value( 0 ) * q.value( 1 )
                            - q.value( 0 ) * p.value( 1 );
                }
                return area;
            }

            /// In the plane, a corner is cut off only when its triangle
            /// turns the way the polygon does and holds no other vertex left:
            /// a corner past a reflex vertex would lay its triangle outside
            /// the polygon, over the triangles around it.
            template < index_t dimension >
            bool is_ear( std::span< const Point< dimension > > polygon,
                std::span< const index_t > left,
                const std::array< index_t, 3 >& corner, double orientation )
            {
                // Outside the plane there is no winding to compare, so every corner counts as an
                // ear.
                if constexpr( dimension == 2 )
                {
                    const Triangle2D triangle{ polygon[corner[0]],
                        polygon[corner[1]], polygon[corner[2]] };
                    // A zero product also rejects the corner, whether the corner is flat or the
                    // whole polygon has zero area.
                    if( triangle_signed_area( triangle ) * orientation <= 0. )
                    {
                        return false;
                    }
                    // Each test scans every vertex still left; a vertex on the triangle's edge or
                    // corner blocks the ear, since only a vertex strictly outside passes.
                    for( const auto vertex : left )
                    {
                        if( vertex != corner[0] && vertex != corner[1]
                            && vertex != corner[2]
                            && point_triangle_position(
                                   polygon[vertex], triangle )
                                   != Position::outside )
                        {
                            return false;
                        }
                    }
                }
                return true;
            }
        } // namespace

        template < index_t dimension >
        std::vector< std::array< index_t, 3 > > polygon_fill(
            std::span< const Point< dimension > > polygon )
        {
            std::vector< std::array< index_t, 3 > > triangles;
            // Fewer than three points make no triangle, so the result is empty.
            if( polygon.size() < 3 )
            {
                return triangles;
            }
            // Holds the input indices still in the ring, in polygon order; erasing one index keeps
            // its two neighbours adjacent.
            std::vector< index_t > left( polygon.size() );
            for( index_t i = 0; i < left.size(); i++ )
            {
                left[i] = i;
            }
            // Stays zero in 3D, where is_ear ignores it.
            double orientation{ 0 };
            if constexpr( dimension == 2 )
            {
                orientation = signed_area( polygon );
            }
            // Each step takes one vertex out.
            while( left.size() > 3 )
            {
                const auto size = left.size();
                // The corner at ring position i: the previous, current and next index, wrapping at
                // both ends.
                const auto corner = [&]( std::size_t i ) {
                    return std::array< index_t, 3 >{
                        left[( i + size - 1 ) % size], left[i],
                        left[( i + 1 ) % size]
                    };
                };
                std::size_t best = 0;
                // Starting at −1 lets a corner that scores 0 still be picked, so some corner is
                // always chosen.
                double best_shape = -1.;
                bool best_is_ear{ false };
                for( std::size_t i = 0; i < size; i++ )
                {
                    const auto [a, b, c] = corner( i );
                    const auto value = shape< dimension >(
                        polygon[a], polygon[b], polygon[c] );
                    // Where no corner is an ear (a polygon that crosses
                    // itself), the best shaped one goes all the same.
                    const auto ear = is_ear< dimension >(
                        polygon, left, corner( i ), orientation );
                    // The first ear found resets the score, so it beats every non-ear seen before
                    // it, and later non-ears are skipped.
                    if( ear && !best_is_ear )
                    {
                        best_is_ear = true;
                        best_shape = -1.;
                    }
                    // The strict comparison keeps the earliest corner on ties.
                    if( ear == best_is_ear && value > best_shape )
                    {
                        best = i;
                        best_shape = value;
                    }
                }
                // The triple keeps ring order, so in 2D a cut ear winds the same way as the
                // polygon.
                triangles.push_back( corner( best ) );
                left.erase(
                    left.begin() + static_cast< std::ptrdiff_t >( best ) );
            }
            // The last three indices form the final triangle without any test.
            triangles.push_back( { left[0], left[1], left[2] } );
            return triangles;
        }

        // Only the 2D and 3D versions are built.
        template std::vector< std::array< index_t, 3 > > polygon_fill< 2 >(
            std::span< const Point2D > );
        template std::vector< std::array< index_t, 3 > > polygon_fill< 3 >(
            std::span< const Point3D > );
    } // namespace detail
} // namespace morvel
