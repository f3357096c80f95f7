/*
 * Builds a 3D frontal remesher over the background surface, builder, metric and lock vertices,
 * then returns what one call to its remesh() produces.
 */
#include <fenwold/surface/3d/remesh_surface_using_plane.hpp>

#include <fenwold/surface/3d/frontal3d.hpp>

namespace morvel
{
    detail::RemeshedSurface< 3 > remesh_surface_using_plane(
        const TriangulatedSurface< 3 >& background,
        TriangulatedSurfaceBuilder< 3 >& builder, const Metric< 3 >& metric,
        std::span< const index_t > lock_vertices )
    {
        detail::FrontalRemesher3D remesher{ background, builder, metric,
            lock_vertices };
        return remesher.remesh();
    }
} // namespace morvel
