#pragma once
// PropagateAlongSurfaceMacroEdge3D: the tracing of a new macro edge of the 3D
// frontal remesher from background vertex `from` to `to`, along a plane that
// contains both (the plane the remesher computed for the pair). The search is
// PropagateAlongSurfaceMacroEdge<3>::along_segment(); this class gives its
// geometric tests:
// - the walk leaves a triangle by the side rule of the plane walk
//   (exit_step, figure_walk.hpp);
// - a segment meets the figure where it meets the plane;
// - an edge may start the walk when it runs from the positive to the
//   negative side of the plane ((q - p) . n < 0);
// - the walk may leave a macro edge at a piece whose two end points both lie
//   strictly ahead of `from` along the segment from `from` to `to`.
//
// The remesher, the plane and the background must outlive the object and
// stay unedited meanwhile. See the base for bounds and failures.

#include <memory>

#include <fenwold/surface/common/propagate_along_surface_macro_edge.hpp>
#include <lumbra/geometry/plane.hpp>

namespace morvel
{
    namespace detail
    {
        class PropagateAlongSurfaceMacroEdge3D
            : public PropagateAlongSurfaceMacroEdge< 3 >
        {
        public:
            PropagateAlongSurfaceMacroEdge3D(
                const FrontalRemesher< 3 >& remesher, index_t from, index_t to,
                const Plane& plane );
            ~PropagateAlongSurfaceMacroEdge3D() override;

            [[nodiscard]] SurfacePath next_edge_intersection(
                const PolygonEdge& entry ) const override;
            [[nodiscard]] Position segment_intersects(
                const Segment3D& segment ) const override;
            [[nodiscard]] bool is_edge_orientation_ok(
                const Point3D& point0, const Point3D& point1 ) const override;
            [[nodiscard]] bool is_edge_intersection_ok(
                const Point3D& point0, const Point3D& point1 ) const override;

        private:
            class Impl;
            std::unique_ptr< Impl > impl_;
        };
    } // namespace detail
} // namespace morvel
