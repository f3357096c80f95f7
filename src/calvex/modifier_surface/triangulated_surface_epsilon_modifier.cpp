/*
 * Inserts a point into a triangulated surface within a snapping tolerance. The point either reuses
 * a vertex when it lies near a triangle corner, splits an edge when it lies near an edge, or
 * splits the triangle otherwise. classify decides which case applies, before any edit is made.
 * insert_point_in_triangle then returns the corner's vertex, delegates to insert_point_on_edge, or
 * calls split_triangle. Both edit paths go through the shared surface edits and report the new
 * vertex with pairs mapping each new edge to the old edge it lies on.
 */
#include <calvex/modifier_surface/triangulated_surface_epsilon_modifier.hpp>

#include <span>
#include <variant>

#include <calvex/modifier_common/snapping_detection.hpp>
#include <calvex/modifier_surface/surface_edits.hpp>
#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/geometry/distance.hpp>
#include <lumbra/geometry/segment.hpp>

namespace
{
    using namespace morvel;

    // Throws when the index is past the polygon count or the triangle is inactive. The range test
    // comes first, so is_polygon_active is never asked about an index that does not exist. `where`
    // names the calling method in the message.
    template < index_t dimension >
    void check_active( const SurfaceMesh< dimension >& mesh, index_t triangle,
        std::string_view where )
    {
        if( triangle >= mesh.nb_polygons()
            || !mesh.is_polygon_active( triangle ) )
        {
            throw lumbra_exception( "[TriangulatedSurfaceEpsilonModifier::",
                where, "] Triangle ", triangle, " is not active" );
        }
    }

    /// Sorts the pairs of a split record into the halves of the split
    /// half-edge and the others.
    SplitSideMappings side_mappings(
        std::span< const Mapping< PolygonEdge > > edges,
        const PolygonEdge& split )
    {
        SplitSideMappings side;
        // A pair goes to halves only when its old edge is the split half-edge itself, matched on
        // both polygon and local edge. Every other pair goes to others.
        for( const auto& mapping : edges )
        {
            auto& list = mapping.second.polygon == split.polygon
                                 && mapping.second.edge == split.edge
                             ? side.halves
                             : side.others;
            list.push_back( mapping );
        }
        return side;
    }

    /// The vertex of the triangle onto which the point snaps, if any.
    template < index_t dimension >
    std::optional< index_t > snapped_corner(
        const SurfaceMesh< dimension >& mesh, index_t triangle,
        const Point< dimension >& point )
    {
        // snapping_detection yields a local corner of the triangle, which is turned here into the
        // mesh vertex at that corner.
        if( const auto corner =
                detail::snapping_detection( mesh, triangle, point ) )
        {
            return mesh.polygon_vertex( { triangle, *corner } );
        }
        return std::nullopt;
    }

    struct SnappedCorner
    {
        index_t vertex;
    };
    struct SnappedEdge
    {
        PolygonEdge edge;
    };
    struct Inside
    {
    };
    using Location = std::variant< SnappedCorner, SnappedEdge, Inside >;

    /// Where a point lands in the triangle: on a corner, on an edge (both
    /// within the snapping tolerance) or inside; empty outside.
    template < index_t dimension >
    std::optional< Location > classify(
        const TriangulatedSurface< dimension >& mesh, index_t triangle,
        const Point< dimension >& point )
    {
        // Corners are tested before edges because a point near a corner is also near its two
        // edges; testing edges first would split an edge next to an existing vertex.
        if( const auto corner = snapped_corner( mesh, triangle, point ) )
        {
            return SnappedCorner{ *corner };
        }
        const auto tolerance =
            detail::surface_snapping_tolerance( mesh, triangle );
        std::optional< local_index_t > nearest_edge;
        // Starting at the tolerance means only edges within it qualify. With `<=`, a tie goes to
        // the later edge: with distances 0.1, 0.1 and 0.5 and a tolerance of 0.2, edge 1 is
        // chosen.
        auto nearest = tolerance;
        for( local_index_t e = 0; e < 3; e++ )
        {
            const auto distance = point_segment_distance(
                point, mesh.segment( { triangle, e } ) );
            if( distance <= nearest )
            {
                nearest = distance;
                nearest_edge = e;
            }
        }
        if( nearest_edge )
        {
            return SnappedEdge{ PolygonEdge{ triangle, *nearest_edge } };
        }
        const auto vertices = mesh.triangle_vertices( triangle );
        const auto weights =
            barycentric_coordinates( point, mesh.point( vertices[0] ),
                mesh.point( vertices[1] ), mesh.point( vertices[2] ) );
        // The weights are those of the projection onto the triangle's plane. A triangle without
        // area gives no weights and falls through to outside, as does any negative weight.
        if( weights && ( *weights )[0] >= 0 && ( *weights )[1] >= 0
            && ( *weights )[2] >= 0 )
        {
            return Inside{};
        }
        return std::nullopt;
    }

} // namespace

namespace morvel
{
    template < index_t dimension >
    TriangulatedSurfaceEpsilonModifier< dimension >::
        TriangulatedSurfaceEpsilonModifier(
            const TriangulatedSurface< dimension >& mesh,
            SurfaceMeshBuilder< dimension >& builder )
        : TriangulatedSurfaceModifier< dimension >( mesh, builder )
    {
    }

    template < index_t dimension >
    TriangulatedSurfaceEpsilonModifier<
        dimension >::~TriangulatedSurfaceEpsilonModifier() = default;

    template < index_t dimension >
    InsertPointInTriangleInfo
    TriangulatedSurfaceEpsilonModifier< dimension >::insert_point_in_triangle(
        index_t triangle, const Point< dimension >& point )
    {
        const auto& mesh = this->mesh();
        check_active( mesh, triangle, "insert_point_in_triangle" );
        // The location is found before anything is built, so the throw below leaves the mesh
        // unchanged.
        const auto location = classify( mesh, triangle, point );
        if( !location )
        {
            throw lumbra_exception( "[TriangulatedSurfaceEpsilonModifier::"
                                    "insert_point_in_triangle] Point is "
                                    "outside triangle ",
                triangle );
        }
        const auto& located = *location;
        InsertPointInTriangleInfo info;
        // A corner snap makes no edit; info holds only the existing vertex.
        if( const auto* corner = std::get_if< SnappedCorner >( &located ) )
        {
            info.vertex = corner->vertex;
            return info;
        }
        if( const auto* edge = std::get_if< SnappedEdge >( &located ) )
        {
            // For both the split edge and its twin, the pairs for the halves of the split
            // half-edge go to split_edges and the rest go to edges.
            auto split = insert_point_on_edge( edge->edge, point );
            info.vertex = split.vertex;
            for( auto& side : split.sides )
            {
                info.split_edges.insert( info.split_edges.end(),
                    side.halves.begin(), side.halves.end() );
                info.edges.insert(
                    info.edges.end(), side.others.begin(), side.others.end() );
            }
            return info;
        }
        const auto split =
            morvel::split_triangle( mesh, this->builder(), triangle, point );
        info.vertex = split.vertex;
        // Each of the three new triangles contributes three edges, so 9 pairs in all. Following
        // SplitTriangleRecord, edge 0 of triangle k lies on old edge k, while edges 1 and 2 are
        // new and map to a default PolygonEdge.
        info.edges.reserve( 9 );
        for( local_index_t k = 0; k < 3; k++ )
        {
            const auto created = split.triangles[k];
            info.edges.emplace_back(
                PolygonEdge{ created, 0 }, PolygonEdge{ triangle, k } );
            info.edges.emplace_back( PolygonEdge{ created, 1 }, PolygonEdge{} );
            info.edges.emplace_back( PolygonEdge{ created, 2 }, PolygonEdge{} );
        }
        return info;
    }

    template < index_t dimension >
    bool TriangulatedSurfaceEpsilonModifier<
        dimension >::can_insert_point_in_triangle( index_t triangle,
        const Point< dimension >& point ) const
    {
        const auto& mesh = this->mesh();
        check_active( mesh, triangle, "can_insert_point_in_triangle" );
        // Runs the same classification as insertion without editing, so the answer matches what
        // insert_point_in_triangle would accept. An inactive triangle still throws.
        return classify( mesh, triangle, point ).has_value();
    }

    template < index_t dimension >
    InsertPointOnEdgeInfo
    TriangulatedSurfaceEpsilonModifier< dimension >::insert_point_on_edge(
        const PolygonEdge& edge, const Point< dimension >& point )
    {
        const auto& mesh = this->mesh();
        check_active( mesh, edge.polygon, "insert_point_on_edge" );
        if( edge.edge >= 3 )
        {
            throw lumbra_exception( "[TriangulatedSurfaceEpsilonModifier::"
                                    "insert_point_on_edge] Triangle ",
                edge.polygon, " has no edge ",
                static_cast< index_t >( edge.edge ) );
        }
        // The point is projected onto the edge's segment, and that projection is what gets snapped
        // and inserted, so the new vertex lies on the segment.
        const auto projection =
            point_segment_projection( point, mesh.segment( edge ) );
        InsertPointOnEdgeInfo info;
        // Only the corners of the edge's own triangle are tested; a snap returns that vertex with
        // no split.
        if( const auto corner =
                snapped_corner( mesh, edge.polygon, projection ) )
        {
            info.vertex = *corner;
            return info;
        }
        // The twin is read before split_polygon_edge edits the mesh. It is only used to sort the
        // pairs of the second side.
        const auto twin = mesh.polygon_adjacent_edge( edge );
        auto record =
            split_polygon_edge( mesh, this->builder(), edge, projection );
        info.vertex = record.vertex;
        info.sides[0] = side_mappings( record.edges[0], edge );
        // On a border edge there is no twin, and sides[1] keeps its default value.
        if( twin )
        {
            info.sides[1] = side_mappings( record.edges[1], *twin );
        }
        return info;
    }

    // Explicit instantiations for 2D and 3D, the only dimensions built from this source.
    template class TriangulatedSurfaceEpsilonModifier< 2 >;
    template class TriangulatedSurfaceEpsilonModifier< 3 >;
} // namespace morvel
