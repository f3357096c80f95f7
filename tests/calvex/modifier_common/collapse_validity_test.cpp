/*
 * Checks which edge collapses the validity rules accept, on small hand-built meshes. For surfaces,
 * each case feeds points and triangles to a builder and computes adjacencies. It then asks
 * is_collapse_edge_valid whether the edge may collapse to a given point. For solids, one or two
 * tetrahedra are built the same way, and detail::is_collapse_edge_topologically_valid is asked
 * about the edge between two vertex ids. That check takes no target point.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <calvex/modifier_common/collapse_validity.hpp>
#include <lumbra/mesh/tetrahedral_solid.hpp>
#include <lumbra/mesh/tetrahedral_solid_builder.hpp>
#include <lumbra/mesh/triangulated_surface_builder.hpp>

namespace
{
    using namespace morvel;

    // Raw surface input: points are addressed by their position in the list, and triangles are
    // triples of those indices.
    struct Mesh
    {
        std::vector< Point2D > points;
        std::vector< std::array< index_t, 3 > > triangles;
    };

    /// n x m cells of the unit spacing, each cut from (i, j) to
    /// (i + 1, j + 1); vertex (i, j) is i + (n + 1) j.
    Mesh grid( index_t n, index_t m )
    {
        Mesh result;
        // Points go row by row. For n = 2, vertex (1, 1) is 1 + 3 * 1 = 4, the centre of the 2 x 2
        // grid, and vertex 1 is (1, 0).
        for( index_t j = 0; j <= m; j++ )
        {
            for( index_t i = 0; i <= n; i++ )
            {
                result.points.push_back(
                    Point2D{ { double( i ), double( j ) } } );
            }
        }
        const auto v = [n](
                           index_t i, index_t j ) { return i + ( n + 1 ) * j; };
        // Each cell gives two counter-clockwise triangles split along its rising diagonal. For n =
        // 2 the first cell yields (0, 1, 4) and (0, 4, 3).
        for( index_t j = 0; j < m; j++ )
        {
            for( index_t i = 0; i < n; i++ )
            {
                result.triangles.push_back(
                    { v( i, j ), v( i + 1, j ), v( i + 1, j + 1 ) } );
                result.triangles.push_back(
                    { v( i, j ), v( i + 1, j + 1 ), v( i, j + 1 ) } );
            }
        }
        return result;
    }

    TEST( CollapseValidity, SurfaceCases )
    {
        // v0 and v1 name the edge in either order. point is the target handed to the collapse
        // check. name labels a failing case.
        struct Case
        {
            std::string name;
            Mesh mesh;
            index_t v0;
            index_t v1;
            Point2D point;
            bool valid;
        };
        const auto p = []( double x, double y ) { return Point2D{ { x, y } }; };
        // Vertex 4 is the centre of the 2 x 2 grid, 1 the middle of its
        // bottom side.
        const std::vector< Case > cases{
            { "inner vertex onto a border vertex", grid( 2, 2 ), 4, 1,
                p( 1, 0 ), true },
            { "inner vertex to a far point", grid( 2, 2 ), 4, 1, p( 1, 3 ),
                false },
            { "inner edge between two border vertices", grid( 2, 1 ), 1, 4,
                p( 1, 0.5 ), false },
            { "border edge of a square", grid( 1, 1 ), 0, 1, p( 0.5, 0 ),
                true },
            { "both ends joined to a vertex that is not opposite",
                { { p( 0, 0 ), p( 2, 0 ), p( 1, 1 ), p( 1, 3 ) },
                    { { 0, 1, 2 }, { 1, 3, 2 }, { 3, 0, 2 } } },
                0, 1, p( 1, 0 ), false },
            { "the opposite vertex would lose its only triangle",
                { { p( 0, 0 ), p( 1, 0 ), p( 0.5, 1 ), p( -0.5, -1 ),
                      p( -1, 0 ), p( 2, 0 ), p( 1.5, -1 ) },
                    { { 0, 1, 2 }, { 0, 3, 4 }, { 1, 5, 6 } } },
                0, 1, p( 0.5, 0 ), false },
        };
        // In grid( 2, 1 ) the inner edge joins vertex 1 at (1, 0) to vertex 4 at (1, 1), both on
        // the border, so the collapse is expected to fail.
        for( const auto& test_case : cases )
        {
            TriangulatedSurface2D mesh;
            TriangulatedSurfaceBuilder2D builder{ mesh };
            for( const auto& point : test_case.mesh.points )
            {
                builder.create_point( point );
            }
            for( const auto& triangle : test_case.mesh.triangles )
            {
                builder.create_triangle( triangle );
            }
            builder.compute_polygon_adjacencies();
            // The edge is first looked up with v0 first and, failing that, with v1 first, so a
            // case may list its ends in either order.
            auto edge =
                mesh.polygon_edge_from_vertices( test_case.v0, test_case.v1 );
            if( !edge )
            {
                edge = mesh.polygon_edge_from_vertices(
                    test_case.v1, test_case.v0 );
            }
            // Streaming the name tells which case failed; ASSERT stops the test, since there is no
            // edge to check without it.
            ASSERT_TRUE( edge ) << test_case.name;
            EXPECT_EQ( is_collapse_edge_valid( mesh, *edge, test_case.point ),
                test_case.valid )
                << test_case.name;
        }
    }
    TEST( CollapseValidity, SolidCases )
    {
        struct Case
        {
            std::string name;
            std::vector< std::array< index_t, 4 > > tetrahedra;
            index_t v0;
            index_t v1;
            bool valid;
        };
        // The triangle 0 1 2 with the apex 3 above it and 4 below: every
        // facet but 0 1 2 is on the border.
        const std::vector< std::array< index_t, 4 > > double_pyramid{
            { 0, 1, 2, 3 }, { 0, 2, 1, 4 }
        };
        const std::vector< Case > cases{
            { "apex of a double pyramid onto its middle triangle",
                double_pyramid, 3, 0, true },
            // Both tetrahedra hold the edge: the two border facets through
            // 0 and each apex would fold onto one triangle.
            { "edge of the middle triangle of a double pyramid", double_pyramid,
                1, 2, false },
            // Nothing would be left of the solid but its border facets,
            // folded onto each other.
            { "edge of a lone tetrahedron", { { 0, 1, 2, 3 } }, 3, 0, false },
        };
        // Points 3 and 4 sit at (0.3, 0.3, 1) and (0.3, 0.3, -1), above and below the inside of
        // triangle 0 1 2. They are the two apexes of the double pyramid.
        const std::vector< Point3D > points{ Point3D{ { 0., 0., 0. } },
            Point3D{ { 1., 0., 0. } }, Point3D{ { 0., 1., 0. } },
            Point3D{ { 0.3, 0.3, 1. } }, Point3D{ { 0.3, 0.3, -1. } } };
        for( const auto& test_case : cases )
        {
            TetrahedralSolid3D mesh;
            TetrahedralSolidBuilder3D builder{ mesh };
            for( const auto& point : points )
            {
                builder.create_point( point );
            }
            for( const auto& tetrahedron : test_case.tetrahedra )
            {
                builder.create_tetrahedron( tetrahedron );
            }
            // Adjacencies are computed once all tetrahedra are in, so the check can tell border
            // facets from shared ones.
            builder.compute_polyhedron_adjacencies();
            EXPECT_EQ( detail::is_collapse_edge_topologically_valid(
                           mesh, test_case.v0, test_case.v1 ),
                test_case.valid )
                << test_case.name;
        }
    }
} // namespace
