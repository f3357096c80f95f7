/*
 * Binds the remesher and the line to the shared figure walk; along_line runs that walk from a
 * macro edge's path.
 */
#include <fenwold/surface/2d/propagate_along_line.hpp>

namespace morvel
{
    namespace detail
    {
        PropagateAlongLine2D::PropagateAlongLine2D(
            const FrontalRemesher< 2 >& remesher, const InfiniteLine2D& line )
            : FigureWalk< 2 >( remesher, line )
        {
        }

        PropagateAlongLine2D::~PropagateAlongLine2D() = default;

        std::optional< std::vector< SurfacePath > >
        PropagateAlongLine2D::along_line(
            std::span< const OrientedPolygonEdge > path,
            double max_distance ) const
        {
            // Its start, side choice and step bound all come from FigureWalk::walk.
            return walk( path, max_distance );
        }
    } // namespace detail
} // namespace morvel
