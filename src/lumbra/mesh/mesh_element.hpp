#pragma once
// Small records naming a part of a mesh element by its index and a local
// index: an end of an edge, a corner or side of a polygon, a corner or facet
// of a polyhedron.
//
// Polygon edge k runs from local vertex k to local vertex k + 1 (modulo the
// polygon size), so PolygonEdge{p, k} and PolygonVertex{p, k} name the edge
// leaving corner k and that corner. Tetrahedron facet f is the facet
// opposite local vertex f.

#include <compare>
#include <utility>

#include <lumbra/basic/types.hpp>

namespace morvel
{
    struct EdgeVertex
    {
        EdgeVertex() = default;
        EdgeVertex( index_t edge_id, index_t vertex_id )
            : edge( edge_id ),
              vertex( static_cast< local_index_t >( vertex_id ) )
        {
        }

        /// The other end of the same edge.
        [[nodiscard]] EdgeVertex opposite() const
        {
            return EdgeVertex{ edge, static_cast< index_t >( 1 - vertex ) };
        }

        [[nodiscard]] auto operator<=>( const EdgeVertex& ) const = default;

        template < typename H >
        friend H AbslHashValue( H hash, const EdgeVertex& value )
        {
            return H::combine( std::move( hash ), value.edge, value.vertex );
        }

        index_t edge{ NO_ID };
        local_index_t vertex{ NO_LID };
    };

    struct PolygonEdge;

    struct PolygonVertex
    {
        PolygonVertex() = default;
        PolygonVertex( index_t polygon_id, index_t vertex_id )
            : polygon( polygon_id ),
              vertex( static_cast< local_index_t >( vertex_id ) )
        {
        }
        /// The start corner of the edge.
        explicit PolygonVertex( const PolygonEdge& edge );

        [[nodiscard]] auto operator<=>( const PolygonVertex& ) const = default;

        template < typename H >
        friend H AbslHashValue( H hash, const PolygonVertex& value )
        {
            return H::combine( std::move( hash ), value.polygon, value.vertex );
        }

        index_t polygon{ NO_ID };
        local_index_t vertex{ NO_LID };
    };

    struct PolygonEdge
    {
        PolygonEdge() = default;
        PolygonEdge( index_t polygon_id, index_t edge_id )
            : polygon( polygon_id ),
              edge( static_cast< local_index_t >( edge_id ) )
        {
        }
        /// The edge leaving the corner.
        explicit PolygonEdge( const PolygonVertex& corner )
            : polygon( corner.polygon ), edge( corner.vertex )
        {
        }

        [[nodiscard]] auto operator<=>( const PolygonEdge& ) const = default;

        template < typename H >
        friend H AbslHashValue( H hash, const PolygonEdge& value )
        {
            return H::combine( std::move( hash ), value.polygon, value.edge );
        }

        index_t polygon{ NO_ID };
        local_index_t edge{ NO_LID };
    };

    inline PolygonVertex::PolygonVertex( const PolygonEdge& edge )
        : polygon( edge.polygon ), vertex( edge.edge )
    {
    }

    struct PolyhedronVertex
    {
        PolyhedronVertex() = default;
        PolyhedronVertex( index_t polyhedron_id, index_t vertex_id )
            : polyhedron( polyhedron_id ),
              vertex( static_cast< local_index_t >( vertex_id ) )
        {
        }

        [[nodiscard]] auto operator<=>(
            const PolyhedronVertex& ) const = default;

        template < typename H >
        friend H AbslHashValue( H hash, const PolyhedronVertex& value )
        {
            return H::combine(
                std::move( hash ), value.polyhedron, value.vertex );
        }

        index_t polyhedron{ NO_ID };
        local_index_t vertex{ NO_LID };
    };

    struct PolyhedronFacet
    {
        PolyhedronFacet() = default;
        PolyhedronFacet( index_t polyhedron_id, index_t facet_id )
            : polyhedron( polyhedron_id ),
              facet( static_cast< local_index_t >( facet_id ) )
        {
        }

        [[nodiscard]] auto operator<=>(
            const PolyhedronFacet& ) const = default;

        template < typename H >
        friend H AbslHashValue( H hash, const PolyhedronFacet& value )
        {
            return H::combine(
                std::move( hash ), value.polyhedron, value.facet );
        }

        index_t polyhedron{ NO_ID };
        local_index_t facet{ NO_LID };
    };
} // namespace morvel
