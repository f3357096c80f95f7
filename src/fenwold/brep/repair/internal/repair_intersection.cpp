/*
 * Removes crossings between the edges listed for surface A and the triangle edges listed for
 * surface B by splitting edges, longest first. Each round of apply first lets
 * process_inverted_edges end the repair. It then sorts both lists by length and walks them
 * together, as in a merge, until one split succeeds. Splits of B go through do_split_triangle,
 * which appends the edges of the replacing triangles to B's list, and new A edges that come from
 * listed ones are appended too. keep_crossing_edges then prunes both lists, which are the state
 * all these methods share.
 */
#include <fenwold/brep/repair/internal/repair_intersection.hpp>

#include <algorithm>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/geometry/intersection_detection.hpp>

#include <fenwold/brep/repair/internal/repair_tolerances.hpp>
#include <fenwold/brep/repair/repair_brep_surfaces.hpp>

namespace
{
    using namespace morvel;

    // Longest first, so the walk in apply tries the longest edges before the others; std::sort is
    // not stable, so edges of equal length come in no set order.
    void sort_by_decreasing_length(
        std::vector< PolygonEdge >& edges, const TriangulatedSurface3D& mesh )
    {
        std::sort( edges.begin(), edges.end(),
            [&mesh]( const PolygonEdge& a, const PolygonEdge& b ) {
                return mesh.edge_length( a ) > mesh.edge_length( b );
            } );
    }

    // Compacts the list in place, keeping the marked entries in their order; keep needs an entry
    // for each edge.
    template < typename Keep >
    void keep_marked( std::vector< PolygonEdge >& edges, const Keep& keep )
    {
        std::size_t kept = 0;
        for( std::size_t e = 0; e < edges.size(); e++ )
        {
            if( keep[e] )
            {
                edges[kept++] = edges[e];
            }
        }
        edges.resize( kept );
    }
} // namespace

namespace morvel::detail
{
    std::optional< DoRepair::BRepSplitPolygonEdgeInfo >
    DoRepairIntersection::do_split_triangle( const PolygonEdge& requested )
    {
        // A copy: the edge may be an entry of the list this split grows.
        const auto edge = requested;
        if( !is_active( surface_b_, edge.polygon ) )
        {
            return std::nullopt;
        }
        Point3D point;
        // Border edges take their point from the model line they lie on. Inner edges take the
        // input point nearest their middle, and that point must also pass
        // is_repair_split_edge_valid.
        if( surface_b_.mesh.is_edge_on_border( edge ) )
        {
            point = new_triangle_edge_point( surface_b_, edge );
        }
        else
        {
            point = closest_input_point(
                surface_b_, surface_b_.mesh.segment( edge ).barycenter() )
                        .second;
            if( !is_repair_split_edge_valid( surface_b_.surface, edge, point ) )
            {
                return std::nullopt;
            }
        }
        auto info =
            repair_.modifier().split_edge( surface_b_.surface, edge, point );
        // Only the triangles that replace the split edge's own triangle are listed, each with its
        // three edges, so that the next pruning can test them.
        for( const auto& record : info.surfaces.at( surface_b_.surface.id() ) )
        {
            for( const auto& side : record.polygons )
            {
                for( const auto& [new_polygon, old_polygon] : side )
                {
                    if( old_polygon != edge.polygon )
                    {
                        continue;
                    }
                    for( const auto e : { 0u, 1u, 2u } )
                    {
                        surface_b_.edges.emplace_back( new_polygon, e );
                    }
                }
            }
        }
        add_modified_surfaces( info );
        return info;
    }

    absl::flat_hash_set< uuid > DoRepairIntersection::apply()
    {
        for( index_t iteration = 1;; iteration++ )
        {
            // A true result ends the repair at once and returns the surfaces changed so far; when
            // B's call returns true, A's call is not made.
            if( process_inverted_edges( surface_b_ )
                || process_inverted_edges( surface_a_ ) )
            {
                break;
            }
            sort_by_decreasing_length( surface_a_.edges, surface_a_.mesh );
            sort_by_decreasing_length( surface_b_.edges, surface_b_.mesh );
            std::size_t i = 0;
            std::size_t j = 0;
            // Each try either succeeds or moves one index on: the walk ends.
            while( true )
            {
                const auto nb_a = surface_a_.edges.size();
                const auto nb_b = surface_b_.edges.size();
                if( i == nb_a && j == nb_b )
                {
                    throw lumbra_exception( "[DoRepairIntersection::apply] "
                                            "Unable to find an operation" );
                }
                // A goes first when B's list is used up or A's current edge is strictly longer,
                // and ties go to B. Example with every try failing, A lengths 5 and 3 and B length
                // 4: the order is A's 5, B's 4, A's 3, then the throw.
                const bool try_a =
                    j == nb_b
                    || ( i < nb_a
                         && surface_a_.mesh.edge_length( surface_a_.edges[i] )
                                > surface_b_.mesh.edge_length(
                                    surface_b_.edges[j] ) );
                if( try_a )
                {
                    if( split_edge( surface_a_.edges[i] ) )
                    {
                        break;
                    }
                    i++;
                    continue;
                }
                // Taken before the split, so that new A edges are matched only against edges
                // listed before it and not against ones appended in the loop below.
                const auto listed_a = surface_a_.edges;
                const auto info = do_split_triangle( surface_b_.edges[j] );
                if( !info )
                {
                    j++;
                    continue;
                }
                const auto& a_id = surface_a_.surface.id();
                // When the split also changed A, each new A edge that replaced a listed one is
                // appended so that the crossing test follows it; the old entry is not removed
                // here.
                if( info->surfaces.contains( a_id ) )
                {
                    for( const auto& record : info->surfaces.at( a_id ) )
                    {
                        for( const auto& side : record.edges )
                        {
                            for( const auto& [new_edge, old_edge] : side )
                            {
                                if( std::find( listed_a.begin(), listed_a.end(),
                                        old_edge )
                                    != listed_a.end() )
                                {
                                    surface_a_.edges.push_back( new_edge );
                                }
                            }
                        }
                    }
                }
                break;
            }
            keep_crossing_edges();
            // Pruning keeps only crossing pairs, so an empty A list means no listed crossing is
            // left.
            if( surface_a_.edges.empty() )
            {
                break;
            }
            // At most 99 rounds run; the last one throws when crossings remain.
            if( iteration == CROSSING_REPAIR_LIMIT )
            {
                throw lumbra_exception(
                    "[DoRepairIntersection::apply] Too many "
                    "repair operations occurs" );
            }
        }
        return modified_surfaces_;
    }

    void DoRepairIntersection::keep_crossing_edges()
    {
        auto& edges_a = surface_a_.edges;
        auto& edges_b = surface_b_.edges;
        // Every pair of listed edges is tested, and an entry stays only when some pair marks it.
        // Edges of inactive triangles and edges that cross nothing therefore drop out.
        std::vector< bool > keep_a( edges_a.size(), false );
        std::vector< bool > keep_b( edges_b.size(), false );
        for( std::size_t a = 0; a < edges_a.size(); a++ )
        {
            if( !is_active( surface_a_, edges_a[a].polygon ) )
            {
                continue;
            }
            const auto segment = surface_a_.mesh.segment( edges_a[a] );
            for( std::size_t b = 0; b < edges_b.size(); b++ )
            {
                if( !is_active( surface_b_, edges_b[b].polygon ) )
                {
                    continue;
                }
                // Only a position strictly inside the segment counts here; a pair found only as
                // inside the triangle is not kept.
                const auto on_segment = segment_triangle_intersection_detection(
                    segment, surface_b_.mesh.triangle( edges_b[b].polygon ) )
                                            .first;
                if( on_segment == Position::inside )
                {
                    keep_a[a] = true;
                    keep_b[b] = true;
                }
            }
        }
        keep_marked( edges_a, keep_a );
        keep_marked( edges_b, keep_b );
    }
} // namespace morvel::detail
