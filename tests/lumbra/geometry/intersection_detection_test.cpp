/*
 * Tests the detection functions that classify where a segment meets a plane, a line, another
 * segment or a triangle, returning a Position (an end, the interior, parallel, outside or a part
 * of the triangle) without computing a point. Each test walks a table of named cases and compares
 * the reported positions with the expected ones. Where the segment has length and a meeting is
 * reported, the matching point intersection is run too, and expect_agreement checks that both say
 * the same, with a reported end returned bit for bit. Segment pairs are rerun swapped and triangle
 * cases with reversed ends, and two randomised tests compare detection and intersection over many
 * generated segments.
 */
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/geometry/distance.hpp>
#include <lumbra/geometry/intersection.hpp>
#include <lumbra/geometry/intersection_detection.hpp>

#include <support/points.hpp>

namespace
{
    using namespace morvel;
    using test::p2;
    using test::p3;

    // One table row: a segment against the test's fixed figure and the Position expected on that
    // segment; name labels every failure message.
    template < typename Figure >
    struct DetectionCase
    {
        std::string name;
        Figure segment;
        Position expected;
    };

    // The intersection agrees with the detection: a point exactly when the
    // detection reports a meeting point, that end bit for bit when it
    // reports an end.
    template < index_t dimension >
    void expect_agreement(
        const IntersectionResult< Point< dimension > >& result,
        Position position, const Segment< dimension >& segment,
        const std::string& name )
    {
        // Only vertex0 and vertex1 fix the point exactly; inside needs just some point, parallel
        // needs the parallel type, and outside or any other position needs no point at all.
        switch( position )
        {
        case Position::vertex0:
            // ASSERT_TRUE leaves this helper on failure, so the dereference below is only reached
            // when the result holds a point.
            ASSERT_TRUE( result.has_intersection() ) << name;
            EXPECT_EQ( *result.result, segment.vertices()[0] ) << name;
            break;
        case Position::vertex1:
            ASSERT_TRUE( result.has_intersection() ) << name;
            EXPECT_EQ( *result.result, segment.vertices()[1] ) << name;
            break;
        case Position::inside:
            ASSERT_TRUE( result.has_intersection() ) << name;
            break;
        case Position::parallel:
            EXPECT_EQ( result.type, IntersectionType::parallel ) << name;
            break;
        default:
            EXPECT_FALSE( result.has_intersection() ) << name;
        }
    }
} // namespace

TEST( SegmentPlaneDetection, PositionOfTheCrossingOnTheSegment )
{
    // The plane z = 1, given by a normal of length 2 through (0, 0, 1); every case is read against
    // that height, whatever the normal's length.
    const Plane plane{ Vector3D{ { 0., 0., 2. } }, p3( 0, 0, 1 ) };
    // Both ends of "a hair above" lie strictly above z = 1, since 1 + 1e-15 rounds to a double
    // just over 1, so an exact test says outside, not vertex0; a zero-length segment on the plane
    // reports vertex0.
    const std::vector< DetectionCase< Segment3D > > cases{
        { "crossing", { p3( 0, 0, 0 ), p3( 2, 2, 2 ) }, Position::inside },
        { "first end on the plane", { p3( 3, 4, 1 ), p3( 3, 4, 5 ) },
            Position::vertex0 },
        { "second end on the plane", { p3( 0, 0, -1 ), p3( 0.1, 0.7, 1 ) },
            Position::vertex1 },
        { "lying in the plane", { p3( 0, 0, 1 ), p3( 5, 2, 1 ) },
            Position::parallel },
        { "parallel off the plane", { p3( 0, 0, 2 ), p3( 5, 2, 2 ) },
            Position::outside },
        { "same side", { p3( 0, 0, 2 ), p3( 5, 2, 1.5 ) }, Position::outside },
        { "a hair above", { p3( 0, 0, 1 + 1e-15 ), p3( 1, 0, 3 ) },
            Position::outside },
        { "point on the plane", { p3( 1, 1, 1 ), p3( 1, 1, 1 ) },
            Position::vertex0 },
        { "point off the plane", { p3( 1, 1, 3 ), p3( 1, 1, 3 ) },
            Position::outside },
    };
    for( const auto& test : cases )
    {
        const auto position =
            segment_plane_intersection_detection( test.segment, plane );
        EXPECT_EQ( position, test.expected ) << test.name;
        // Zero-length segments are detected but not compared: the intersection tests expect the
        // incorrect type for them, with no point, which would contradict a vertex0 detection.
        if( test.segment.length() > 0. )
        {
            expect_agreement( segment_plane_intersection( test.segment, plane ),
                position, test.segment, test.name );
        }
    }
}

TEST( SegmentLineDetection, PositionOfTheCrossingOnTheSegment )
{
    // The line y = 1: direction (2, 0) through (5, 1).
    const InfiniteLine2D line{ Vector2D{ { 2., 0. } }, p2( 5, 1 ) };
    const std::vector< DetectionCase< Segment2D > > cases{
        { "crossing", { p2( 0, 0 ), p2( 2, 2 ) }, Position::inside },
        { "first end on the line", { p2( 3, 1 ), p2( 4, 5 ) },
            Position::vertex0 },
        { "second end on the line", { p2( 4, 5 ), p2( -7, 1 ) },
            Position::vertex1 },
        { "along the line", { p2( -3, 1 ), p2( 4, 1 ) }, Position::parallel },
        { "parallel off the line", { p2( -3, 2 ), p2( 4, 2 ) },
            Position::outside },
        { "same side", { p2( -3, 2 ), p2( 4, 1.5 ) }, Position::outside },
    };
    for( const auto& test : cases )
    {
        const auto position =
            segment_line_intersection_detection( test.segment, line );
        EXPECT_EQ( position, test.expected ) << test.name;
        // No length guard here, because none of these segments has zero length.
        expect_agreement( segment_line_intersection( test.segment, line ),
            position, test.segment, test.name );
    }
}

TEST( SegmentSegmentDetection, PositionOnEachSegment )
{
    // on0 is the expected position on base, on1 the one on segment1.
    struct Case
    {
        std::string name;
        Segment2D segment1;
        Position on0;
        Position on1;
    };
    const Segment2D base{ p2( 0, 0 ), p2( 4, 0 ) };
    // Collinear segments are parallel only when they share some stretch, while "collinear apart"
    // is outside; a zero-length segment on base's interior is inside on base and vertex0 on
    // itself.
    const std::vector< Case > cases{
        { "crossing", { p2( 1, -1 ), p2( 3, 1 ) }, Position::inside,
            Position::inside },
        { "first end on the interior", { p2( 2, 0 ), p2( 2, 3 ) },
            Position::inside, Position::vertex0 },
        { "second end on the interior", { p2( 2, 3 ), p2( 2, 0 ) },
            Position::inside, Position::vertex1 },
        { "interior through the first end", { p2( 0, -1 ), p2( 0, 1 ) },
            Position::vertex0, Position::inside },
        { "shared end", { p2( 4, 0 ), p2( 5, 3 ) }, Position::vertex1,
            Position::vertex0 },
        { "lines cross outside", { p2( 5, -1 ), p2( 5, 1 ) }, Position::outside,
            Position::outside },
        { "near miss", { p2( 2, 1e-9 ), p2( 2, 3 ) }, Position::outside,
            Position::outside },
        { "parallel", { p2( 0, 1 ), p2( 4, 1 ) }, Position::outside,
            Position::outside },
        { "collinear overlapping", { p2( 3, 0 ), p2( 6, 0 ) },
            Position::parallel, Position::parallel },
        { "collinear inside", { p2( 3, 0 ), p2( 1, 0 ) }, Position::parallel,
            Position::parallel },
        { "collinear apart", { p2( 5, 0 ), p2( 6, 0 ) }, Position::outside,
            Position::outside },
        { "point on the interior", { p2( 1, 0 ), p2( 1, 0 ) }, Position::inside,
            Position::vertex0 },
        { "point off", { p2( 1, 1 ), p2( 1, 1 ) }, Position::outside,
            Position::outside },
    };
    for( const auto& test : cases )
    {
        // The pair follows the argument order: the first position is on the first segment.
        const auto [on0, on1] =
            segment_segment_intersection_detection( base, test.segment1 );
        EXPECT_EQ( on0, test.on0 ) << test.name;
        EXPECT_EQ( on1, test.on1 ) << test.name;
        // With the arguments swapped the pair comes back in the other order, so binding it as
        // swapped1, swapped0 lets both checks reuse the same expected values.
        const auto [swapped1, swapped0] =
            segment_segment_intersection_detection( test.segment1, base );
        EXPECT_EQ( swapped0, test.on0 ) << test.name << " (swapped)";
        EXPECT_EQ( swapped1, test.on1 ) << test.name << " (swapped)";
        // Only meetings at an end or inside are compared with the point intersection; for parallel
        // pairs the intersection reports the parallel type even when they are apart, which
        // expect_agreement would not accept for outside.
        if( test.segment1.length() > 0. && on0 != Position::parallel
            && on0 != Position::outside )
        {
            expect_agreement(
                segment_segment_intersection( base, test.segment1 ), on0, base,
                test.name );
            // Swapped, the point must equal segment1's own end where on1 is vertex0 or vertex1; in
            // "shared end" both calls must return exactly (4, 0).
            expect_agreement(
                segment_segment_intersection( test.segment1, base ), on1,
                test.segment1, test.name + " (swapped)" );
        }
    }
}

// Ends on lattice points land exactly on the plane x + y + z = 3 far more
// often than chance would have it; detection and intersection must agree on
// every one, whatever rounding the plane's normalised normal brings.
TEST( SegmentPlaneDetection, IntersectionAgreesOnLatticeSegments )
{
    const Plane plane{ Vector3D{ { 1., 1., 1. } }, p3( 1, 1, 1 ) };
    std::mt19937 random{ 7 };
    // Scaled by 0.5, the draws give half-integer coordinates from -1.5 to 1.5, all exact in
    // binary, so many ends sum to exactly 3.
    std::uniform_int_distribution< int > coordinate{ -3, 3 };
    const auto lattice_point = [&] {
        return p3( coordinate( random ) * 0.5, coordinate( random ) * 0.5,
            coordinate( random ) * 0.5 );
    };
    int nb_ends = 0;
    for( int trial = 0; trial < 5000; trial++ )
    {
        const Segment3D segment{ lattice_point(), lattice_point() };
        // The negated comparison skips zero-length segments, which the point intersection does not
        // accept, and would skip a NaN length too.
        if( !( segment.length() > 0. ) )
        {
            continue;
        }
        const auto position =
            segment_plane_intersection_detection( segment, plane );
        // The bool adds 1 for each segment detected as meeting the plane at an end.
        nb_ends +=
            position == Position::vertex0 || position == Position::vertex1;
        expect_agreement( segment_plane_intersection( segment, plane ),
            position, segment, "lattice segment " + std::to_string( trial ) );
    }
    // Without enough end meetings the test could pass without ever reaching the exact-end branches
    // of expect_agreement.
    EXPECT_GT( nb_ends, 100 );
}

TEST( SegmentTriangleDetection, PositionOnTheSegmentAndOnTheTriangle )
{
    struct Case
    {
        std::string name;
        Segment3D segment;
        Position on_segment;
        Position on_triangle;
    };
    // A right triangle in z = 0; as the cases imply, edge i joins vertex i to vertex i + 1 modulo
    // 3, so edge1 is the side x + y = 4.
    const Triangle3D triangle{ p3( 0, 0, 0 ), p3( 4, 0, 0 ), p3( 0, 4, 0 ) };
    // "touching vertex 1" has its midpoint at (4, 0, 0), so it is inside on the segment and
    // vertex1 on the triangle; the near-miss and one-side cases sit 1e-12 off, which an exact test
    // keeps outside.
    const std::vector< Case > cases{
        { "crossing", { p3( 1, 1, -1 ), p3( 1, 1, 1 ) }, Position::inside,
            Position::inside },
        { "oblique crossing", { p3( 0.5, 0.25, -2 ), p3( 1.5, 1.75, 2 ) },
            Position::inside, Position::inside },
        { "first end on the face", { p3( 1, 1, 0 ), p3( 1, 1, 2 ) },
            Position::vertex0, Position::inside },
        { "second end on the face", { p3( 1, 1, -3 ), p3( 1, 1, 0 ) },
            Position::vertex1, Position::inside },
        { "through edge 0", { p3( 2, 0, -1 ), p3( 2, 0, 1 ) }, Position::inside,
            Position::edge0 },
        { "through edge 1", { p3( 2, 2, -1 ), p3( 2, 2, 1 ) }, Position::inside,
            Position::edge1 },
        { "through edge 2", { p3( 0, 3, 1 ), p3( 0, 3, -1 ) }, Position::inside,
            Position::edge2 },
        { "touching vertex 0", { p3( 0, 0, -1 ), p3( 0, 0, 1 ) },
            Position::inside, Position::vertex0 },
        { "touching vertex 1", { p3( 3, -1, -1 ), p3( 5, 1, 1 ) },
            Position::inside, Position::vertex1 },
        { "ending on vertex 2", { p3( 0, 4, 0 ), p3( 1, 1, 1 ) },
            Position::vertex0, Position::vertex2 },
        { "lying in the plane across the face",
            { p3( 1, 1, 0 ), p3( 5, 5, 0 ) }, Position::parallel,
            Position::parallel },
        { "lying on edge 0", { p3( 0, 0, 0 ), p3( 4, 0, 0 ) },
            Position::parallel, Position::parallel },
        { "in the plane, apart", { p3( 5, 5, 0 ), p3( 6, 5, 0 ) },
            Position::outside, Position::outside },
        { "missing beside the face", { p3( 5, 5, -1 ), p3( 5, 5, 1 ) },
            Position::outside, Position::outside },
        { "near miss past edge 0", { p3( 2, -1e-12, -1 ), p3( 2, -1e-12, 1 ) },
            Position::outside, Position::outside },
        { "on one side", { p3( 1, 1, 1e-12 ), p3( 1, 1, 2 ) },
            Position::outside, Position::outside },
        { "a point on the face", { p3( 1, 1, 0 ), p3( 1, 1, 0 ) },
            Position::vertex0, Position::inside },
        { "a point off the face", { p3( 1, 1, 1 ), p3( 1, 1, 1 ) },
            Position::outside, Position::outside },
    };
    // Reversing a segment swaps which end is vertex0, so only those two segment positions change;
    // the position on the triangle never does.
    const auto reversed_end = []( Position position ) {
        if( position == Position::vertex0 )
        {
            return Position::vertex1;
        }
        if( position == Position::vertex1 )
        {
            return Position::vertex0;
        }
        return position;
    };
    for( const auto& test : cases )
    {
        const auto [on_segment, on_triangle] =
            segment_triangle_intersection_detection( test.segment, triangle );
        EXPECT_EQ( on_segment, test.on_segment ) << test.name;
        EXPECT_EQ( on_triangle, test.on_triangle ) << test.name;
        const auto& ends = test.segment.vertices();
        // A zero-length segment is its own reverse, so there is nothing more to check.
        if( ends[0] == ends[1] )
        {
            continue;
        }
        const auto [reversed_on_segment, reversed_on_triangle] =
            segment_triangle_intersection_detection(
                Segment3D{ ends[1], ends[0] }, triangle );
        EXPECT_EQ( reversed_on_segment, reversed_end( test.on_segment ) )
            << test.name << " (reversed)";
        EXPECT_EQ( reversed_on_triangle, test.on_triangle )
            << test.name << " (reversed)";
    }
}

TEST( SegmentTriangleDetection, DegenerateTriangleMeetsNothing )
{
    // Its three vertices are collinear, so the triangle has no area; the expected answer is
    // outside on both sides.
    const Triangle3D flat{ p3( 0, 0, 0 ), p3( 1, 1, 1 ), p3( 2, 2, 2 ) };
    const auto [on_segment, on_triangle] =
        segment_triangle_intersection_detection(
            Segment3D{ p3( 1, 0, 1 ), p3( 0, 1, 1 ) }, flat );
    EXPECT_EQ( on_segment, Position::outside );
    EXPECT_EQ( on_triangle, Position::outside );
}

// A crossing found exactly is also found by the line intersection, at a
// point of the segment: on random segments around a tilted triangle.
TEST( SegmentTriangleDetection, AgreesWithTheLineIntersection )
{
    // A tilted triangle whose coordinates are not exact in binary, so crossings go through rounded
    // arithmetic.
    const Triangle3D triangle{ p3( 0.1, 0.2, 0.3 ), p3( 2.3, 0.4, 1.1 ),
        p3( 0.7, 2.9, -0.6 ) };
    std::mt19937 random{ 11 };
    std::uniform_real_distribution< double > coordinate{ -1., 3. };
    const auto random_point = [&] {
        return p3(
            coordinate( random ), coordinate( random ), coordinate( random ) );
    };
    int nb_crossings = 0;
    for( int trial = 0; trial < 2000; trial++ )
    {
        const Segment3D segment{ random_point(), random_point() };
        const auto [on_segment, on_triangle] =
            segment_triangle_intersection_detection( segment, triangle );
        // Only strict crossings of both interiors are compared; ends, edges and triangle vertices
        // are skipped.
        if( on_segment != Position::inside || on_triangle != Position::inside )
        {
            continue;
        }
        nb_crossings++;
        // The line through the segment must hit the triangle at a point within 1e-12 of the
        // segment itself.
        const auto result =
            line_triangle_intersection( InfiniteLine3D{ segment }, triangle );
        ASSERT_TRUE( result.has_intersection() ) << trial;
        EXPECT_NEAR( point_segment_distance( result.result.value(), segment ),
            0., 1e-12 )
            << trial;
    }
    // Guards against a run with too few crossings for the check to mean anything.
    EXPECT_GT( nb_crossings, 50 );
}
