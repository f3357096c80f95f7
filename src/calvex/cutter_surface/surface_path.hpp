#pragma once
// The elements of a path traced over a triangulated surface and the cut
// points derived from them.
//
// A SurfacePath is one step of a walk: it either passes through a vertex
// (`vertex` set) or crosses the interior of a polygon edge (`vertex` NO_ID),
// with the Position of the crossing on that edge (see
// lumbra/geometry/intersection_detection.hpp). A GeometricSurfacePath adds
// the point where the cut runs: the vertex's point or the crossing.
//
// Plain values, copied freely; nothing here checks that the ids exist.

#include <lumbra/basic/types.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/geometry/position.hpp>
#include <lumbra/mesh/mesh_element.hpp>
#include <lumbra/mesh/surface_mesh.hpp>

namespace morvel
{
    struct SurfacePath
    {
        /// The empty element: edge { NO_ID, NO_LID }, position outside, no
        /// vertex, going across.
        SurfacePath() = default;

        /// The step through a vertex: no edge, position outside.
        explicit SurfacePath( index_t vertex_id ) : vertex( vertex_id ) {}

        /// The step on `edge_id` at `position_on_edge`: for vertex0 (2) the
        /// step passes through the edge's first vertex, for vertex1 (3)
        /// through its second; otherwise it has no vertex.
        template < index_t dimension >
        SurfacePath( const SurfaceMesh< dimension >& surface,
            const PolygonEdge& edge_id, Position position_on_edge )
            : edge( edge_id ), position( position_on_edge )
        {
            if( position == Position::vertex0 )
            {
                vertex = surface.polygon_edge_vertex( edge, 0 );
            }
            else if( position == Position::vertex1 )
            {
                vertex = surface.polygon_edge_vertex( edge, 1 );
            }
        }

        [[nodiscard]] bool has_vertex() const
        {
            return vertex != NO_ID;
        }

        [[nodiscard]] bool operator==( const SurfacePath& ) const = default;

        PolygonEdge edge;
        Position position{ Position::outside };
        index_t vertex{ NO_ID };
        /// How a walk goes on from an edge step: true across the edge into
        /// the polygon on its other side, false inside the edge's own
        /// polygon.
        bool across{ true };
    };

    template < index_t dimension >
    struct GeometricSurfacePath
    {
        /// The edge crossed (for a vertex step, the step's edge, possibly
        /// the empty one).
        PolygonEdge edge;
        /// The vertex met, NO_ID when the point lies inside the edge.
        index_t vertex{ NO_ID };
        Point< dimension > point;
    };
} // namespace morvel
