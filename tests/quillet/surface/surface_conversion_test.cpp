/*
 * Tests convert_surface3d_into_2d, which builds a 2D triangulated surface whose points are the
 * values of a named Point2D vertex attribute of a 3D surface. The first test flattens a holed
 * quarter-cylinder grid with LSCM, after deactivating triangle 7, and converts it. It then checks
 * vertex points, triangle vertices, activity and adjacencies one by one, and checks that active
 * triangles turn counter-clockwise with positive area. The second test expects a missing attribute
 * name to throw.
 */
#include <gtest/gtest.h>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/geometry/vector.hpp>
#include <lumbra/mesh/variable_attribute.hpp>
#include <quillet/surface/lscm_parameterization.hpp>
#include <quillet/surface/surface_conversion.hpp>

#include "test_meshes.hpp"

namespace morvel
{
    namespace
    {
        using test::UV;

        TEST( SurfaceConversion, KeepsVertexAndTriangleIdsAndAdjacencies )
        {
            auto mesh = test::grid_surface(
                8, 6, test::quarter_cylinder, []( index_t i, index_t j ) {
                    return i < 3 || i >= 5 || j < 2 || j >= 4;
                } );
            // An inactive triangle in the middle of the list keeps its id.
            TriangulatedSurfaceBuilder3D{ *mesh }.deactivate_polygon( 7 );
            compute_LSCM_parameterization( *mesh, UV );
            const auto uv =
                mesh->vertex_attribute_manager().find_attribute< Point2D >(
                    UV );

            const auto flat = convert_surface3d_into_2d( *mesh, UV );

            ASSERT_EQ( flat->nb_vertices(), mesh->nb_vertices() );
            for( index_t v = 0; v < mesh->nb_vertices(); v++ )
            {
                EXPECT_EQ( flat->point( v ), uv->value( v ) ) << v;
            }
            ASSERT_EQ( flat->nb_polygons(), mesh->nb_polygons() );
            for( index_t t = 0; t < mesh->nb_polygons(); t++ )
            {
                SCOPED_TRACE( t );
                EXPECT_EQ( flat->triangle_vertices( t ),
                    mesh->triangle_vertices( t ) );
                ASSERT_EQ( flat->is_polygon_active( t ),
                    mesh->is_polygon_active( t ) );
                if( !mesh->is_polygon_active( t ) )
                {
                    continue;
                }
                EXPECT_GT( flat->triangle_area( t ), 0. );
                const auto v = flat->triangle_vertices( t );
                // A positive dot_perpendicular of the two edges leaving v[0] means
                // counter-clockwise order.
                EXPECT_GT(
                    dot_perpendicular(
                        Vector2D{ flat->point( v[0] ), flat->point( v[1] ) },
                        Vector2D{ flat->point( v[0] ), flat->point( v[2] ) } ),
                    0. );
                for( local_index_t e = 0; e < 3; e++ )
                {
                    EXPECT_EQ( flat->polygon_adjacent( { t, e } ),
                        mesh->polygon_adjacent( { t, e } ) );
                }
            }
            // The attribute that supplied the points is not copied onto the 2D mesh.
            EXPECT_FALSE(
                flat->vertex_attribute_manager().attribute_exists( UV ) );
        }

        TEST( SurfaceConversion, NeedsTheAttribute )
        {
            const auto mesh = test::grid_surface( 2, 2, test::tilted_plane );
            // The cast discards the returned mesh; only the throw matters.
            EXPECT_THROW( static_cast< void >(
                              convert_surface3d_into_2d( *mesh, "missing" ) ),
                LumbraException );
        }
    } // namespace
} // namespace morvel
