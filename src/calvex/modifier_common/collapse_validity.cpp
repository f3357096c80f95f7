/*
 * Checks whether an edge collapse keeps a triangulated surface or a tetrahedral solid manifold
 * and, for surfaces, keeps its triangles unspoiled. For a surface, is_collapse_edge_valid first
 * runs the topological test (degenerate edge, duplicate triangles on the edge, border pinching,
 * link condition, an opposite vertex left without a triangle). It then rebuilds every triangle
 * around either end that does not hold both ends, with that end moved to the target point. The
 * solid test collects the edge's link from the tetrahedra that hold both vertices and refuses
 * border pinching. When the edge lies on the border it applies the border surface's link condition
 * through the anonymous helpers, then compares the links of both ends by vertices and by sides.
 * All neighbour sets are rebuilt on each call.
 */
#include <calvex/modifier_common/collapse_validity.hpp>

#include <algorithm>
#include <utility>

#include <absl/container/flat_hash_set.h>
#include <absl/container/inlined_vector.h>

#include <calvex/modifier_common/geometric_validity.hpp>
#include <lumbra/basic/lumbra_exception.hpp>

namespace
{
    using namespace morvel;

    using IndexSet = absl::flat_hash_set< index_t >;
    using VertexPair = std::pair< index_t, index_t >;

    // Gives each undirected side one key in the hash sets: both (7, 3) and (3, 7) become (3, 7).
    VertexPair sorted_pair( index_t v0, index_t v1 )
    {
        return v0 < v1 ? VertexPair{ v0, v1 } : VertexPair{ v1, v0 };
    }

    // Every vertex that shares a triangle with `vertex`, excluding `vertex` itself. A vertex met
    // in several triangles is stored once.
    template < index_t dimension >
    IndexSet surface_neighbours(
        const TriangulatedSurface< dimension >& mesh, index_t vertex )
    {
        IndexSet result;
        for( const auto& corner : mesh.polygons_around_vertex( vertex ) )
        {
            for( const auto v : mesh.triangle_vertices( corner.polygon ) )
            {
                if( v != vertex )
                {
                    result.insert( v );
                }
            }
        }
        return result;
    }

    // Facet f of a tetrahedron is the one without local vertex f, so skipping f == corner.vertex
    // leaves exactly the three facets that contain `vertex`.
    bool is_solid_vertex_on_border( const SolidMesh< 3 >& mesh, index_t vertex )
    {
        for( const auto& corner : mesh.polyhedra_around_vertex( vertex ) )
        {
            for( local_index_t f = 0; f < 4; f++ )
            {
                if( f != corner.vertex
                    && mesh.is_polyhedron_facet_on_border(
                        { corner.polyhedron, f } ) )
                {
                    return true;
                }
            }
        }
        return false;
    }

    /// The sides (x, y) of the facets through `vertex`, as sorted pairs.
    absl::flat_hash_set< VertexPair > solid_link_edges(
        const SolidMesh< 3 >& mesh, index_t vertex )
    {
        absl::flat_hash_set< VertexPair > result;
        // Each tetrahedron around `vertex` adds the three sides of its facet opposite `vertex`. A
        // side shared by two tetrahedra is stored once.
        for( const auto& corner : mesh.polyhedra_around_vertex( vertex ) )
        {
            absl::InlinedVector< index_t, 3 > others;
            for( local_index_t v = 0; v < 4; v++ )
            {
                if( v != corner.vertex )
                {
                    others.push_back(
                        mesh.polyhedron_vertex( { corner.polyhedron, v } ) );
                }
            }
            // Four vertices with one skipped always leave exactly three in others.
            result.insert( sorted_pair( others[0], others[1] ) );
            result.insert( sorted_pair( others[1], others[2] ) );
            result.insert( sorted_pair( others[2], others[0] ) );
        }
        return result;
    }

    /// The sides (x, y) of the border facets through `vertex`, as sorted
    /// pairs.
    absl::flat_hash_set< VertexPair > solid_border_link_edges(
        const SolidMesh< 3 >& mesh, index_t vertex )
    {
        absl::flat_hash_set< VertexPair > result;
        for( const auto& corner : mesh.polyhedra_around_vertex( vertex ) )
        {
            for( local_index_t f = 0; f < 4; f++ )
            {
                if( f == corner.vertex
                    || !mesh.is_polyhedron_facet_on_border(
                        { corner.polyhedron, f } ) )
                {
                    continue;
                }
                // Removing vertex f (off the facet) and `vertex` itself leaves the two other
                // corners of that border triangle.
                absl::InlinedVector< index_t, 2 > others;
                for( local_index_t v = 0; v < 4; v++ )
                {
                    if( v != f && v != corner.vertex )
                    {
                        others.push_back( mesh.polyhedron_vertex(
                            { corner.polyhedron, v } ) );
                    }
                }
                result.insert( sorted_pair( others[0], others[1] ) );
            }
        }
        return result;
    }

    /// The link condition on the border surface of the solid, for an edge
    /// of that surface: the vertices that border edges join to both ends
    /// are the apices of the border facets holding the edge, and no two
    /// border facets, one through each end, share their other two
    /// vertices (the collapse would fold them onto one triangle, leaving a
    /// surface that bounds no tetrahedron).
    bool is_border_link_kept(
        const SolidMesh< 3 >& mesh, index_t vertex0, index_t vertex1 )
    {
        const auto sides0 = solid_border_link_edges( mesh, vertex0 );
        const auto sides1 = solid_border_link_edges( mesh, vertex1 );
        IndexSet neighbours0;
        IndexSet apices;
        // A side holding vertex1 comes from a border triangle on the edge, and its other vertex is
        // that triangle's apex. Every vertex reached also goes into neighbours0; vertex1 is one of
        // them.
        for( const auto& [x, y] : sides0 )
        {
            neighbours0.insert( x );
            neighbours0.insert( y );
            if( x == vertex1 || y == vertex1 )
            {
                apices.insert( x == vertex1 ? y : x );
            }
        }
        for( const auto& side : sides1 )
        {
            const auto& [x, y] = side;
            // Sides of vertex1's border triangles that touch vertex0 belong to the triangles on
            // the edge itself.
            if( x == vertex0 || y == vertex0 )
            {
                continue;
            }
            // Two border triangles (vertex0, x, y) and (vertex1, x, y) would become one triangle
            // twice over once the ends merge.
            if( sides0.contains( side ) )
            {
                return false;
            }
            for( const auto v : { x, y } )
            {
                // A vertex that border edges join to both ends must be an apex of a border
                // triangle on the edge.
                if( neighbours0.contains( v ) && !apices.contains( v ) )
                {
                    return false;
                }
            }
        }
        return true;
    }
} // namespace

namespace morvel
{
    namespace detail
    {
        template < index_t dimension >
        bool is_collapse_edge_topologically_valid(
            const TriangulatedSurface< dimension >& mesh,
            const PolygonEdge& edge )
        {
            // An inactive triangle is a caller error, reported by exception rather than by a false
            // result.
            if( !mesh.is_polygon_active( edge.polygon ) )
            {
                throw lumbra_exception( "[is_collapse_edge_valid] Triangle ",
                    edge.polygon, " is not active" );
            }
            const auto a = mesh.polygon_edge_vertex( edge, 0 );
            const auto b = mesh.polygon_edge_vertex( edge, 1 );
            // An edge whose two ends are one vertex cannot be collapsed.
            if( a == b )
            {
                return false;
            }
            // The vertex opposite the edge in its own triangle. A border edge keeps only this one
            // entry.
            absl::InlinedVector< index_t, 2 > opposites{ mesh.polygon_vertex(
                mesh.previous_polygon_vertex( PolygonVertex{ edge } ) ) };
            const auto twin = mesh.polygon_adjacent_edge( edge );
            if( twin )
            {
                const auto d = mesh.polygon_vertex(
                    mesh.previous_polygon_vertex( PolygonVertex{ *twin } ) );
                // Both triangles on the edge sharing their third vertex means (a, b, c) and (b, a,
                // c) are glued together. Merging a and b would flatten both, so the edge is
                // refused.
                if( d == opposites[0] )
                {
                    return false;
                }
                opposites.push_back( d );
            }
            // An inner edge between two border vertices: collapsing it would
            // pinch the surface into two parts meeting at one vertex.
            if( twin && mesh.is_vertex_on_border( a )
                && mesh.is_vertex_on_border( b ) )
            {
                return false;
            }
            // Link condition: the shared neighbours are the opposite
            // vertices, and nothing else.
            const auto neighbours_a = surface_neighbours( mesh, a );
            const auto neighbours_b = surface_neighbours( mesh, b );
            // Any vertex joined to both ends that is not an opposite vertex fails at once. The
            // others are counted; each is counted once because neighbours_a is a set.
            index_t nb_common = 0;
            for( const auto v : neighbours_a )
            {
                if( v != b && neighbours_b.contains( v ) )
                {
                    if( std::find( opposites.begin(), opposites.end(), v )
                        == opposites.end() )
                    {
                        return false;
                    }
                    nb_common++;
                }
            }
            // The count must match the number of opposite vertices: two for an inner edge, one on
            // the border.
            if( nb_common != opposites.size() )
            {
                return false;
            }
            // An opposite vertex whose only triangle is the collapsed one
            // would be left without any.
            for( const auto v : opposites )
            {
                // The collapse removes the triangle holding the edge, so fewer than two triangles
                // here would leave the vertex with none.
                if( mesh.polygons_around_vertex( v ).size() < 2 )
                {
                    return false;
                }
            }
            return true;
        }

        bool is_collapse_edge_topologically_valid(
            const SolidMesh< 3 >& mesh, index_t vertex0, index_t vertex1 )
        {
            // Collapsing a vertex onto itself is refused.
            if( vertex0 == vertex1 )
            {
                return false;
            }
            IndexSet edge_link;
            absl::flat_hash_set< VertexPair > edge_link_edges;
            bool edge_on_border = false;
            // Only tetrahedra around vertex0 that also hold vertex1 contain the edge. Each adds
            // its two remaining vertices to the edge's link, and the side between them to the
            // link's sides.
            for( const auto& corner : mesh.polyhedra_around_vertex( vertex0 ) )
            {
                const auto vertices = std::array< index_t, 4 >{
                    mesh.polyhedron_vertex( { corner.polyhedron, 0 } ),
                    mesh.polyhedron_vertex( { corner.polyhedron, 1 } ),
                    mesh.polyhedron_vertex( { corner.polyhedron, 2 } ),
                    mesh.polyhedron_vertex( { corner.polyhedron, 3 } )
                };
                const auto found =
                    std::find( vertices.begin(), vertices.end(), vertex1 );
                if( found == vertices.end() )
                {
                    continue;
                }
                // Local index of vertex1 within this tetrahedron.
                const auto local1 =
                    static_cast< local_index_t >( found - vertices.begin() );
                absl::InlinedVector< index_t, 2 > others;
                for( local_index_t v = 0; v < 4; v++ )
                {
                    if( v != corner.vertex && v != local1 )
                    {
                        others.push_back( vertices[v] );
                        // The facet opposite v holds both ends.
                        if( mesh.is_polyhedron_facet_on_border(
                                { corner.polyhedron, v } ) )
                        {
                            edge_on_border = true;
                        }
                    }
                }
                edge_link.insert( others.begin(), others.end() );
                edge_link_edges.insert( sorted_pair( others[0], others[1] ) );
            }
            // No tetrahedron around vertex0 holds vertex1, so the pair is not an edge of the mesh.
            if( edge_link.empty() )
            {
                return false;
            }
            // An inner edge whose two ends are both on the border would pinch the border together
            // at the merged vertex.
            if( !edge_on_border && is_solid_vertex_on_border( mesh, vertex0 )
                && is_solid_vertex_on_border( mesh, vertex1 ) )
            {
                return false;
            }
            if( edge_on_border
                && !is_border_link_kept( mesh, vertex0, vertex1 ) )
            {
                return false;
            }
            // Every vertex of every tetrahedron around vertex0, including vertex0 itself. The test
            // below skips both ends.
            IndexSet neighbours0;
            for( const auto& corner : mesh.polyhedra_around_vertex( vertex0 ) )
            {
                for( local_index_t v = 0; v < 4; v++ )
                {
                    neighbours0.insert(
                        mesh.polyhedron_vertex( { corner.polyhedron, v } ) );
                }
            }
            for( const auto& corner : mesh.polyhedra_around_vertex( vertex1 ) )
            {
                for( local_index_t v = 0; v < 4; v++ )
                {
                    const auto other =
                        mesh.polyhedron_vertex( { corner.polyhedron, v } );
                    // A vertex sharing a tetrahedron with both ends but outside the edge's link
                    // would be shared by both links after the merge.
                    if( other != vertex0 && other != vertex1
                        && neighbours0.contains( other )
                        && !edge_link.contains( other ) )
                    {
                        return false;
                    }
                }
            }
            const auto link_edges0 = solid_link_edges( mesh, vertex0 );
            for( const auto& link_edge : solid_link_edges( mesh, vertex1 ) )
            {
                // Sides touching vertex0 are the ones vertex1's link takes from the tetrahedra
                // holding the edge.
                if( link_edge.first == vertex0 || link_edge.second == vertex0 )
                {
                    continue;
                }
                // Take a side (x, y) in both links. If no tetrahedron holding the edge has x and y
                // as its other corners, the merge would give two tetrahedra the same three
                // corners.
                if( link_edges0.contains( link_edge )
                    && !edge_link_edges.contains( link_edge ) )
                {
                    return false;
                }
            }
            return true;
        }

        // Only these two surface instantiations exist; the solid overload is not a template.
        template bool is_collapse_edge_topologically_valid(
            const TriangulatedSurface< 2 >&, const PolygonEdge& );
        template bool is_collapse_edge_topologically_valid(
            const TriangulatedSurface< 3 >&, const PolygonEdge& );
    } // namespace detail

    template < index_t dimension >
    bool is_collapse_edge_valid( const TriangulatedSurface< dimension >& mesh,
        const PolygonEdge& edge, const Point< dimension >& point )
    {
        // Topology is checked first, so the geometric loop only runs on edges whose collapse keeps
        // the mesh manifold.
        if( !detail::is_collapse_edge_topologically_valid( mesh, edge ) )
        {
            return false;
        }
        const auto a = mesh.polygon_edge_vertex( edge, 0 );
        const auto b = mesh.polygon_edge_vertex( edge, 1 );
        for( const auto end : { a, b } )
        {
            for( const auto& corner : mesh.polygons_around_vertex( end ) )
            {
                const auto vertices = mesh.triangle_vertices( corner.polygon );
                const auto holds = [&vertices]( index_t v ) {
                    return std::find( vertices.begin(), vertices.end(), v )
                           != vertices.end();
                };
                // Triangles holding both ends vanish in the collapse and are not tested. A
                // triangle holding one end is reached only from that end.
                if( holds( a ) && holds( b ) )
                {
                    continue;
                }
                const auto before = mesh.triangle( corner.polygon );
                auto after = before.vertices();
                // corner.vertex is the local index of `end` in this triangle, so only that corner
                // moves to `point`.
                after[corner.vertex] = point;
                // Any spoiled triangle around either end refuses the whole collapse.
                if( is_triangle_spoiled(
                        before, Triangle< dimension >{
                                    after[0], after[1], after[2] } ) )
                {
                    return false;
                }
            }
        }
        return true;
    }

    template bool is_collapse_edge_valid( const TriangulatedSurface< 2 >&,
        const PolygonEdge&, const Point< 2 >& );
    template bool is_collapse_edge_valid( const TriangulatedSurface< 3 >&,
        const PolygonEdge&, const Point< 3 >& );
} // namespace morvel
