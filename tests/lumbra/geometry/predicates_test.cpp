/*
 * Checks the sign predicates for triangles, segments, tetrahedra, planes and lines on nearly
 * degenerate inputs whose exact sign is known. Exact references come from a hand derivation, from
 * long double evaluation, or from 128-bit integer arithmetic on grids scaled by powers of two.
 * Alongside each exact check, the test counts how often a plain double formula gives a different
 * sign and requires that count to be positive. A table that doubles would pass is therefore
 * flagged as too easy. The last tests fix the sign conventions and require LumbraException for NaN
 * or infinite coordinates.
 */
#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/geometry/predicates.hpp>

#include <support/points.hpp>

namespace
{
    using namespace morvel;
    using test::p2;
    using test::p3;

    constexpr double ULP_HALF = 0x1p-53; // spacing of doubles in [0.5, 1)

    // Works for double, long double, int and int128 alike. A NaN fails both comparisons and maps
    // to Side::zero.
    template < typename T >
    Side sign_of( T value )
    {
        if( value > 0 )
        {
            return Side::positive;
        }
        return value < 0 ? Side::negative : Side::zero;
    }

    // The same cross product as the predicate, but each difference and product is rounded to
    // double. This is the reference for counting failures, not for correctness.
    Side naive_orientation_2d(
        const Point2D& a, const Point2D& b, const Point2D& c )
    {
        return sign_of(
            ( b.value( 0 ) - a.value( 0 ) ) * ( c.value( 1 ) - a.value( 1 ) )
            - ( b.value( 1 ) - a.value( 1 ) )
                  * ( c.value( 0 ) - a.value( 0 ) ) );
    }

    Side naive_orientation_3d(
        const Point3D& a, const Point3D& b, const Point3D& c, const Point3D& d )
    {
        const Vector3D u{ a, b };
        const Vector3D v{ a, c };
        const Vector3D w{ a, d };
        // The scalar triple product (b - a) × (c - a) · (d - a), again rounded at every step.
        return sign_of( u.cross( v ).dot( w ) );
    }

    // Points a = (0.5 + i u, 0.5 + j u), b = (12, 12), c = (24, 24) with
    // u = 2^-53: by hand, det[b - a, c - a] = (11.5 - iu)(23.5 - ju)
    // - (11.5 - ju)(23.5 - iu) = 12 u (j - i), so the exact sign is that of
    // j - i. Every coordinate difference is exact in long double (57 bits).
    TEST( Predicates, orient2d_near_half_matches_hand_derivation )
    {
        const auto b = p2( 12., 12. );
        const auto c = p2( 24., 24. );
        // Counts sign disagreements of the plain formula, which must exceed 100 over the 4096
        // points.
        int naive_wrong = 0;
        for( int i = 0; i < 64; i++ )
        {
            for( int j = 0; j < 64; j++ )
            {
                // Adding up to 63 · 2^-53 to 0.5 stays in [0.5, 1), where the spacing is 2^-53, so
                // a is exact.
                const auto a = p2( 0.5 + i * ULP_HALF, 0.5 + j * ULP_HALF );
                const auto expected = sign_of( j - i );
                const long double ax = a.value( 0 );
                const long double ay = a.value( 1 );
                const long double extended = ( 12.L - ax ) * ( 24.L - ay )
                                             - ( 12.L - ay ) * ( 24.L - ax );
                // This checks the hand derivation itself, so a wrong reference aborts the test
                // instead of blaming the predicate.
                ASSERT_EQ( sign_of( extended ), expected ) << i << " " << j;
                if( naive_orientation_2d( a, b, c ) != expected )
                {
                    naive_wrong++;
                }
                EXPECT_EQ(
                    triangle_area_sign( Triangle2D{ a, b, c } ), expected )
                    << i << " " << j;
                // The segment b→c with point a is the cyclic order (b, c, a), which has the same
                // sign as the triangle (a, b, c).
                EXPECT_EQ(
                    point_side_to_segment( a, Segment2D{ b, c } ), expected )
                    << i << " " << j;
                // Swapping the segment's ends flips the side.
                const auto flipped = expected == Side::zero ? Side::zero
                                     : expected == Side::positive
                                         ? Side::negative
                                         : Side::positive;
                EXPECT_EQ(
                    point_side_to_segment( a, Segment2D{ c, b } ), flipped )
                    << i << " " << j;
            }
        }
        // The table is only meaningful where plain doubles fail.
        EXPECT_GT( naive_wrong, 100 );
    }

    // The same configuration lifted to space, with the apex d = (0, 0, 1):
    // the first three points lie in z = 0, so det[b - a, c - a, d - a] is
    // (d - a).z det[b - a, c - a] = 12 u (j - i).
    TEST( Predicates, orient3d_near_half_matches_hand_derivation )
    {
        const auto b = p3( 12., 12., 0. );
        const auto c = p3( 24., 24., 0. );
        const auto d = p3( 0., 0., 1. );
        int naive_wrong = 0;
        for( int i = 0; i < 64; i++ )
        {
            for( int j = 0; j < 64; j++ )
            {
                const auto a = p3( 0.5 + i * ULP_HALF, 0.5 + j * ULP_HALF, 0. );
                const auto expected = sign_of( j - i );
                if( naive_orientation_3d( a, b, c, d ) != expected )
                {
                    naive_wrong++;
                }
                // d is at height 1 above the plane z = 0, so the volume sign equals the 2D sign
                // computed above.
                EXPECT_EQ( tetrahedron_volume_sign( a, b, c, d ), expected )
                    << i << " " << j;
                // The side of d relative to the triangle a, b, c is expected to match the volume
                // sign of (a, b, c, d).
                EXPECT_EQ( point_side_to_triangle( d, Triangle3D{ a, b, c } ),
                    expected )
                    << i << " " << j;
                // An even permutation keeps the sign.
                EXPECT_EQ( tetrahedron_volume_sign( b, c, a, d ), expected )
                    << i << " " << j;
            }
        }
        // The lifted case must also defeat the plain triple product more than 100 times.
        EXPECT_GT( naive_wrong, 100 );
    }

    // Random nearly degenerate inputs on integer grids scaled by a power of
    // two: the exact signs are computed from the integers in 128 bits.
    __extension__ typedef __int128 int128;

    // Maps an integer k to k · 2^scale. ldexp only changes the exponent, and every k used fits in
    // 53 bits, so each coordinate is exact for the scales used.
    struct IntegerGrid
    {
        [[nodiscard]] double coordinate( std::int64_t k ) const
        {
            return std::ldexp( static_cast< double >( k ), scale );
        }

        int scale;
    };

    // Rounds to the nearest integer with halves away from zero, which snaps a real combination
    // back onto the grid.
    std::int64_t near( double value )
    {
        return std::llround( value );
    }

    TEST( Predicates, random_near_degenerate_inputs_match_integer_arithmetic )
    {
        // The fixed seed keeps every run on the same inputs, so failures can be reproduced by
        // scale and iteration.
        std::mt19937_64 random{ 7 };
        std::uniform_real_distribution< double > weight{ -2., 2. };
        std::uniform_int_distribution< std::int64_t > unit_step{ -1, 1 };
        std::uniform_int_distribution< std::int64_t > small_step{ -8, 8 };
        std::uniform_int_distribution< std::int64_t > factor{ 2, 3 };
        // Scales where the inline filters work, and scales that push the
        // products past overflow or into underflow.
        for( const int scale : { -40, 0, 700, -700 } )
        {
            // At scale 700, products of coordinates exceed the double range. At -700 they fall far
            // below it, so only robust evaluation can get every sign right.
            const IntegerGrid grid{ scale };
            int naive_wrong_2d = 0;
            int naive_wrong_3d = 0;
            for( int n = 0; n < 4000; n++ )
            {
                // 2D: c is a + s (b - a) rounded to the grid, moved by at
                // most one step per axis. Coordinates below 2^50 keep the
                // determinant below 2^105.
                std::uniform_int_distribution< std::int64_t > coordinate_2d{
                    -( std::int64_t{ 1 } << 50 ), std::int64_t{ 1 } << 50
                };
                // ka and kb are drawn independently. kc is then placed within a rounding step of
                // their line, so the determinant is small next to its terms.
                const std::array< std::int64_t, 2 > ka{ coordinate_2d( random ),
                    coordinate_2d( random ) };
                const std::array< std::int64_t, 2 > kb{ coordinate_2d( random ),
                    coordinate_2d( random ) };
                const auto s = weight( random );
                std::array< std::int64_t, 2 > kc;
                for( index_t c = 0; c < 2; c++ )
                {
                    kc[c] = ka[c]
                            + near( s * static_cast< double >( kb[c] - ka[c] ) )
                            + unit_step( random );
                }
                // Each difference is converted to int128 before multiplying, so the product and
                // the subtraction are exact.
                const auto expected_2d =
                    sign_of( int128{ kb[0] - ka[0] } * ( kc[1] - ka[1] )
                             - int128{ kb[1] - ka[1] } * ( kc[0] - ka[0] ) );
                const auto a =
                    p2( grid.coordinate( ka[0] ), grid.coordinate( ka[1] ) );
                const auto b =
                    p2( grid.coordinate( kb[0] ), grid.coordinate( kb[1] ) );
                const auto c =
                    p2( grid.coordinate( kc[0] ), grid.coordinate( kc[1] ) );
                // ASSERT stops at the first wrong sign and reports the scale and iteration that
                // produced it.
                ASSERT_EQ(
                    triangle_area_sign( Triangle2D{ a, b, c } ), expected_2d )
                    << scale << " " << n;
                if( naive_orientation_2d( a, b, c ) != expected_2d )
                {
                    naive_wrong_2d++;
                }

                // 3D: p2 nearly on the line p0 p1 and p3 on the plane of the
                // three, rounded to the grid. Coordinates below 2^38 keep
                // the determinant below 2^126.
                std::uniform_int_distribution< std::int64_t > coordinate_3d{
                    -( std::int64_t{ 1 } << 38 ), std::int64_t{ 1 } << 38
                };
                std::array< std::int64_t, 3 > k0, k1, k2, k3;
                const auto m = factor( random );
                const auto t = weight( random );
                for( index_t axis = 0; axis < 3; axis++ )
                {
                    k0[axis] = coordinate_3d( random );
                    k1[axis] = coordinate_3d( random );
                    // k2 lies within ±8 steps of k0 + m(k1 - k0) with m being 2 or 3, so p0, p1
                    // and p2 are nearly collinear.
                    k2[axis] = k0[axis] + m * ( k1[axis] - k0[axis] )
                               + small_step( random );
                    // k3 is s·u + t·v from k0, rounded to the grid. The same s as the 2D draw is
                    // reused. This puts p3 within rounding of the plane of the other three.
                    k3[axis] =
                        k0[axis]
                        + near( s * static_cast< double >( k1[axis] - k0[axis] )
                                + t
                                      * static_cast< double >(
                                          k2[axis] - k0[axis] ) );
                }
                int128 u[3], v[3], w[3];
                for( index_t axis = 0; axis < 3; axis++ )
                {
                    u[axis] = k1[axis] - k0[axis];
                    v[axis] = k2[axis] - k0[axis];
                    w[axis] = k3[axis] - k0[axis];
                }
                // Cofactor expansion of u · (v × w) in int128, following the bound stated above.
                const auto expected_3d =
                    sign_of( u[0] * ( v[1] * w[2] - v[2] * w[1] )
                             + u[1] * ( v[2] * w[0] - v[0] * w[2] )
                             + u[2] * ( v[0] * w[1] - v[1] * w[0] ) );
                const auto to_point =
                    [&grid]( const std::array< std::int64_t, 3 >& k ) {
                        return p3( grid.coordinate( k[0] ),
                            grid.coordinate( k[1] ), grid.coordinate( k[2] ) );
                    };
                const auto p0 = to_point( k0 );
                const auto p1 = to_point( k1 );
                // From here to the end of the loop body, the locals p2 and p3 hide the test::p2
                // and test::p3 helpers.
                const auto p2 = to_point( k2 );
                const auto p3 = to_point( k3 );
                ASSERT_EQ(
                    tetrahedron_volume_sign( p0, p1, p2, p3 ), expected_3d )
                    << scale << " " << n;
                // point_side_to_triangle must agree with the volume sign of (p0, p1, p2, p3).
                ASSERT_EQ(
                    point_side_to_triangle( p3, Triangle3D{ p0, p1, p2 } ),
                    expected_3d )
                    << scale << " " << n;
                if( naive_orientation_3d( p0, p1, p2, p3 ) != expected_3d )
                {
                    naive_wrong_3d++;
                }
            }
            // Every scale, including the overflowing and underflowing ones, must produce at least
            // one plain-double failure in both 2D and 3D.
            EXPECT_GT( naive_wrong_2d, 0 ) << scale;
            EXPECT_GT( naive_wrong_3d, 0 ) << scale;
        }
    }

    // Scaled by 2^60, a double of magnitude in [2^-8, 4) is an integer
    // below 2^62; other values are not used.
    std::optional< int128 > scaled_integer( double value )
    {
        // Multiplying by 2^60 is exact unless it overflows. A value is kept only when the result
        // is a whole number of magnitude below 2^62. For example, 0.375 becomes 0.375 · 2^60,
        // which is a whole number.
        const auto scaled = std::ldexp( value, 60 );
        if( scaled != std::trunc( scaled ) || std::fabs( scaled ) >= 0x1p62 )
        {
            return std::nullopt;
        }
        return int128{ static_cast< std::int64_t >( scaled ) };
    }

    // The exact sign of normal . (point - origin), when every value is an
    // integer once scaled.
    template < index_t dimension >
    std::optional< Side > scaled_dot_sign( const Vector< dimension >& normal,
        const Point< dimension >& point, const Point< dimension >& origin )
    {
        // Each term multiplies a value below 2^62 by a difference below 2^63. The three terms
        // therefore stay below 2^127, and the sum cannot overflow int128.
        int128 sum = 0;
        for( index_t c = 0; c < dimension; c++ )
        {
            const auto n = scaled_integer( normal.value( c ) );
            const auto p = scaled_integer( point.value( c ) );
            const auto o = scaled_integer( origin.value( c ) );
            if( !n || !p || !o )
            {
                // One value that does not scale to an integer makes the whole sign unknown, and
                // the caller then skips the point.
                return std::nullopt;
            }
            sum += *n * ( *p - *o );
        }
        return sign_of( sum );
    }

    // Moves each coordinate by zero to three ulps in a random direction. This leaves points on a
    // plane or line, or within a few ulps of it.
    template < index_t dimension >
    Point< dimension > nudged(
        Point< dimension > point, std::mt19937_64& random )
    {
        std::uniform_int_distribution< int > steps{ -3, 3 };
        for( index_t c = 0; c < dimension; c++ )
        {
            const auto count = steps( random );
            auto value = point.value( c );
            for( int s = 0; s < std::abs( count ); s++ )
            {
                value = std::nextafter( value, count > 0 ? 8. : -8. );
            }
            point.set_value( c, value );
        }
        return point;
    }

    // Lines and planes are taken with their stored, rounded, direction or
    // normal: the exact sign is that of the stored values.
    TEST( Predicates, plane_and_line_sides_match_integer_arithmetic )
    {
        std::mt19937_64 random{ 11 };
        std::uniform_real_distribution< double > unit{ -1., 1. };
        int checked_planes = 0;
        int checked_lines = 0;
        int naive_wrong = 0;
        for( int n = 0; n < 4000; n++ )
        {
            const Plane plane{ Vector3D{
                                   std::array< double, 3 >{ unit( random ),
                                       unit( random ), unit( random ) } },
                p3( unit( random ), unit( random ), unit( random ) ) };
            // The tangent is orthogonal to the normal, so origin + tangent · t lies on the plane
            // before rounding and nudging.
            const auto tangent = plane.normal().cross(
                Vector3D{ std::array< double, 3 >{ 0.3, -0.5, 0.8 } } );
            const auto point =
                nudged( plane.origin() + tangent * unit( random ), random );
            // Only points whose values all scale to integers are checked. The counts at the end
            // require more than 3000 of the 4000 points to qualify.
            if( const auto expected =
                    scaled_dot_sign( plane.normal(), point, plane.origin() ) )
            {
                checked_planes++;
                ASSERT_EQ( point_side_to_plane( point, plane ), *expected )
                    << n;
                // The plain dot product in doubles is counted when it disagrees with the exact
                // sign.
                if( sign_of( plane.normal().dot(
                        Vector3D{ plane.origin(), point } ) )
                    != *expected )
                {
                    naive_wrong++;
                }
            }

            const InfiniteLine2D line{ Vector2D{ std::array< double, 2 >{
                                           unit( random ), unit( random ) } },
                p2( unit( random ), unit( random ) ) };
            const auto& direction = line.direction();
            const auto line_point =
                nudged( line.origin() + direction * unit( random ), random );
            // (-dy, dx) is the direction turned counter-clockwise, so positive means left of the
            // line. This matches sign_conventions, where a point above a +x line is positive.
            const Vector2D left{ std::array< double, 2 >{
                -direction.value( 1 ), direction.value( 0 ) } };
            if( const auto expected =
                    scaled_dot_sign( left, line_point, line.origin() ) )
            {
                checked_lines++;
                ASSERT_EQ( point_side_to_line( line_point, line ), *expected )
                    << n;
            }
        }
        EXPECT_GT( checked_planes, 3000 );
        EXPECT_GT( checked_lines, 3000 );
        // Only the plane side has a plain counterpart here, and it must fail at least once.
        EXPECT_GT( naive_wrong, 0 );
    }

    TEST( Predicates, sign_conventions )
    {
        const auto o = p2( 0., 0. );
        const auto x = p2( 1., 0. );
        const auto y = p2( 0., 1. );
        // Counter-clockwise order o, x, y is positive, swapping two vertices makes it negative,
        // and collinear or coincident points give zero.
        EXPECT_EQ(
            triangle_area_sign( Triangle2D{ o, x, y } ), Side::positive );
        EXPECT_EQ(
            triangle_area_sign( Triangle2D{ o, y, x } ), Side::negative );
        EXPECT_EQ( triangle_area_sign( Triangle2D{ o, x, p2( 2., 0. ) } ),
            Side::zero );
        EXPECT_EQ( triangle_area_sign( Triangle2D{ o, o, o } ), Side::zero );
        EXPECT_EQ(
            point_side_to_segment( y, Segment2D{ o, x } ), Side::positive );
        EXPECT_EQ( point_side_to_segment( p2( 5., -1. ), Segment2D{ o, x } ),
            Side::negative );
        // Beyond the segment's end, still on its line.
        EXPECT_EQ( point_side_to_segment( p2( 5., 0. ), Segment2D{ o, x } ),
            Side::zero );
        const InfiniteLine2D line{
            Vector2D{ std::array< double, 2 >{ 2., 0. } }, p2( 0., 1. )
        };
        // The line runs along +x through (0, 1). The point above it is positive and the point
        // below is negative, at any x.
        EXPECT_EQ( point_side_to_line( p2( -7., 1.5 ), line ), Side::positive );
        EXPECT_EQ( point_side_to_line( p2( 7., 0.5 ), line ), Side::negative );
        EXPECT_EQ( point_side_to_line( p2( 7., 1. ), line ), Side::zero );

        const auto p0 = p3( 0., 0., 0. );
        const auto p1 = p3( 1., 0., 0. );
        // From here on, p2 names a local point and no longer the helper. p3 is still the helper.
        const auto p2 = p3( 0., 1., 0. );
        const auto up = p3( 0.2, 0.3, 1. );
        // p0, p1, p2 are counter-clockwise seen from +z, so a fourth point with positive z gives a
        // positive volume.
        EXPECT_EQ( tetrahedron_volume_sign( p0, p1, p2, up ), Side::positive );
        EXPECT_EQ( tetrahedron_volume_sign( p0, p2, p1, up ), Side::negative );
        EXPECT_EQ( tetrahedron_volume_sign( p0, p1, p2, p3( 5., 5., 0. ) ),
            Side::zero );
        EXPECT_EQ( point_side_to_triangle( up, Triangle3D{ p0, p1, p2 } ),
            Side::positive );
        // No absolute tolerance applies: a point 1e-300 below the plane is still on the negative
        // side.
        EXPECT_EQ( point_side_to_triangle(
                       p3( 0., 0., -1e-300 ), Triangle3D{ p0, p1, p2 } ),
            Side::negative );
        // The normal is not unit length. Its origin height 0.1 lets the next checks move one ulp
        // above and below it.
        const Plane plane{ Vector3D{ std::array< double, 3 >{ 0., 0., 3. } },
            p3( 0., 0., 0.1 ) };
        EXPECT_EQ(
            point_side_to_plane( p3( 9., -9., 0.1 ), plane ), Side::zero );
        EXPECT_EQ( point_side_to_plane(
                       p3( 9., -9., std::nextafter( 0.1, 1. ) ), plane ),
            Side::positive );
        EXPECT_EQ( point_side_to_plane(
                       p3( 9., -9., std::nextafter( 0.1, 0. ) ), plane ),
            Side::negative );
    }

    TEST( Predicates, non_finite_coordinates_fail )
    {
        const auto nan = std::numeric_limits< double >::quiet_NaN();
        const auto inf = std::numeric_limits< double >::infinity();
        const auto o = p2( 0., 0. );
        const auto x = p2( 1., 0. );
        for( const auto bad : { nan, inf, -inf } )
        {
            // static_cast<void> discards the returned sign. Only the throw is checked, for NaN and
            // both infinities.
            EXPECT_THROW( static_cast< void >( triangle_area_sign(
                              Triangle2D{ o, x, p2( bad, 1. ) } ) ),
                LumbraException );
            EXPECT_THROW( static_cast< void >( point_side_to_segment(
                              p2( 0.5, bad ), Segment2D{ o, x } ) ),
                LumbraException );
            EXPECT_THROW(
                static_cast< void >( tetrahedron_volume_sign( p3( 0., 0., 0. ),
                    p3( 1., 0., 0. ), p3( 0., 1., 0. ), p3( 0., 0., bad ) ) ),
                LumbraException );
            const Plane plane{ Vector3D{
                                   std::array< double, 3 >{ 0., 0., 1. } },
                p3( 0., 0., 0. ) };
            EXPECT_THROW( static_cast< void >(
                              point_side_to_plane( p3( bad, 0., 0. ), plane ) ),
                LumbraException );
        }
    }
} // namespace
