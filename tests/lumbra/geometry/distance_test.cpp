/*
 * Tests the distance and projection functions between points, segments, infinite lines, planes and
 * triangles. Most tests run a table of cases with hand-computed answers, while randomized tests
 * with fixed seeds check results against brute-force sampling. The helper
 * expect_valid_closest_pair checks properties that any correct segment–segment answer must have,
 * whichever closest pair is chosen. Both the tables and the random tests use it. The iteration
 * counts of the random tests come from morvel::test::scaled.
 */
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/geometry/distance.hpp>

#include <support/points.hpp>

#include <support/test_scale.hpp>

namespace
{
    using namespace morvel;
    using test::p2;
    using test::p3;

    // Absolute tolerance for coordinates and distances of order 1 to 10. It is used where rounding
    // in the library may move a result slightly off the exact value.
    constexpr double EPSILON = 1e-12;

    // Point at the given fraction of the way from `from` to `to`, up to rounding. For example,
    // from (0,0) to (4,2) at 0.25 gives (1,0.5).
    template < index_t dimension >
    Point< dimension > lerp( const Point< dimension >& from,
        const Point< dimension >& to, double parameter )
    {
        return from + ( to - from ) * parameter;
    }

    // Smallest distance between sample points of the two segments: no
    // closest pair may be farther than this.
    template < index_t dimension >
    double sampled_distance( const Segment< dimension >& segment0,
        const Segment< dimension >& segment1 )
    {
        // Each segment is sampled at 41 points with both ends included, so 1681 pairs are
        // compared. Because the ends are included, the endpoint-to-endpoint distances also bound
        // the result.
        constexpr int SAMPLES = 40;
        // Starting at infinity lets the first sampled pair always replace it.
        double best = std::numeric_limits< double >::infinity();
        const auto& v0 = segment0.vertices();
        const auto& v1 = segment1.vertices();
        for( int i = 0; i <= SAMPLES; i++ )
        {
            const auto p0 = lerp( v0[0], v0[1], double( i ) / SAMPLES );
            for( int j = 0; j <= SAMPLES; j++ )
            {
                const auto p1 = lerp( v1[0], v1[1], double( j ) / SAMPLES );
                best = std::min( best, point_point_distance( p0, p1 ) );
            }
        }
        return best;
    }

    template < index_t dimension >
    void expect_valid_closest_pair( const Segment< dimension >& segment0,
        const Segment< dimension >& segment1, const std::string& name )
    {
        // The result is a tuple of the distance and then one point on each segment, in argument
        // order.
        const auto [distance, closest0, closest1] =
            segment_segment_distance( segment0, segment1 );
        // Exact equality requires the reported distance to be computed from the very points
        // returned, not obtained some other way.
        EXPECT_EQ( distance, point_point_distance( closest0, closest1 ) )
            << name;
        // Each returned point must lie on its own segment, up to rounding.
        EXPECT_LT( point_segment_distance( closest0, segment0 ), EPSILON )
            << name;
        EXPECT_LT( point_segment_distance( closest1, segment1 ), EPSILON )
            << name;
        // This is only an upper bound: the true minimum can never exceed any sampled pair's
        // distance, and it may be smaller when the closest pair falls between samples.
        EXPECT_LE( distance, sampled_distance( segment0, segment1 ) + EPSILON )
            << name;
        // Only the distance is compared after swapping the arguments. For parallel segments the
        // chosen pair may legitimately differ with the argument order.
        const auto swapped =
            std::get< 0 >( segment_segment_distance( segment1, segment0 ) );
        EXPECT_NEAR( swapped, distance, EPSILON ) << name;
    }

} // namespace

// Along the x axis from 0 to 4, a point's projection is its x clamped to [0,4]. For example,
// (7,0,4) clamps to (4,0,0), leaving an offset (3,0,4) of length 5.
TEST( PointSegmentDistance, ClosestPointIsClampedProjection )
{
    const Segment3D segment{ p3( 0, 0, 0 ), p3( 4, 0, 0 ) };
    struct Case
    {
        std::string name;
        Point3D point;
        Point3D projection;
        double distance;
    };
    const std::vector< Case > cases{
        { "interior", p3( 1, 3, 4 ), p3( 1, 0, 0 ), 5. },
        { "on segment", p3( 2.5, 0, 0 ), p3( 2.5, 0, 0 ), 0. },
        { "before start", p3( -3, 4, 0 ), p3( 0, 0, 0 ), 5. },
        { "beyond end", p3( 7, 0, 4 ), p3( 4, 0, 0 ), 5. },
        { "on end", p3( 4, 0, 0 ), p3( 4, 0, 0 ), 0. },
    };
    for( const auto& test : cases )
    {
        // The projection is compared exactly, so clamped cases must return the vertex itself.
        EXPECT_EQ(
            point_segment_projection( test.point, segment ), test.projection )
            << test.name;
        EXPECT_DOUBLE_EQ(
            point_segment_distance( test.point, segment ), test.distance )
            << test.name;
    }
}

TEST( PointSegmentDistance, EndsAreExactAndZeroLengthIsItsVertex )
{
    // 0.1 and 0.3 are not representable: v0 + direction * 1 would not give
    // the end back exactly.
    const Segment2D segment{ p2( 0.1, 0.7 ), p2( 0.3, 0.9 ) };
    // Points far past either end must clamp to the stored vertex bit for bit.
    EXPECT_EQ( point_segment_projection( p2( 5, 5 ), segment ),
        segment.vertices()[1] );
    EXPECT_EQ( point_segment_projection( p2( -5, -5 ), segment ),
        segment.vertices()[0] );

    // A zero-length segment has no direction, so the projection must fall back to its vertex. From
    // (4,5) the offset is (3,4), giving 5.
    const Segment2D point_segment{ p2( 1, 1 ), p2( 1, 1 ) };
    EXPECT_EQ(
        point_segment_projection( p2( 4, 5 ), point_segment ), p2( 1, 1 ) );
    EXPECT_DOUBLE_EQ( point_segment_distance( p2( 4, 5 ), point_segment ), 5. );
}

TEST( SegmentSegmentDistance, DegenerateConfigurations )
{
    struct Case
    {
        std::string name;
        Segment3D segment0;
        Segment3D segment1;
        double distance;
        Point3D closest0;
        Point3D closest1;
    };
    const Segment3D x_axis{ p3( 0, 0, 0 ), p3( 4, 0, 0 ) };
    // In the parallel cases the table fixes the pair with the smallest parameter on s0. For
    // "parallel reversed overlapping", s1 spans x in [3,6], so the overlap starts at x=3. For
    // "parallel after s0", s1 spans [6,7], giving (4,0,0) to (6,1,0) = sqrt(5). For "zero-length
    // s1", (4,0,0) to (5,0,3) is sqrt(10), written with 8 decimals.
    const std::vector< Case > cases{
        { "crossing", x_axis, { p3( 1, -1, 0 ), p3( 1, 1, 0 ) }, 0.,
            p3( 1, 0, 0 ), p3( 1, 0, 0 ) },
        { "skew", x_axis, { p3( 2, -1, 3 ), p3( 2, 1, 3 ) }, 3., p3( 2, 0, 0 ),
            p3( 2, 0, 3 ) },
        { "end touches interior", x_axis, { p3( 2, 0, 0 ), p3( 2, 5, 0 ) }, 0.,
            p3( 2, 0, 0 ), p3( 2, 0, 0 ) },
        { "shared end", x_axis, { p3( 4, 0, 0 ), p3( 6, 2, 0 ) }, 0.,
            p3( 4, 0, 0 ), p3( 4, 0, 0 ) },
        { "ends closest", x_axis, { p3( 5, 1, 0 ), p3( 8, 3, 0 ) },
            std::sqrt( 2. ), p3( 4, 0, 0 ), p3( 5, 1, 0 ) },
        // Parallel: the closest pair with the smallest parameter on s0.
        { "parallel overlapping", x_axis, { p3( 1, 2, 0 ), p3( 3, 2, 0 ) }, 2.,
            p3( 1, 0, 0 ), p3( 1, 2, 0 ) },
        { "parallel reversed overlapping", x_axis,
            { p3( 6, 0, 2 ), p3( 3, 0, 2 ) }, 2., p3( 3, 0, 0 ),
            p3( 3, 0, 2 ) },
        { "parallel covering s0", x_axis, { p3( 9, 1, 0 ), p3( -2, 1, 0 ) }, 1.,
            p3( 0, 0, 0 ), p3( 0, 1, 0 ) },
        { "parallel before s0", x_axis, { p3( -3, 1, 0 ), p3( -1, 1, 0 ) },
            std::sqrt( 2. ), p3( 0, 0, 0 ), p3( -1, 1, 0 ) },
        { "parallel after s0", x_axis, { p3( 7, 1, 0 ), p3( 6, 1, 0 ) },
            std::sqrt( 5. ), p3( 4, 0, 0 ), p3( 6, 1, 0 ) },
        { "collinear overlapping", x_axis, { p3( 3, 0, 0 ), p3( 1, 0, 0 ) }, 0.,
            p3( 1, 0, 0 ), p3( 1, 0, 0 ) },
        { "collinear containing s0", x_axis, { p3( -1, 0, 0 ), p3( 5, 0, 0 ) },
            0., p3( 0, 0, 0 ), p3( 0, 0, 0 ) },
        { "collinear apart", x_axis, { p3( 6, 0, 0 ), p3( 9, 0, 0 ) }, 2.,
            p3( 4, 0, 0 ), p3( 6, 0, 0 ) },
        { "identical", x_axis, x_axis, 0., p3( 0, 0, 0 ), p3( 0, 0, 0 ) },
        { "zero-length s0", { p3( 1, 1, 0 ), p3( 1, 1, 0 ) }, x_axis, 1.,
            p3( 1, 1, 0 ), p3( 1, 0, 0 ) },
        { "zero-length s1", x_axis, { p3( 5, 0, 3 ), p3( 5, 0, 3 ) },
            3.16227766, p3( 4, 0, 0 ), p3( 5, 0, 3 ) },
        { "both zero-length", { p3( 1, 1, 1 ), p3( 1, 1, 1 ) },
            { p3( 1, 1, 3 ), p3( 1, 1, 3 ) }, 2., p3( 1, 1, 1 ),
            p3( 1, 1, 3 ) },
        { "far away", x_axis, { p3( 1e6, 1e6, 1e6 ), p3( 1e6, 1e6, 2e6 ) },
            std::sqrt( ( 1e6 - 4 ) * ( 1e6 - 4 ) + 2e12 ), p3( 4, 0, 0 ),
            p3( 1e6, 1e6, 1e6 ) },
    };
    for( const auto& test : cases )
    {
        const auto [distance, closest0, closest1] =
            segment_segment_distance( test.segment0, test.segment1 );
        // The tolerance 1e-8 covers the 8-decimal sqrt(10) entry, which is off by about 1.7e-10.
        EXPECT_NEAR( distance, test.distance, 1e-8 ) << test.name;
        // On failure the actual coordinates are printed next to the case name.
        EXPECT_TRUE( closest0.inexact_equal( test.closest0, EPSILON ) )
            << test.name << ": " << closest0.string();
        EXPECT_TRUE( closest1.inexact_equal( test.closest1, EPSILON ) )
            << test.name << ": " << closest1.string();
        // The generic property checks also run on every hand-made case.
        expect_valid_closest_pair( test.segment0, test.segment1, test.name );
    }
}

TEST( SegmentSegmentDistance, UniqueClosestPairSwapsWithArguments )
{
    // The fixed seed makes every run draw the same segments, so a failure is reproducible.
    std::mt19937 generator{ 42 };
    std::uniform_real_distribution< double > coordinate{ -10., 10. };
    const auto random_point = [&] {
        return p3( coordinate( generator ), coordinate( generator ),
            coordinate( generator ) );
    };
    for( int i = 0; i < morvel::test::scaled( 200 ); i++ )
    {
        const Segment3D segment0{ random_point(), random_point() };
        const Segment3D segment1{ random_point(), random_point() };
        const auto name = "random pair " + std::to_string( i );
        expect_valid_closest_pair( segment0, segment1, name );
        const auto [distance, closest0, closest1] =
            segment_segment_distance( segment0, segment1 );
        // The swapped call returns the point on segment1 first, so its bindings are named to line
        // up with the unswapped ones.
        const auto [swapped, swapped1, swapped0] =
            segment_segment_distance( segment1, segment0 );
        // Random segments are almost never parallel, so their closest pair is unique and must not
        // depend on argument order.
        EXPECT_TRUE( closest0.inexact_equal( swapped0, 1e-9 ) ) << name;
        EXPECT_TRUE( closest1.inexact_equal( swapped1, 1e-9 ) ) << name;
    }
}

TEST( SegmentSegmentDistance, NearlyParallelSegmentsStayAccurate )
{
    // Directions differing by sines around the parallel threshold, in 2D
    // and 3D: the result must stay a valid closest pair on both sides of it.
    for( const auto sine : { 0., 1e-14, 1e-12, 1e-10, 1e-6 } )
    {
        // A sine of 0 is exactly parallel; the larger values tilt the second segment slightly.
        const auto name = "sine " + std::to_string( sine );
        const Segment2D flat0{ p2( 0.1, 0.3 ), p2( 10.1, 0.3 ) };
        // This segment spans 5 in x and rises 5*sine in y, so its slope is about the given sine.
        const Segment2D flat1{ p2( 2.7, 1.3 ), p2( 7.7, 1.3 + 5. * sine ) };
        expect_valid_closest_pair( flat0, flat1, name );
        const Segment3D space0{ p3( 0.1, 0.3, 0.2 ), p3( 10.1, 0.3, 0.2 ) };
        // This segment spans x from -2.7 to 7.7 (10.4 units) and rises 10.4*sine. It lies 1 above
        // space0 in z, and its start lies beyond space0's start at x=0.1.
        const Segment3D space1{ p3( -2.7, 0.3, 1.2 ),
            p3( 7.7, 0.3 + 10.4 * sine, 1.2 ) };
        expect_valid_closest_pair( space0, space1, name );
        // The gap stays 1 to within 1e-9. Even at sine 1e-6 the y offset over space0 is at most
        // about 3e-6, which adds only about 5e-12 to the distance.
        EXPECT_NEAR(
            std::get< 0 >( segment_segment_distance( space0, space1 ) ), 1.,
            1e-9 )
            << name;
    }
}

TEST( SegmentSegmentDistance, ParallelRuleHoldsWithinTheParallelTolerance )
{
    // Tilted by a sine of 1e-14 either way: still parallel, so the pair
    // starts where segment1 begins to face segment0, whichever end of the
    // overlap is closer by rounding-sized amounts.
    const Segment2D segment0{ p2( 0.1, 0.3 ), p2( 10.1, 0.3 ) };
    // A rise of ±5e-14 over 5 units is a sine of ±1e-14. With the negative tilt, the far end of
    // the overlap is closer by a rounding-sized amount.
    for( const auto tilt : { 5e-14, -5e-14 } )
    {
        const Segment2D segment1{ p2( 2.7, 1.3 ), p2( 7.7, 1.3 + tilt ) };
        const auto [distance, closest0, closest1] =
            segment_segment_distance( segment0, segment1 );
        EXPECT_TRUE( closest0.inexact_equal( p2( 2.7, 0.3 ), EPSILON ) )
            << closest0.string();
        // The parallel rule must return segment1's first vertex exactly, whichever way it is
        // tilted.
        EXPECT_EQ( closest1, segment1.vertices()[0] );
    }
}

TEST( PointLineDistance, ProjectionIsOrthogonal )
{
    // The direction (1,2,2) has length 3, not 1, so the projection must divide by its squared
    // length. The point (2,3,3) is origin + direction and lies on the line.
    const InfiniteLine3D line{ Vector3D{ { 1., 2., 2. } }, p3( 1, 1, 1 ) };
    for( const auto& point :
        { p3( 5, -3, 2 ), p3( 1, 1, 1 ), p3( 2, 3, 3 ), p3( -100, 7, 0.5 ) } )
    {
        const auto projection = point_line_projection( point, line );
        const Vector3D offset{ projection, point };
        // The offset from the projection to the point must be perpendicular to the direction.
        EXPECT_NEAR( offset.dot( line.direction() ), 0., 1e-12 )
            << point.string();
        // The projection is on the line: it is its own projection.
        EXPECT_TRUE( point_line_projection( projection, line )
                         .inexact_equal( projection, 1e-12 ) );
        EXPECT_DOUBLE_EQ( point_line_distance( point, line ),
            point_point_distance( point, projection ) );
    }
    // A vertical line through (2,0) with non-unit direction (0,3). The point (-1,40) projects to
    // (2,40), 3 away.
    const InfiniteLine2D line2d{ Vector2D{ { 0., 3. } }, p2( 2, 0 ) };
    EXPECT_DOUBLE_EQ( point_line_distance( p2( -1, 40 ), line2d ), 3. );
    EXPECT_EQ( point_line_projection( p2( -1, 40 ), line2d ), p2( 2, 40 ) );
}

TEST( PointPlaneDistance, SignFollowsTheNormal )
{
    // The normal (0,0,2) has length 2, so signed distances must be normalized. For (0,0,4), 4 - 1
    // gives 3, not 6.
    const Plane plane{ Vector3D{ { 0., 0., 2. } }, p3( 5, 5, 1 ) };
    struct Case
    {
        Point3D point;
        double signed_distance;
    };
    for( const auto& test : std::vector< Case >{ { p3( 0, 0, 4 ), 3. },
             { p3( 1, -7, -1 ), -2. }, { p3( 3, 3, 1 ), 0. } } )
    {
        EXPECT_DOUBLE_EQ( point_plane_signed_distance( test.point, plane ),
            test.signed_distance );
        EXPECT_DOUBLE_EQ( point_plane_distance( test.point, plane ),
            std::fabs( test.signed_distance ) );
        const auto projection = point_plane_projection( test.point, plane );
        // The projection must lie exactly on the plane, with no rounding slack.
        EXPECT_EQ( point_plane_signed_distance( projection, plane ), 0. );
        EXPECT_DOUBLE_EQ( point_point_distance( test.point, projection ),
            std::fabs( test.signed_distance ) );
    }
}

TEST( PointTriangleDistance, Triangle2D )
{
    // Both orders describe the same triangle, so every result must be independent of orientation.
    const Triangle2D ccw{ p2( 0, 0 ), p2( 4, 0 ), p2( 0, 4 ) };
    const Triangle2D cw{ p2( 0, 0 ), p2( 0, 4 ), p2( 4, 0 ) };
    struct Case
    {
        std::string name;
        Point2D point;
        double distance;
        Point2D closest;
    };
    // For "off vertex", (7,-4) lies in the region of vertex (4,0), with offset (3,-4) and distance
    // 5. For "off hypotenuse", (3,3) projects onto x+y=4 at (2,2), giving sqrt(2).
    const std::vector< Case > cases{
        { "inside", p2( 1, 1 ), 0., p2( 1, 1 ) },
        { "on edge", p2( 2, 2 ), 0., p2( 2, 2 ) },
        { "on vertex", p2( 4, 0 ), 0., p2( 4, 0 ) },
        { "off edge", p2( 2, -3 ), 3., p2( 2, 0 ) },
        { "off hypotenuse", p2( 3, 3 ), std::sqrt( 2. ), p2( 2, 2 ) },
        { "off vertex", p2( 7, -4 ), 5., p2( 4, 0 ) },
    };
    for( const auto& triangle : { ccw, cw } )
    {
        for( const auto& test : cases )
        {
            const auto [distance, closest] =
                point_triangle_distance( test.point, triangle );
            EXPECT_DOUBLE_EQ( distance, test.distance ) << test.name;
            EXPECT_TRUE( closest.inexact_equal( test.closest, 1e-12 ) )
                << test.name << ": " << closest.string();
            // As for segments, the reported distance must be exactly the distance to the returned
            // point.
            EXPECT_EQ( distance, point_point_distance( test.point, closest ) );
        }
    }
}

TEST( PointTriangleDistance, Triangle3D )
{
    // The triangle lies in the plane z=1, so interior points differ only in z. For example,
    // (1,1,6) is 5 away from (1,1,1).
    const Triangle3D triangle{ p3( 0, 0, 1 ), p3( 4, 0, 1 ), p3( 0, 4, 1 ) };
    struct Case
    {
        std::string name;
        Point3D point;
        double distance;
        Point3D closest;
    };
    // For "off edge", (2,-3,5) is closest to (2,0,1), with offset (0,-3,4) and distance 5.
    const std::vector< Case > cases{
        { "above interior", p3( 1, 1, 6 ), 5., p3( 1, 1, 1 ) },
        { "below interior", p3( 1, 2, -2 ), 3., p3( 1, 2, 1 ) },
        { "in the triangle", p3( 1, 2, 1 ), 0., p3( 1, 2, 1 ) },
        { "on edge", p3( 2, 0, 1 ), 0., p3( 2, 0, 1 ) },
        { "off edge", p3( 2, -3, 5 ), 5., p3( 2, 0, 1 ) },
        { "off vertex", p3( -3, -4, 1 ), 5., p3( 0, 0, 1 ) },
        { "off hypotenuse", p3( 3, 3, 1 ), std::sqrt( 2. ), p3( 2, 2, 1 ) },
    };
    for( const auto& test : cases )
    {
        const auto [distance, closest] =
            point_triangle_distance( test.point, triangle );
        EXPECT_NEAR( distance, test.distance, 1e-12 ) << test.name;
        EXPECT_TRUE( closest.inexact_equal( test.closest, 1e-12 ) )
            << test.name << ": " << closest.string();
        EXPECT_EQ( distance, point_point_distance( test.point, closest ) );
    }
}

TEST( PointTriangleDistance, DegenerateTriangleIsItsEdges )
{
    struct Case
    {
        std::string name;
        Triangle3D triangle;
        Point3D point;
        double distance;
        Point3D closest;
    };
    // A degenerate triangle must act as the union of its edges. "Two equal vertices" reduces to
    // the segment from (1,1,1) to (1,1,3), so (1,4,2) meets it at (1,1,2), 3 away.
    const std::vector< Case > cases{
        { "collinear", { p3( 0, 0, 0 ), p3( 2, 0, 0 ), p3( 5, 0, 0 ) },
            p3( 3, 4, 0 ), 4., p3( 3, 0, 0 ) },
        { "two equal vertices", { p3( 1, 1, 1 ), p3( 1, 1, 1 ), p3( 1, 1, 3 ) },
            p3( 1, 4, 2 ), 3., p3( 1, 1, 2 ) },
        { "single point", { p3( 1, 1, 1 ), p3( 1, 1, 1 ), p3( 1, 1, 1 ) },
            p3( 1, 1, 3 ), 2., p3( 1, 1, 1 ) },
    };
    for( const auto& test : cases )
    {
        const auto [distance, closest] =
            point_triangle_distance( test.point, test.triangle );
        EXPECT_DOUBLE_EQ( distance, test.distance ) << test.name;
        EXPECT_TRUE( closest.inexact_equal( test.closest, 1e-12 ) )
            << test.name;
    }
    // All three vertices lie on y=x, so (0,4) projects onto that line at (2,2), sqrt(8) away.
    const Triangle2D flat{ p2( 0, 0 ), p2( 2, 2 ), p2( 4, 4 ) };
    const auto [distance, closest] =
        point_triangle_distance( p2( 0, 4 ), flat );
    EXPECT_DOUBLE_EQ( distance, std::sqrt( 8. ) );
    EXPECT_TRUE( closest.inexact_equal( p2( 2, 2 ), 1e-12 ) );
}

TEST( PointTriangleDistance, NoSampledPointOfTheTriangleIsCloser )
{
    // A different fixed seed from the segment test keeps this test reproducible.
    std::mt19937 generator{ 7 };
    std::uniform_real_distribution< double > coordinate{ -5., 5. };
    const auto random_point = [&] {
        return p3( coordinate( generator ), coordinate( generator ),
            coordinate( generator ) );
    };
    // The samples (a,b) with a+b <= 30 form a barycentric grid of 496 points. It covers the
    // triangle's interior, edges and all three vertices.
    constexpr int SAMPLES = 30;
    for( int i = 0; i < morvel::test::scaled( 100 ); i++ )
    {
        const Triangle3D triangle{ random_point(), random_point(),
            random_point() };
        const auto point = random_point();
        const auto [distance, closest] =
            point_triangle_distance( point, triangle );
        EXPECT_EQ( distance, point_point_distance( point, closest ) );
        // The returned point must lie on the triangle, so its own distance to the triangle must be
        // nearly zero.
        EXPECT_LT(
            std::get< 0 >( point_triangle_distance( closest, triangle ) ),
            1e-9 )
            << "triangle " << i;
        const auto& v = triangle.vertices();
        for( int a = 0; a <= SAMPLES; a++ )
        {
            for( int b = 0; a + b <= SAMPLES; b++ )
            {
                const auto sample =
                    v[0] + ( v[1] - v[0] ) * ( double( a ) / SAMPLES )
                    + ( v[2] - v[0] ) * ( double( b ) / SAMPLES );
                // ASSERT stops this test at the first closer sample instead of reporting every
                // sample of a bad triangle.
                ASSERT_LE(
                    distance, point_point_distance( point, sample ) + 1e-12 )
                    << "triangle " << i;
            }
        }
    }
}
