#include <fenwold/brep/repair/internal/thin_blocks.hpp>

#include <optional>

#include <absl/container/flat_hash_set.h>

#include <lumbra/geometry/vector.hpp>

#include <fenwold/brep/repair/internal/surface_trees.hpp>

namespace
{
    // A block whose boundary surfaces hold this many triangles or fewer in
    // all encloses no volume.
    constexpr morvel::index_t THIN_BLOCK_MAX_TRIANGLES = 3;
} // namespace

namespace morvel::detail
{
    std::vector< uuid > thin_block_surfaces(
        const BRep& output, ProgressLogger& logger )
    {
        // Kept in the order met, without repeats: a surface bounding several
        // thin blocks is split once.
        std::vector< uuid > thin_surfaces;
        absl::flat_hash_set< uuid > seen;
        for( const auto& block : output.blocks() )
        {
            index_t nb_triangles = 0;
            for( const auto& surface : output.boundaries( block ) )
            {
                nb_triangles += surface.mesh().nb_polygons();
                if( nb_triangles > THIN_BLOCK_MAX_TRIANGLES )
                {
                    break;
                }
            }
            if( nb_triangles <= THIN_BLOCK_MAX_TRIANGLES )
            {
                for( const auto& surface : output.boundaries( block ) )
                {
                    if( surface.mesh().nb_polygons() == 1
                        && seen.insert( surface.id() ).second )
                    {
                        thin_surfaces.push_back( surface.id() );
                    }
                }
            }
            logger.increment();
        }
        return thin_surfaces;
    }

    Point3D thin_surface_split_point( const TriangulatedSurface3D& mesh,
        const TriangulatedSurface3D& input_mesh, const AABBTree3D& input_tree )
    {
        const auto center = mesh.polygon_barycenter( 0 );
        std::optional< Point3D > point;
        if( const auto normal = mesh.polygon_normal( 0 ) )
        {
            const auto forward = first_ray_hit(
                input_tree, input_mesh, Ray< 3 >{ normal.value(), center } );
            const auto backward = first_ray_hit( input_tree, input_mesh,
                Ray< 3 >{ normal.value() * -1., center } );
            if( forward && backward )
            {
                point = forward->distance < backward->distance
                            ? forward->point
                            : backward->point;
            }
            else if( forward )
            {
                point = forward->point;
            }
            else if( backward )
            {
                point = backward->point;
            }
        }
        // Neither ray meets the input surface, or the triangle is flat
        // and casts none: its closest point is the next best.
        if( !point )
        {
            if( const auto closest =
                    closest_triangle( input_tree, input_mesh, center ) )
            {
                point = closest->point;
            }
            else
            {
                point = center;
            }
        }
        return point.value();
    }
} // namespace morvel::detail
