#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/geometry/position.hpp>

#include <support/points.hpp>

namespace
{
    using namespace morvel;
    using test::p2;
    using test::p3;

    struct Case2D
    {
        Point2D point;
        Position expected;
    };

    // Triangle (0, 0), (4, 0), (0, 4): edge 0 on y = 0, edge 1 on x + y = 4,
    // edge 2 on x = 0.
    std::vector< Case2D > right_triangle_cases()
    {
        const auto above = std::nextafter( 0.75, 1. );
        const auto below = std::nextafter( 0.75, 0. );
        return {
            { p2( 1., 1. ), Position::inside },
            { p2( 0., 0. ), Position::vertex0 },
            { p2( 4., 0. ), Position::vertex1 },
            { p2( 0., 4. ), Position::vertex2 },
            { p2( 2., 0. ), Position::edge0 },
            { p2( 2., 2. ), Position::edge1 },
            { p2( 0., 2. ), Position::edge2 },
            { p2( 3.25, 0.75 ), Position::edge1 },
            // One ulp off the hypotenuse, on either side.
            { p2( 3.25, above ), Position::outside },
            { p2( 3.25, below ), Position::inside },
            { p2( 1e-300, 1. ), Position::inside },
            { p2( -1e-300, 1. ), Position::outside },
            // On an edge's line but beyond the triangle.
            { p2( -1., 0. ), Position::outside },
            { p2( 5., -1. ), Position::outside },
            { p2( 0., 4.5 ), Position::outside },
            { p2( 3., 3. ), Position::outside },
        };
    }

    // Vertex k of the triangle rotated by r is vertex (k + r) % 3 of the
    // original one, and so is edge k.
    Position rotated( Position position, int rotation )
    {
        const auto value = static_cast< int >( position );
        if( value >= 2 && value <= 4 )
        {
            return static_cast< Position >(
                2 + ( value - 2 + 3 - rotation ) % 3 );
        }
        if( value >= 5 && value <= 7 )
        {
            return static_cast< Position >(
                5 + ( value - 5 + 3 - rotation ) % 3 );
        }
        return position;
    }

    TEST( Position, point_in_triangle_2d_any_vertex_order )
    {
        const std::array< Point2D, 3 > v{ p2( 0., 0. ), p2( 4., 0. ),
            p2( 0., 4. ) };
        for( const auto& test : right_triangle_cases() )
        {
            for( int r = 0; r < 3; r++ )
            {
                const Triangle2D triangle{ v[r], v[( r + 1 ) % 3],
                    v[( r + 2 ) % 3] };
                EXPECT_EQ( point_triangle_position( test.point, triangle ),
                    rotated( test.expected, r ) )
                    << test.point.string() << " rotation " << r;
            }
            // Clockwise: (v0, v2, v1) swaps vertices 1 and 2, edges 0 and 2
            // keep their lines but edge 0 becomes (v0, v2) = old edge 2.
            const Triangle2D clockwise{ v[0], v[2], v[1] };
            auto expected = test.expected;
            switch( test.expected )
            {
            case Position::vertex1:
                expected = Position::vertex2;
                break;
            case Position::vertex2:
                expected = Position::vertex1;
                break;
            case Position::edge0:
                expected = Position::edge2;
                break;
            case Position::edge2:
                expected = Position::edge0;
                break;
            default:
                break;
            }
            EXPECT_EQ(
                point_triangle_position( test.point, clockwise ), expected )
                << test.point.string() << " clockwise";
        }
    }

    // Points (0.5 + i u, 0.5 + j u), u = 2^-53, against a clockwise triangle
    // whose edge 0 runs along y = x, with the interior below it: the point
    // is inside for j < i, on edge 0 for j = i and outside for j > i, while
    // plain doubles misjudge many of them.
    TEST( Position, point_near_an_edge_is_placed_exactly )
    {
        const Triangle2D triangle{ p2( -12., -12. ), p2( 24., 24. ),
            p2( 24., -12. ) };
        const Triangle3D triangle3{ p3( -12., -12., 1. ), p3( 24., 24., 1. ),
            p3( 24., -12., 1. ) };
        for( int i = 0; i < 64; i++ )
        {
            for( int j = 0; j < 64; j++ )
            {
                const auto x = 0.5 + i * 0x1p-53;
                const auto y = 0.5 + j * 0x1p-53;
                const auto expected = j < i    ? Position::inside
                                      : j == i ? Position::edge0
                                               : Position::outside;
                EXPECT_EQ(
                    point_triangle_position( p2( x, y ), triangle ), expected )
                    << i << " " << j;
                EXPECT_EQ( point_triangle_position( p3( x, y, 1. ), triangle3 ),
                    expected )
                    << i << " " << j;
            }
        }
    }

    TEST( Position, point_in_triangle_3d_on_planes_of_any_orientation )
    {
        // The 2D cases lifted onto planes whose normals point along each
        // axis, and onto a slanted plane whose normal is largest along z:
        // there a lifted point may be rounded off the plane along z, which
        // the projection drops.
        const auto lift = [&]( const Point2D& p, int plane ) {
            const auto x = p.value( 0 );
            const auto y = p.value( 1 );
            switch( plane )
            {
            case 0:
                return p3( x, y, 7. );
            case 1:
                return p3( x, -3., y );
            case 2:
                return p3( 2., x, y );
            default:
                return p3( x, y, ( x + 2. * y ) / 8. + 1. );
            }
        };
        for( int plane = 0; plane < 4; plane++ )
        {
            const Triangle3D triangle{ lift( p2( 0., 0. ), plane ),
                lift( p2( 4., 0. ), plane ), lift( p2( 0., 4. ), plane ) };
            for( const auto& test : right_triangle_cases() )
            {
                const auto point = lift( test.point, plane );
                EXPECT_EQ(
                    point_triangle_position( point, triangle ), test.expected )
                    << point.string() << " plane " << plane;
            }
        }
    }

    TEST( Position, degenerate_triangles )
    {
        const struct
        {
            Triangle2D triangle;
            Point2D point;
            Position expected;
        } cases[] = {
            { { p2( 0., 0. ), p2( 1., 1. ), p2( 2., 2. ) }, p2( 0.5, 0.5 ),
                Position::parallel },
            { { p2( 0., 0. ), p2( 1., 1. ), p2( 2., 2. ) }, p2( 2., 2. ),
                Position::parallel },
            { { p2( 0., 0. ), p2( 1., 1. ), p2( 2., 2. ) }, p2( 3., 3. ),
                Position::outside },
            { { p2( 0., 0. ), p2( 1., 1. ), p2( 2., 2. ) }, p2( 0., 1. ),
                Position::outside },
            { { p2( 1., 1. ), p2( 1., 1. ), p2( 1., 1. ) }, p2( 1., 1. ),
                Position::parallel },
            { { p2( 1., 1. ), p2( 1., 1. ), p2( 1., 1. ) }, p2( 1., 2. ),
                Position::outside },
        };
        for( const auto& test : cases )
        {
            EXPECT_EQ( point_triangle_position( test.point, test.triangle ),
                test.expected )
                << test.point.string();
            const auto& v = test.triangle.vertices();
            const auto lift = []( const Point2D& p ) {
                return p3( p.value( 0 ), 3. * p.value( 1 ), p.value( 1 ) );
            };
            EXPECT_EQ(
                point_triangle_position( lift( test.point ),
                    Triangle3D{ lift( v[0] ), lift( v[1] ), lift( v[2] ) } ),
                test.expected )
                << test.point.string() << " in 3D";
        }
    }

    TEST( Position, point_on_segment )
    {
        const Segment2D segment{ p2( 1., 1. ), p2( 3., 2. ) };
        const Segment3D segment3{ p3( 1., 1., -1. ), p3( 3., 2., 5. ) };
        const auto lift = []( const Point2D& p ) {
            // On the line of segment3 when p is on the line of segment.
            const auto t = ( p.value( 0 ) - 1. ) / 2.;
            return p3( p.value( 0 ), p.value( 1 ), -1. + 6. * t );
        };
        const std::vector< Case2D > cases{
            { p2( 1., 1. ), Position::vertex0 },
            { p2( 3., 2. ), Position::vertex1 },
            { p2( 2., 1.5 ), Position::inside },
            { p2( 2.5, 1.75 ), Position::inside },
            { p2( 5., 3. ), Position::outside },
            { p2( -1., 0. ), Position::outside },
            { p2( 2., std::nextafter( 1.5, 2. ) ), Position::outside },
            { p2( 2., 1. ), Position::outside },
        };
        for( const auto& test : cases )
        {
            EXPECT_EQ(
                point_segment_position( test.point, segment ), test.expected )
                << test.point.string();
            EXPECT_EQ( point_segment_position( lift( test.point ), segment3 ),
                test.expected )
                << test.point.string() << " in 3D";
        }
        // Off the line in 3D only (same x and y as an inside point).
        EXPECT_EQ( point_segment_position( p3( 2., 1.5, 2.5 ), segment3 ),
            Position::outside );
        const Segment2D point_segment{ p2( 1., 1. ), p2( 1., 1. ) };
        EXPECT_EQ( point_segment_position( p2( 1., 1. ), point_segment ),
            Position::vertex0 );
        EXPECT_EQ( point_segment_position( p2( 1., 2. ), point_segment ),
            Position::outside );
    }

    TEST( Position, numeric_values_are_stable )
    {
        EXPECT_EQ( static_cast< int >( Position::outside ), 0 );
        EXPECT_EQ( static_cast< int >( Position::inside ), 1 );
        EXPECT_EQ( static_cast< int >( Position::vertex0 ), 2 );
        EXPECT_EQ( static_cast< int >( Position::vertex1 ), 3 );
        EXPECT_EQ( static_cast< int >( Position::parallel ), 19 );
    }
} // namespace
