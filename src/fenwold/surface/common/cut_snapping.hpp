#pragma once
// Cut points of a traced macro edge that nearly coincide with a vertex of
// their edge become that vertex, shared by the 2D and 3D frontal remeshers.
//
// A trace passing a hair's breadth from a background vertex crosses every
// edge of its fan at points a few millionths apart. Splitting each edge
// there would leave slivers the cutter cannot join up again (its check
// refuses the cut, and the front the trace); passing through the vertex gives
// the same macro edge up to that distance. A cut point snaps onto the nearer
// end of its edge when it lies within CUT_VERTEX_SNAP_RATIO times the
// distance from `from` to `to` of it; consecutive cuts at one vertex become
// one, and a vertex met again cuts out the loop back to its first visit.
// Cuts keep their order otherwise. A vertex reached this way that already
// has an output vertex makes the caller reject the path, as any cut through
// such a vertex does.
//
// has_crowded_cuts tells a trace too fine to follow: two consecutive cut
// points, not at one vertex, closer than CROWDED_CUTS_RATIO times the
// distance from `from` to `to`. The front gives up such a trace where it
// checks every cut list before cutting, as one without a route, beside the
// cutter's own check (check_cut_along_path), and goes on elsewhere; the
// region may end up remaining.

#include <algorithm>
#include <vector>

#include <calvex/cutter_surface/surface_path.hpp>
#include <lumbra/geometry/distance.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>

namespace morvel
{
    namespace detail
    {
        /// Of the distance between the two ends of the traced macro edge.
        inline constexpr double CUT_VERTEX_SNAP_RATIO = 1e-3;
        /// Of the same distance. Far below the snapping distance: only
        /// traces across slivers are given up (on unit-square runs of 2,000
        /// to 80,000 triangles, a handful of traces per run).
        inline constexpr double CROWDED_CUTS_RATIO = 1e-5;

        template < index_t dimension >
        [[nodiscard]] double trace_length(
            const TriangulatedSurface< dimension >& mesh, index_t from,
            index_t to )
        {
            return point_point_distance( mesh.point( from ), mesh.point( to ) );
        }

        /// The cuts with those near a vertex of their edge snapped onto it.
        template < index_t dimension >
        [[nodiscard]] std::vector< GeometricSurfacePath< dimension > >
        snap_cuts_onto_vertices( const TriangulatedSurface< dimension >& mesh,
            index_t from, index_t to,
            const std::vector< GeometricSurfacePath< dimension > >& cuts )
        {
            const auto tolerance =
                CUT_VERTEX_SNAP_RATIO * trace_length( mesh, from, to );
            std::vector< GeometricSurfacePath< dimension > > snapped;
            snapped.reserve( cuts.size() );
            for( auto cut : cuts )
            {
                if( cut.vertex == NO_ID && cut.edge.polygon != NO_ID )
                {
                    auto nearest = tolerance;
                    for( const local_index_t end : { 0, 1 } )
                    {
                        const auto vertex =
                            mesh.polygon_edge_vertex( cut.edge, end );
                        const auto distance = point_point_distance(
                            mesh.point( vertex ), cut.point );
                        if( distance <= nearest )
                        {
                            nearest = distance;
                            cut.vertex = vertex;
                        }
                    }
                    if( cut.vertex != NO_ID )
                    {
                        cut.point = mesh.point( cut.vertex );
                    }
                }
                if( cut.vertex != NO_ID )
                {
                    const auto earlier = std::find_if( snapped.begin(),
                        snapped.end(), [&cut]( const auto& other ) {
                            return other.vertex == cut.vertex;
                        } );
                    if( earlier != snapped.end() )
                    {
                        snapped.erase( earlier + 1, snapped.end() );
                        continue;
                    }
                }
                snapped.push_back( cut );
            }
            return snapped;
        }

        /// Two consecutive cuts nearly coincide (see above).
        template < index_t dimension >
        [[nodiscard]] bool has_crowded_cuts(
            const TriangulatedSurface< dimension >& mesh, index_t from,
            index_t to,
            const std::vector< GeometricSurfacePath< dimension > >& cuts )
        {
            const auto ratio_distance =
                CROWDED_CUTS_RATIO * trace_length( mesh, from, to );
            for( std::size_t c = 1; c < cuts.size(); c++ )
            {
                const auto& previous = cuts[c - 1];
                const auto& cut = cuts[c];
                if( previous.vertex != NO_ID && previous.vertex == cut.vertex )
                {
                    continue;
                }
                if( point_point_distance( previous.point, cut.point )
                    < ratio_distance )
                {
                    return true;
                }
            }
            return false;
        }
    } // namespace detail
} // namespace morvel
