/*
 * Checks the shape tests used around mesh edits. A triangle is tested for being flattened, flipped
 * against its earlier shape, or spoiled, which is either of these. A tetrahedron is tested for
 * being inverted against its earlier shape. triangles_after_move_point must build the moved
 * triangles without touching the mesh. In 3D a triangle counts as flipped only once its normal
 * turns past ninety degrees.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <calvex/modifier_common/geometric_validity.hpp>
#include <lumbra/mesh/triangulated_surface_builder.hpp>

namespace
{
    using namespace morvel;

    Point2D p2( double x, double y )
    {
        return Point2D{ { x, y } };
    }
    Point3D p3( double x, double y, double z )
    {
        return Point3D{ { x, y, z } };
    }

    TEST( GeometricValidity, Triangles2D )
    {
        struct Case
        {
            std::string name;
            Triangle2D after;
            bool flattened;
            bool flipped;
        };
        // The reference triangle is counter-clockwise with unit legs along x and y.
        const Triangle2D before{ p2( 0, 0 ), p2( 1, 0 ), p2( 0, 1 ) };
        // Stretched keeps its orientation despite being thin, with area 0.15. Nearly collinear has
        // area 5e-13 and already counts as flattened.
        const std::vector< Case > cases{
            { "unchanged", before, false, false },
            { "stretched", { p2( 0, 0 ), p2( 3, 0 ), p2( 0, 0.1 ) }, false,
                false },
            { "mirrored", { p2( 0, 0 ), p2( 1, 0 ), p2( 0, -1 ) }, false,
                true },
            { "collinear", { p2( 0, 0 ), p2( 1, 0 ), p2( 2, 0 ) }, true,
                false },
            { "nearly collinear", { p2( 0, 0 ), p2( 1, 0 ), p2( 2, 1e-12 ) },
                true, false },
            { "two corners at one point",
                { p2( 0, 0 ), p2( 0, 0 ), p2( 0, 1 ) }, true, false },
        };
        for( const auto& test_case : cases )
        {
            EXPECT_EQ(
                is_triangle_flattened( test_case.after ), test_case.flattened )
                << test_case.name;
            EXPECT_EQ( is_triangle_flipped( before, test_case.after ),
                test_case.flipped )
                << test_case.name;
            // Spoiled must equal the OR of the two expectations in every case.
            EXPECT_EQ( is_triangle_spoiled( before, test_case.after ),
                test_case.flattened || test_case.flipped )
                << test_case.name;
        }
    }

    TEST( GeometricValidity, Triangles3DFlipBeyondNinetyDegrees )
    {
        struct Case
        {
            std::string name;
            Point3D moved;
            bool flipped;
        };
        // The third corner of (0,0,0), (1,0,0), (0,1,0) moves; the normal
        // starts along +z.
        const Triangle3D before{ p3( 0, 0, 0 ), p3( 1, 0, 0 ), p3( 0, 1, 0 ) };
        // Moving the third corner to (0, y, 1) gives the normal (0, -1, y), tilted 90 - atan(y)
        // degrees from +z. y = 0.01 stays just under ninety and y = -0.01 passes it.
        const std::vector< Case > cases{
            { "tilted by 45 degrees", p3( 0, 1, 1 ), false },
            { "tilted by 89 degrees", p3( 0, 0.01, 1 ), false },
            { "tilted by 91 degrees", p3( 0, -0.01, 1 ), true },
            { "turned over", p3( 0, -1, 0 ), true },
        };
        for( const auto& test_case : cases )
        {
            const Triangle3D after{ p3( 0, 0, 0 ), p3( 1, 0, 0 ),
                test_case.moved };
            EXPECT_EQ( is_triangle_flipped( before, after ), test_case.flipped )
                << test_case.name;
        }
        // Three points on one line in space count as flattened.
        EXPECT_TRUE( is_triangle_flattened(
            Triangle3D{ p3( 0, 0, 0 ), p3( 1, 1, 1 ), p3( 2, 2, 2 ) } ) );
        // A triangle without area before cannot flip.
        EXPECT_FALSE( is_triangle_flipped(
            Triangle3D{ p3( 0, 0, 0 ), p3( 1, 0, 0 ), p3( 2, 0, 0 ) },
            before ) );
    }

    TEST( GeometricValidity, Tetrahedra )
    {
        const std::array< Point3D, 4 > before{ p3( 0, 0, 0 ), p3( 1, 0, 0 ),
            p3( 0, 1, 0 ), p3( 0, 0, 1 ) };
        auto above = before;
        above[3] = p3( 0.2, 0.2, 3 );
        auto flat = before;
        flat[3] = p3( 0.2, 0.2, 0 );
        auto below = before;
        below[3] = p3( 0.2, 0.2, -0.1 );
        EXPECT_FALSE( is_tetrahedron_inverted( before, above ) );
        // A fourth corner in the base plane, or below it, counts as inverted against the original.
        EXPECT_TRUE( is_tetrahedron_inverted( before, flat ) );
        EXPECT_TRUE( is_tetrahedron_inverted( before, below ) );
        // The answer depends on the before shape: the below shape compared with itself is not
        // inverted.
        EXPECT_FALSE( is_tetrahedron_inverted( below, below ) );
    }

    TEST( GeometricValidity, TrianglesAfterMovePointLeavesTheMeshAlone )
    {
        TriangulatedSurface2D mesh;
        TriangulatedSurfaceBuilder2D builder{ mesh };
        builder.create_point( p2( 0, 0 ) );
        builder.create_point( p2( 1, 0 ) );
        builder.create_point( p2( 0, 1 ) );
        builder.create_point( p2( -1, 0 ) );
        builder.create_triangle( { 0, 1, 2 } );
        builder.create_triangle( { 0, 2, 3 } );
        builder.compute_polygon_adjacencies();
        // Vertex 0 is shared by both triangles, so both are returned, each holding the new point
        // once.
        const auto moved = triangles_after_move_point( mesh, 0, p2( 0, 0.5 ) );
        ASSERT_EQ( moved.size(), 2 );
        for( const auto& triangle : moved )
        {
            EXPECT_EQ( std::count( triangle.vertices().begin(),
                           triangle.vertices().end(), p2( 0, 0.5 ) ),
                1 );
        }
        // The returned triangles carry (0, 0.5) while the mesh still stores the old point.
        EXPECT_EQ( mesh.point( 0 ), p2( 0, 0 ) );
    }
} // namespace
