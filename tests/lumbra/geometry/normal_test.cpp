/*
 * Checks triangle and polygon unit normals, triangle areas and the 2D quarter turn with
 * table-driven gtest cases built from the p2 and p3 point helpers. Every normal case goes through
 * one shared helper. The helper requires a normal to exist, to have length 1, to match the
 * expected vector within 1e-9 and to be orthogonal to each consecutive edge of the given vertices.
 * Degenerate inputs must give an empty optional, and a three-vertex polygon must give exactly the
 * triangle's normal.
 */
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/geometry/normal.hpp>
#include <lumbra/geometry/predicates.hpp>

#include <support/points.hpp>

namespace
{
    using namespace morvel;
    using test::p2;
    using test::p3;

    void expect_unit_normal_of( const std::optional< Vector3D >& normal,
        const std::vector< Point3D >& vertices, const Vector3D& expected,
        const std::string& name )
    {
        // ASSERT returns from this helper when the optional is empty, so the dereferences below
        // never read a missing normal.
        ASSERT_TRUE( normal ) << name;
        // The length tolerance is much tighter than the 1e-9 direction tolerance, so normalisation
        // itself must be accurate.
        EXPECT_NEAR( normal->length(), 1., 1e-14 ) << name;
        EXPECT_TRUE( normal->inexact_equal( expected, 1e-9 ) )
            << name << ": " << normal->string();
        // Starting at 1 pairs each vertex with its predecessor. The closing edge from the last
        // vertex back to the first is not checked on its own.
        for( std::size_t v = 1; v < vertices.size(); v++ )
        {
            const Vector3D edge{ vertices[v - 1], vertices[v] };
            // The bound scales with the edge, so the 1e-12 "tiny" triangle is held to 1e-21 while
            // unit edges are held to 1e-9.
            EXPECT_NEAR( normal->dot( edge ), 0., 1e-9 * edge.length() )
                << name;
        }
    }
} // namespace

// Expected normals follow the right-hand rule on the edges from the first vertex. For "far from
// the origin" the edges are (1, 0, 0) and (0, 0, 1), and their cross product is (0, -1, 0).
TEST( TriangleNormal, RightHandedUnitNormal )
{
    struct Case
    {
        std::string name;
        std::array< Point3D, 3 > vertices;
        Vector3D normal;
    };
    // The offset, tiny and needle cases require results that hold up under translation, small
    // scale and thin shapes, not only for well-shaped triangles.
    const std::vector< Case > cases{
        { "counter-clockwise in xy",
            { p3( 0, 0, 0 ), p3( 1, 0, 0 ), p3( 0, 1, 0 ) },
            Vector3D{ { 0., 0., 1. } } },
        { "clockwise in xy", { p3( 0, 0, 0 ), p3( 0, 1, 0 ), p3( 1, 0, 0 ) },
            Vector3D{ { 0., 0., -1. } } },
        { "slanted", { p3( 1, 0, 0 ), p3( 0, 1, 0 ), p3( 0, 0, 1 ) },
            Vector3D{ { 1., 1., 1. } }.normalize() },
        { "far from the origin",
            { p3( 1e8, 1e8, 1e8 ), p3( 1e8 + 1, 1e8, 1e8 ),
                p3( 1e8, 1e8, 1e8 + 1 ) },
            Vector3D{ { 0., -1., 0. } } },
        { "tiny", { p3( 0, 0, 0 ), p3( 1e-12, 0, 0 ), p3( 0, 1e-12, 0 ) },
            Vector3D{ { 0., 0., 1. } } },
        { "needle", { p3( 0, 0, 0 ), p3( 1, 0, 0 ), p3( 0.5, 1e-9, 0 ) },
            Vector3D{ { 0., 0., 1. } } },
        // Its sharp angle has a sine of 1e-13, but its right angle is
        // computed accurately.
        { "right-angled needle",
            { p3( 0, 0, 0 ), p3( 1, 0, 0 ), p3( 1, 1e-13, 0 ) },
            Vector3D{ { 0., 0., 1. } } },
    };
    for( const auto& test : cases )
    {
        const auto& v = test.vertices;
        // The vertices are copied into a vector so the helper can check the two edges v0→v1 and
        // v1→v2.
        expect_unit_normal_of(
            triangle_normal( Triangle3D{ v[0], v[1], v[2] } ),
            { v[0], v[1], v[2] }, test.normal, test.name );
        // Rotating the vertices changes nothing.
        const auto rotated = triangle_normal( Triangle3D{ v[1], v[2], v[0] } );
        // This ASSERT ends the whole test, so the cases after a failing one are skipped.
        ASSERT_TRUE( rotated ) << test.name;
        // A cyclic rotation keeps the winding, so the expected normal is unchanged.
        EXPECT_TRUE( rotated->inexact_equal( test.normal, 1e-9 ) ) << test.name;
    }
}

TEST( TriangleNormal, DegenerateTrianglesHaveNone )
{
    struct Case
    {
        std::string name;
        Triangle3D triangle;
    };
    const std::vector< Case > cases{
        { "collinear", { p3( 0, 0, 0 ), p3( 1, 1, 1 ), p3( 3, 3, 3 ) } },
        { "collinear inexact",
            { p3( 0.1, 0.2, 0.3 ), p3( 0.4, 0.5, 0.6 ), p3( 0.7, 0.8, 0.9 ) } },
        { "two equal vertices",
            { p3( 0, 0, 0 ), p3( 0, 0, 0 ), p3( 1, 0, 0 ) } },
        { "single point", { p3( 2, 2, 2 ), p3( 2, 2, 2 ), p3( 2, 2, 2 ) } },
        { "flatter than rounding",
            { p3( 0, 0, 0 ), p3( 1, 0, 0 ), p3( 2, 1e-14, 0 ) } },
    };
    for( const auto& test : cases )
    {
        // Each case must yield no normal and an area of zero within 1e-13. For "flatter than
        // rounding", a third vertex 1e-14 off the line must still count as degenerate.
        EXPECT_FALSE( triangle_normal( test.triangle ) ) << test.name;
        EXPECT_NEAR( triangle_area( test.triangle ), 0., 1e-13 ) << test.name;
    }
}

TEST( TriangleArea, SignFollowsOrientation )
{
    const Triangle2D ccw{ p2( 1, 1 ), p2( 4, 1 ), p2( 1, 5 ) };
    const Triangle2D cw{ p2( 1, 1 ), p2( 1, 5 ), p2( 4, 1 ) };
    // The legs measure 3 and 4, so the area is 3·4/2 = 6, positive for counter-clockwise order and
    // negative for clockwise order.
    EXPECT_DOUBLE_EQ( triangle_signed_area( ccw ), 6. );
    EXPECT_DOUBLE_EQ( triangle_signed_area( cw ), -6. );
    EXPECT_DOUBLE_EQ( triangle_area( cw ), 6. );
    // This is the counter-clockwise triangle rotated, so the sign stays positive.
    EXPECT_DOUBLE_EQ( triangle_signed_area(
                          Triangle2D{ p2( 4, 1 ), p2( 1, 5 ), p2( 1, 1 ) } ),
        6. );
    // Exactly collinear points must give exactly 0, compared without tolerance.
    EXPECT_EQ( triangle_signed_area(
                   Triangle2D{ p2( 0, 0 ), p2( 1, 1 ), p2( 2, 2 ) } ),
        0. );
    // The 3D area is unsigned, so the clockwise order in the plane z = 7 still gives 6.
    EXPECT_DOUBLE_EQ( triangle_area( Triangle3D{
                          p3( 1, 1, 7 ), p3( 1, 5, 7 ), p3( 4, 1, 7 ) } ),
        6. );
}

TEST( PolygonNormal, NewellNormalOfOrderedVertices )
{
    struct Case
    {
        std::string name;
        std::vector< Point3D > vertices;
        Vector3D normal;
    };
    // "first angle flat" has its first three vertices collinear, so the normal cannot come from
    // the first corner alone. Its later +x then +z turn gives x × z = -y. "repeated vertex" adds a
    // zero-length edge.
    const std::vector< Case > cases{
        { "square",
            { p3( 0, 0, 2 ), p3( 1, 0, 2 ), p3( 1, 1, 2 ), p3( 0, 1, 2 ) },
            Vector3D{ { 0., 0., 1. } } },
        { "clockwise square",
            { p3( 0, 0, 2 ), p3( 0, 1, 2 ), p3( 1, 1, 2 ), p3( 1, 0, 2 ) },
            Vector3D{ { 0., 0., -1. } } },
        { "non-convex L",
            { p3( 0, 0, 0 ), p3( 2, 0, 0 ), p3( 2, 1, 0 ), p3( 1, 1, 0 ),
                p3( 1, 2, 0 ), p3( 0, 2, 0 ) },
            Vector3D{ { 0., 0., 1. } } },
        { "first angle flat",
            { p3( 0, 0, 0 ), p3( 1, 0, 0 ), p3( 2, 0, 0 ), p3( 2, 0, 1 ),
                p3( 0, 0, 1 ) },
            Vector3D{ { 0., -1., 0. } } },
        { "repeated vertex",
            { p3( 0, 0, 0 ), p3( 1, 0, 0 ), p3( 1, 0, 0 ), p3( 1, 1, 0 ),
                p3( 0, 1, 0 ) },
            Vector3D{ { 0., 0., 1. } } },
    };
    for( const auto& test : cases )
    {
        expect_unit_normal_of( polygon_normal( test.vertices ), test.vertices,
            test.normal, test.name );
    }
}

TEST( PolygonNormal, NoneWithoutArea )
{
    // The last case runs (0,0)→(1,0)→(1,1) counter-clockwise, then (0,0)→(1,1)→(1,0) clockwise.
    // The two loops have equal areas with opposite signs, so they sum to zero.
    const std::vector< std::vector< Point3D > > cases{
        {},
        { p3( 0, 0, 0 ), p3( 1, 0, 0 ) },
        { p3( 0, 0, 0 ), p3( 1, 0, 0 ), p3( 2, 0, 0 ), p3( 3, 0, 0 ) },
        // Two opposite loops whose areas cancel.
        { p3( 0, 0, 0 ), p3( 1, 0, 0 ), p3( 1, 1, 0 ), p3( 0, 0, 0 ),
            p3( 1, 1, 0 ), p3( 1, 0, 0 ) },
    };
    for( std::size_t c = 0; c < cases.size(); c++ )
    {
        // These cases have no names, so the index identifies a failure.
        EXPECT_FALSE( polygon_normal( cases[c] ) ) << "case " << c;
    }
}

TEST( PolygonNormal, ThreeVerticesAreTheTriangleNormal )
{
    const std::vector< Point3D > vertices{ p3( 0.1, 0.7, -3 ),
        p3( 5.3, 0.2, 1 ), p3( -2, 4, 0.4 ) };
    const auto triangle =
        triangle_normal( Triangle3D{ vertices[0], vertices[1], vertices[2] } );
    ASSERT_TRUE( triangle );
    // Compared with EXPECT_EQ and no tolerance: with three vertices, both functions must return
    // bit-identical vectors.
    EXPECT_EQ( *polygon_normal( vertices ), *triangle );
}

TEST( Perpendicular, QuarterTurnClockwise )
{
    for( const auto& vector : { Vector2D{ { 1., 0. } },
             Vector2D{ { 0.3, -2. } }, Vector2D{ { -5., 7. } } } )
    {
        const auto turned = perpendicular( vector );
        // Orthogonality and length are compared exactly, so the turn must not round. (1, 0)
        // becoming (0, -1) below pins the mapping.
        EXPECT_EQ( turned.dot( vector ), 0. );
        EXPECT_EQ( turned.length2(), vector.length2() );
        // A negative dot_perpendicular from the vector to its turn confirms the turn is clockwise.
        EXPECT_LT( dot_perpendicular( vector, turned ), 0. );
    }
    EXPECT_EQ(
        perpendicular( Vector2D{ { 1., 0. } } ), ( Vector2D{ { 0., -1. } } ) );
    // Turning a - b points to the left of a -> b, the positive side.
    const Point2D a{ { 1., 1. } };
    const Point2D b{ { 4., 2. } };
    // a - b is (-3, -1), and its clockwise quarter turn is (-1, 3). That lands on (0, 4), on the
    // same side as the left normal (-1, 3) of the direction (3, 1).
    const Point2D left = a + perpendicular( Vector2D{ b, a } );
    EXPECT_EQ(
        point_side_to_segment( left, Segment2D{ a, b } ), Side::positive );
}
