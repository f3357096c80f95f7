/*
 * Reports readable problems in the active triangles of a triangulated surface and sums their area.
 * Each active triangle is checked for repeated consecutive corners. Each of its border half-edges
 * must have an active border successor starting where it ends, and each interior half-edge an
 * active, symmetric, oppositely oriented twin. Each vertex used by an active triangle must have a
 * seed corner on an active triangle at that vertex.
 */
#pragma once
// Validity of the active part of a triangulated surface after edits: the
// checks every cutter test runs after every cut. Returns the problems
// found, empty when the surface is valid.

#include <string>
#include <vector>

#include <absl/strings/str_cat.h>

#include <lumbra/mesh/triangulated_surface.hpp>

namespace morvel::test
{
    template < index_t dimension >
    std::vector< std::string > surface_problems(
        const TriangulatedSurface< dimension >& surface )
    {
        std::vector< std::string > problems;
        // At most 20 problems are kept, so a badly broken surface still yields a short list.
        const auto report = [&problems]( auto... pieces ) {
            if( problems.size() < 20 )
            {
                problems.push_back( absl::StrCat( pieces... ) );
            }
        };
        // Only vertices of active triangles are marked, so vertices left behind by replaced
        // triangles are not checked for a seed.
        std::vector< bool > used( surface.nb_vertices(), false );
        for( index_t t = 0; t < surface.nb_polygons(); t++ )
        {
            if( !surface.is_polygon_active( t ) )
            {
                continue;
            }
            const auto vertices = surface.triangle_vertices( t );
            for( local_index_t e = 0; e < 3; e++ )
            {
                used[vertices[e]] = true;
                // With e from 0 to 2 and (e + 1) % 3, all three corner pairs are compared.
                if( vertices[e] == vertices[( e + 1 ) % 3] )
                {
                    report( "triangle ", t, " repeats vertex ", vertices[e] );
                }
                const PolygonEdge edge{ t, e };
                const auto twin = surface.polygon_adjacent_edge( edge );
                if( !twin )
                {
                    // The border successor must be an active border half-edge starting at this
                    // edge's end vertex, so each border loop stays closed.
                    const auto next = surface.next_on_border( edge );
                    if( !surface.is_polygon_active( next.polygon )
                        || !surface.is_edge_on_border( next )
                        || surface.polygon_edge_vertex( next, 0 )
                               != surface.polygon_edge_vertex( edge, 1 ) )
                    {
                        report( "border edge ", t, ":", e,
                            " has no border successor" );
                    }
                    continue;
                }
                // The remaining twin checks are skipped once the neighbour is inactive.
                if( !surface.is_polygon_active( twin->polygon ) )
                {
                    report( "triangle ", t, " is adjacent to inactive ",
                        twin->polygon );
                    continue;
                }
                const auto back = surface.polygon_adjacent_edge( *twin );
                if( !back || *back != edge )
                {
                    report( "adjacency ", t, ":", e, " is not symmetric" );
                }
                // Consistent orientation: the twin runs between the same two vertices in the
                // opposite direction.
                if( surface.polygon_edge_vertex( *twin, 0 )
                        != surface.polygon_edge_vertex( edge, 1 )
                    || surface.polygon_edge_vertex( *twin, 1 )
                           != surface.polygon_edge_vertex( edge, 0 ) )
                {
                    report( "triangles ", t, " and ", twin->polygon,
                        " are not oriented alike" );
                }
            }
        }
        for( index_t v = 0; v < surface.nb_vertices(); v++ )
        {
            if( !used[v] )
            {
                continue;
            }
            // The seed corner must lie on an active triangle and be at `v` itself.
            const auto seed = surface.polygon_around_vertex( v );
            if( !seed || !surface.is_polygon_active( seed->polygon )
                || surface.polygon_vertex( *seed ) != v )
            {
                report( "vertex ", v, " has no active seed corner" );
            }
        }
        return problems;
    }

    // Replaced triangles stay in storage but inactive, so only active ones count toward the area
    // that tests compare before and after a cut.
    template < index_t dimension >
    double active_area( const TriangulatedSurface< dimension >& surface )
    {
        double area = 0.;
        for( index_t t = 0; t < surface.nb_polygons(); t++ )
        {
            if( surface.is_polygon_active( t ) )
            {
                area += surface.triangle_area( t );
            }
        }
        return area;
    }
} // namespace morvel::test
