/*
 * Repairs inverted triangles on one side of an intersection repair. process_inverted_edges first
 * collects the triangles that is_edge_inverted blames for the side's active working edges. It then
 * pops them from a stack and, for each triangle still inverted, splits one of its edges, trying
 * the edges in order of increasing opposite-vertex height. The triangles the split creates on that
 * side go back on the stack to be checked again, up to INVERTED_TRIANGLE_LIMIT pops. Border edges
 * are split at new_triangle_edge_point. Inner edges go to process_inverted_edge_inside, which
 * walks the input twin from the triangle nearest the opposite vertex to find where the edge's
 * cutting plane crosses it.
 */
#include <fenwold/brep/repair/internal/repair_intersection.hpp>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include <absl/container/flat_hash_set.h>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/geometry/distance.hpp>
#include <lumbra/geometry/intersection.hpp>
#include <lumbra/geometry/intersection_detection.hpp>
#include <lumbra/geometry/vector.hpp>

#include <calvex/modifier_surface/surface_edits.hpp>

#include <fenwold/brep/repair/internal/repair_tolerances.hpp>
#include <fenwold/brep/repair/internal/surface_trees.hpp>
#include <fenwold/brep/repair/repair_brep_surfaces.hpp>

namespace
{
    using namespace morvel;

    /// The local edges of the triangle by increasing height of the opposite
    /// vertex above them; equal heights keep the order 0, 1, 2.
    std::array< index_t, 3 > edges_by_height(
        const TriangulatedSurface3D& mesh, index_t triangle )
    {
        std::array< double, 3 > heights;
        for( const auto e : { 0u, 1u, 2u } )
        {
            const PolygonEdge edge{ triangle, e };
            // Each height is the distance from the vertex opposite edge e to that edge's segment.
            heights[e] = point_segment_distance(
                mesh.point( opposite_vertex( mesh, edge ) ),
                mesh.segment( edge ) );
        }
        std::array< index_t, 3 > order{ 0, 1, 2 };
        // Example: heights {3.0, 0.1, 0.1} give the order {1, 2, 0}. The stable sort keeps edge 1
        // before edge 2 on the tie.
        std::stable_sort(
            order.begin(), order.end(), [&heights]( index_t a, index_t b ) {
                return heights[a] < heights[b];
            } );
        return order;
    }
} // namespace

namespace morvel::detail
{
    bool DoRepairIntersection::process_inverted_edges( RepairSurface& side )
    {
        // An ordered set: the stack order, hence the edits, must not depend
        // on hashing.
        std::set< index_t > inverted;
        for( const auto& edge : side.edges )
        {
            // A working edge whose triangle an earlier split replaced is skipped.
            if( !is_active( side, edge.polygon ) )
            {
                continue;
            }
            // is_edge_inverted may name the triangle across the edge rather than edge.polygon. The
            // set keeps each named triangle once.
            if( const auto triangle = is_edge_inverted( side.surface, edge ) )
            {
                inverted.insert( triangle.value() );
            }
        }
        if( inverted.empty() )
        {
            return false;
        }
        // The stack is filled in increasing index order, so the highest index is popped first.
        std::vector< index_t > stack( inverted.begin(), inverted.end() );
        for( index_t taken = 0; !stack.empty(); taken++ )
        {
            // The count includes skipped pops. Reaching the limit throws and keeps every split
            // made so far.
            if( taken == INVERTED_TRIANGLE_LIMIT )
            {
                throw lumbra_exception(
                    "[DoRepairIntersection::process_inverted_edges] Too many "
                    "repair operations occurs" );
            }
            const auto triangle = stack.back();
            stack.pop_back();
            // A popped triangle is worked on only if it is still active and is_edge_inverted,
            // asked through its edge 0, still names this very triangle; otherwise it is dropped.
            if( !is_active( side, triangle )
                || is_edge_inverted( side.surface, { triangle, 0 } )
                       != triangle )
            {
                continue;
            }
            for( const auto e : edges_by_height( side.mesh, triangle ) )
            {
                const PolygonEdge edge{ triangle, e };
                std::optional< BRepSplitPolygonEdgeInfo > info;
                // A border edge is always split, at the line point. An inner edge may be declined,
                // and then the next edge by height is tried.
                if( side.mesh.is_edge_on_border( edge ) )
                {
                    info = repair_.modifier().split_edge( side.surface, edge,
                        new_triangle_edge_point( side, edge ) );
                }
                else
                {
                    info = process_inverted_edge_inside( side, edge );
                }
                // When no edge of the triangle could be split, the triangle is simply left and the
                // loop goes on with the stack.
                if( !info )
                {
                    continue;
                }
                add_modified_surfaces( info.value() );
                // Only the new triangles of this side are pushed for another check. Other surfaces
                // the split reached are just recorded.
                for( const auto& record :
                    info->surfaces.at( side.surface.id() ) )
                {
                    for( const auto& polygons : record.polygons )
                    {
                        for( const auto& [new_polygon, old_polygon] : polygons )
                        {
                            stack.push_back( new_polygon );
                        }
                    }
                }
                // A single split per popped triangle; whatever is still inverted is found again
                // through the pushed triangles.
                break;
            }
        }
        // The result counts every surface this repair has touched so far, including edits made
        // before this call.
        return !modified_surfaces_.empty();
    }

    std::optional< DoRepair::BRepSplitPolygonEdgeInfo >
    DoRepairIntersection::process_inverted_edge_inside(
        RepairSurface& side, const PolygonEdge& edge )
    {
        // q is the vertex opposite the edge. A split point at q would not help, so points within
        // POINT_TOLERANCE of q are set aside or moved.
        const auto& q = side.mesh.point( opposite_vertex( side.mesh, edge ) );
        const auto plane = edge_cutting_plane( side.mesh, edge );
        // A flat triangle has no cutting plane, so the edge is left unsplit.
        if( !plane )
        {
            return std::nullopt;
        }
        const auto split_at = [&]( const Point3D& point ) {
            return std::optional< BRepSplitPolygonEdgeInfo >{
                repair_.modifier().split_edge( side.surface, edge, point )
            };
        };
        // The walk starts from the input triangle nearest q and spreads through input triangles
        // crossed by the plane.
        const auto start = closest_input_point( side, q ).first;
        std::vector< index_t > stack{ start };
        absl::flat_hash_set< index_t > visited{ start };
        const auto& input = side.input_mesh;
        // Each input triangle enters the stack once: the walk ends.
        while( !stack.empty() )
        {
            const auto triangle = stack.back();
            stack.pop_back();
            std::vector< Point3D > candidates;
            for( const auto j : { 0u, 1u, 2u } )
            {
                const PolygonEdge input_edge{ triangle, j };
                const auto segment = input.segment( input_edge );
                // An input edge counts only when its direction does not run against the plane's
                // normal and the segment is not wholly on one side of the plane.
                if( segment.direction().dot( plane->normal() ) < 0.
                    || segment_plane_intersection_detection(
                           segment, plane.value() )
                           == Position::outside )
                {
                    continue;
                }
                const auto crossing =
                    segment_plane_intersection( segment, plane.value() );
                // Without a single crossing point, the segment's ends that lie on the plane and
                // away from q become candidates.
                if( !crossing.has_intersection() )
                {
                    for( const auto& end : segment.vertices() )
                    {
                        if( point_plane_distance( end, plane.value() )
                                < POINT_TOLERANCE
                            && point_point_distance( end, q )
                                   > POINT_TOLERANCE )
                        {
                            candidates.push_back( end );
                        }
                    }
                    continue;
                }
                const auto& point = crossing.result.value();
                const auto adjacent = input.polygon_adjacent( input_edge );
                // For an inner input edge, a crossing away from q is taken at once. A crossing at
                // q continues the walk into the neighbour and is kept as a candidate.
                if( adjacent )
                {
                    if( point_point_distance( q, point ) > POINT_TOLERANCE )
                    {
                        return split_at( point );
                    }
                    if( visited.insert( adjacent.value() ).second )
                    {
                        stack.push_back( adjacent.value() );
                    }
                    candidates.push_back( point );
                }
                else
                {
                    // On an input border edge, the split goes halfway between the crossing and q.
                    // Example: q at (0, 0, 0) and the crossing at (1, 0, 0) give (0.5, 0, 0),
                    // provided 0.5 exceeds POINT_TOLERANCE.
                    const auto halfway = ( point + q ) / 2.;
                    if( point_point_distance( q, halfway ) > POINT_TOLERANCE )
                    {
                        return split_at( halfway );
                    }
                    candidates.push_back( point );
                }
            }
            // When one input triangle yields exactly two candidates, the split goes halfway
            // between the first candidate and q.
            if( candidates.size() == 2 )
            {
                return split_at( ( candidates.front() + q ) / 2. );
            }
        }
        // The walk used up every reachable input triangle without finding a split point.
        return std::nullopt;
    }
} // namespace morvel::detail
