/*
 * The flat-surface steps of the advancing front, each handed to a shared walk or cut tool. New
 * macro edges are traced by PropagateAlongSurfaceMacroEdge2D's straight-segment search. Their cuts
 * come from determine_cuts and are snapped onto nearby vertices. The apex search builds the line
 * perpendicular to the queue edge and walks it with PropagateAlongLine2D from the edge's own
 * background path. apex_from_walk then reads the walk, asking compute_intersection for each step's
 * point. No method keeps state between calls.
 */
#include <fenwold/surface/2d/frontal2d.hpp>

#include <calvex/cutter_surface/determine_cuts.hpp>
#include <fenwold/surface/2d/propagate_along_line.hpp>
#include <fenwold/surface/2d/propagate_along_surface_macro_edge2d.hpp>
#include <fenwold/surface/common/apex_search.hpp>
#include <fenwold/surface/common/cut_snapping.hpp>
#include <lumbra/basic/tolerances.hpp>
#include <lumbra/geometry/normal.hpp>

namespace morvel
{
    namespace detail
    {
        FrontalRemesher2D::FrontalRemesher2D(
            const TriangulatedSurface< 2 >& background,
            TriangulatedSurfaceBuilder< 2 >& builder, const Metric< 2 >& metric,
            std::span< const index_t > lock_vertices )
            : FrontalRemesher< 2 >( background, builder, metric, lock_vertices )
        {
        }

        FrontalRemesher2D::~FrontalRemesher2D() = default;

        std::optional< std::vector< SurfacePath > >
        FrontalRemesher2D::propagate_along_path(
            const MacroEdge< 2 >& /*edge*/, index_t from, index_t to ) const
        {
            // The edge itself is not read: the trace depends only on the two vertices.
            auto path = PropagateAlongSurfaceMacroEdge2D{ *this, from, to }
                            .along_segment();
            return path;
        }

        std::vector< GeometricSurfacePath< 2 > > FrontalRemesher2D::find_cuts(
            index_t from, index_t to,
            std::span< const SurfacePath > paths ) const
        {
            // Raw cuts are snapped at once, so callers never see a cut lying just beside a vertex
            // of its edge.
            return snap_cuts_onto_vertices( background_mesh(), from, to,
                determine_cuts( background_mesh(), from, to, paths ) );
        }

        std::vector< index_t > FrontalRemesher2D::refined_cuts(
            index_t /*from*/, index_t /*to*/,
            std::span< const GeometricSurfacePath< 2 > > /*cuts*/,
            double /*tolerance*/ ) const
        {
            // A straight trace has nothing to improve, so no vertex is returned, whatever the
            // tolerance.
            return {};
        }

        Point2D FrontalRemesher2D::compute_intersection(
            const InfiniteLine2D& line, const SurfacePath& step ) const
        {
            // The same rule gives every step its point, so apex_from_walk reads all crossings on
            // one line.
            return walk_step_point( background_mesh(), line, step );
        }

        std::optional< std::vector< SurfacePath > >
        FrontalRemesher2D::apex_path(
            const MacroEdge< 2 >& edge, const InfiniteLine2D& line ) const
        {
            // The walk starts on the queue edge's own background path, found by its two vertices
            // and its id.
            const auto path =
                find_macro_edge_path( edge.vertex0, edge.vertex1, edge.id );
            if( !path )
            {
                return std::nullopt;
            }
            // The walk is capped at the edge's height, measured from the line's origin.
            return PropagateAlongLine2D{ *this, line }.along_line(
                *path, edge.height );
        }

        std::optional< Apex< 2 > > FrontalRemesher2D::compute_new_apex(
            const MacroEdge< 2 >& edge, const Point2D& origin )
        {
            // A perpendicular to the edge, taken from point1 toward point0; the line walked is
            // built from it.
            const auto direction =
                perpendicular( Vector2D{ edge.point1, edge.point0 } );
            // An InfiniteLine normalises its direction and refuses one this
            // short.
            if( !( direction.length() > NULL_LENGTH ) )
            {
                return std::nullopt;
            }
            const InfiniteLine2D line{ direction, origin };
            const auto walk = apex_path( edge, line );
            // An empty walk gives apex_from_walk nothing to read, so it counts as no apex, like a
            // failed walk.
            if( !walk || walk->empty() )
            {
                return std::nullopt;
            }
            // The callback gives apex_from_walk the point of each step on this same line.
            return apex_from_walk< 2 >( *this, edge, origin, *walk,
                PreviousCrossing::unchecked,
                [this, &line]( const SurfacePath& step ) {
                    return compute_intersection( line, step );
                } );
        }
    } // namespace detail
} // namespace morvel
