/*
 * Rewrites triangle and tetrahedral meshes in place through their builders: it splits an edge at a
 * point, collapses an edge into one vertex, or swaps the diagonal shared by two triangles. Splits
 * and collapses go through replace_polygons or replace_tetrahedra. These read the outside
 * neighbours' sides while the old elements still exist, deactivate the old elements, and create
 * the replacements with attributes copied from their parents. They then re-pair every gathered
 * side by its vertex set. The split functions return records that map each new element, edge or
 * facet back to the old one it came from, while the swap rewrites both triangles in place and
 * keeps their indices.
 */
#include <calvex/modifier_model/internal/mesh_edits.hpp>

#include <algorithm>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <absl/container/inlined_vector.h>

#include <lumbra/basic/lumbra_exception.hpp>
#include <calvex/modifier_common/vertex_on_edge.hpp>

namespace
{
    using namespace morvel;
    using detail::Replacement;

    using EdgeKey = std::array< index_t, 2 >;
    using FacetKey = std::array< index_t, 3 >;

    // Orders the two vertices so both directions of an edge give one key: (7, 3) and (3, 7) both
    // give {3, 7}. Neighbouring triangles may list a shared edge in opposite directions.
    EdgeKey edge_key( index_t v0, index_t v1 )
    {
        return v0 < v1 ? EdgeKey{ v0, v1 } : EdgeKey{ v1, v0 };
    }

    // Sorting makes the key independent of the order in which a tetrahedron lists the facet, so
    // the two tetrahedra sharing a face get the same key.
    FacetKey facet_key( std::array< index_t, 3 > vertices )
    {
        std::sort( vertices.begin(), vertices.end() );
        return vertices;
    }

    /// The polygon sides bordering the old polygons from outside (the
    /// neighbours' own edges), read before the old polygons go.
    template < index_t dimension >
    std::vector< PolygonEdge > outer_polygon_sides(
        const SurfaceMesh< dimension >& mesh,
        std::span< const index_t > old_polygons )
    {
        std::vector< PolygonEdge > result;
        for( const auto polygon : old_polygons )
        {
            for( local_index_t e = 0; e < mesh.nb_polygon_edges( polygon );
                 e++ )
            {
                // The twin is the neighbour's side facing this edge, and a border edge has none. A
                // twin lying in another old polygon is skipped because that polygon is going too.
                const auto twin = mesh.polygon_adjacent_edge( { polygon, e } );
                if( twin
                    && std::find( old_polygons.begin(), old_polygons.end(),
                           twin->polygon )
                           == old_polygons.end() )
                {
                    result.push_back( *twin );
                }
            }
        }
        return result;
    }

    /// Pairs every two sides on the same vertices; sides shared by more
    /// than two polygons, or met once, stay on the border.
    template < index_t dimension >
    void pair_polygon_sides( const SurfaceMesh< dimension >& mesh,
        SurfaceMeshBuilder< dimension >& builder,
        std::span< const PolygonEdge > sides )
    {
        // Groups the sides by their unordered end vertices, so the two halves of a shared edge
        // land in one group.
        absl::flat_hash_map< EdgeKey, absl::InlinedVector< PolygonEdge, 2 > >
            by_vertices;
        for( const auto& side : sides )
        {
            by_vertices[edge_key( mesh.polygon_edge_vertex( side, 0 ),
                            mesh.polygon_edge_vertex( side, 1 ) )]
                .push_back( side );
        }
        for( const auto& side : sides )
        {
            // Every side is unset first, including outside neighbours' sides that still point at
            // polygons being deactivated, so a side left unpaired ends up on the border instead of
            // keeping a stale link.
            builder.unset_polygon_adjacent( side );
        }
        for( const auto& [key, group] : by_vertices )
        {
            // key[0] != key[1] leaves a side whose two ends are one vertex unpaired, and the
            // polygon test stops a triangle from becoming its own neighbour.
            if( group.size() == 2 && key[0] != key[1]
                && group[0].polygon != group[1].polygon )
            {
                // Each side is linked to the other side's polygon, in both directions.
                builder.set_polygon_adjacent( group[0], group[1].polygon );
                builder.set_polygon_adjacent( group[1], group[0].polygon );
            }
        }
    }

    // Finds the facets of outside neighbours that face the old tetrahedra, gathered the same way
    // as outer_polygon_sides and before the old tetrahedra are deactivated.
    std::vector< PolyhedronFacet > outer_tetrahedron_facets(
        const SolidMesh< 3 >& mesh, std::span< const index_t > old_tetrahedra )
    {
        std::vector< PolyhedronFacet > result;
        const auto is_old = [&old_tetrahedra]( index_t tetrahedron ) {
            return std::find( old_tetrahedra.begin(), old_tetrahedra.end(),
                       tetrahedron )
                   != old_tetrahedra.end();
        };
        for( const auto tetrahedron : old_tetrahedra )
        {
            for( local_index_t f = 0; f < 4; f++ )
            {
                const auto adjacent =
                    mesh.polyhedron_adjacent( { tetrahedron, f } );
                if( !adjacent || is_old( *adjacent ) )
                {
                    continue;
                }
                for( local_index_t g = 0; g < 4; g++ )
                {
                    // Adjacency gives only the neighbour, not which of its facets is shared, so
                    // its four facets are scanned for one whose adjacency leads back to this
                    // tetrahedron.
                    if( mesh.polyhedron_adjacent( { *adjacent, g } )
                        == tetrahedron )
                    {
                        result.emplace_back( *adjacent, g );
                    }
                }
            }
        }
        return result;
    }

    void pair_tetrahedron_facets( const SolidMesh< 3 >& mesh,
        SolidMeshBuilder< 3 >& builder,
        std::span< const PolyhedronFacet > facets )
    {
        absl::flat_hash_map< FacetKey,
            absl::InlinedVector< PolyhedronFacet, 2 > >
            by_vertices;
        for( const auto& facet : facets )
        {
            // Facets with the same sorted vertex triple are the two sides of one face.
            by_vertices[facet_key( mesh.polyhedron_facet_vertices( facet ) )]
                .push_back( facet );
        }
        for( const auto& facet : facets )
        {
            // As with polygon sides, every facet is unset before pairing, so a facet left unpaired
            // becomes border.
            builder.unset_polyhedron_adjacent( facet );
        }
        for( const auto& [key, group] : by_vertices )
        {
            // Only a group of exactly two facets on different tetrahedra is linked. A lone facet,
            // or three or more on one face, stays border.
            if( group.size() == 2 && group[0].polyhedron != group[1].polyhedron )
            {
                builder.set_polyhedron_adjacent(
                    group[0], group[1].polyhedron );
                builder.set_polyhedron_adjacent(
                    group[1], group[0].polyhedron );
            }
        }
    }

    /// The elements around the removed vertex, and the replacements of
    /// those that do not hold the kept vertex (the others vanish).
    template < std::size_t size,
        typename Corners,
        typename VerticesOf,
        typename CornerOf >
    std::pair< std::vector< index_t >, std::vector< Replacement< size > > >
        replacements_around( const Corners& corners,
            index_t kept,
            const VerticesOf& vertices_of,
            const CornerOf& corner_of )
    {
        std::pair< std::vector< index_t >, std::vector< Replacement< size > > >
            result;
        for( const auto& corner : corners )
        {
            // local is the position of the removed vertex inside the element.
            const auto [element, local] = corner_of( corner );
            result.first.push_back( element );
            auto vertices = vertices_of( element );
            // An element that already holds kept contains the collapsed edge and would become
            // degenerate, so it is listed as old but gets no replacement. With kept 2, triangle
            // (5, 2, 9) is dropped, while (5, 8, 9), with removed vertex 5 at local 0, becomes (2,
            // 8, 9).
            if( std::find( vertices.begin(), vertices.end(), kept )
                != vertices.end() )
            {
                continue;
            }
            vertices[local] = kept;
            // The old element stays as parent, so its attribute values are copied to the
            // replacement.
            result.second.push_back( { vertices, element } );
        }
        return result;
    }

    template < index_t dimension >
    void check_active_polygon(
        const SurfaceMesh< dimension >& mesh, index_t polygon )
    {
        // The range test comes first, so is_polygon_active is only asked about indices below
        // nb_polygons.
        if( polygon >= mesh.nb_polygons() || !mesh.is_polygon_active( polygon ) )
        {
            throw lumbra_exception(
                "[GeometricModifier] Triangle ", polygon, " is not active" );
        }
    }
} // namespace

namespace morvel::detail
{
    template < index_t dimension >
    std::vector< index_t > replace_polygons(
        const SurfaceMesh< dimension >& mesh,
        SurfaceMeshBuilder< dimension >& builder,
        std::span< const index_t > old_polygons,
        std::span< const Replacement< 3 > > replacements )
    {
        // Gathered before deactivate_polygon runs, because the neighbours' sides are what link the
        // new triangles back to the untouched mesh.
        auto sides = outer_polygon_sides( mesh, old_polygons );
        for( const auto polygon : old_polygons )
        {
            builder.deactivate_polygon( polygon );
        }
        std::vector< index_t > created;
        created.reserve( replacements.size() );
        for( const auto& replacement : replacements )
        {
            const auto polygon = builder.create_polygon( replacement.vertices );
            // Copies the parent polygon's attribute values onto the new polygon, so each piece
            // carries what its old polygon carried.
            mesh.polygon_attribute_manager().assign_value(
                replacement.parent, polygon );
            // created follows the order of replacements. split_polygon_edge relies on this to find
            // the two pieces of side s at 2s and 2s+1.
            created.push_back( polygon );
            for( local_index_t e = 0; e < 3; e++ )
            {
                // All three edges are added, so an edge between two new triangles pairs with its
                // partner and an edge on the old outline pairs with a neighbour's side.
                sides.emplace_back( polygon, e );
            }
        }
        pair_polygon_sides( mesh, builder, sides );
        return created;
    }

    std::vector< index_t > replace_tetrahedra( const SolidMesh< 3 >& mesh,
        TetrahedralSolidBuilder< 3 >& builder,
        std::span< const index_t > old_tetrahedra,
        std::span< const Replacement< 4 > > replacements )
    {
        // Same steps as replace_polygons, for tetrahedra: outside facets are read first, then the
        // old tetrahedra are deactivated.
        auto facets = outer_tetrahedron_facets( mesh, old_tetrahedra );
        for( const auto tetrahedron : old_tetrahedra )
        {
            builder.deactivate_polyhedron( tetrahedron );
        }
        std::vector< index_t > created;
        created.reserve( replacements.size() );
        for( const auto& replacement : replacements )
        {
            const auto tetrahedron =
                builder.create_tetrahedron( replacement.vertices );
            // Attribute values come from the parent tetrahedron. created keeps replacement order,
            // so split_tetrahedron_edge can index it at 2r and 2r+1.
            mesh.polyhedron_attribute_manager().assign_value(
                replacement.parent, tetrahedron );
            created.push_back( tetrahedron );
            for( local_index_t f = 0; f < 4; f++ )
            {
                // Every facet of each new tetrahedron joins the pairing, inner facets and outline
                // facets alike.
                facets.emplace_back( tetrahedron, f );
            }
        }
        pair_tetrahedron_facets( mesh, builder, facets );
        return created;
    }

    template < index_t dimension >
    SplitPolygonEdgeRecord split_polygon_edge(
        const TriangulatedSurface< dimension >& mesh,
        SurfaceMeshBuilder< dimension >& builder,
        const PolygonEdge& edge,
        const Point< dimension >& point )
    {
        check_active_polygon( mesh, edge.polygon );
        // Holds the edge and, unless it lies on the border, its twin in the neighbouring triangle;
        // every triangle in this list is split in two.
        absl::InlinedVector< PolygonEdge, 2 > sides{ edge };
        if( const auto twin = mesh.polygon_adjacent_edge( edge ) )
        {
            sides.push_back( *twin );
        }
        const auto a = mesh.polygon_edge_vertex( edge, 0 );
        const auto b = mesh.polygon_edge_vertex( edge, 1 );
        SplitPolygonEdgeRecord record;
        // The new vertex's attribute values are set by interpolate_vertex_on_edge from those of a
        // and b, given both end positions and point.
        record.vertex = builder.create_point( point );
        interpolate_vertex_on_edge( mesh.vertex_attribute_manager(),
            record.vertex, a, b, mesh.point( a ), mesh.point( b ), point );

        absl::InlinedVector< index_t, 2 > old_polygons;
        absl::InlinedVector< Replacement< 3 >, 4 > replacements;
        for( const auto& side : sides )
        {
            // start and end are read per side, since the twin may list the edge the other way
            // round. With new vertex n, each triangle becomes (start, n, opposite) and (n, end,
            // opposite), both with the old triangle as parent.
            const auto start = mesh.polygon_edge_vertex( side, 0 );
            const auto end = mesh.polygon_edge_vertex( side, 1 );
            const auto opposite = opposite_vertex( mesh, side );
            old_polygons.push_back( side.polygon );
            replacements.push_back(
                { { start, record.vertex, opposite }, side.polygon } );
            replacements.push_back(
                { { record.vertex, end, opposite }, side.polygon } );
        }
        const auto created =
            replace_polygons< dimension >( mesh, builder, old_polygons,
                std::span< const Replacement< 3 > >{
                    replacements.data(), replacements.size() } );
        // Maps the six edges of side s's two pieces back to old edges. The old triangle held start
        // at side.edge, end one after and opposite two after, so its next edge runs end to
        // opposite and its previous edge runs opposite to start. For example, side.edge 1 gives
        // next 2 and previous 0.
        for( std::size_t s = 0; s < sides.size(); s++ )
        {
            const auto& side = sides[s];
            const auto first = created[2 * s];
            const auto second = created[2 * s + 1];
            const PolygonEdge next{ side.polygon,
                static_cast< index_t >( ( side.edge + 1 ) % 3 ) };
            const PolygonEdge previous{ side.polygon,
                static_cast< index_t >( ( side.edge + 2 ) % 3 ) };
            auto& edges = record.edges[s];
            edges.emplace_back( PolygonEdge{ first, 0 }, side );
            // An empty PolygonEdge marks an edge that is new and inside the old triangle (n to
            // opposite here, opposite to n in the second piece).
            edges.emplace_back( PolygonEdge{ first, 1 }, PolygonEdge{} );
            edges.emplace_back( PolygonEdge{ first, 2 }, previous );
            edges.emplace_back( PolygonEdge{ second, 0 }, side );
            edges.emplace_back( PolygonEdge{ second, 1 }, next );
            edges.emplace_back( PolygonEdge{ second, 2 }, PolygonEdge{} );
            // Both pieces record the old triangle they replace.
            record.polygons[s].emplace_back( first, side.polygon );
            record.polygons[s].emplace_back( second, side.polygon );
        }
        return record;
    }

    SplitPolyhedronEdgeRecord split_tetrahedron_edge(
        const TetrahedralSolid< 3 >& mesh,
        TetrahedralSolidBuilder< 3 >& builder,
        index_t v0,
        index_t v1,
        const Point3D& point )
    {
        // One tetrahedron around the edge, with the local positions of v0 and v1 in it.
        struct Around
        {
            index_t tetrahedron;
            local_index_t local0;
            local_index_t local1;
        };
        std::vector< Around > ring;
        // Only the tetrahedra around v0 that also hold v1 contain the edge.
        for( const auto& corner : mesh.polyhedra_around_vertex( v0 ) )
        {
            const auto vertices =
                mesh.tetrahedron_vertices( corner.polyhedron );
            const auto found =
                std::find( vertices.begin(), vertices.end(), v1 );
            if( found != vertices.end() )
            {
                ring.push_back( { corner.polyhedron, corner.vertex,
                    static_cast< local_index_t >(
                        found - vertices.begin() ) } );
            }
        }
        SplitPolyhedronEdgeRecord record;
        // If no tetrahedron holds both vertices, there is no such edge: an empty record is
        // returned and no point is created.
        if( ring.empty() )
        {
            return record;
        }
        record.vertex = builder.create_point( point );
        interpolate_vertex_on_edge( mesh.vertex_attribute_manager(),
            record.vertex, v0, v1, mesh.point( v0 ), mesh.point( v1 ), point );
        std::vector< index_t > old_tetrahedra;
        std::vector< Replacement< 4 > > replacements;
        for( const auto& around : ring )
        {
            old_tetrahedra.push_back( around.tetrahedron );
            // first swaps v1 for the new vertex n, and second swaps v0 for n. For example, (v0, x,
            // v1, y) with locals 0 and 2 gives (v0, x, n, y) and (n, x, v1, y).
            auto first = mesh.tetrahedron_vertices( around.tetrahedron );
            auto second = first;
            first[around.local1] = record.vertex;
            second[around.local0] = record.vertex;
            replacements.push_back( { first, around.tetrahedron } );
            replacements.push_back( { second, around.tetrahedron } );
        }
        const auto created = replace_tetrahedra(
            mesh, builder, old_tetrahedra, replacements );
        for( std::size_t r = 0; r < ring.size(); r++ )
        {
            const auto& around = ring[r];
            // created holds two pieces per ring entry, in replacement order. Each piece is paired
            // with the local index where n was written.
            const std::array< std::pair< index_t, local_index_t >, 2 > pieces{
                std::pair{ created[2 * r], around.local1 },
                std::pair{ created[2 * r + 1], around.local0 }
            };
            for( const auto& [tetrahedron, replaced] : pieces )
            {
                // Each piece maps back to the tetrahedron it replaces. record.facets is one flat
                // list in ring order, with four entries per piece and eight per old tetrahedron.
                record.polyhedra.emplace_back(
                    tetrahedron, around.tetrahedron );
                // Facet `replaced` (opposite the new vertex) is the old
                // facet; the facet opposite the other end of the edge lies
                // inside the old tetrahedron; the others lie in the old
                // facets of the same index.
                const auto inner =
                    replaced == around.local1 ? around.local0 : around.local1;
                for( local_index_t f = 0; f < 4; f++ )
                {
                    record.facets.emplace_back(
                        PolyhedronFacet{ tetrahedron, f },
                        f == inner ? PolyhedronFacet{}
                                   : PolyhedronFacet{ around.tetrahedron, f } );
                }
            }
        }
        return record;
    }

    template < index_t dimension >
    void collapse_polygon_edge( const TriangulatedSurface< dimension >& mesh,
        SurfaceMeshBuilder< dimension >& builder,
        index_t kept,
        index_t removed,
        const Point< dimension >& point )
    {
        // Every triangle around removed is taken out. Those that do not hold kept come back with
        // kept in removed's place; the rest vanish. The removed vertex itself is not deleted here.
        const auto [old_polygons, replacements] = replacements_around< 3 >(
            mesh.polygons_around_vertex( removed ), kept,
            [&mesh]( index_t polygon ) {
                return mesh.triangle_vertices( polygon );
            },
            []( const PolygonVertex& corner ) {
                return std::pair{ corner.polygon, corner.vertex };
            } );
        replace_polygons< dimension >(
            mesh, builder, old_polygons, replacements );
        // The surviving vertex takes the given position. The rebuilt triangles refer to vertex
        // indices only, so they already point at it.
        builder.set_point( kept, point );
    }

    void collapse_tetrahedron_edge( const TetrahedralSolid< 3 >& mesh,
        TetrahedralSolidBuilder< 3 >& builder,
        index_t kept,
        index_t removed,
        const Point3D& point )
    {
        // Same as collapse_polygon_edge, for tetrahedra: those holding both ends vanish, and the
        // others get kept in the removed vertex's slot.
        const auto [old_tetrahedra, replacements] = replacements_around< 4 >(
            mesh.polyhedra_around_vertex( removed ), kept,
            [&mesh]( index_t tetrahedron ) {
                return mesh.tetrahedron_vertices( tetrahedron );
            },
            []( const PolyhedronVertex& corner ) {
                return std::pair{ corner.polyhedron, corner.vertex };
            } );
        replace_tetrahedra( mesh, builder, old_tetrahedra, replacements );
        builder.set_point( kept, point );
    }

    template < index_t dimension >
    index_t opposite_vertex(
        const SurfaceMesh< dimension >& mesh, const PolygonEdge& edge )
    {
        // PolygonVertex{ edge } is the edge's start corner. In a triangle, the corner before it is
        // the third vertex, which is not on the edge.
        return mesh.polygon_vertex(
            mesh.previous_polygon_vertex( PolygonVertex{ edge } ) );
    }

    template < index_t dimension >
    std::optional< SwapQuad > swap_quad(
        const SurfaceMesh< dimension >& mesh, const PolygonEdge& edge )
    {
        // A border edge has no twin, so there is no second triangle to swap with.
        const auto twin = mesh.polygon_adjacent_edge( edge );
        if( !twin )
        {
            return std::nullopt;
        }
        // Fields in order: the twin, the edge's start a and end b, the opposite vertex c in the
        // edge's triangle, and the opposite vertex d in the twin's triangle.
        return SwapQuad{ *twin, mesh.polygon_edge_vertex( edge, 0 ),
            mesh.polygon_edge_vertex( edge, 1 ), opposite_vertex( mesh, edge ),
            opposite_vertex( mesh, *twin ) };
    }

    template < index_t dimension >
    SwapEdgeInfo swap_polygon_edge(
        const TriangulatedSurface< dimension >& mesh,
        SurfaceMeshBuilder< dimension >& builder,
        const PolygonEdge& edge )
    {
        check_active_polygon( mesh, edge.polygon );
        const auto quad = swap_quad( mesh, edge );
        if( !quad )
        {
            throw lumbra_exception( "[GeometricModifier::swap_edge] Edge ",
                static_cast< index_t >( edge.edge ), " of triangle ",
                edge.polygon, " is on the border" );
        }
        const auto t = edge.polygon;
        const auto t2 = quad->twin.polygon;
        const auto [twin, a, b, c, d] = *quad;
        const std::array< index_t, 2 > pair{ t, t2 };
        // Read while the adjacency still describes the old pair. The two triangles are not
        // deactivated but rewritten in place, so they keep their indices and attribute values.
        auto sides = outer_polygon_sides< dimension >( mesh, pair );
        // t held a, b and c, and t2 lies across a-b with opposite vertex d. They become (c, a, d)
        // and (d, b, c), which replaces diagonal a-b with c-d.
        const std::array< std::array< index_t, 3 >, 2 > swapped{
            std::array< index_t, 3 >{ c, a, d },
            std::array< index_t, 3 >{ d, b, c } };
        for( index_t p = 0; p < 2; p++ )
        {
            for( local_index_t v = 0; v < 3; v++ )
            {
                builder.set_polygon_vertex( { pair[p], v }, swapped[p][v] );
            }
            for( local_index_t e = 0; e < 3; e++ )
            {
                sides.emplace_back( pair[p], e );
            }
        }
        // The six edges of the pair and the outer sides are re-paired by vertices, which links the
        // new diagonal and the four outline edges.
        pair_polygon_sides( mesh, builder, sides );
        // Each vertex of the quad is tied to a corner that now holds it: c, a and d in t at 0, 1
        // and 2, and b in t2 at 1, because b is no longer in t.
        builder.associate_polygon_vertex_to_vertex( { t, 0 }, c );
        builder.associate_polygon_vertex_to_vertex( { t, 1 }, a );
        builder.associate_polygon_vertex_to_vertex( { t, 2 }, d );
        builder.associate_polygon_vertex_to_vertex( { t2, 1 }, b );
        // Returns both triangles and edge 2 of t, which runs from d to c along the new diagonal.
        return { pair, PolygonEdge{ t, 2 } };
    }

    // Explicit instantiations for dimensions 2 and 3, since these templates are defined in this
    // file.
    template std::vector< index_t > replace_polygons( const SurfaceMesh< 2 >&,
        SurfaceMeshBuilder< 2 >&,
        std::span< const index_t >,
        std::span< const Replacement< 3 > > );
    template std::vector< index_t > replace_polygons( const SurfaceMesh< 3 >&,
        SurfaceMeshBuilder< 3 >&,
        std::span< const index_t >,
        std::span< const Replacement< 3 > > );
    template SplitPolygonEdgeRecord split_polygon_edge(
        const TriangulatedSurface< 2 >&,
        SurfaceMeshBuilder< 2 >&,
        const PolygonEdge&,
        const Point< 2 >& );
    template SplitPolygonEdgeRecord split_polygon_edge(
        const TriangulatedSurface< 3 >&,
        SurfaceMeshBuilder< 3 >&,
        const PolygonEdge&,
        const Point< 3 >& );
    template void collapse_polygon_edge( const TriangulatedSurface< 2 >&,
        SurfaceMeshBuilder< 2 >&,
        index_t,
        index_t,
        const Point< 2 >& );
    template void collapse_polygon_edge( const TriangulatedSurface< 3 >&,
        SurfaceMeshBuilder< 3 >&,
        index_t,
        index_t,
        const Point< 3 >& );
    template index_t opposite_vertex(
        const SurfaceMesh< 2 >&, const PolygonEdge& );
    template index_t opposite_vertex(
        const SurfaceMesh< 3 >&, const PolygonEdge& );
    template std::optional< SwapQuad > swap_quad(
        const SurfaceMesh< 2 >&, const PolygonEdge& );
    template std::optional< SwapQuad > swap_quad(
        const SurfaceMesh< 3 >&, const PolygonEdge& );
    template SwapEdgeInfo swap_polygon_edge( const TriangulatedSurface< 2 >&,
        SurfaceMeshBuilder< 2 >&,
        const PolygonEdge& );
    template SwapEdgeInfo swap_polygon_edge( const TriangulatedSurface< 3 >&,
        SurfaceMeshBuilder< 3 >&,
        const PolygonEdge& );
} // namespace morvel::detail
