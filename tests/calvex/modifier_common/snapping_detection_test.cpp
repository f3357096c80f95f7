/*
 * Checks detail::snapping_detection. Given an element and a point, it gives the local index of the
 * corner the point snaps to, or nothing. The cases bound the tolerance between 0.9e-6 and 1.1e-6.
 * When two corners are in reach the nearer wins, and on a tie the first. Asking about an element
 * the mesh lacks throws LumbraException.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <calvex/modifier_common/snapping_detection.hpp>
#include <lumbra/mesh/edged_curve_builder.hpp>
#include <lumbra/mesh/triangulated_surface_builder.hpp>

namespace
{
    using namespace morvel;

    // expected is the local corner index, or nullopt when nothing snaps.
    struct SnapCase
    {
        std::string name;
        std::vector< Point3D > corners;
        Point3D point;
        std::optional< local_index_t > expected;
    };

    Point3D at( double x, double y = 0., double z = 0. )
    {
        return Point3D{ { x, y, z } };
    }

    TEST( SnappingDetection, EdgeEnds )
    {
        const std::vector< SnapCase > cases{
            { "on vertex 0", { at( 0 ), at( 1 ) }, at( 0 ), 0 },
            { "within the tolerance of vertex 1", { at( 0 ), at( 1 ) },
                at( 1, 0.9e-6 ), 1 },
            { "just beyond the tolerance", { at( 0 ), at( 1 ) }, at( 1.1e-6 ),
                std::nullopt },
            { "in the middle", { at( 0 ), at( 1 ) }, at( 0.5 ), std::nullopt },
            { "nearer end of a tiny edge", { at( 0 ), at( 1.5e-6 ) },
                at( 1e-6 ), 1 },
            { "both ends on the point: the first", { at( 2 ), at( 2 ) },
                at( 2 ), 0 },
        };
        for( const auto& test_case : cases )
        {
            EdgedCurve3D mesh;
            EdgedCurveBuilder3D builder{ mesh };
            const auto v0 = builder.create_point( test_case.corners[0] );
            const auto v1 = builder.create_point( test_case.corners[1] );
            // Edge 0 runs backwards. The checks use edge 1, whose local index 0 is corners[0] and
            // 1 is corners[1]. For the tiny edge, 1e-6 lies 0.5e-6 from its second end and 1e-6
            // from its first, so 1 wins.
            builder.create_edge( v1, v0 );
            builder.create_edge( v0, v1 );
            EXPECT_EQ( detail::snapping_detection( mesh, 1, test_case.point ),
                test_case.expected )
                << test_case.name;
        }
    }

    TEST( SnappingDetection, TriangleCorners )
    {
        const std::vector< Point3D > triangle{ at( 0 ), at( 1 ), at( 0, 1 ) };
        // corner 1 is 5e-7 away. The near-edge point lies 1e-9 off the bottom edge but about 0.5
        // from every corner.
        const std::vector< SnapCase > cases{
            { "corner 2", triangle, at( 0, 1, 1e-7 ), 2 },
            { "corner 1", triangle, at( 1 - 5e-7 ), 1 },
            { "inside", triangle, at( 0.3, 0.3 ), std::nullopt },
            { "near an edge, far from corners", triangle, at( 0.5, 1e-9 ),
                std::nullopt },
            { "two corners close by: the nearer",
                { at( 0 ), at( 1.5e-6 ), at( 0, 1 ) }, at( 1e-6 ), 1 },
        };
        for( const auto& test_case : cases )
        {
            TriangulatedSurface3D mesh;
            TriangulatedSurfaceBuilder3D builder{ mesh };
            for( const auto& corner : test_case.corners )
            {
                builder.create_point( corner );
            }
            builder.create_triangle( { 0, 1, 2 } );
            // Element 0 is the only triangle.
            EXPECT_EQ( detail::snapping_detection( mesh, 0, test_case.point ),
                test_case.expected )
                << test_case.name;
        }
    }

    TEST( SnappingDetection, MissingElementIsRefused )
    {
        EdgedCurve2D curve;
        // An empty curve has no edge 0, and a surface without triangles has no polygon 3.
        EXPECT_THROW( static_cast< void >(
                          detail::snapping_detection( curve, 0, Point2D{} ) ),
            LumbraException );
        TriangulatedSurface2D surface;
        EXPECT_THROW( static_cast< void >(
                          detail::snapping_detection( surface, 3, Point2D{} ) ),
            LumbraException );
    }
} // namespace
