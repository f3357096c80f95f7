/*
 * Builds and edits the polygons of a SurfaceMesh by writing straight into its shared storage:
 * per-corner vertex and adjacency arrays, offsets for polygonal surfaces, per-polygon inactive
 * flags and attributes, and per-vertex seeds and corner counts. Creation appends corners and
 * offers each new corner as a seed. compute_polygon_adjacencies fills adjacency from shared vertex
 * pairs, and repair_polygon_orientations then walks it to flip polygons. Deactivation only flags
 * polygons and cuts their links. delete_polygons or delete_inactive_elements compacts the arrays
 * and rebuilds seeds and counts; vertices can be deleted only once no corner uses them.
 */
#include <lumbra/mesh/polygonal_surface_builder.hpp>
#include <lumbra/mesh/repair_polygon_orientations.hpp>
#include <lumbra/mesh/surface_mesh_builder.hpp>
#include <lumbra/mesh/triangulated_surface_builder.hpp>

#include <deque>

#include <lumbra/mesh/internal/surface_mesh_impl.hpp>

namespace morvel
{
    // The base builder is handed the mesh's own vertex storage, so vertex edits made through it
    // change this mesh.
    template < index_t dimension >
    SurfaceMeshBuilder< dimension >::SurfaceMeshBuilder(
        SurfaceMesh< dimension >& mesh )
        : VertexSetBuilder< dimension >( mesh.impl_->vertices ), mesh_( mesh )
    {
    }

    template < index_t dimension >
    SurfaceMeshBuilder< dimension >::~SurfaceMeshBuilder() = default;

    // Appends nb entries to each per-vertex array: a default PolygonVertex seed, which is the
    // value replace_vertex also leaves on a vertex it strips, and a corner count of 0.
    template < index_t dimension >
    void SurfaceMeshBuilder< dimension >::create_vertex_data( index_t nb )
    {
        auto& impl = *mesh_.impl_;
        detail::reserve_for_growth( impl.seeds, impl.seeds.size() + nb );
        impl.seeds.resize( impl.seeds.size() + nb );
        detail::reserve_for_growth(
            impl.corner_counts, impl.corner_counts.size() + nb );
        impl.corner_counts.resize( impl.corner_counts.size() + nb, 0 );
    }

    // The first cast uses a pointer and so yields null on a mismatch. The fallback casts a
    // reference, which throws std::bad_cast if the mesh is of neither kind.
    template < index_t dimension >
    std::unique_ptr< SurfaceMeshBuilder< dimension > >
    SurfaceMeshBuilder< dimension >::create( SurfaceMesh< dimension >& mesh )
    {
        if( auto* triangulated =
                dynamic_cast< TriangulatedSurface< dimension >* >( &mesh ) )
        {
            return std::make_unique< TriangulatedSurfaceBuilder< dimension > >(
                *triangulated );
        }
        return std::make_unique< PolygonalSurfaceBuilder< dimension > >(
            dynamic_cast< PolygonalSurface< dimension >& >( mesh ) );
    }

    template < index_t dimension >
    index_t SurfaceMeshBuilder< dimension >::create_polygon(
        std::span< const index_t > vertices )
    {
        auto& impl = *mesh_.impl_;
        constexpr auto where = "SurfaceMeshBuilder::create_polygon";
        // A triangulated surface takes exactly 3 vertices, and a polygonal one takes 3 to 255. For
        // example, 4 vertices in a triangulated surface, or 2 in a polygonal one, throw.
        if( impl.triangulated
                ? vertices.size() != 3
                : ( vertices.size() < 3 || vertices.size() > 255 ) )
        {
            throw lumbra_exception( "[", where, "] Cannot create a polygon of ",
                vertices.size(), " vertices in a ",
                impl.triangulated ? "triangulated" : "polygonal", " surface" );
        }
        // Every index is checked before any array is touched, so a rejected polygon leaves the
        // mesh unchanged.
        for( const auto vertex : vertices )
        {
            detail::check_index( vertex, impl.vertices.nb(), where, "vertex" );
        }
        // New polygons take the next index after every existing polygon, inactive ones included.
        const auto polygon = impl.nb_polygons();
        impl.corner_vertices.insert(
            impl.corner_vertices.end(), vertices.begin(), vertices.end() );
        // Adjacency storage is only grown once it exists. Its new entries are NO_ID, so the new
        // edges start on the border until adjacency is set or computed.
        if( !impl.corner_adjacents.empty() )
        {
            impl.corner_adjacents.resize( impl.corner_vertices.size(), NO_ID );
        }
        // offsets holds one end position per polygon after a leading start, so polygon p spans
        // offsets[p] to offsets[p + 1]. Triangles need none, because their span is 3p to 3p + 3.
        if( !impl.triangulated )
        {
            impl.offsets.push_back(
                static_cast< index_t >( impl.corner_vertices.size() ) );
        }
        impl.inactive.push_back( 0 );
        impl.polygon_attributes.resize( polygon + 1 );
        // Corners are counted before seeds are offered, and only because the polygon starts
        // active.
        impl.count_corners( polygon, 1 );
        for( local_index_t k = 0; k < vertices.size(); k++ )
        {
            impl.offer_seed( polygon, k );
        }
        return polygon;
    }

    template < index_t dimension >
    index_t SurfaceMeshBuilder< dimension >::create_triangles(
        std::span< const std::array< index_t, 3 > > triangles )
    {
        auto& impl = *mesh_.impl_;
        constexpr auto where = "SurfaceMeshBuilder::create_triangles";
        for( const auto& triangle : triangles )
        {
            for( const auto vertex : triangle )
            {
                detail::check_index(
                    vertex, impl.vertices.nb(), where, "vertex" );
            }
        }
        // Returns the first new index; the triangles occupy first to first + nb - 1. An empty span
        // adds nothing and returns the current polygon count.
        const auto first = impl.nb_polygons();
        const auto nb = static_cast< index_t >( triangles.size() );
        for( const auto& triangle : triangles )
        {
            impl.corner_vertices.insert(
                impl.corner_vertices.end(), triangle.begin(), triangle.end() );
            // Triangles may also go into a polygonal surface, which then needs an offset entry for
            // each one.
            if( !impl.triangulated )
            {
                impl.offsets.push_back(
                    static_cast< index_t >( impl.corner_vertices.size() ) );
            }
        }
        if( !impl.corner_adjacents.empty() )
        {
            impl.corner_adjacents.resize( impl.corner_vertices.size(), NO_ID );
        }
        impl.inactive.resize( first + nb, 0 );
        impl.polygon_attributes.resize( first + nb );
        for( auto polygon = first; polygon < first + nb; polygon++ )
        {
            impl.count_corners( polygon, 1 );
            for( local_index_t k = 0; k < 3; k++ )
            {
                impl.offer_seed( polygon, k );
            }
        }
        return first;
    }

    template < index_t dimension >
    void SurfaceMeshBuilder< dimension >::reserve(
        index_t nb_vertices, index_t nb_polygons )
    {
        auto& impl = *mesh_.impl_;
        impl.vertices.points.reserve( nb_vertices );
        impl.vertices.attributes.reserve( nb_vertices );
        impl.seeds.reserve( nb_vertices );
        impl.corner_counts.reserve( nb_vertices );
        // Assumes 3 corners per polygon, so for larger polygons this is only a lower bound. size_t
        // keeps 3 times a large count from overflowing index_t.
        const auto nb_corners = 3 * std::size_t{ nb_polygons };
        impl.corner_vertices.reserve( nb_corners );
        // Reserved even while the mesh keeps no adjacency: pages of an
        // unused capacity cost no memory until written.
        impl.corner_adjacents.reserve( nb_corners );
        if( !impl.triangulated )
        {
            // One extra slot for the leading offset.
            impl.offsets.reserve( std::size_t{ nb_polygons } + 1 );
        }
        impl.inactive.reserve( nb_polygons );
        impl.polygon_attributes.reserve( nb_polygons );
    }

    template < index_t dimension >
    void SurfaceMeshBuilder< dimension >::set_polygon_vertex(
        const PolygonVertex& polygon_vertex, index_t vertex )
    {
        auto& impl = *mesh_.impl_;
        constexpr auto where = "SurfaceMeshBuilder::set_polygon_vertex";
        impl.check_local( polygon_vertex.polygon, polygon_vertex.vertex, where,
            "local vertex" );
        detail::check_index( vertex, impl.vertices.nb(), where, "vertex" );
        // The seed is released while the corner still holds the old vertex, since that vertex's
        // fan is what it refers to.
        impl.release_seed( polygon_vertex.polygon, polygon_vertex.vertex );
        auto& corner = impl.corner_vertices[impl.begin( polygon_vertex.polygon )
                                            + polygon_vertex.vertex];
        // Corner counts cover only active polygons. A corner of an inactive polygon changes its
        // vertex without touching counts or seeds.
        if( impl.active( polygon_vertex.polygon ) )
        {
            impl.corner_counts[corner]--;
            impl.corner_counts[vertex]++;
        }
        // Adjacency is left as it was, so the edges at this corner keep their neighbours even if
        // those no longer share the new vertex.
        corner = vertex;
        if( impl.active( polygon_vertex.polygon ) )
        {
            impl.offer_seed( polygon_vertex.polygon, polygon_vertex.vertex );
        }
    }

    template < index_t dimension >
    void SurfaceMeshBuilder< dimension >::set_polygon_adjacent(
        const PolygonEdge& polygon_edge, index_t adjacent_polygon )
    {
        auto& impl = *mesh_.impl_;
        constexpr auto where = "SurfaceMeshBuilder::set_polygon_adjacent";
        impl.check_local(
            polygon_edge.polygon, polygon_edge.edge, where, "local edge" );
        // The neighbour may be any existing polygon, inactive or the polygon itself. Only the
        // given edge of polygon_edge.polygon is passed to set_adjacent.
        detail::check_index(
            adjacent_polygon, impl.nb_polygons(), where, "polygon" );
        impl.set_adjacent(
            polygon_edge.polygon, polygon_edge.edge, adjacent_polygon );
    }

    template < index_t dimension >
    void SurfaceMeshBuilder< dimension >::unset_polygon_adjacent(
        const PolygonEdge& polygon_edge )
    {
        auto& impl = *mesh_.impl_;
        constexpr auto where = "SurfaceMeshBuilder::unset_polygon_adjacent";
        impl.check_local(
            polygon_edge.polygon, polygon_edge.edge, where, "local edge" );
        // NO_ID marks the edge as a border edge.
        impl.set_adjacent( polygon_edge.polygon, polygon_edge.edge, NO_ID );
    }

    template < index_t dimension >
    void SurfaceMeshBuilder< dimension >::compute_polygon_adjacencies()
    {
        auto& impl = *mesh_.impl_;
        const auto nb_corners = impl.corner_vertices.size();
        // Polygon of each corner: implicit for triangles.
        std::vector< index_t > corner_polygons;
        // A polygonal corner's polygon is found by filling each polygon's offsets range with its
        // index. For offsets {0, 3, 7}, for example, corners 0 to 2 map to polygon 0 and corners 3
        // to 6 to polygon 1.
        if( !impl.triangulated )
        {
            corner_polygons.resize( nb_corners );
            for( index_t p = 0; p < impl.nb_polygons(); p++ )
            {
                std::fill( corner_polygons.begin() + impl.offsets[p],
                    corner_polygons.begin() + impl.offsets[p + 1], p );
            }
        }
        const auto polygon_of = [&]( std::size_t corner ) {
            return impl.triangulated ? static_cast< index_t >( corner / 3 )
                                     : corner_polygons[corner];
        };
        // Each corner stands for the edge that starts at its vertex; its end is the vertex at the
        // next local index of the same polygon.
        const auto end_vertex = [&]( std::size_t corner ) {
            const auto polygon = polygon_of( corner );
            const auto local =
                static_cast< index_t >( corner - impl.begin( polygon ) );
            return impl.vertex( polygon, impl.next( polygon, local ) );
        };
        // resize only sets entries that did not exist yet to NO_ID; existing entries stay as they
        // are unless the matching below rewrites them.
        impl.corner_adjacents.resize( nb_corners, NO_ID );
        // Sides are keyed by the unordered vertex pair (min, max), so neighbours are linked
        // whichever way their edges run. repair_polygon_orientations relies on this to find and
        // flip wrongly oriented neighbours. For example, triangle 0 (5, 7, 9) and triangle 1 (7,
        // 5, 2) both give edge 0 the key (5, 7), so corner 0 is set to polygon 1 and corner 3 to
        // polygon 0.
        detail::link_matching_sides(
            impl.corner_adjacents, impl.vertices.nb(),
            [&]( std::size_t corner ) {
                // Corners of inactive polygons get key NO_ID.
                if( !impl.active( polygon_of( corner ) ) )
                {
                    return NO_ID;
                }
                const auto a = impl.corner_vertices[corner];
                const auto b = end_vertex( corner );
                if( a == b )
                {
                    // An edge from a vertex to itself has no twin.
                    impl.corner_adjacents[corner] = NO_ID;
                    return NO_ID;
                }
                return std::min( a, b );
            },
            [&]( std::size_t corner ) {
                return std::max(
                    impl.corner_vertices[corner], end_vertex( corner ) );
            },
            [&]( index_t c0, index_t c1 ) {
                const auto p0 = polygon_of( c0 );
                const auto p1 = polygon_of( c1 );
                // Two sides of the same polygon with the same vertex pair are not linked to each
                // other.
                if( p0 != p1 )
                {
                    impl.corner_adjacents[c0] = p1;
                    impl.corner_adjacents[c1] = p0;
                }
            } );
        // Seeds are repaired last because fans are walked through the adjacency just written.
        impl.repair_seeds();
    }

    template < index_t dimension >
    void SurfaceMeshBuilder< dimension >::replace_vertex(
        index_t old_vertex, index_t new_vertex )
    {
        auto& impl = *mesh_.impl_;
        constexpr auto where = "SurfaceMeshBuilder::replace_vertex";
        detail::check_index( old_vertex, impl.vertices.nb(), where, "vertex" );
        detail::check_index( new_vertex, impl.vertices.nb(), where, "vertex" );
        if( old_vertex == new_vertex )
        {
            return;
        }
        bool on_border;
        // Only the fan reached from old_vertex's seed is rewritten. At a non-manifold vertex the
        // corners of other fans keep old_vertex. An empty fan, meaning the vertex has no valid
        // seed, changes nothing.
        const auto fan = impl.vertex_fan( old_vertex, on_border );
        if( fan.empty() )
        {
            return;
        }
        for( const auto& corner : fan )
        {
            impl.corner_vertices[impl.begin( corner.polygon ) + corner.vertex] =
                new_vertex;
        }
        // Counts move by the fan size. For example, a fan of 3 corners takes old_vertex's count
        // down by 3 and raises new_vertex's by 3.
        impl.corner_counts[old_vertex] -= static_cast< index_t >( fan.size() );
        impl.corner_counts[new_vertex] += static_cast< index_t >( fan.size() );
        // new_vertex takes old_vertex's seed, replacing any seed it had. old_vertex is left with
        // the default PolygonVertex.
        impl.seeds[new_vertex] = impl.seeds[old_vertex];
        impl.seeds[old_vertex] = PolygonVertex{};
    }

    template < index_t dimension >
    void SurfaceMeshBuilder< dimension >::associate_polygon_vertex_to_vertex(
        const PolygonVertex& polygon_vertex, index_t vertex )
    {
        auto& impl = *mesh_.impl_;
        constexpr auto where =
            "SurfaceMeshBuilder::associate_polygon_vertex_to_vertex";
        detail::check_index( vertex, impl.vertices.nb(), where, "vertex" );
        impl.check_local( polygon_vertex.polygon, polygon_vertex.vertex, where,
            "local vertex" );
        // Only an active corner that already holds the vertex can become its seed. This lets a
        // caller pick which fan of a non-manifold vertex polygons_around_vertex will walk.
        if( !impl.active( polygon_vertex.polygon )
            || impl.vertex( polygon_vertex.polygon, polygon_vertex.vertex )
                   != vertex )
        {
            throw lumbra_exception( "[", where, "] Polygon vertex ",
                polygon_vertex.polygon, " ", polygon_vertex.vertex,
                " is inactive or does not hold vertex ", vertex );
        }
        impl.seeds[vertex] = polygon_vertex;
    }

    template < index_t dimension >
    void SurfaceMeshBuilder< dimension >::deactivate_polygon( index_t polygon )
    {
        auto& impl = *mesh_.impl_;
        detail::check_index( polygon, impl.nb_polygons(),
            "SurfaceMeshBuilder::deactivate_polygon", "polygon" );
        // Deactivating an inactive polygon is a no-op, so its corners are never uncounted twice.
        if( !impl.active( polygon ) )
        {
            return;
        }
        const auto n = impl.size( polygon );
        // Seeds move while the fans still pass through the polygon.
        for( local_index_t k = 0; k < n; k++ )
        {
            impl.release_seed( polygon, k );
        }
        for( local_index_t k = 0; k < n; k++ )
        {
            const auto adjacent = impl.adjacent( polygon, k );
            // Border edges and edges linked to the polygon itself have no other neighbour to
            // unlink.
            if( adjacent == NO_ID || adjacent == polygon )
            {
                continue;
            }
            // Every edge of the neighbour that points back is cleared, not just one, because two
            // of its edges may both be linked to this polygon.
            for( local_index_t e = 0; e < impl.size( adjacent ); e++ )
            {
                if( impl.adjacent( adjacent, e ) == polygon )
                {
                    impl.set_adjacent( adjacent, e, NO_ID );
                }
            }
        }
        // The polygon keeps its index and its corners, so nb_polygons does not change. Only
        // delete_polygons or delete_inactive_elements removes it.
        impl.count_corners( polygon, -1 );
        impl.inactive[polygon] = 1;
    }

    template < index_t dimension >
    void SurfaceMeshBuilder< dimension >::reverse_polygon( index_t polygon )
    {
        auto& impl = *mesh_.impl_;
        const auto n = impl.size( polygon );
        const auto begin = impl.begin( polygon );
        absl::InlinedVector< local_index_t, 4 > moved_seeds;
        // Records which corners are the seeds of their vertices before the corners move, so those
        // seeds can follow their vertex to its new local index.
        for( local_index_t k = 0; k < n; k++ )
        {
            if( impl.seeds[impl.vertex( polygon, k )]
                == PolygonVertex{ polygon, k } )
            {
                moved_seeds.push_back( k );
            }
        }
        // Vertices and adjacencies are copied first because the reversal overwrites the same
        // storage in place.
        const absl::InlinedVector< index_t, 4 > vertices(
            impl.corner_vertices.begin() + begin,
            impl.corner_vertices.begin() + begin + n );
        absl::InlinedVector< index_t, 4 > adjacents;
        for( local_index_t k = 0; k < n; k++ )
        {
            adjacents.push_back( impl.adjacent( polygon, k ) );
        }
        // New corner k holds old corner n-1-k; new edge k runs along old
        // edge n-2-k, backwards.
        for( index_t k = 0; k < n; k++ )
        {
            impl.corner_vertices[begin + k] = vertices[n - 1 - k];
            // For a triangle with edges 0 (a to b), 1 (b to c) and 2 (c to a), the new vertices
            // are (c, b, a). New edge 0 (c to b) takes old adjacency (6 - 2 - 0) % 3 = 1, new edge
            // 1 (b to a) takes 0, and new edge 2 (a to c) takes 2. Neighbours store polygon
            // indices rather than edges, so their own entries stay valid.
            impl.set_adjacent( polygon, k, adjacents[( 2 * n - 2 - k ) % n] );
        }
        for( const auto k : moved_seeds )
        {
            impl.seeds[vertices[k]] =
                PolygonVertex{ polygon, static_cast< index_t >( n - 1 - k ) };
        }
    }

    template < index_t dimension >
    std::vector< index_t > SurfaceMeshBuilder< dimension >::delete_polygons(
        const std::vector< bool >& to_delete )
    {
        auto& impl = *mesh_.impl_;
        // old2new maps each kept polygon to its new index; the returned map gives NO_ID for
        // deleted ones.
        auto old2new = detail::old2new_from_flags( to_delete,
            impl.nb_polygons(), "SurfaceMeshBuilder::delete_polygons" );
        impl.polygon_attributes.permute_elements( old2new );
        const bool has_adjacents = !impl.corner_adjacents.empty();
        if( impl.triangulated )
        {
            detail::compact( impl.corner_vertices, old2new, 3 );
            if( has_adjacents )
            {
                detail::compact( impl.corner_adjacents, old2new, 3 );
            }
        }
        else
        {
            // Compaction is in place: next never passes c, so each corner is read before anything
            // overwrites it. offsets is rebuilt from a leading 0 with one end position per kept
            // polygon.
            std::size_t next{ 0 };
            std::vector< index_t > offsets{ 0 };
            for( index_t p = 0; p < old2new.size(); p++ )
            {
                if( old2new[p] == NO_ID )
                {
                    continue;
                }
                for( auto c = impl.offsets[p]; c < impl.offsets[p + 1]; c++ )
                {
                    impl.corner_vertices[next] = impl.corner_vertices[c];
                    if( has_adjacents )
                    {
                        impl.corner_adjacents[next] = impl.corner_adjacents[c];
                    }
                    next++;
                }
                offsets.push_back( static_cast< index_t >( next ) );
            }
            impl.corner_vertices.resize( next );
            if( has_adjacents )
            {
                impl.corner_adjacents.resize( next );
            }
            impl.offsets = std::move( offsets );
        }
        detail::compact( impl.inactive, old2new );
        // Adjacency values are polygon indices, so they are mapped through old2new after the
        // corners are compacted.
        detail::renumber( impl.corner_adjacents, old2new );
        // Seeds name polygons and are renumbered, repaired against the new adjacency, and then
        // corner counts are recomputed from scratch instead of adjusted.
        impl.renumber_seeds( old2new );
        impl.repair_seeds();
        impl.recount_corners();
        return old2new;
    }

    template < index_t dimension >
    std::vector< index_t >
    SurfaceMeshBuilder< dimension >::delete_inactive_elements()
    {
        const auto& inactive = mesh_.impl_->inactive;
        // The byte flags become the bool mask delete_polygons takes. Only polygons are removed;
        // their vertices remain, even if no polygon uses them anymore.
        return delete_polygons(
            std::vector< bool >( inactive.begin(), inactive.end() ) );
    }

    template < index_t dimension >
    std::vector< index_t > SurfaceMeshBuilder< dimension >::delete_vertices(
        const std::vector< bool >& to_delete )
    {
        auto& impl = *mesh_.impl_;
        auto old2new = detail::old2new_from_flags( to_delete,
            impl.vertices.nb(), "SurfaceMeshBuilder::delete_vertices" );
        // Every polygon is checked, inactive ones included, before anything changes, so a throw
        // leaves the mesh intact. To free vertices used only by inactive polygons,
        // delete_inactive_elements must run first.
        for( index_t p = 0; p < impl.nb_polygons(); p++ )
        {
            for( local_index_t k = 0; k < impl.size( p ); k++ )
            {
                const auto vertex = impl.vertex( p, k );
                if( old2new[vertex] == NO_ID )
                {
                    throw lumbra_exception(
                        "[SurfaceMeshBuilder::delete_vertices] Vertex ", vertex,
                        " is still used by polygon ", p );
                }
            }
        }
        impl.vertices.remove( old2new );
        detail::compact( impl.seeds, old2new );
        detail::compact( impl.corner_counts, old2new );
        // Corner vertices are vertex indices, so they are mapped through old2new once the
        // per-vertex arrays are compacted.
        detail::renumber( impl.corner_vertices, old2new );
        return old2new;
    }

    template < index_t dimension >
    std::vector< index_t >
    SurfaceMeshBuilder< dimension >::delete_isolated_vertices()
    {
        const auto& impl = *mesh_.impl_;
        std::vector< bool > isolated( impl.vertices.nb(), true );
        // A corner of an inactive polygon still counts as a use, so its vertices are kept.
        for( const auto vertex : impl.corner_vertices )
        {
            isolated[vertex] = false;
        }
        return delete_vertices( isolated );
    }

    template < index_t dimension >
    void SurfaceMeshBuilder< dimension >::repair_polygon_orientations()
    {
        auto& impl = *mesh_.impl_;
        std::vector< std::uint8_t > reached( impl.nb_polygons(), 0 );
        std::deque< index_t > queue;
        // Each unreached active polygon starts a breadth-first walk of its connected part and
        // keeps its own orientation. Every polygon reached from it is made to agree with it.
        for( index_t first = 0; first < impl.nb_polygons(); first++ )
        {
            if( reached[first] != 0 || !impl.active( first ) )
            {
                continue;
            }
            reached[first] = 1;
            queue.push_back( first );
            while( !queue.empty() )
            {
                const auto polygon = queue.front();
                queue.pop_front();
                for( local_index_t e = 0; e < impl.size( polygon ); e++ )
                {
                    const auto adjacent = impl.adjacent( polygon, e );
                    // Border edges, already reached polygons and inactive neighbours are skipped.
                    // Once a polygon is reached it is never reversed again, so on a non-orientable
                    // part a conflicting edge met later stays as it is.
                    if( adjacent == NO_ID || reached[adjacent] != 0
                        || !impl.active( adjacent ) )
                    {
                        continue;
                    }
                    const auto twin = impl.twin_edge( polygon, e, adjacent );
                    // A neighbour with no matching twin edge is not marked reached, so it can
                    // still be reached later through another edge.
                    if( twin == NO_LID )
                    {
                        continue;
                    }
                    reached[adjacent] = 1;
                    // Consistent neighbours run a shared edge in opposite directions. For example,
                    // if edge e goes from 5 to 7, its twin should start at 7; a twin that also
                    // starts at 5 means the neighbour is flipped.
                    if( impl.vertex( adjacent, twin )
                        == impl.vertex( polygon, e ) )
                    {
                        // reverse_polygon keeps the neighbour's adjacency aligned with its new
                        // edge order, so its edges are read correctly when it comes off the queue.
                        reverse_polygon( adjacent );
                    }
                    queue.push_back( adjacent );
                }
            }
        }
    }

    template < index_t dimension >
    void repair_polygon_orientations( SurfaceMesh< dimension >& mesh )
    {
        // Uses a builder that lives only for this call, picked by the mesh's kind.
        SurfaceMeshBuilder< dimension >::create( mesh )
            ->repair_polygon_orientations();
    }

    template < index_t dimension >
    TriangulatedSurfaceBuilder< dimension >::TriangulatedSurfaceBuilder(
        TriangulatedSurface< dimension >& mesh )
        : SurfaceMeshBuilder< dimension >( mesh )
    {
    }

    template < index_t dimension >
    TriangulatedSurfaceBuilder< dimension >::~TriangulatedSurfaceBuilder() =
        default;

    template < index_t dimension >
    std::unique_ptr< TriangulatedSurfaceBuilder< dimension > >
    TriangulatedSurfaceBuilder< dimension >::create(
        TriangulatedSurface< dimension >& mesh )
    {
        return std::make_unique< TriangulatedSurfaceBuilder >( mesh );
    }

    template < index_t dimension >
    index_t TriangulatedSurfaceBuilder< dimension >::create_triangle(
        const std::array< index_t, 3 >& vertices )
    {
        // The array converts to a span of exactly 3, so the triangulated size check in
        // create_polygon is always met.
        return this->create_polygon( vertices );
    }

    template < index_t dimension >
    PolygonalSurfaceBuilder< dimension >::PolygonalSurfaceBuilder(
        PolygonalSurface< dimension >& mesh )
        : SurfaceMeshBuilder< dimension >( mesh )
    {
    }

    template < index_t dimension >
    PolygonalSurfaceBuilder< dimension >::~PolygonalSurfaceBuilder() = default;

    template < index_t dimension >
    std::unique_ptr< PolygonalSurfaceBuilder< dimension > >
    PolygonalSurfaceBuilder< dimension >::create(
        PolygonalSurface< dimension >& mesh )
    {
        return std::make_unique< PolygonalSurfaceBuilder >( mesh );
    }

    // Instantiates the builders and the free function for 2D and 3D surfaces only.
    template class SurfaceMeshBuilder< 2 >;
    template class SurfaceMeshBuilder< 3 >;
    template class TriangulatedSurfaceBuilder< 2 >;
    template class TriangulatedSurfaceBuilder< 3 >;
    template class PolygonalSurfaceBuilder< 2 >;
    template class PolygonalSurfaceBuilder< 3 >;
    template void repair_polygon_orientations( SurfaceMesh< 2 >& );
    template void repair_polygon_orientations( SurfaceMesh< 3 >& );
} // namespace morvel
