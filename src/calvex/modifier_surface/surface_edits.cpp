/*
 * Edits a triangulated surface through its builder: it replaces polygons by triangles, splits an
 * edge or a triangle at a point, collapses an edge, swaps an edge, and removes inactive polygons
 * and isolated vertices. Every replacing edit takes the same path: the neighbours' outer sides are
 * read, the old polygons are deactivated (or, for a swap, rewritten in place), the new triangles
 * are created, and all new and outer sides are sorted by their end vertices and paired into
 * adjacencies. Old polygons stay in the mesh, inactive, until clean_surface, so records can still
 * name them. `mesh` is read and `builder` writes, and attributes are set on `mesh` for polygons
 * `builder` just created, so both must reach the same mesh.
 */
#include <calvex/modifier_surface/surface_edits.hpp>

#include <algorithm>
#include <cstdint>
#include <numeric>

#include <absl/container/inlined_vector.h>

#include <calvex/modifier_common/vertex_on_edge.hpp>
#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/geometry/vector.hpp>

namespace
{
    using namespace morvel;

    // The smaller vertex in the high half: keys sort as the pairs would,
    // with one comparison each.
    using EdgeKey = std::uint64_t;
    // Example: edge_key(7, 3) and edge_key(3, 7) both give (3 << 32) | 7, so the two half-edges of
    // one edge share a key whatever their direction.
    EdgeKey edge_key( index_t v0, index_t v1 )
    {
        const auto [low, high] = std::minmax( v0, v1 );
        return ( EdgeKey{ low } << 32 ) | high;
    }

    bool is_loop( EdgeKey key )
    {
        // True only when both halves match, i.e. a side whose two ends are one vertex; such a side
        // is never paired.
        return ( key >> 32 ) == ( key & 0xFFFFFFFFu );
    }

    // A side an edit pairs, with its end vertices as an unordered key.
    using KeyedSide = std::pair< EdgeKey, PolygonEdge >;
    // The sides an edit pairs: a few dozen at most.
    using Sides = absl::InlinedVector< KeyedSide, 24 >;

    /// The polygon sides bordering the old polygons from outside (the
    /// neighbours' own edges), read before the old polygons go.

    template < index_t dimension >
    Sides outer_polygon_sides( const SurfaceMesh< dimension >& mesh,
        std::span< const index_t > old_polygons )
    {
        // Each entry is the neighbour's half-edge, so pairing writes adjacency into the polygon
        // that stays; border sides and sides between two old polygons are left out.
        Sides result;
        for( const auto polygon : old_polygons )
        {
            for( local_index_t e = 0; e < mesh.nb_polygon_edges( polygon );
                 e++ )
            {
                const auto twin = mesh.polygon_adjacent_edge( { polygon, e } );
                if( twin
                    && std::find( old_polygons.begin(), old_polygons.end(),
                           twin->polygon )
                           == old_polygons.end() )
                {
                    result.emplace_back(
                        edge_key( mesh.polygon_edge_vertex( *twin, 0 ),
                            mesh.polygon_edge_vertex( *twin, 1 ) ),
                        *twin );
                }
            }
        }
        return result;
    }

    /// The sides of a triangle the edit made, keyed by its corners.
    void add_triangle_sides(
        Sides& sides, index_t polygon, const std::array< index_t, 3 >& corners )
    {
        for( local_index_t e = 0; e < 3; e++ )
        {
            // Side e runs from corners[e] to corners[(e + 1) % 3]; corners (a, n, c) give sides
            // a-n, n-c and c-a as edges 0, 1 and 2.
            sides.emplace_back( edge_key( corners[e], corners[( e + 1 ) % 3] ),
                PolygonEdge{ polygon, e } );
        }
    }

    /// Pairs every two sides on the same vertices; sides shared by more
    /// than two polygons, or met once, stay on the border.
    template < index_t dimension >
    void pair_polygon_sides(
        SurfaceMeshBuilder< dimension >& builder, Sides& by_vertices )
    {
        // An edit meets a few dozen sides at most: sorting them in place
        // beats hashing.
        std::sort( by_vertices.begin(), by_vertices.end(),
            []( const auto& lhs, const auto& rhs ) {
                return lhs.first < rhs.first;
            } );
        // Each pass handles one run [i, j) of sides on the same two vertices.
        for( std::size_t i = 0; i < by_vertices.size(); )
        {
            auto j = i + 1;
            while( j < by_vertices.size()
                   && by_vertices[j].first == by_vertices[i].first )
            {
                j++;
            }
            bool paired{ false };
            // Only a run of exactly two can pair, e.g. a new side matching an outer side or an
            // inner side shared by two new triangles; a side met once has no partner, three or
            // more make a non-manifold edge.
            if( j - i == 2 )
            {
                const auto& [key, first] = by_vertices[i];
                const auto& second = by_vertices[i + 1].second;
                // Two sides of one polygon on the same vertices, or a side from a vertex to
                // itself, are not made adjacent.
                if( !is_loop( key ) && first.polygon != second.polygon )
                {
                    // Each half-edge gets the other's polygon, so the adjacency is written from
                    // both sides.
                    builder.set_polygon_adjacent( first, second.polygon );
                    builder.set_polygon_adjacent( second, first.polygon );
                    paired = true;
                }
            }
            // A paired side is overwritten above: only the others need
            // their old adjacency cleared.
            for( ; !paired && i < j; i++ )
            {
                // Clears any adjacency the side still had, e.g. an outer side that faced an old
                // polygon and now faces none of the new ones.
                builder.unset_polygon_adjacent( by_vertices[i].second );
            }
            i = j;
        }
    }

    /// replace_polygons, writing the new polygons into `created` (one per
    /// replacement).
    template < index_t dimension >
    void replace_polygons_into( const SurfaceMesh< dimension >& mesh,
        SurfaceMeshBuilder< dimension >& builder,
        std::span< const index_t > old_polygons,
        std::span< const ElementReplacement< 3 > > replacements,
        std::span< index_t > created )
    {
        auto sides = outer_polygon_sides( mesh, old_polygons );
        for( const auto polygon : old_polygons )
        {
            // Deactivated, not deleted: old indices stay valid for the records until
            // clean_surface.
            builder.deactivate_polygon( polygon );
        }
        absl::InlinedVector< std::array< index_t, 3 >, 8 > triangles;
        triangles.reserve( replacements.size() );
        for( const auto& replacement : replacements )
        {
            triangles.push_back( replacement.vertices );
        }
        // New indices are taken as first + r, so created[r] and the r-th replacement name the same
        // triangle.
        const auto first = builder.create_triangles( triangles );
        for( std::size_t r = 0; r < replacements.size(); r++ )
        {
            const auto polygon = static_cast< index_t >( first + r );
            // The new polygon is assigned the polygon attribute values of the old polygon it
            // replaces.
            mesh.polygon_attribute_manager().assign_value(
                replacements[r].parent, polygon );
            created[r] = polygon;
            add_triangle_sides( sides, polygon, replacements[r].vertices );
        }
        // New sides pair among themselves and with the outer sides collected before deactivation.
        pair_polygon_sides( builder, sides );
    }

    template < index_t dimension >
    void check_active_polygon(
        const SurfaceMesh< dimension >& mesh, index_t polygon )
    {
        // The range test comes first, so is_polygon_active is never asked about an index past the
        // end.
        if( polygon >= mesh.nb_polygons()
            || !mesh.is_polygon_active( polygon ) )
        {
            throw lumbra_exception(
                "[GeometricModifier] Triangle ", polygon, " is not active" );
        }
    }
} // namespace

namespace morvel
{
    template < index_t dimension >
    std::vector< index_t > replace_polygons(
        const SurfaceMesh< dimension >& mesh,
        SurfaceMeshBuilder< dimension >& builder,
        std::span< const index_t > old_polygons,
        std::span< const ElementReplacement< 3 > > replacements )
    {
        // One entry per replacement, in the same order.
        std::vector< index_t > created( replacements.size() );
        replace_polygons_into< dimension >(
            mesh, builder, old_polygons, replacements, created );
        return created;
    }

    template < index_t dimension >
    SplitPolygonEdgeRecord split_polygon_edge(
        const TriangulatedSurface< dimension >& mesh,
        SurfaceMeshBuilder< dimension >& builder, const PolygonEdge& edge,
        const Point< dimension >& point )
    {
        // Only the named polygon is checked; the twin is reached through its adjacency.
        check_active_polygon( mesh, edge.polygon );
        absl::InlinedVector< PolygonEdge, 2 > sides{ edge };
        if( const auto twin = mesh.polygon_adjacent_edge( edge ) )
        {
            // Side 1 exists only off the border and runs the other way, from b to a.
            sides.push_back( *twin );
        }
        const auto a = mesh.polygon_edge_vertex( edge, 0 );
        const auto b = mesh.polygon_edge_vertex( edge, 1 );
        SplitPolygonEdgeRecord record;
        record.vertex = builder.create_point( point );
        // The new vertex's attributes are interpolated between the ends a and b at the split
        // point.
        detail::interpolate_vertex_on_edge( mesh.vertex_attribute_manager(),
            record.vertex, a, b, mesh.point( a ), mesh.point( b ), point );

        absl::InlinedVector< index_t, 2 > old_polygons;
        absl::InlinedVector< ElementReplacement< 3 >, 4 > replacements;
        for( const auto& side : sides )
        {
            // Read per side, so for the twin start is b and end is a, and each side's two new
            // triangles keep its orientation.
            const auto start = mesh.polygon_edge_vertex( side, 0 );
            const auto end = mesh.polygon_edge_vertex( side, 1 );
            const auto opposite = opposite_vertex( mesh, side );
            old_polygons.push_back( side.polygon );
            // Example: side (a, b) of (a, b, c) gives (a, n, c) then (n, b, c); the twin (b, a, d)
            // gives (b, n, d) then (n, a, d), so a-n and n-b pair across the edge and n-c, n-d
            // pair inside each side.
            replacements.push_back(
                { { start, record.vertex, opposite }, side.polygon } );
            replacements.push_back(
                { { record.vertex, end, opposite }, side.polygon } );
        }
        // Room for two sides; on a border edge only the first two entries are written and read.
        std::array< index_t, 4 > created;
        replace_polygons_into< dimension >( mesh, builder, old_polygons,
            std::span< const ElementReplacement< 3 > >{
                replacements.data(), replacements.size() },
            created );
        for( std::size_t s = 0; s < sides.size(); s++ )
        {
            const auto& side = sides[s];
            const auto first = created[2 * s];
            const auto second = created[2 * s + 1];
            // In the old triangle, next runs from end to opposite and previous from opposite to
            // start; both are inactive after the split but stay readable.
            const PolygonEdge next{ side.polygon,
                static_cast< index_t >( ( side.edge + 1 ) % 3 ) };
            const PolygonEdge previous{ side.polygon,
                static_cast< index_t >( ( side.edge + 2 ) % 3 ) };
            auto& edges = record.edges[s];
            // Edge 0 of both new triangles lies on the split side; edge 1 of the first and edge 2
            // of the second are the new inner edge between n and the opposite vertex; the rest lie
            // on previous and next.
            edges.emplace_back( PolygonEdge{ first, 0 }, side );
            edges.emplace_back( PolygonEdge{ first, 1 }, PolygonEdge{} );
            edges.emplace_back( PolygonEdge{ first, 2 }, previous );
            edges.emplace_back( PolygonEdge{ second, 0 }, side );
            edges.emplace_back( PolygonEdge{ second, 1 }, next );
            edges.emplace_back( PolygonEdge{ second, 2 }, PolygonEdge{} );
            record.polygons[s].emplace_back( first, side.polygon );
            record.polygons[s].emplace_back( second, side.polygon );
        }
        return record;
    }

    template < index_t dimension >
    std::optional< std::array< double, 3 > > barycentric_coordinates(
        const Point< dimension >& point, const Point< dimension >& p0,
        const Point< dimension >& p1, const Point< dimension >& p2 )
    {
        const Vector< dimension > e1{ p0, p1 };
        const Vector< dimension > e2{ p0, p2 };
        const Vector< dimension > to_point{ p0, point };
        // Solves point - p0 = w1 e1 + w2 e2 through the Gram matrix, so in 3D a point off the
        // plane is first projected onto it.
        const auto d11 = e1.dot( e1 );
        const auto d12 = e1.dot( e2 );
        const auto d22 = e2.dot( e2 );
        // In 3D this is the squared norm of e1 × e2: zero for a flat triangle.
        const auto denominator = d11 * d22 - d12 * d12;
        // Relative test: the squared area against the squared edge lengths.
        if( !( denominator > 1e-24 * d11 * d22 ) )
        {
            return std::nullopt;
        }
        const auto dp1 = to_point.dot( e1 );
        const auto dp2 = to_point.dot( e2 );
        // Example: p0 (0, 0), p1 (1, 0), p2 (0, 1) and point (0.25, 0.5) give denominator 1, w1
        // 0.25, w2 0.5, so the weights are (0.25, 0.25, 0.5).
        const auto w1 = ( d22 * dp1 - d12 * dp2 ) / denominator;
        const auto w2 = ( d11 * dp2 - d12 * dp1 ) / denominator;
        // Weights are negative for a point outside the triangle; the three add to one.
        return std::array< double, 3 >{ 1. - w1 - w2, w1, w2 };
    }

    template < index_t dimension >
    SplitTriangleRecord split_triangle(
        const TriangulatedSurface< dimension >& mesh,
        SurfaceMeshBuilder< dimension >& builder, index_t triangle,
        const Point< dimension >& point )
    {
        check_active_polygon( mesh, triangle );
        const auto vertices = mesh.triangle_vertices( triangle );
        SplitTriangleRecord record;
        record.vertex = builder.create_point( point );
        // A triangle too flat for coordinates falls back to equal weights.
        auto weights =
            barycentric_coordinates( point, mesh.point( vertices[0] ),
                mesh.point( vertices[1] ), mesh.point( vertices[2] ) )
                .value_or( std::array< double, 3 >{ 1. / 3, 1. / 3, 1. / 3 } );
        double sum{ 0 };
        for( auto& weight : weights )
        {
            // Negative weights are clipped and the rest rescaled, so attributes are only blended:
            // (1.2, -0.5, 0.3) becomes (0.8, 0, 0.2). The raw weights add to one, so at least one
            // is positive and sum is not zero.
            weight = std::max( weight, 0. );
            sum += weight;
        }
        for( auto& weight : weights )
        {
            weight /= sum;
        }
        mesh.vertex_attribute_manager().interpolate_value(
            record.vertex, vertices, weights );
        const std::array< index_t, 1 > old{ triangle };
        std::array< ElementReplacement< 3 >, 3 > replacements;
        // Triangle k is (v_k, v_(k+1), n): its edge 0 lies on old edge k, and record.triangles[k]
        // names it.
        for( local_index_t k = 0; k < 3; k++ )
        {
            replacements[k] = { { vertices[k], vertices[( k + 1 ) % 3],
                                    record.vertex },
                triangle };
        }
        replace_polygons_into< dimension >(
            mesh, builder, old, replacements, record.triangles );
        return record;
    }

    template < index_t dimension >
    PolygonsAroundVertex vertex_corners(
        const SurfaceMesh< dimension >& mesh, index_t vertex )
    {
        auto corners = mesh.polygons_around_vertex( vertex );
        // A walk finding fewer corners than the vertex has means it missed part of the vertex's
        // polygons.
        if( corners.size() >= mesh.nb_vertex_corners( vertex ) )
        {
            return corners;
        }
        // Several fans: no adjacency leads from one to another.
        corners.clear();
        // This fallback scans every active polygon, so its cost grows with the mesh, not with the
        // fan.
        for( index_t p = 0; p < mesh.nb_polygons(); p++ )
        {
            if( !mesh.is_polygon_active( p ) )
            {
                continue;
            }
            for( local_index_t k = 0; k < mesh.nb_polygon_vertices( p ); k++ )
            {
                if( mesh.polygon_vertex( { p, k } ) == vertex )
                {
                    corners.emplace_back( p, k );
                }
            }
        }
        return corners;
    }

    template < index_t dimension >
    void collapse_polygon_edge( const TriangulatedSurface< dimension >& mesh,
        SurfaceMeshBuilder< dimension >& builder, index_t kept, index_t removed,
        const Point< dimension >& point )
    {
        // Built from every corner of `removed`, found even across several fans, with `kept` passed
        // as the other end.
        const auto [old_polygons, replacements] =
            detail::replacements_around< 3 >(
                vertex_corners( mesh, removed ), kept,
                [&mesh]( index_t polygon ) {
                    return mesh.triangle_vertices( polygon );
                },
                []( const PolygonVertex& corner ) {
                    return std::pair{ corner.polygon, corner.vertex };
                } );
        replace_polygons< dimension >(
            mesh, builder, old_polygons, replacements );
        // Nothing here deletes `removed`; only polygons are rewired and `kept` is moved.
        builder.set_point( kept, point );
    }

    template < index_t dimension >
    std::vector< index_t > remove_inactive_polygons(
        const SurfaceMesh< dimension >& mesh,
        SurfaceMeshBuilder< dimension >& builder )
    {
        // Stops at the first inactive polygon; with none, the builder is not called and old index
        // p maps to p.
        for( index_t p = 0; p < mesh.nb_polygons(); p++ )
        {
            if( !mesh.is_polygon_active( p ) )
            {
                return builder.delete_inactive_elements();
            }
        }
        std::vector< index_t > identity( mesh.nb_polygons() );
        std::iota( identity.begin(), identity.end(), index_t{ 0 } );
        return identity;
    }

    template < index_t dimension >
    SurfaceCleanMappings clean_surface( const SurfaceMesh< dimension >& mesh,
        SurfaceMeshBuilder< dimension >& builder )
    {
        SurfaceCleanMappings result;
        // result.vertices is what delete_isolated_vertices returns for the mesh left after the
        // polygons are removed.
        result.polygons = remove_inactive_polygons( mesh, builder );
        result.vertices = builder.delete_isolated_vertices();
        return result;
    }

    template < index_t dimension >
    index_t opposite_vertex(
        const SurfaceMesh< dimension >& mesh, const PolygonEdge& edge )
    {
        // PolygonVertex{edge} is the edge's start corner; in a triangle the corner before it is
        // the one off the edge, e.g. edge 0 of (a, b, c) gives c.
        return mesh.polygon_vertex(
            mesh.previous_polygon_vertex( PolygonVertex{ edge } ) );
    }

    template < index_t dimension >
    std::optional< SwapQuad > swap_quad(
        const SurfaceMesh< dimension >& mesh, const PolygonEdge& edge )
    {
        const auto twin = mesh.polygon_adjacent_edge( edge );
        if( !twin )
        {
            return std::nullopt;
        }
        // For edge a→b of (a, b, c) and twin b→a of (b, a, d): c lies opposite the edge and d
        // opposite the twin.
        return SwapQuad{ *twin, mesh.polygon_edge_vertex( edge, 0 ),
            mesh.polygon_edge_vertex( edge, 1 ), opposite_vertex( mesh, edge ),
            opposite_vertex( mesh, *twin ) };
    }

    template < index_t dimension >
    SwapEdgeInfo swap_polygon_edge(
        const TriangulatedSurface< dimension >& mesh,
        SurfaceMeshBuilder< dimension >& builder, const PolygonEdge& edge )
    {
        check_active_polygon( mesh, edge.polygon );
        const auto quad = swap_quad( mesh, edge );
        if( !quad )
        {
            // A border edge has no second triangle to swap with.
            throw lumbra_exception( "[GeometricModifier::swap_edge] Edge ",
                static_cast< index_t >( edge.edge ), " of triangle ",
                edge.polygon, " is on the border" );
        }
        const auto t = edge.polygon;
        const auto t2 = quad->twin.polygon;
        const auto [twin, a, b, c, d] = *quad;
        const std::array< index_t, 2 > pair{ t, t2 };
        // Outer sides are read while the pair still holds its old vertices.
        auto sides = outer_polygon_sides< dimension >( mesh, pair );
        const std::array< std::array< index_t, 3 >, 2 > swapped{
            std::array< index_t, 3 >{ c, a, d },
            std::array< index_t, 3 >{ d, b, c }
        };
        for( index_t p = 0; p < 2; p++ )
        {
            for( local_index_t v = 0; v < 3; v++ )
            {
                // The two polygons are rewritten in place and keep their indices.
                builder.set_polygon_vertex( { pair[p], v }, swapped[p][v] );
            }
            add_triangle_sides( sides, pair[p], swapped[p] );
        }
        // The new inner sides d-c of t and c-d of t2 pair together; each outer side pairs with the
        // one new side on its two vertices.
        pair_polygon_sides( builder, sides );
        // Each of the four vertices is tied again to a corner that holds it after the rewrite,
        // since a corner it was tied to may now hold another vertex.
        builder.associate_polygon_vertex_to_vertex( { t, 0 }, c );
        builder.associate_polygon_vertex_to_vertex( { t, 1 }, a );
        builder.associate_polygon_vertex_to_vertex( { t, 2 }, d );
        builder.associate_polygon_vertex_to_vertex( { t2, 1 }, b );
        return { pair, PolygonEdge{ t, 2 } };
    }

    template < index_t dimension >
    std::optional< PolygonEdge > polygon_edge_between(
        const SurfaceMesh< dimension >& mesh, index_t v0, index_t v1 )
    {
        // If this order finds no edge, the call is repeated with the ends reversed; nullopt only
        // when both fail.
        if( auto edge = mesh.polygon_edge_from_vertices( v0, v1 ) )
        {
            return edge;
        }
        return mesh.polygon_edge_from_vertices( v1, v0 );
    }

    // Instances for 2D and 3D meshes.
    template std::vector< index_t > replace_polygons( const SurfaceMesh< 2 >&,
        SurfaceMeshBuilder< 2 >&, std::span< const index_t >,
        std::span< const ElementReplacement< 3 > > );
    template std::vector< index_t > replace_polygons( const SurfaceMesh< 3 >&,
        SurfaceMeshBuilder< 3 >&, std::span< const index_t >,
        std::span< const ElementReplacement< 3 > > );
    template SplitPolygonEdgeRecord split_polygon_edge(
        const TriangulatedSurface< 2 >&, SurfaceMeshBuilder< 2 >&,
        const PolygonEdge&, const Point< 2 >& );
    template SplitPolygonEdgeRecord split_polygon_edge(
        const TriangulatedSurface< 3 >&, SurfaceMeshBuilder< 3 >&,
        const PolygonEdge&, const Point< 3 >& );
    template std::optional< std::array< double, 3 > > barycentric_coordinates(
        const Point< 2 >&, const Point< 2 >&, const Point< 2 >&,
        const Point< 2 >& );
    template std::optional< std::array< double, 3 > > barycentric_coordinates(
        const Point< 3 >&, const Point< 3 >&, const Point< 3 >&,
        const Point< 3 >& );
    template SplitTriangleRecord split_triangle(
        const TriangulatedSurface< 2 >&, SurfaceMeshBuilder< 2 >&, index_t,
        const Point< 2 >& );
    template SplitTriangleRecord split_triangle(
        const TriangulatedSurface< 3 >&, SurfaceMeshBuilder< 3 >&, index_t,
        const Point< 3 >& );
    template PolygonsAroundVertex vertex_corners(
        const SurfaceMesh< 2 >&, index_t );
    template PolygonsAroundVertex vertex_corners(
        const SurfaceMesh< 3 >&, index_t );
    template std::vector< index_t > remove_inactive_polygons(
        const SurfaceMesh< 2 >&, SurfaceMeshBuilder< 2 >& );
    template std::vector< index_t > remove_inactive_polygons(
        const SurfaceMesh< 3 >&, SurfaceMeshBuilder< 3 >& );
    template SurfaceCleanMappings clean_surface(
        const SurfaceMesh< 2 >&, SurfaceMeshBuilder< 2 >& );
    template SurfaceCleanMappings clean_surface(
        const SurfaceMesh< 3 >&, SurfaceMeshBuilder< 3 >& );
    template void collapse_polygon_edge( const TriangulatedSurface< 2 >&,
        SurfaceMeshBuilder< 2 >&, index_t, index_t, const Point< 2 >& );
    template void collapse_polygon_edge( const TriangulatedSurface< 3 >&,
        SurfaceMeshBuilder< 3 >&, index_t, index_t, const Point< 3 >& );
    template index_t opposite_vertex(
        const SurfaceMesh< 2 >&, const PolygonEdge& );
    template index_t opposite_vertex(
        const SurfaceMesh< 3 >&, const PolygonEdge& );
    template std::optional< SwapQuad > swap_quad(
        const SurfaceMesh< 2 >&, const PolygonEdge& );
    template std::optional< SwapQuad > swap_quad(
        const SurfaceMesh< 3 >&, const PolygonEdge& );
    template SwapEdgeInfo swap_polygon_edge( const TriangulatedSurface< 2 >&,
        SurfaceMeshBuilder< 2 >&, const PolygonEdge& );
    template SwapEdgeInfo swap_polygon_edge( const TriangulatedSurface< 3 >&,
        SurfaceMeshBuilder< 3 >&, const PolygonEdge& );
    template std::optional< PolygonEdge > polygon_edge_between(
        const SurfaceMesh< 2 >&, index_t, index_t );
    template std::optional< PolygonEdge > polygon_edge_between(
        const SurfaceMesh< 3 >&, index_t, index_t );
} // namespace morvel
