#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <calvex/modifier_common/fold_detection.hpp>
#include <lumbra/mesh/triangulated_surface_builder.hpp>

namespace
{
    using namespace morvel;

    enum class Edit
    {
        move,
        collapse,
        swap
    };

    // Moves: triangles (0, 1, 2) and (1, 0, 3) share the edge from 0 to 1;
    // vertex 3 is raised so that (1, 0, 3) leans 72 degrees away from the
    // plane z = 0, and vertex 2 is moved.
    // Collapses: the edge from 0 to 1 is collapsed onto vertex 0, which
    // removes (0, 1, 2) and makes (0, 2, 4) and (2, 1, 3) neighbours; 3
    // and 4 are raised by the same height, so that the new neighbours make
    // a valley along their common edge, sharper than a right angle at the
    // greater height.
    // Swaps: the edge from 0 to 1 between (0, 1, 2) and (1, 0, 3) is
    // swapped, which makes (0, 3, 2) and (1, 2, 3); (0, 2, 4) lies across
    // the side from 2 to 0 that (0, 3, 2) keeps. Vertex 1 is raised by h
    // (the old triangle's tilt) and 4 placed to face the old and new
    // triangles as the case says.
    TEST( FoldDetection, EditCases )
    {
        struct Case
        {
            std::string name;
            Edit edit;
            std::vector< Point3D > points;
            std::vector< std::array< index_t, 3 > > triangles;
            index_t vertex;
            Point3D point;
            bool folds;
        };
        const auto p3 = []( double x, double y, double z ) {
            return Point3D{ { x, y, z } };
        };
        const std::vector< std::array< index_t, 3 > > pair{ { 0, 1, 2 },
            { 1, 0, 3 } };
        const std::vector< std::array< index_t, 3 > > strip{ { 0, 1, 2 },
            { 0, 2, 4 }, { 2, 1, 3 } };
        const auto leaning = [&p3]( double z2 ) {
            return std::vector< Point3D >{ p3( 0, 0, 0 ), p3( 1, 0, 0 ),
                p3( 0.5, 1, z2 ), p3( 0.5, -1, 3 ) };
        };
        const auto raised = [&p3]( double height ) {
            return std::vector< Point3D >{ p3( 0, 0, 0 ), p3( 1, 0, 0 ),
                p3( 0.5, 1, 0 ), p3( 1.5, 1, height ), p3( -0.5, 1, height ) };
        };
        const std::vector< std::array< index_t, 3 > > quad{ { 0, 1, 2 },
            { 1, 0, 3 }, { 0, 2, 4 } };
        const auto bent = [&p3]( double h, const Point3D& fourth ) {
            return std::vector< Point3D >{ p3( 0, 0, 0 ), p3( 1, 0, h ),
                p3( 0.5, 1, 0 ), p3( 0.5, -1, 0 ), fourth };
        };
        const std::vector< Case > cases{
            // 45 degrees from itself, more than 90 from its neighbour.
            { "move turning away from a leaning neighbour", Edit::move,
                leaning( 0 ), pair, 2, p3( 0.5, 1, 1 ), true },
            { "move turning towards a leaning neighbour", Edit::move,
                leaning( 0 ), pair, 2, p3( 0.5, 1, -1 ), false },
            // Half-planes 26 and 37 degrees apart, 78 before.
            { "move folding back a pair that already faced opposite sides",
                Edit::move, leaning( 0.5 ), pair, 2, p3( 0.5, 0.2, 1.5 ),
                true },
            { "move closing a pair that already faced opposite sides",
                Edit::move, leaning( 0.5 ), pair, 2, p3( 0.5, 0.5, 1.5 ),
                false },
            { "move keeping a pair that already faced opposite sides",
                Edit::move, leaning( 0.5 ), pair, 2, p3( 0.5, 1, 0.6 ), false },
            { "move easing a pair that already faced opposite sides",
                Edit::move, leaning( 0.5 ), pair, 2, p3( 0.5, 1, 0.4 ), false },
            { "move in the plane of a flat pair", Edit::move,
                std::vector< Point3D >{ p3( 0, 0, 0 ), p3( 1, 0, 0 ),
                    p3( 0.5, 1, 0 ), p3( 0.5, -1, 0 ) },
                pair, 2, p3( 0.7, 1.2, 0 ), false },
            { "collapse joining triangles raised on opposite sides",
                Edit::collapse, raised( 1.2 ), strip, 1, p3( 0, 0, 0 ), true },
            { "collapse joining triangles slightly raised", Edit::collapse,
                raised( 0.5 ), strip, 1, p3( 0, 0, 0 ), false },
            // Dot products with the neighbour's normal, old then new:
            // 0.25 then -0.56.
            { "swap turning a triangle away from the neighbour it keeps",
                Edit::swap, bent( 1, p3( 1, 0.5, -1 ) ), quad, 0, p3( 0, 0, 0 ),
                true },
            // -0.75 then -0.91.
            { "swap folding further a pair that already faced opposite "
              "sides",
                Edit::swap, bent( -2, p3( 1, 0.5, -0.3 ) ), quad, 0,
                p3( 0, 0, 0 ), true },
            // -0.99 then -0.56.
            { "swap easing a pair that already faced opposite sides",
                Edit::swap, bent( 2, p3( 1, 0.5, 1 ) ), quad, 0, p3( 0, 0, 0 ),
                false },
            // (0, 1, 2) has no area, and faces no side.
            { "swap doing away with a triangle without area", Edit::swap,
                std::vector< Point3D >{ p3( 0, 0, 0 ), p3( 1, 2, 0 ),
                    p3( 0.5, 1, 0 ), p3( 0.5, -1, 0 ), p3( 1, 0.5, -0.3 ) },
                quad, 0, p3( 0, 0, 0 ), false },
            { "swap in a flat convex quad", Edit::swap,
                bent( 0, p3( -0.5, 1, 0 ) ), quad, 0, p3( 0, 0, 0 ), false },
            // Across the new edge the two new triangles flip: the quad is
            // not convex at 0.
            { "swap turning the two new triangles against each other",
                Edit::swap,
                std::vector< Point3D >{ p3( 0, 0, 0 ), p3( 1, 0, 0 ),
                    p3( 2, 1, 0 ), p3( 0.5, -1, 0 ), p3( -0.5, 1, 0 ) },
                quad, 0, p3( 0, 0, 0 ), true },
        };
        for( const auto& test_case : cases )
        {
            TriangulatedSurface3D mesh;
            TriangulatedSurfaceBuilder3D builder{ mesh };
            for( const auto& point : test_case.points )
            {
                builder.create_point( point );
            }
            for( const auto& triangle : test_case.triangles )
            {
                builder.create_triangle( triangle );
            }
            builder.compute_polygon_adjacencies();
            const auto before = mesh.point( test_case.vertex );
            bool folds{ false };
            if( test_case.edit == Edit::move )
            {
                folds =
                    does_move_fold( mesh, test_case.vertex, test_case.point );
                const auto fan =
                    mesh.polygons_around_vertex( test_case.vertex );
                EXPECT_EQ( does_move_fold(
                               mesh, test_case.vertex, test_case.point, fan ),
                    test_case.folds )
                    << test_case.name << ": with the fan given";
            }
            else
            {
                const auto edge = mesh.polygon_edge_from_vertices( 0, 1 );
                ASSERT_TRUE( edge ) << test_case.name;
                folds =
                    test_case.edit == Edit::swap
                        ? does_swap_fold( mesh, *edge )
                        : does_collapse_fold( mesh, *edge, test_case.point );
            }
            EXPECT_EQ( folds, test_case.folds ) << test_case.name;
            EXPECT_EQ( mesh.point( test_case.vertex ), before )
                << test_case.name << ": the mesh is left unchanged";
        }
    }
} // namespace
