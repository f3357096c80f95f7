#pragma once
// What the validity tests on models report: the elements an edit would
// spoil, per component. An edit is valid when every map is empty (empty()).
//
// - lines: line uuid -> edges of the line mesh (an edit that would remove
//   the last edge of a line, merge two corners, or swap an edge that lies
//   on a line);
// - surfaces: surface uuid -> one PolygonEdge per spoiled triangle, the
//   triangle's own edge that the edit works on (the split or swapped edge,
//   or, for a collapse or a move, the edge leaving the moved vertex), so
//   that the triangle and its neighbour across that edge can be examined;
// - blocks (BRep only): block uuid -> one PolyhedronFacetEdge per spoiled
//   tetrahedron.

#include <compare>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include <lumbra/basic/uuid.hpp>
#include <lumbra/mesh/mesh_element.hpp>

namespace morvel
{
    /// Edge e of facet f of a polyhedron: for a tetrahedron, the edge from
    /// polyhedron_facet_vertices(f)[e] to polyhedron_facet_vertices(f)[(e +
    /// 1) % 3].
    struct PolyhedronFacetEdge
    {
        PolyhedronFacetEdge() = default;
        PolyhedronFacetEdge( PolyhedronFacet polyhedron_facet, index_t edge_id )
            : facet( polyhedron_facet ),
              edge( static_cast< local_index_t >( edge_id ) )
        {
        }

        [[nodiscard]] auto operator<=>(
            const PolyhedronFacetEdge& ) const = default;

        template < typename H >
        friend H AbslHashValue( H hash, const PolyhedronFacetEdge& value )
        {
            return H::combine( std::move( hash ), value.facet, value.edge );
        }

        PolyhedronFacet facet;
        local_index_t edge{ NO_LID };
    };

    using LineConflicts = absl::flat_hash_map< uuid, std::vector< index_t > >;
    using SurfaceConflicts =
        absl::flat_hash_map< uuid, std::vector< PolygonEdge > >;
    using BlockConflicts =
        absl::flat_hash_map< uuid, std::vector< PolyhedronFacetEdge > >;

    struct SectionConflicts
    {
        [[nodiscard]] bool empty() const
        {
            return lines.empty() && surfaces.empty();
        }

        LineConflicts lines;
        SurfaceConflicts surfaces;
    };

    struct BRepConflicts
    {
        [[nodiscard]] bool empty() const
        {
            return lines.empty() && surfaces.empty() && blocks.empty();
        }

        LineConflicts lines;
        SurfaceConflicts surfaces;
        BlockConflicts blocks;
    };
} // namespace morvel
