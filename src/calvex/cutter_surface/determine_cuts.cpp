/*
 * Turns each step of a traced path into a cut point, in step order. cuts_of walks the steps: a
 * vertex step keeps its vertex and that vertex's point, and an edge step gets a point that a
 * crossing function computes from the edge's segment. Each determine_cuts overload supplies that
 * crossing function, built from the segment between the points of `from` and `to`; the 3D one also
 * uses the plane.
 */
#include <calvex/cutter_surface/determine_cuts.hpp>

#include <lumbra/geometry/distance.hpp>
#include <lumbra/geometry/intersection.hpp>

namespace
{
    using namespace morvel;

    // The point of the edge closest to the segment between the path's ends.
    template < index_t dimension >
    Point< dimension > closest_on_edge(
        const Segment< dimension >& edge, const Segment< dimension >& ends )
    {
        return std::get< 1 >( segment_segment_distance( edge, ends ) );
    }

    template < index_t dimension, typename Crossing >
    std::vector< GeometricSurfacePath< dimension > > cuts_of(
        const TriangulatedSurface< dimension >& surface,
        std::span< const SurfacePath > path, const Crossing& crossing )
    {
        std::vector< GeometricSurfacePath< dimension > > cuts;
        // Exactly one cut per step, so the result lines up index for index with `path`.
        cuts.reserve( path.size() );
        for( const auto& step : path )
        {
            if( step.has_vertex() )
            {
                cuts.push_back(
                    { step.edge, step.vertex, surface.point( step.vertex ) } );
            }
            else
            {
                // NO_ID is kept even when the crossing lands on an edge end, so snapping is
                // decided later by the cut, not here.
                cuts.push_back( { step.edge, NO_ID,
                    crossing( surface.segment( step.edge ) ) } );
            }
        }
        return cuts;
    }
} // namespace

namespace morvel
{
    std::vector< GeometricSurfacePath< 3 > > determine_cuts(
        const TriangulatedSurface< 3 >& surface, index_t from, index_t to,
        const Plane& plane, std::span< const SurfacePath > path )
    {
        // Built once and captured by reference, so the fallback for every edge step measures
        // against the same segment.
        const Segment3D ends{ surface.point( from ), surface.point( to ) };
        return cuts_of< 3 >( surface, path, [&]( const Segment3D& edge ) {
            const auto crossing = segment_plane_intersection( edge, plane );
            if( crossing.has_intersection() )
            {
                return *crossing.result;
            }
            return closest_on_edge( edge, ends );
        } );
    }

    std::vector< GeometricSurfacePath< 2 > > determine_cuts(
        const TriangulatedSurface< 2 >& surface, index_t from, index_t to,
        std::span< const SurfacePath > path )
    {
        const Segment2D ends{ surface.point( from ), surface.point( to ) };
        return cuts_of< 2 >( surface, path, [&]( const Segment2D& edge ) {
            const auto crossing = segment_segment_intersection( edge, ends );
            if( crossing.has_intersection() )
            {
                return *crossing.result;
            }
            // A zero-length segment has no line, so the line crossing is skipped and the closest
            // point is used instead.
            if( ends.length() > 0. )
            {
                const auto line_crossing =
                    segment_line_intersection( edge, InfiniteLine2D{ ends } );
                if( line_crossing.has_intersection() )
                {
                    return *line_crossing.result;
                }
            }
            return closest_on_edge( edge, ends );
        } );
    }
} // namespace morvel
