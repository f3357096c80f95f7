/*
 * Builds a flat TriangulatedSurface<2> from a 3D mesh, placing each vertex at the Point2D it holds
 * in the named attribute. Vertices are copied first, then every triangle, inactive ones included,
 * so that ids match the source mesh. Inactive triangles are deactivated next, and only then is
 * adjacency copied between active triangles.
 */
#include <quillet/surface/surface_conversion.hpp>

#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/triangulated_surface_builder.hpp>
#include <lumbra/mesh/variable_attribute.hpp>

namespace morvel
{
    std::unique_ptr< TriangulatedSurface< 2 > > convert_surface3d_into_2d(
        const TriangulatedSurface< 3 >& mesh, std::string_view attribute )
    {
        const auto positions =
            mesh.vertex_attribute_manager().find_attribute< Point2D >(
                attribute );
        auto flat = TriangulatedSurface< 2 >::create();
        TriangulatedSurfaceBuilder< 2 > builder{ *flat };
        if( mesh.nb_vertices() > 0 )
        {
            builder.create_vertices( mesh.nb_vertices() );
        }
        for( index_t v = 0; v < mesh.nb_vertices(); v++ )
        {
            builder.set_point( v, positions->value( v ) );
        }
        // Every polygon is copied, active or not, so that triangle t of the flat mesh is triangle
        // t of the source.
        for( index_t t = 0; t < mesh.nb_polygons(); t++ )
        {
            builder.create_triangle( mesh.triangle_vertices( t ) );
        }
        // Deactivated before any adjacency is set, so that none points to
        // them.
        for( index_t t = 0; t < mesh.nb_polygons(); t++ )
        {
            if( !mesh.is_polygon_active( t ) )
            {
                builder.deactivate_polygon( t );
            }
        }
        for( index_t t = 0; t < mesh.nb_polygons(); t++ )
        {
            if( !mesh.is_polygon_active( t ) )
            {
                continue;
            }
            for( local_index_t e = 0; e < 3; e++ )
            {
                const PolygonEdge edge{ t, e };
                const auto adjacent = mesh.polygon_adjacent( edge );
                // Links to inactive neighbours are dropped, so that active flat triangles only
                // neighbour active ones.
                if( adjacent && mesh.is_polygon_active( *adjacent ) )
                {
                    builder.set_polygon_adjacent( edge, *adjacent );
                }
            }
        }
        return flat;
    }
} // namespace morvel
