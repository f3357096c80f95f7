/*
 * Tests the point-computing intersections: segments and lines against spheres (circles in 2D) and
 * planes, segments against a line and against each other, and lines against a triangle. Each test
 * holds a table of cases with the expected IntersectionType and points; expect_points and
 * expect_sphere_points check the type, the presence of a result and closeness within EPS, and the
 * loops then check that each found point lies on every figure involved. Further tests pin down
 * exact behaviour: ends returned bit for bit, sphere points ordered along the segment or line,
 * exits found from inside random spheres, and the incorrect type for degenerate input.
 */
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/geometry/distance.hpp>
#include <lumbra/geometry/intersection.hpp>

#include <support/points.hpp>

namespace
{
    using namespace morvel;
    using test::p2;
    using test::p3;

    // Absolute tolerance for point comparisons and for distances to the figures; it is not scaled,
    // so cases that yield points keep their coordinates small.
    constexpr double EPS = 1e-12;

    // One configuration of a figure against a fixed one, with the expected
    // type and point (none unless the type is intersect).
    template < typename Figure, index_t dimension >
    struct PointCase
    {
        std::string name;
        Figure figure;
        IntersectionType type;
        // Empty when no point is expected; expect_points reads only its first entry.
        std::vector< Point< dimension > > point;
    };

    template < index_t dimension >
    void expect_points( const IntersectionResult< Point< dimension > >& result,
        IntersectionType type,
        const std::vector< Point< dimension > >& expected,
        const std::string& name )
    {
        // ASSERT stops the helper on a wrong type, before anything dereferences the result.
        ASSERT_EQ( result.type, type ) << name;
        // A point is present exactly when the type is intersect; parallel, none and incorrect
        // carry none.
        ASSERT_EQ(
            result.result.has_value(), type == IntersectionType::intersect )
            << name;
        // Expected points are only given in intersect cases, so the result holds a value here.
        if( !expected.empty() )
        {
            EXPECT_TRUE( result.result->inexact_equal( expected.front(), EPS ) )
                << name << ": " << result.result->string();
        }
    }

    // Checks the promised properties of a sphere result and compares the
    // points with the expected ones (when given with `exact`, bit for bit).
    template < index_t dimension >
    void expect_sphere_points(
        const IntersectionResult< SphereIntersectionPoints< dimension > >&
            result,
        const Sphere< dimension >& sphere,
        const std::vector< Point< dimension > >& expected,
        const std::string& name )
    {
        // An empty list means none with no result, so the incorrect type cannot be checked through
        // this helper.
        if( expected.empty() )
        {
            EXPECT_EQ( result.type, IntersectionType::none ) << name;
            EXPECT_FALSE( result.result ) << name;
            return;
        }
        ASSERT_EQ( result.type, IntersectionType::intersect ) << name;
        const auto& points = *result.result;
        // The count matters: a tangency must give one point, not two equal ones.
        ASSERT_EQ( points.size(), expected.size() ) << name;
        for( std::size_t p = 0; p < points.size(); p++ )
        {
            EXPECT_TRUE( points[p].inexact_equal( expected[p], EPS ) )
                << name << ": " << points[p].string();
            // Each point must also lie on the sphere within EPS, not only near the expected one.
            EXPECT_NEAR( point_point_distance( points[p], sphere.origin() ),
                sphere.radius(), EPS )
                << name;
        }
    }
} // namespace

TEST( SegmentSphereIntersection, PointsOnTheSegmentInIncreasingParameter )
{
    // The unit circle at the origin; each expected list runs in order from the segment's first
    // end.
    const Circle2D circle{ p2( 0, 0 ), 1. };
    struct Case
    {
        std::string name;
        Segment2D segment;
        std::vector< Point2D > points;
    };
    // "start on sphere going out" starts at (0.6, 0.8), on the circle since 0.36 + 0.64 = 1, and
    // reports that start once; a segment wholly inside gives no point.
    const std::vector< Case > cases{
        { "crossing twice", { p2( -2, 0 ), p2( 2, 0 ) },
            { p2( -1, 0 ), p2( 1, 0 ) } },
        { "crossing twice reversed", { p2( 2, 0 ), p2( -2, 0 ) },
            { p2( 1, 0 ), p2( -1, 0 ) } },
        { "start inside", { p2( 0, 0 ), p2( 3, 0 ) }, { p2( 1, 0 ) } },
        { "end inside", { p2( 0, 3 ), p2( 0, 0.5 ) }, { p2( 0, 1 ) } },
        { "tangent", { p2( -2, 1 ), p2( 2, 1 ) }, { p2( 0, 1 ) } },
        { "tangent at end", { p2( -2, -1 ), p2( 0, -1 ) }, { p2( 0, -1 ) } },
        { "inside", { p2( -0.5, 0 ), p2( 0.5, 0.2 ) }, {} },
        { "line crosses beyond the segment", { p2( 2, 0 ), p2( 3, 0 ) }, {} },
        { "passing by", { p2( -2, 1.5 ), p2( 2, 1.1 ) }, {} },
        { "far away", { p2( 1e9, 1e9 ), p2( 1e9 + 1, 1e9 ) }, {} },
        { "chord between sphere points", { p2( -1, 0 ), p2( 1, 0 ) },
            { p2( -1, 0 ), p2( 1, 0 ) } },
        { "start on sphere going out", { p2( 0.6, 0.8 ), p2( 3, 4 ) },
            { p2( 0.6, 0.8 ) } },
    };
    for( const auto& test : cases )
    {
        const auto result = segment_sphere_intersection( test.segment, circle );
        expect_sphere_points( result, circle, test.points, test.name );
        if( result.has_intersection() )
        {
            // Starting below zero lets the first distance pass; strictly increasing distance from
            // the first end shows the points are ordered along the segment and distinct.
            double previous = -1.;
            for( const auto& point : *result.result )
            {
                EXPECT_LT( point_segment_distance( point, test.segment ), EPS )
                    << test.name;
                const auto along =
                    point_point_distance( test.segment.vertices()[0], point );
                EXPECT_GT( along, previous ) << test.name;
                previous = along;
            }
        }
    }
}

TEST( SegmentSphereIntersection, SphereThroughSegmentEndGivesTheEndExactly )
{
    // Coordinates that are not representable: the crossing at the end is
    // computed with rounding, yet the end itself is reported.
    const Point3D centre = p3( 0.1, 0.2, 0.3 );
    const Point3D start = p3( 0.7, -0.4, 1.1 );
    // The radius is the computed distance to start, and front is compared with == rather than
    // within a tolerance.
    const Sphere3D sphere{ centre, point_point_distance( centre, start ) };
    const auto result = segment_sphere_intersection(
        Segment3D{ start, p3( 3.3, 2.9, 0.1 ) }, sphere );
    ASSERT_TRUE( result.has_intersection() );
    EXPECT_EQ( result.result->front(), start );
}

TEST( SegmentSphereIntersection, WalkFromInsideAlwaysFindsTheExit )
{
    // A segment starting at most one radius from the centre (as computed)
    // and ending farther away must cross the sphere.
    std::mt19937 generator{ 3 };
    std::uniform_real_distribution< double > coordinate{ -3., 3. };
    std::uniform_real_distribution< double > fraction{ 0., 1. };
    const auto random_point = [&] {
        return p3( coordinate( generator ), coordinate( generator ),
            coordinate( generator ) );
    };
    for( int i = 0; i < 2000; i++ )
    {
        const auto centre = random_point();
        const auto start = random_point();
        const auto end = random_point();
        // Even trials put start on the sphere as computed; odd ones scale the radius by a factor
        // in [1, 2), leaving start inside.
        const auto radius = point_point_distance( centre, start )
                            * ( i % 2 == 0 ? 1. : 1. + fraction( generator ) );
        // An end inside or on the sphere leaves no crossing to require, so such trials are
        // skipped.
        if( point_point_distance( centre, end ) <= radius )
        {
            continue;
        }
        const Sphere3D sphere{ centre, radius };
        const Segment3D segment{ start, end };
        const auto result = segment_sphere_intersection( segment, sphere );
        ASSERT_TRUE( result.has_intersection() ) << "case " << i;
        // back is the last point along the segment, which is the exit when the walk starts inside
        // or on the sphere.
        const auto& exit = result.result->back();
        // The exit is checked against the sphere and the segment with a looser tolerance than EPS.
        EXPECT_NEAR( point_point_distance( exit, centre ), radius, 1e-9 );
        EXPECT_LT( point_segment_distance( exit, segment ), 1e-9 );
    }
}

TEST( SegmentSphereIntersection, DegenerateInputIsIncorrect )
{
    const Sphere3D sphere{ p3( 0, 0, 0 ), 1. };
    // A zero-length segment is incorrect even when its single point lies on the sphere.
    const Segment3D on_sphere{ p3( 1, 0, 0 ), p3( 1, 0, 0 ) };
    EXPECT_EQ( segment_sphere_intersection( on_sphere, sphere ).type,
        IntersectionType::incorrect );
    const Segment3D segment{ p3( -2, 0, 0 ), p3( 2, 0, 0 ) };
    // Negative and NaN radii are incorrect for both the segment and the line version.
    for( const auto radius : { -1., std::nan( "" ) } )
    {
        const Sphere3D bad{ p3( 0, 0, 0 ), radius };
        EXPECT_EQ( segment_sphere_intersection( segment, bad ).type,
            IntersectionType::incorrect );
        EXPECT_EQ(
            line_sphere_intersection( InfiniteLine3D{ segment }, bad ).type,
            IntersectionType::incorrect );
    }
    // A zero radius is accepted: the sphere is a point, and a segment through it meets it once,
    // there.
    const Sphere3D point_sphere{ p3( 0, 0, 0 ), 0. };
    expect_sphere_points( segment_sphere_intersection( segment, point_sphere ),
        point_sphere, { p3( 0, 0, 0 ) }, "zero radius" );
}

TEST( LineSphereIntersection, PointsFollowTheLineDirection )
{
    const Sphere3D sphere{ p3( 1, 1, 1 ), 2. };
    // The secants run at distance 1 from the centre, so the half chord is sqrt(2 * 2 - 1 * 1) =
    // sqrt(3).
    const auto x = std::sqrt( 3. );
    struct Case
    {
        std::string name;
        InfiniteLine3D line;
        std::vector< Point3D > points;
    };
    // Points follow the line's direction, not its length: direction (-3, 0, 0) gives 1 + x first.
    // The tangent line x = 3, y = 1 is 2 from the centre; the missing one is sqrt(2.5 * 2.5 + 1)
    // from it, more than 2.
    const std::vector< Case > cases{
        { "secant", { Vector3D{ { 1., 0., 0. } }, p3( 100, 2, 1 ) },
            { p3( 1 - x, 2, 1 ), p3( 1 + x, 2, 1 ) } },
        { "secant reversed", { Vector3D{ { -3., 0., 0. } }, p3( 100, 2, 1 ) },
            { p3( 1 + x, 2, 1 ), p3( 1 - x, 2, 1 ) } },
        { "tangent", { Vector3D{ { 0., 0., 1. } }, p3( 3, 1, -7 ) },
            { p3( 3, 1, 1 ) } },
        { "miss", { Vector3D{ { 0., 1., 0. } }, p3( 3.5, 0, 0 ) }, {} },
    };
    for( const auto& test : cases )
    {
        expect_sphere_points( line_sphere_intersection( test.line, sphere ),
            sphere, test.points, test.name );
    }
}

TEST( SegmentPlaneIntersection, CrossingTouchingAndLyingIn )
{
    // The plane z = 1 with a unit normal.
    const Plane plane{ Vector3D{ { 0., 0., 1. } }, p3( 0, 0, 1 ) };
    // "crossing downwards" goes from z = 4 to z = -2, so it reaches z = 1 halfway, at (1.5, 0, 1);
    // the zero-length case is incorrect, where the detection gives vertex0.
    const std::vector< PointCase< Segment3D, 3 > > cases{
        { "crossing", { p3( 0, 0, 0 ), p3( 2, 2, 2 ) },
            IntersectionType::intersect, { p3( 1, 1, 1 ) } },
        { "crossing downwards", { p3( 0, 0, 4 ), p3( 3, 0, -2 ) },
            IntersectionType::intersect, { p3( 1.5, 0, 1 ) } },
        { "start on plane", { p3( 3, 4, 1 ), p3( 3, 4, 5 ) },
            IntersectionType::intersect, { p3( 3, 4, 1 ) } },
        { "end on plane", { p3( 0, 0, -1 ), p3( 0.1, 0.7, 1 ) },
            IntersectionType::intersect, { p3( 0.1, 0.7, 1 ) } },
        { "lying in plane", { p3( 0, 0, 1 ), p3( 5, 2, 1 ) },
            IntersectionType::parallel, {} },
        { "parallel off plane", { p3( 0, 0, 2 ), p3( 5, 2, 2 ) },
            IntersectionType::none, {} },
        { "same side", { p3( 0, 0, 2 ), p3( 5, 2, 1.5 ) },
            IntersectionType::none, {} },
        { "far away", { p3( 0, 0, 1e9 ), p3( 5, 2, 2e9 ) },
            IntersectionType::none, {} },
        { "zero length", { p3( 1, 1, 1 ), p3( 1, 1, 1 ) },
            IntersectionType::incorrect, {} },
    };
    for( const auto& test : cases )
    {
        const auto result = segment_plane_intersection( test.figure, plane );
        expect_points( result, test.type, test.point, test.name );
        if( result.has_intersection() )
        {
            // A found point must lie on the plane and on the segment.
            EXPECT_NEAR(
                point_plane_signed_distance( *result.result, plane ), 0., EPS );
            EXPECT_LT(
                point_segment_distance( *result.result, test.figure ), EPS );
        }
    }
    // An end found on the plane is that end, bit for bit.
    EXPECT_EQ( *segment_plane_intersection( cases[3].figure, plane ).result,
        cases[3].figure.vertices()[1] );
}

TEST( LinePlaneIntersection, ParallelWhetherInThePlaneOrNot )
{
    // The plane x + y = 1.
    const Plane plane{ Vector3D{ { 1., 1., 0. } }, p3( 1, 0, 0 ) };
    const auto crossing = line_plane_intersection(
        InfiniteLine3D{ Vector3D{ { 1., 0., 0. } }, p3( -4, 0, 7 ) }, plane );
    expect_points< 3 >(
        crossing, IntersectionType::intersect, { p3( 1, 0, 7 ) }, "crossing" );
    // In the plane and off it both come back parallel, so the point intersection does not tell
    // them apart.
    expect_points< 3 >(
        line_plane_intersection(
            InfiniteLine3D{ Vector3D{ { 1., -1., 0. } }, p3( 0, 1, 0 ) },
            plane ),
        IntersectionType::parallel, {}, "in plane" );
    expect_points< 3 >(
        line_plane_intersection(
            InfiniteLine3D{ Vector3D{ { 0., 0., 1. } }, p3( 5, 5, 0 ) },
            plane ),
        IntersectionType::parallel, {}, "off plane" );
}

TEST( SegmentLineIntersection, CrossingTouchingAndAlong )
{
    // The line y = 1.
    const InfiniteLine2D line{ Vector2D{ { 2., 0. } }, p2( 5, 1 ) };
    const std::vector< PointCase< Segment2D, 2 > > cases{
        { "crossing", { p2( 0, 0 ), p2( 2, 2 ) }, IntersectionType::intersect,
            { p2( 1, 1 ) } },
        { "start on line", { p2( 3, 1 ), p2( 4, 5 ) },
            IntersectionType::intersect, { p2( 3, 1 ) } },
        { "along the line", { p2( -3, 1 ), p2( 4, 1 ) },
            IntersectionType::parallel, {} },
        { "parallel off line", { p2( -3, 2 ), p2( 4, 2 ) },
            IntersectionType::none, {} },
        { "same side", { p2( -3, 2 ), p2( 4, 1.5 ) }, IntersectionType::none,
            {} },
        { "zero length", { p2( 0, 1 ), p2( 0, 1 ) },
            IntersectionType::incorrect, {} },
    };
    for( const auto& test : cases )
    {
        expect_points( segment_line_intersection( test.figure, line ),
            test.type, test.point, test.name );
    }
}

TEST( SegmentSegmentIntersection, Configurations2D )
{
    struct Case
    {
        std::string name;
        Segment2D segment0;
        Segment2D segment1;
        IntersectionType type;
        std::vector< Point2D > point;
    };
    const Segment2D base{ p2( 0, 0 ), p2( 4, 0 ) };
    // "collinear apart" is parallel here, whereas the detection reports outside for it; a
    // zero-length segment is incorrect.
    const std::vector< Case > cases{
        { "crossing", { p2( 0, 0 ), p2( 2, 2 ) }, { p2( 0, 2 ), p2( 2, 0 ) },
            IntersectionType::intersect, { p2( 1, 1 ) } },
        { "end on interior", base, { p2( 2, 0 ), p2( 2, 3 ) },
            IntersectionType::intersect, { p2( 2, 0 ) } },
        { "interior under end", { p2( 2, 3 ), p2( 2, 0 ) }, base,
            IntersectionType::intersect, { p2( 2, 0 ) } },
        { "shared end", { p2( 0, 0 ), p2( 1, 1 ) }, { p2( 1, 1 ), p2( 2, 0 ) },
            IntersectionType::intersect, { p2( 1, 1 ) } },
        { "lines cross outside", base, { p2( 5, -1 ), p2( 5, 1 ) },
            IntersectionType::none, {} },
        { "near miss", base, { p2( 2, 1e-9 ), p2( 2, 3 ) },
            IntersectionType::none, {} },
        { "parallel", base, { p2( 0, 1 ), p2( 4, 1 ) },
            IntersectionType::parallel, {} },
        { "collinear overlapping", base, { p2( 3, 0 ), p2( 1, 0 ) },
            IntersectionType::parallel, {} },
        { "collinear apart", base, { p2( 5, 0 ), p2( 6, 0 ) },
            IntersectionType::parallel, {} },
        { "zero length", base, { p2( 1, 0 ), p2( 1, 0 ) },
            IntersectionType::incorrect, {} },
    };
    for( const auto& test : cases )
    {
        // Each case runs in both argument orders with the same expected type and point.
        for( const auto swap : { false, true } )
        {
            const auto& first = swap ? test.segment1 : test.segment0;
            const auto& second = swap ? test.segment0 : test.segment1;
            const auto name = test.name + ( swap ? " (swapped)" : "" );
            const auto result = segment_segment_intersection( first, second );
            expect_points( result, test.type, test.point, name );
            if( result.has_intersection() )
            {
                // Any found point must lie on both segments.
                EXPECT_LT(
                    point_segment_distance( *result.result, first ), EPS )
                    << name;
                EXPECT_LT(
                    point_segment_distance( *result.result, second ), EPS )
                    << name;
            }
        }
    }
}

TEST( SegmentSegmentIntersection, VertexOnTheOtherLineIsReturnedExactly )
{
    // The vertex lies exactly on the other segment's line as computed,
    // while interpolating along the diagonal would give 5.2000000000000011.
    const Segment2D diagonal{ p2( 1, 1 ), p2( 6.9, 6.9 ) };
    const Segment2D touching{ p2( 5.2, 5.2 ), p2( 8.7, 8.6 ) };
    // The touching segment's first end is returned bit for bit, whichever segment comes first.
    EXPECT_EQ( *segment_segment_intersection( diagonal, touching ).result,
        p2( 5.2, 5.2 ) );
    EXPECT_EQ( *segment_segment_intersection( touching, diagonal ).result,
        p2( 5.2, 5.2 ) );
}

TEST( LineTriangleIntersection, PointInTheClosedTriangle )
{
    // A right triangle in z = 0 with legs of 4; its hypotenuse is x + y = 4.
    const Triangle3D triangle{ p3( 0, 0, 0 ), p3( 4, 0, 0 ), p3( 0, 4, 0 ) };
    const Vector3D up{ { 0., 0., 1. } };
    // "slanted" reaches z = 0 at parameter 1 from (0, 0, -2), at (1, 1, 0). Points on edges and
    // vertices count, since the triangle is closed; a line in the plane that crosses the face is
    // still parallel, with no point.
    const std::vector< PointCase< InfiniteLine3D, 3 > > cases{
        { "interior", { up, p3( 1, 1, 5 ) }, IntersectionType::intersect,
            { p3( 1, 1, 0 ) } },
        { "interior downwards", { up * -1., p3( 1, 2, -3 ) },
            IntersectionType::intersect, { p3( 1, 2, 0 ) } },
        { "slanted", { Vector3D{ { 1., 1., 2. } }, p3( 0, 0, -2 ) },
            IntersectionType::intersect, { p3( 1, 1, 0 ) } },
        { "on edge", { up, p3( 2, 0, 5 ) }, IntersectionType::intersect,
            { p3( 2, 0, 0 ) } },
        { "on hypotenuse", { up, p3( 1, 3, 5 ) }, IntersectionType::intersect,
            { p3( 1, 3, 0 ) } },
        { "on vertex", { up, p3( 4, 0, -1 ) }, IntersectionType::intersect,
            { p3( 4, 0, 0 ) } },
        { "outside", { up, p3( 3, 3, 1 ) }, IntersectionType::none, {} },
        { "far away", { up, p3( 1e8, 0, 0 ) }, IntersectionType::none, {} },
        { "parallel off plane", { Vector3D{ { 1., 0., 0. } }, p3( 0, 1, 1 ) },
            IntersectionType::parallel, {} },
        { "in the plane", { Vector3D{ { 1., 0., 0. } }, p3( 0, 1, 0 ) },
            IntersectionType::parallel, {} },
    };
    for( const auto& test : cases )
    {
        const auto result = line_triangle_intersection( test.figure, triangle );
        expect_points( result, test.type, test.point, test.name );
        if( result.has_intersection() )
        {
            EXPECT_LT( point_line_distance( *result.result, test.figure ), EPS )
                << test.name;
            // The point must also lie on the closed triangle, judged by the first element of the
            // distance result.
            EXPECT_LT( std::get< 0 >( point_triangle_distance(
                           *result.result, triangle ) ),
                EPS )
                << test.name;
        }
    }
    // Collinear vertices make the triangle degenerate, which the line intersection reports as
    // incorrect, while the detection tests expect outside for such a triangle.
    const Triangle3D flat{ p3( 0, 0, 0 ), p3( 1, 1, 1 ), p3( 3, 3, 3 ) };
    EXPECT_EQ(
        line_triangle_intersection( InfiniteLine3D{ up, p3( 1, 1, 0 ) }, flat )
            .type,
        IntersectionType::incorrect );
}
