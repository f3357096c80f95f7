/*
 * Splits one active triangle into three around a new vertex through replace_polygons, and removes
 * inactive triangles through the builder.
 */
#include <fenwold/brep/internal/triangle_split.hpp>

#include <array>

#include <lumbra/basic/lumbra_exception.hpp>
#include <calvex/modifier_surface/surface_edits.hpp>

namespace morvel::detail
{
    index_t split_triangle( const TriangulatedSurface3D& mesh,
        SurfaceMeshBuilder3D& builder,
        index_t triangle,
        const Point3D& point )
    {
        // The range test comes first, so is_polygon_active only sees an existing triangle; both
        // failures share one message.
        if( triangle >= mesh.nb_polygons() || !mesh.is_polygon_active( triangle ) )
        {
            throw lumbra_exception(
                "[TriangulatedSurfaceModifier::split_triangle] Triangle ",
                triangle, " is not active" );
        }
        const auto corners = mesh.triangle_vertices( triangle );
        const auto vertex = builder.create_point( point );
        // Each new triangle keeps one old edge in its direction, with the new vertex last, and is
        // tied to the old triangle; e.g. corners (4, 7, 9) and n = 12 give (4, 7, 12), (7, 9, 12),
        // (9, 4, 12).
        const std::array< ElementReplacement< 3 >, 3 > replacements{ {
            { { corners[0], corners[1], vertex }, triangle },
            { { corners[1], corners[2], vertex }, triangle },
            { { corners[2], corners[0], vertex }, triangle },
        } };
        const std::array< index_t, 1 > old_triangles{ triangle };
        replace_polygons< 3 >( mesh, builder, old_triangles, replacements );
        return vertex;
    }

    void clean_triangles( SurfaceMeshBuilder3D& builder )
    {
        builder.delete_inactive_elements();
    }
} // namespace morvel::detail
