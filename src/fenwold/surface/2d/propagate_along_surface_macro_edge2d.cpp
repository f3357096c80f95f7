/*
 * The straight-segment tests that the shared macro-edge search asks for in 2D. The walk leaves
 * each triangle by comparing the vertex opposite its entry edge with the traced segment's line. A
 * given segment counts as met only where it also meets the traced segment. Orientation and
 * intersection checks accept every edge.
 */
#include <fenwold/surface/2d/propagate_along_surface_macro_edge2d.hpp>

#include <fenwold/surface/common/figure_walk.hpp>
#include <lumbra/geometry/intersection_detection.hpp>
#include <lumbra/geometry/predicates.hpp>

namespace morvel
{
    namespace detail
    {
        PropagateAlongSurfaceMacroEdge2D::PropagateAlongSurfaceMacroEdge2D(
            const FrontalRemesher< 2 >& remesher, index_t from, index_t to )
            : PropagateAlongSurfaceMacroEdge< 2 >( remesher, from, to )
        {
        }

        PropagateAlongSurfaceMacroEdge2D::~PropagateAlongSurfaceMacroEdge2D() =
            default;

        SurfacePath PropagateAlongSurfaceMacroEdge2D::next_edge_intersection(
            const PolygonEdge& entry ) const
        {
            const auto& surface = this->surface();
            // The opposite vertex's side of the segment picks which of the two other edges the
            // walk leaves by.
            const auto& opposite =
                surface.point( entry_opposite_vertex( surface, entry ) );
            return exit_step(
                surface, entry, point_side_to_segment( opposite, segment() ) );
        }

        Position PropagateAlongSurfaceMacroEdge2D::segment_intersects(
            const Segment2D& segment ) const
        {
            // The detection gives one position on each segment.
            const auto [on_given, on_own] =
                segment_segment_intersection_detection(
                    segment, this->segment() );
            // A miss on either segment means they do not meet.
            if( on_given == Position::outside || on_own == Position::outside )
            {
                return Position::outside;
            }
            // The position on the given segment is returned, not the one on the traced segment.
            return on_given;
        }

        bool PropagateAlongSurfaceMacroEdge2D::is_edge_orientation_ok(
            const Point2D& /*point0*/, const Point2D& /*point1*/ ) const
        {
            // No edge is refused, whatever its points, so any edge may start the walk.
            return true;
        }

        bool PropagateAlongSurfaceMacroEdge2D::is_edge_intersection_ok(
            const Point2D& point0, const Point2D& point1 ) const
        {
            // This reuses the orientation check, so a change there also changes which pieces may
            // end a walk.
            return is_edge_orientation_ok( point0, point1 );
        }
    } // namespace detail
} // namespace morvel
