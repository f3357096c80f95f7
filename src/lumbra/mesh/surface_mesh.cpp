/*
 * Implements the 2D and 3D surface meshes and their triangulated and polygonal kinds. Every
 * SurfaceMesh query forwards to the SurfaceMeshImpl behind impl_, which holds the points, a flat
 * corner-to-vertex array cut into polygons by begin/size, the adjacencies, one seed corner per
 * vertex and per-vertex corner counts. TriangulatedSurface and PolygonalSurface only pick the
 * impl's triangulated flag at construction and provide create and clone; clone copies the whole
 * impl into a fresh mesh of the same kind. Areas and normals come from Newell's vector in 3D and
 * from the shoelace sum in 2D. Queries around a vertex start from its seed and walk the impl's
 * fan, and border walks cross adjacencies around one vertex until they reach an edge with no
 * neighbour.
 */
#include <lumbra/mesh/polygonal_surface.hpp>
#include <lumbra/mesh/surface_mesh.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>

#include <array>
#include <cmath>

#include <lumbra/basic/tolerances.hpp>
#include <lumbra/mesh/internal/surface_mesh_impl.hpp>

namespace morvel
{
    namespace
    {
        // Newell's vector: twice the vector area of the polygon. Relaxation
        // and fold checks ask it of every triangle they look at: it reads
        // the corner and point arrays directly.
        Vector3D newell_vector(
            const detail::SurfaceMeshImpl< 3 >& impl, index_t polygon )
        {
            // Pointer arithmetic from begin(polygon) assumes that a polygon's corners sit next to
            // each other in corner_vertices.
            const auto n = impl.size( polygon );
            const auto* corners = &impl.corner_vertices[impl.begin( polygon )];
            const auto& points = impl.vertices.points;
            std::array< double, 3 > sum{ 0., 0., 0. };
            for( local_index_t k = 0; k < n; k++ )
            {
                const auto& p = points[corners[k]];
                // The last corner pairs with corner 0, so the sum runs over every closed edge of
                // the polygon.
                const auto& q = points[corners[k + 1 == n ? 0 : k + 1]];
                sum[0] += ( p.value( 1 ) - q.value( 1 ) )
                          * ( p.value( 2 ) + q.value( 2 ) );
                sum[1] += ( p.value( 2 ) - q.value( 2 ) )
                          * ( p.value( 0 ) + q.value( 0 ) );
                sum[2] += ( p.value( 0 ) - q.value( 0 ) )
                          * ( p.value( 1 ) + q.value( 1 ) );
            }
            // For a counter-clockwise unit square in the z = 0 plane, sum is (0, 0, 2): twice the
            // area, pointing along +z.
            return Vector3D{ sum };
        }

        // Twice the signed area (shoelace), positive counter-clockwise.
        double shoelace( const SurfaceMesh< 2 >& mesh, index_t polygon )
        {
            const auto n = mesh.nb_polygon_vertices( polygon );
            double sum{ 0. };
            for( local_index_t k = 0; k < n; k++ )
            {
                // This reads through the public mesh API rather than the impl, since only a
                // SurfaceMesh<2> is passed in.
                const auto& p =
                    mesh.point( mesh.polygon_vertex( { polygon, k } ) );
                const auto& q = mesh.point( mesh.polygon_vertex(
                    { polygon, static_cast< index_t >( ( k + 1 ) % n ) } ) );
                // Worked example: for the triangle (0,0), (1,0), (0,1) the three terms are 0, 1
                // and 0, so the sum is 1 and the area is 0.5. A clockwise order gives -1.
                sum +=
                    p.value( 0 ) * q.value( 1 ) - q.value( 0 ) * p.value( 1 );
            }
            return sum;
        }
    } // namespace

    template < index_t dimension >
    SurfaceMesh< dimension >::SurfaceMesh( bool triangulated )
        : impl_( std::make_unique< detail::SurfaceMeshImpl< dimension > >(
            triangulated ) )
    {
    }

    template < index_t dimension >
    SurfaceMesh< dimension >::~SurfaceMesh() = default;

    template < index_t dimension >
    std::unique_ptr< SurfaceMesh< dimension > >
    SurfaceMesh< dimension >::create()
    {
        // The default kind is triangulated, so callers who need general polygons must use
        // PolygonalSurface::create.
        return std::make_unique< TriangulatedSurface< dimension > >();
    }

    template < index_t dimension >
    std::unique_ptr< SurfaceMesh< dimension > >
    SurfaceMesh< dimension >::clone() const
    {
        // This dispatches to the derived kind, so the copy keeps its concrete type even when
        // called through a base pointer.
        return clone_mesh();
    }

    template < index_t dimension >
    index_t SurfaceMesh< dimension >::nb_vertices() const
    {
        return impl_->vertices.nb();
    }

    template < index_t dimension >
    AttributeManager& SurfaceMesh< dimension >::vertex_attribute_manager() const
    {
        return impl_->vertices.attributes;
    }

    template < index_t dimension >
    const Point< dimension >& SurfaceMesh< dimension >::point(
        index_t vertex ) const
    {
        return impl_->vertices.points[vertex];
    }

    template < index_t dimension >
    BoundingBox< dimension > SurfaceMesh< dimension >::bounding_box() const
    {
        return impl_->vertices.bounding_box();
    }

    template < index_t dimension >
    index_t SurfaceMesh< dimension >::nb_polygons() const
    {
        return impl_->nb_polygons();
    }

    template < index_t dimension >
    AttributeManager&
    SurfaceMesh< dimension >::polygon_attribute_manager() const
    {
        return impl_->polygon_attributes;
    }

    template < index_t dimension >
    bool SurfaceMesh< dimension >::is_polygon_active( index_t polygon ) const
    {
        return impl_->active( polygon );
    }

    template < index_t dimension >
    local_index_t SurfaceMesh< dimension >::nb_polygon_vertices(
        index_t polygon ) const
    {
        return impl_->size( polygon );
    }

    template < index_t dimension >
    local_index_t SurfaceMesh< dimension >::nb_polygon_edges(
        index_t polygon ) const
    {
        // A polygon is a closed loop, so it has as many edges as corners. Edge e runs from corner
        // e to the next corner.
        return impl_->size( polygon );
    }

    template < index_t dimension >
    index_t SurfaceMesh< dimension >::polygon_vertex(
        const PolygonVertex& polygon_vertex ) const
    {
        return impl_->vertex( polygon_vertex.polygon, polygon_vertex.vertex );
    }

    template < index_t dimension >
    PolygonVertices SurfaceMesh< dimension >::polygon_vertices(
        index_t polygon ) const
    {
        const auto begin =
            impl_->corner_vertices.begin() + impl_->begin( polygon );
        return PolygonVertices( begin, begin + impl_->size( polygon ) );
    }

    template < index_t dimension >
    index_t SurfaceMesh< dimension >::polygon_edge_vertex(
        const PolygonEdge& polygon_edge, local_index_t vertex ) const
    {
        // Any nonzero vertex selects the edge's end corner. For edge 2 of a triangle, vertex 1
        // maps to corner 0 through next().
        const auto local = vertex == 0 ? polygon_edge.edge
                                       : impl_->next( polygon_edge.polygon,
                                           polygon_edge.edge );
        return impl_->vertex( polygon_edge.polygon, local );
    }

    template < index_t dimension >
    PolygonVertex SurfaceMesh< dimension >::next_polygon_vertex(
        const PolygonVertex& polygon_vertex ) const
    {
        return { polygon_vertex.polygon,
            impl_->next( polygon_vertex.polygon, polygon_vertex.vertex ) };
    }

    template < index_t dimension >
    PolygonVertex SurfaceMesh< dimension >::previous_polygon_vertex(
        const PolygonVertex& polygon_vertex ) const
    {
        return { polygon_vertex.polygon,
            impl_->previous( polygon_vertex.polygon, polygon_vertex.vertex ) };
    }

    template < index_t dimension >
    PolygonEdge SurfaceMesh< dimension >::next_polygon_edge(
        const PolygonEdge& polygon_edge ) const
    {
        return { polygon_edge.polygon,
            impl_->next( polygon_edge.polygon, polygon_edge.edge ) };
    }

    template < index_t dimension >
    PolygonEdge SurfaceMesh< dimension >::previous_polygon_edge(
        const PolygonEdge& polygon_edge ) const
    {
        return { polygon_edge.polygon,
            impl_->previous( polygon_edge.polygon, polygon_edge.edge ) };
    }

    template < index_t dimension >
    std::optional< index_t > SurfaceMesh< dimension >::polygon_adjacent(
        const PolygonEdge& polygon_edge ) const
    {
        const auto adjacent =
            impl_->adjacent( polygon_edge.polygon, polygon_edge.edge );
        // An inactive polygon reports no neighbour even when its stored adjacency is still set, so
        // deactivated polygons look fully bordered.
        if( adjacent == NO_ID || !impl_->active( polygon_edge.polygon ) )
        {
            return std::nullopt;
        }
        return adjacent;
    }

    template < index_t dimension >
    index_t SurfaceMesh< dimension >::nb_vertex_corners( index_t vertex ) const
    {
        return impl_->corner_counts[vertex];
    }

    template < index_t dimension >
    std::optional< PolygonEdge >
    SurfaceMesh< dimension >::polygon_adjacent_edge(
        const PolygonEdge& polygon_edge ) const
    {
        const auto adjacent =
            impl_->adjacent( polygon_edge.polygon, polygon_edge.edge );
        if( adjacent == NO_ID || !impl_->active( polygon_edge.polygon ) )
        {
            return std::nullopt;
        }
        const auto twin = impl_->twin_edge(
            polygon_edge.polygon, polygon_edge.edge, adjacent );
        // The neighbour may hold no edge matching this one (NO_LID), for example when the
        // adjacency is stale. That case is reported as no edge rather than a bogus index.
        if( twin == NO_LID )
        {
            return std::nullopt;
        }
        return PolygonEdge{ adjacent, twin };
    }

    template < index_t dimension >
    bool SurfaceMesh< dimension >::is_edge_on_border(
        const PolygonEdge& polygon_edge ) const
    {
        // This returns true for every edge of an inactive polygon as well, because
        // polygon_adjacent returns empty for those.
        return !polygon_adjacent( polygon_edge );
    }

    template < index_t dimension >
    bool SurfaceMesh< dimension >::is_vertex_on_border( index_t vertex ) const
    {
        bool on_border;
        // The fan walk also reports whether it met a border, and only that flag is returned here.
        const auto fan = impl_->vertex_fan( vertex, on_border );
        return on_border;
    }

    namespace
    {
        template < index_t dimension >
        PolygonEdge turn_to_border(
            const detail::SurfaceMeshImpl< dimension >& impl,
            const PolygonEdge& border_edge, bool forward,
            std::string_view where )
        {
            // Only border edges may start the walk: an edge that already has a neighbour raises a
            // LumbraException tagged with the caller's name.
            if( impl.adjacent( border_edge.polygon, border_edge.edge )
                != NO_ID )
            {
                throw lumbra_exception( "[", where, "] Polygon edge ",
                    border_edge.polygon, " ", border_edge.edge,
                    " is not on the border" );
            }
            const auto polygon = border_edge.polygon;
            // Going forward, the pivot is the edge's end vertex; going backward, it is its start
            // vertex. Either way the walk turns around the endpoint that the next or previous
            // border edge shares.
            const auto around = forward
                                    ? impl.vertex( polygon,
                                        impl.next( polygon, border_edge.edge ) )
                                    : impl.vertex( polygon, border_edge.edge );
            // The search begins at the polygon's other edge touching the pivot: the next edge
            // forward, the previous one backward.
            local_index_t exit =
                forward ? impl.next( polygon, border_edge.edge )
                        : impl.previous( polygon, border_edge.edge );
            typename detail::SurfaceMeshImpl< dimension >::Turn turn{ polygon,
                exit, exit };
            // The walk is capped at nb_polygons() + 1 crossings. A fan that keeps crossing without
            // reaching a border, for example because of inconsistent adjacencies, ends in an
            // exception instead of looping forever.
            for( index_t step = 0; step <= impl.nb_polygons(); step++ )
            {
                const auto crossed =
                    impl.cross( turn.polygon, turn.exit, around );
                // When cross returns nothing, the current exit edge has no neighbour and is the
                // border edge wanted.
                if( !crossed )
                {
                    return { turn.polygon, turn.exit };
                }
                turn = *crossed;
            }
            throw lumbra_exception(
                "[", where, "] No border edge found around vertex ", around );
        }
    } // namespace

    template < index_t dimension >
    PolygonEdge SurfaceMesh< dimension >::next_on_border(
        const PolygonEdge& polygon_edge ) const
    {
        return turn_to_border(
            *impl_, polygon_edge, true, "SurfaceMesh::next_on_border" );
    }

    template < index_t dimension >
    PolygonEdge SurfaceMesh< dimension >::previous_on_border(
        const PolygonEdge& polygon_edge ) const
    {
        return turn_to_border(
            *impl_, polygon_edge, false, "SurfaceMesh::previous_on_border" );
    }

    template < index_t dimension >
    PolygonsAroundVertex SurfaceMesh< dimension >::polygons_around_vertex(
        index_t vertex ) const
    {
        bool on_border;
        return impl_->vertex_fan( vertex, on_border );
    }

    template < index_t dimension >
    std::optional< PolygonVertex >
    SurfaceMesh< dimension >::seed_polygon_vertex( index_t vertex ) const
    {
        // Seeds can point at deleted, inactive or reassigned corners. is_valid_seed filters these
        // out, so a vertex with no usable corner yields empty.
        const auto& seed = impl_->seeds[vertex];
        if( !impl_->is_valid_seed( seed, vertex ) )
        {
            return std::nullopt;
        }
        return seed;
    }

    template < index_t dimension >
    std::optional< PolygonEdge >
    SurfaceMesh< dimension >::polygon_edge_from_vertices(
        index_t v0, index_t v1 ) const
    {
        const auto& impl = *impl_;
        // The corner of the vertex's seed fan whose neighbour (the next
        // corner's vertex, or the previous one's) is `other`; empty, with
        // `complete` telling whether that fan holds every corner of the
        // vertex (a fan that matches nothing is walked whole).
        const auto in_seed_fan = [&impl]( index_t vertex, index_t other,
                                     bool forward, bool& complete ) {
            index_t nb_seen{ 0 };
            std::optional< PolygonVertex > found;
            const auto& seed = impl.seeds[vertex];
            // With no valid seed, nb_seen stays 0, so complete holds only for a vertex with zero
            // corners. Otherwise the caller falls through to the next search.
            if( impl.is_valid_seed( seed, vertex ) )
            {
                found = impl.first_in_fan(
                    seed, [&]( const PolygonVertex& corner ) {
                        nb_seen++;
                        const auto neighbour =
                            forward ? impl.next( corner.polygon, corner.vertex )
                                    : impl.previous(
                                        corner.polygon, corner.vertex );
                        return impl.vertex( corner.polygon, neighbour )
                               == other;
                    } );
            }
            // Comparing the visited count with corner_counts tells whether the seed's fan covered
            // every corner of the vertex. If it did, a miss is final.
            complete = nb_seen == impl.corner_counts[vertex];
            return found;
        };
        bool complete{ true };
        // The first search takes v0's corners whose next corner is v1, so the edge found is
        // oriented from v0 to v1.
        if( const auto found = in_seed_fan( v0, v1, true, complete ) )
        {
            return PolygonEdge{ *found };
        }
        // Every corner of v0 was checked, so no directed edge v0 to v1 exists.
        if( complete )
        {
            return std::nullopt;
        }
        // v0 has fans its seed does not reach (pieces of the surface
        // touching there): the edge ends at v1, whose own fan may hold it.
        if( const auto found = in_seed_fan( v1, v0, false, complete ) )
        {
            // The search found v1's corner whose previous corner holds v0, so the edge starts at
            // that previous corner. In triangle (a, b, c), v1 = b sits at corner 1 and the edge is
            // edge 0.
            return PolygonEdge{ found->polygon,
                impl.previous( found->polygon, found->vertex ) };
        }
        if( complete )
        {
            return std::nullopt;
        }
        // Both ends touch other pieces: only a scan finds the edge.
        for( index_t polygon = 0; polygon < impl.nb_polygons(); polygon++ )
        {
            if( !impl.active( polygon ) )
            {
                continue;
            }
            // The scan matches the directed pair only, like the fan searches. An edge stored as v1
            // to v0 is not returned.
            for( local_index_t e = 0; e < impl.size( polygon ); e++ )
            {
                if( impl.vertex( polygon, e ) == v0
                    && impl.vertex( polygon, impl.next( polygon, e ) ) == v1 )
                {
                    return PolygonEdge{ polygon, e };
                }
            }
        }
        return std::nullopt;
    }

    template < index_t dimension >
    Point< dimension > SurfaceMesh< dimension >::polygon_barycenter(
        index_t polygon ) const
    {
        // Each corner adds its point, so a vertex that a polygon uses twice counts twice.
        Point< dimension > sum;
        const auto n = impl_->size( polygon );
        for( local_index_t k = 0; k < n; k++ )
        {
            sum += point( impl_->vertex( polygon, k ) );
        }
        return sum / static_cast< double >( n );
    }

    template < index_t dimension >
    double SurfaceMesh< dimension >::polygon_area( index_t polygon ) const
    {
        if constexpr( dimension == 3 )
        {
            // Newell's vector has length twice the area, which covers non-planar polygons too by
            // projecting them on their best-fit plane direction.
            return 0.5 * newell_vector( *impl_, polygon ).length();
        }
        else
        {
            // The absolute value makes the area independent of orientation. The sign is dropped
            // here.
            return 0.5 * std::fabs( shoelace( *this, polygon ) );
        }
    }

    template < index_t dimension >
    double SurfaceMesh< dimension >::edge_length(
        const PolygonEdge& polygon_edge ) const
    {
        return segment( polygon_edge ).length();
    }

    template < index_t dimension >
    Segment< dimension > SurfaceMesh< dimension >::segment(
        const PolygonEdge& polygon_edge ) const
    {
        return { point( polygon_edge_vertex( polygon_edge, 0 ) ),
            point( polygon_edge_vertex( polygon_edge, 1 ) ) };
    }

    template < index_t dimension >
    std::optional< Vector< 3 > > SurfaceMesh< dimension >::polygon_normal(
        index_t polygon ) const requires( dimension == 3 )
    {
        // Some compilers instantiate this member for the explicit
        // instantiation of SurfaceMesh<2> as well, although no 2D mesh can
        // call it: the body must compile there too.
        if constexpr( dimension == 3 )
        {
            const auto normal = newell_vector( *impl_, polygon );
            const auto length = normal.length();
            // The same bound as Point division, which normalize() would
            // apply.
            if( !( length > NULL_LENGTH ) )
            {
                return std::nullopt;
            }
            // The result has unit length and points along the side from which the corners turn
            // counter-clockwise.
            return normal / length;
        }
        else
        {
            return std::nullopt;
        }
    }

    template < index_t dimension >
    std::optional< Vector< 3 > >
    SurfaceMesh< dimension >::polygon_vertex_normal( index_t vertex ) const
        requires( dimension == 3 )
    {
        // As for polygon_normal, the body must compile for SurfaceMesh<2>.
        if constexpr( dimension == 3 )
        {
            Vector3D sum;
            // Each polygon around the vertex adds its unit normal regardless of its area.
            // Degenerate polygons with no normal are skipped.
            for( const auto& corner : polygons_around_vertex( vertex ) )
            {
                if( const auto normal = polygon_normal( corner.polygon ) )
                {
                    sum = sum + *normal;
                }
            }
            const auto length = sum.length();
            // Opposite normals can cancel. Two polygons folded back onto each other give a
            // near-zero sum and hence no vertex normal.
            if( !( length > NULL_LENGTH ) )
            {
                return std::nullopt;
            }
            return sum / length;
        }
        else
        {
            return std::nullopt;
        }
    }

    template < index_t dimension >
    TriangulatedSurface< dimension >::TriangulatedSurface()
        : SurfaceMesh< dimension >( true )
    {
    }

    template < index_t dimension >
    TriangulatedSurface< dimension >::~TriangulatedSurface() = default;

    template < index_t dimension >
    std::unique_ptr< TriangulatedSurface< dimension > >
    TriangulatedSurface< dimension >::create()
    {
        return std::make_unique< TriangulatedSurface >();
    }

    template < index_t dimension >
    std::unique_ptr< TriangulatedSurface< dimension > >
    TriangulatedSurface< dimension >::clone() const
    {
        auto copy = std::make_unique< TriangulatedSurface >();
        // The copy replaces the fresh mesh's empty impl state with this mesh's points, polygons,
        // adjacencies, seeds and attributes.
        copy->impl_->copy( *this->impl_ );
        return copy;
    }

    template < index_t dimension >
    std::unique_ptr< SurfaceMesh< dimension > >
    TriangulatedSurface< dimension >::clone_mesh() const
    {
        // This satisfies SurfaceMesh::clone for the triangulated kind, widening the pointer to the
        // base type.
        return clone();
    }

    template < index_t dimension >
    std::array< index_t, 3 >
    TriangulatedSurface< dimension >::triangle_vertices(
        index_t triangle ) const
    {
        // This bypasses begin() and indexes corners at 3 * triangle, which relies on the
        // triangulated layout packing three corners per triangle. Triangle 4, for example, reads
        // corners 12, 13 and 14.
        const auto* corners = &this->impl_->corner_vertices[3 * triangle];
        return { corners[0], corners[1], corners[2] };
    }

    template < index_t dimension >
    Triangle< dimension > TriangulatedSurface< dimension >::triangle(
        index_t triangle ) const
    {
        const auto vertices = triangle_vertices( triangle );
        return { this->point( vertices[0] ), this->point( vertices[1] ),
            this->point( vertices[2] ) };
    }

    template < index_t dimension >
    double TriangulatedSurface< dimension >::triangle_area(
        index_t triangle ) const
    {
        // The triangle area goes through the generic polygon formula, Newell in 3D and shoelace in
        // 2D.
        return this->polygon_area( triangle );
    }

    template < index_t dimension >
    PolygonalSurface< dimension >::PolygonalSurface()
        : SurfaceMesh< dimension >( false )
    {
    }

    template < index_t dimension >
    PolygonalSurface< dimension >::~PolygonalSurface() = default;

    template < index_t dimension >
    std::unique_ptr< PolygonalSurface< dimension > >
    PolygonalSurface< dimension >::create()
    {
        return std::make_unique< PolygonalSurface >();
    }

    template < index_t dimension >
    std::unique_ptr< PolygonalSurface< dimension > >
    PolygonalSurface< dimension >::clone() const
    {
        auto copy = std::make_unique< PolygonalSurface >();
        copy->impl_->copy( *this->impl_ );
        return copy;
    }

    template < index_t dimension >
    std::unique_ptr< SurfaceMesh< dimension > >
    PolygonalSurface< dimension >::clone_mesh() const
    {
        return clone();
    }

    // Member definitions live in this file, so only these six instantiations, dimensions 2 and 3
    // of each kind, can be linked against.
    template class SurfaceMesh< 2 >;
    template class SurfaceMesh< 3 >;
    template class TriangulatedSurface< 2 >;
    template class TriangulatedSurface< 3 >;
    template class PolygonalSurface< 2 >;
    template class PolygonalSurface< 3 >;
} // namespace morvel
