/*
 * Builds one FrontalRemesher2D over the background, its builder, the metric and the lock vertices,
 * and returns the result of its remesh call.
 */
#include <fenwold/surface/2d/remesh_surface.hpp>

#include <fenwold/surface/2d/frontal2d.hpp>

namespace morvel
{
    detail::RemeshedSurface< 2 > remesh_surface(
        const TriangulatedSurface< 2 >& background,
        TriangulatedSurfaceBuilder< 2 >& builder, const Metric< 2 >& metric,
        std::span< const index_t > lock_vertices )
    {
        detail::FrontalRemesher2D remesher{ background, builder, metric,
            lock_vertices };
        return remesher.remesh();
    }
} // namespace morvel
