/*
 * Gives FigureWalk<3> a plane as its figure; along_plane only runs the base walk from the given
 * path, bounded by max_distance measured from the plane's origin.
 */
#include <fenwold/surface/3d/propagate_along_plane.hpp>

namespace morvel
{
    namespace detail
    {
        PropagateAlongPlane::PropagateAlongPlane(
            const FrontalRemesher< 3 >& remesher, const Plane& plane )
            : FigureWalk< 3 >( remesher, plane )
        {
        }

        PropagateAlongPlane::~PropagateAlongPlane() = default;

        std::optional< std::vector< SurfacePath > >
        PropagateAlongPlane::along_plane(
            std::span< const OrientedPolygonEdge > path,
            double max_distance ) const
        {
            return walk( path, max_distance );
        }
    } // namespace detail
} // namespace morvel
