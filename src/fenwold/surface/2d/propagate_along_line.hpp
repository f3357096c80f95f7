#pragma once
// PropagateAlongLine2D: the apex search walk of the 2D frontal remesher,
// along an infinite line, from a macro edge's background path into its free
// side. The walk itself, its side convention, bounds and failures:
// FigureWalk<2> (fenwold/surface/common/figure_walk.hpp); walk_step_point
// gives the point of one of its steps on the line.
//
// The remesher (usually a FrontalRemesher2D), the line and the background
// must outlive the walk and stay unedited meanwhile.

#include <optional>
#include <span>
#include <vector>

#include <fenwold/surface/common/figure_walk.hpp>

namespace morvel
{
    namespace detail
    {
        class PropagateAlongLine2D : public FigureWalk< 2 >
        {
        public:
            PropagateAlongLine2D( const FrontalRemesher< 2 >& remesher,
                const InfiniteLine2D& line );
            ~PropagateAlongLine2D() override;

            /// The walk up to `max_distance` from the line's origin; empty
            /// when it cannot start or reaches its step bound.
            [[nodiscard]] std::optional< std::vector< SurfacePath > >
            along_line( std::span< const OrientedPolygonEdge > path,
                double max_distance ) const;
        };
    } // namespace detail
} // namespace morvel
