/*
 * Gathers, one pair of A and B triangles at a time, the edges of A that pass through a triangle of
 * B and the edges of A that an edge of B repeats. Both go into lists that the caller reads after
 * its tree traversal. edge_unique_ids identifies an edge across the two surfaces by the model's
 * unique vertices at its ends.
 */
#include <fenwold/brep/repair/internal/surface_pair_detection.hpp>

#include <algorithm>

#include <lumbra/basic/component_mesh_vertex.hpp>
#include <lumbra/geometry/intersection_detection.hpp>

#include <fenwold/brep/repair/internal/surface_trees.hpp>

namespace morvel::detail
{
    SegmentTriangleIntersection::SegmentTriangleIntersection(
        const BRep& output, const Surface3D& surface_a,
        const Surface3D& surface_b )
        : output_( output ),
          surface_a_( surface_a ),
          surface_b_( surface_b ),
          mesh_a_( triangulated_mesh( surface_a ) ),
          mesh_b_( triangulated_mesh( surface_b ) )
    {
    }

    // Each call only appends, so one A edge can enter a list once for each B triangle it meets.
    bool SegmentTriangleIntersection::operator()(
        index_t triangle_a, index_t triangle_b )
    {
        const auto triangle = mesh_b_.triangle( triangle_b );
        for( const auto i : { 0u, 1u, 2u } )
        {
            const PolygonEdge edge{ triangle_a, i };
            const auto adjacent = mesh_a_.polygon_adjacent( edge );
            if( adjacent && adjacent.value() > triangle_a )
            {
                continue;
            }
            // A position strictly inside either the segment or the triangle counts as a crossing,
            // and such an edge is not tested again as a repeat.
            const auto [on_segment, on_triangle] =
                segment_triangle_intersection_detection(
                    mesh_a_.segment( edge ), triangle );
            if( on_segment == Position::inside
                || on_triangle == Position::inside )
            {
                intersections_.push_back( { edge, triangle_b } );
                continue;
            }
            // Only an edge reported parallel to the triangle can repeat one of that triangle's
            // edges.
            if( on_segment != Position::parallel )
            {
                continue;
            }
            const auto ids =
                edge_unique_ids( surface_a_.component_id(), mesh_a_, edge );
            // NO_ID sorts last: an untied end.
            if( ids.second == NO_ID )
            {
                continue;
            }
            for( const auto j : { 0u, 1u, 2u } )
            {
                const PolygonEdge other{ triangle_b, j };
                if( edge_unique_ids( surface_b_.component_id(), mesh_b_, other )
                        == ids
                    && ( adjacent || !mesh_b_.is_edge_on_border( other ) ) )
                {
                    duplicates_.emplace_back( edge, other );
                }
            }
        }
        return false;
    }

    // Sorting makes the pair independent of the edge's direction: ends whose unique vertices are 7
    // and 3 give (3, 7) from either surface.
    std::pair< index_t, index_t > SegmentTriangleIntersection::edge_unique_ids(
        const ComponentID& component, const SurfaceMesh< 3 >& mesh,
        const PolygonEdge& edge ) const
    {
        const auto v0 = output_.unique_vertex(
            { component, mesh.polygon_edge_vertex( edge, 0 ) } );
        const auto v1 = output_.unique_vertex(
            { component, mesh.polygon_edge_vertex( edge, 1 ) } );
        return { std::min( v0, v1 ), std::max( v0, v1 ) };
    }
} // namespace morvel::detail
