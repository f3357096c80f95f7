/*
 * Builds box trees over a triangulated surface and answers two queries on them: the triangle
 * closest to a point, and the first triangle a ray meets. Triangle indices are the tree's element
 * indices, so the results index the mesh directly.
 */
#include <fenwold/brep/repair/internal/surface_trees.hpp>

#include <vector>

#include <lumbra/geometry/bounding_box.hpp>
#include <lumbra/geometry/intersection.hpp>
#include <lumbra/geometry/vector.hpp>

namespace morvel::detail
{
    AABBTree3D create_aabb_tree( const TriangulatedSurface3D& mesh )
    {
        // One default-built box per triangle; inactive triangles keep that box.
        std::vector< BoundingBox3D > boxes( mesh.nb_polygons() );
        for( index_t triangle = 0; triangle < mesh.nb_polygons(); triangle++ )
        {
            if( !mesh.is_polygon_active( triangle ) )
            {
                continue;
            }
            for( const auto vertex : mesh.triangle_vertices( triangle ) )
            {
                boxes[triangle].add_point( mesh.point( vertex ) );
            }
        }
        return AABBTree3D{ boxes };
    }

    std::optional< ClosestTriangle > closest_triangle( const AABBTree3D& tree,
        const TriangulatedSurface3D& mesh, const Point3D& point )
    {
        const auto [triangle, closest, distance] =
            tree.closest_element_box( point, DistanceToTriangle{ mesh } );
        // NO_ID comes back when no element was found, as when every triangle is inactive.
        if( triangle == NO_ID )
        {
            return std::nullopt;
        }
        return ClosestTriangle{ triangle, closest };
    }

    std::optional< RayHit > first_ray_hit( const AABBTree3D& tree,
        const TriangulatedSurface3D& mesh, const Ray< 3 >& ray )
    {
        std::optional< RayHit > best;
        tree.compute_ray_element_bbox_intersections(
            ray, [&]( index_t triangle ) {
                const auto crossing = line_triangle_intersection(
                    ray, mesh.triangle( triangle ) );
                if( !crossing.has_intersection() )
                {
                    return false;
                }
                const auto& point = crossing.result.value();
                // Signed position of the crossing along the ray, in units of the direction's
                // length; a negative value lies behind the origin.
                const auto along =
                    ray.direction().dot( Vector3D{ ray.origin(), point } );
                if( along < 0. )
                {
                    return false;
                }
                // The index tie-break makes the result independent of the order in which the tree
                // visits boxes.
                if( !best || along < best->distance
                    || ( along == best->distance
                         && triangle < best->triangle ) )
                {
                    best = RayHit{ triangle, point, along };
                }
                return false;
            } );
        return best;
    }
} // namespace morvel::detail
