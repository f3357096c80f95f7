/*
 * Checks detail::polygon_fill on plane polygons with reflex corners, each in both orientations. A
 * polygon of n corners must give n - 2 triangles. Each triangle's signed area must have the same
 * sign as the polygon's, and the areas must add up to the polygon's own area, computed by
 * polygon_area.
 */
#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <fenwold/surface/common/internal/polygon_fill.hpp>
#include <lumbra/geometry/normal.hpp>
#include <lumbra/geometry/triangle.hpp>

namespace
{
    using namespace morvel;

    // Shoelace formula, with the index wrapping to close the loop; positive for counter-clockwise
    // order. For the unit square (0, 0), (1, 0), (1, 1), (0, 1), the terms 0, 1, 1, 0 times 0.5
    // give 1.
    double polygon_area( const std::vector< Point2D >& polygon )
    {
        double area{ 0 };
        for( std::size_t i = 0; i < polygon.size(); i++ )
        {
            const auto& p = polygon[i];
            const auto& q = polygon[( i + 1 ) % polygon.size()];
            area +=
                0.5
                * ( p.value( 0 ) * q.value( 1 ) - q.value( 0 ) * p.value( 1 ) );
        }
        return area;
    }

    // Simple polygons with reflex corners, both ways round: every triangle
    // turns the way the polygon does and together they cover its area
    // once, so none lies outside it.
    TEST( PolygonFill, triangles_of_a_plane_polygon_stay_inside_it )
    {
        const std::vector< std::pair< std::string, std::vector< Point2D > > >
            rows{
                { "quad with one reflex corner",
                    { Point2D{ { 0, 0.6 } }, Point2D{ { 0.18, 0.46 } },
                        Point2D{ { 0.06, 0.7 } }, Point2D{ { 0.18, 1 } } } },
                { "dart", { Point2D{ { 0, 0 } }, Point2D{ { 2, 1 } },
                              Point2D{ { 0, 2 } }, Point2D{ { 1.8, 1 } } } },
                { "comb", { Point2D{ { 0, 0 } }, Point2D{ { 4, 0 } },
                              Point2D{ { 4, 3 } }, Point2D{ { 3, 3 } },
                              Point2D{ { 3, 0.2 } }, Point2D{ { 2.5, 3 } },
                              Point2D{ { 1.5, 3 } }, Point2D{ { 1, 0.2 } },
                              Point2D{ { 0.5, 3 } }, Point2D{ { 0, 3 } } } },
            };
        for( const auto& [name, given] : rows )
        {
            for( const bool reversed : { false, true } )
            {
                SCOPED_TRACE( name + ( reversed ? ", reversed" : "" ) );
                auto polygon = given;
                if( reversed )
                {
                    // Reversing flips the sign of the area, so both signs of the check below are
                    // exercised.
                    std::reverse( polygon.begin(), polygon.end() );
                }
                const auto area = polygon_area( polygon );
                const auto triangles = detail::polygon_fill< 2 >(
                    std::span< const Point2D >{ polygon } );
                // For the comb: 10 corners, 8 triangles.
                ASSERT_EQ( triangles.size(), polygon.size() - 2 );
                double covered{ 0 };
                for( const auto& [a, b, c] : triangles )
                {
                    const auto signed_area = triangle_signed_area(
                        Triangle2D{ polygon[a], polygon[b], polygon[c] } );
                    // A positive product means the triangle turns the same way as the polygon,
                    // whichever way that is.
                    EXPECT_GT( signed_area * area, 0. );
                    covered += signed_area;
                }
                EXPECT_NEAR( covered, area, 1e-12 );
            }
        }
    }
} // namespace
