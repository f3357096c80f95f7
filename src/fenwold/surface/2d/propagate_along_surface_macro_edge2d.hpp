#pragma once
// PropagateAlongSurfaceMacroEdge2D: the tracing of a new macro edge of the 2D
// frontal remesher from background vertex `from` to `to`, along the straight
// segment between their points. The search is
// PropagateAlongSurfaceMacroEdge<2>::along_segment(); this class gives its
// geometric tests:
// - the walk leaves a triangle by the side rule of the line walk
//   (exit_step, figure_walk.hpp), sides taken against the segment's line;
// - a segment meets the figure where it meets the segment from `from` to
//   `to` (outside when either position of the detection is outside;
//   otherwise the position on the given segment);
// - every edge may start the walk and every piece of a macro edge may end a
//   walk along it.
//
// The remesher and the background must outlive the object and stay unedited
// meanwhile. See the base for bounds and failures.

#include <fenwold/surface/common/propagate_along_surface_macro_edge.hpp>

namespace morvel
{
    namespace detail
    {
        class PropagateAlongSurfaceMacroEdge2D
            : public PropagateAlongSurfaceMacroEdge< 2 >
        {
        public:
            PropagateAlongSurfaceMacroEdge2D(
                const FrontalRemesher< 2 >& remesher, index_t from,
                index_t to );
            ~PropagateAlongSurfaceMacroEdge2D() override;

            [[nodiscard]] SurfacePath next_edge_intersection(
                const PolygonEdge& entry ) const override;
            [[nodiscard]] Position segment_intersects(
                const Segment2D& segment ) const override;
            [[nodiscard]] bool is_edge_orientation_ok(
                const Point2D& point0, const Point2D& point1 ) const override;
            [[nodiscard]] bool is_edge_intersection_ok(
                const Point2D& point0, const Point2D& point1 ) const override;
        };
    } // namespace detail
} // namespace morvel
