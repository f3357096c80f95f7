#pragma once
// The end of an apex search shared by the 2D and 3D frontal remeshers: from
// the walk along the search figure (a plane or a line), the apex of the next
// triangle on a macro edge, or nothing.
//
// `crossing( step )` gives the point where the figure meets a step of the
// walk. The walk must hold at least one step. Reads the remesher's graph
// only; the result holds no reference.

#include <optional>
#include <span>

#include <calvex/cutter_surface/surface_path.hpp>
#include <fenwold/surface/common/frontal.hpp>
#include <lumbra/geometry/distance.hpp>

namespace morvel
{
    namespace detail
    {
        /// Whether the crossing before the last may itself lie beyond the
        /// height and still be interpolated from.
        enum struct PreviousCrossing : bool
        {
            must_be_within_height,
            unchecked
        };

        /// When the last crossing lies beyond the edge's height from the
        /// origin, the apex is the point at the height between the last two
        /// crossings, or the corner of the last triangle it snaps onto (with
        /// the macro edge found there, NO_ID included). A walk of one step
        /// beyond the height has nothing to interpolate from: no apex.
        /// Otherwise the walk stopped early (border, covered triangles): the
        /// apex is the last crossing when exactly one other open macro edge
        /// runs along the last step's edge, and nothing else.
        template < index_t dimension, typename Crossing >
        [[nodiscard]] std::optional< Apex< dimension > > apex_from_walk(
            const FrontalRemesher< dimension >& remesher,
            const MacroEdge< dimension >& edge,
            const Point< dimension >& origin,
            std::span< const SurfacePath > walk, PreviousCrossing previous,
            const Crossing& crossing )
        {
            const auto foot = crossing( walk.front() );
            const auto foot_distance = point_point_distance( origin, foot );
            const auto& last = walk.back();
            const auto triangle = last.edge.polygon;
            const auto end = crossing( last );
            if( point_point_distance( origin, end ) > edge.height )
            {
                if( walk.size() < 2 )
                {
                    return std::nullopt;
                }
                const auto before = crossing( walk[walk.size() - 2] );
                if( previous == PreviousCrossing::must_be_within_height
                    && point_point_distance( origin, before ) > edge.height )
                {
                    return std::nullopt;
                }
                const auto target = FrontalRemesher< dimension >::target_point(
                    before, end, origin, edge.height );
                if( const auto snap =
                        remesher.should_snap_on_macro_edge( triangle, target ) )
                {
                    return Apex< dimension >{ snap->second, triangle,
                        snap->first,
                        point_point_distance( snap->second, origin ),
                        foot_distance, foot };
                }
                return Apex< dimension >{ target, triangle,
                    point_point_distance( target, origin ), foot_distance,
                    foot };
            }
            const auto other =
                remesher.last_active_macro_edge_id( last.edge, edge.id );
            if( !other )
            {
                return std::nullopt;
            }
            return Apex< dimension >{ end, triangle, *other,
                point_point_distance( end, origin ), foot_distance, foot };
        }
    } // namespace detail
} // namespace morvel
