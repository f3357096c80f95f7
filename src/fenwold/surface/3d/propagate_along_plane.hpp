#pragma once
// PropagateAlongPlane: the apex search walk of the 3D frontal remesher, along
// a plane, from a macro edge's background path into its free side. The walk
// itself, its side convention, bounds and failures: FigureWalk<3>
// (fenwold/surface/common/figure_walk.hpp); walk_step_point gives the point
// of one of its steps on the plane.
//
// The remesher (usually a FrontalRemesher3D), the plane and the background
// must outlive the walk and stay unedited meanwhile.

#include <optional>
#include <span>
#include <vector>

#include <fenwold/surface/common/figure_walk.hpp>

namespace morvel
{
    namespace detail
    {
        class PropagateAlongPlane : public FigureWalk< 3 >
        {
        public:
            PropagateAlongPlane(
                const FrontalRemesher< 3 >& remesher, const Plane& plane );
            ~PropagateAlongPlane() override;

            /// The walk up to `max_distance` from the plane's origin; empty
            /// when it cannot start or reaches its step bound.
            [[nodiscard]] std::optional< std::vector< SurfacePath > >
            along_plane( std::span< const OrientedPolygonEdge > path,
                double max_distance ) const;
        };
    } // namespace detail
} // namespace morvel
