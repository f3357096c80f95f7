/*
 * Stores tetrahedral solids in SolidMeshImpl: vertex storage, four vertex ids per tetrahedron,
 * four adjacency slots per tetrahedron, inactive flags and one seed corner per vertex. SolidMesh
 * answers queries by indexing these arrays, and TetrahedralSolid adds whole-tetrahedron access and
 * cloning; SolidMesh::create always makes a TetrahedralSolid. Builders reach the impl through the
 * mesh. create_tetrahedron grows every per-tetrahedron array together, and each edit releases and
 * offers seeds around its change. Around-vertex queries start at the vertex's seed and spread
 * through facet adjacencies, so adjacencies must be set or computed first. Only dimension 3 is
 * instantiated.
 */
#include <lumbra/mesh/solid_mesh.hpp>
#include <lumbra/mesh/solid_mesh_builder.hpp>
#include <lumbra/mesh/tetrahedral_solid.hpp>
#include <lumbra/mesh/tetrahedral_solid_builder.hpp>

#include <algorithm>

#include <lumbra/mesh/internal/seeded_elements.hpp>

namespace morvel
{
    namespace detail
    {
        // Local vertices of facet f (opposite vertex f), turning
        // counter-clockwise seen from outside a tetrahedron of positive
        // volume.
        constexpr std::array< std::array< local_index_t, 3 >, 4 >
            TETRAHEDRON_FACETS{ { { 1, 2, 3 }, { 0, 3, 2 }, { 0, 1, 3 },
                { 0, 2, 1 } } };

        // Per-mesh data. SeededElements adds the inactive flags and the per-vertex seeds, and it
        // calls back into size, vertex and local_vertex here.
        template < index_t dimension >
        struct SolidMeshImpl
            : SeededElements< SolidMeshImpl< dimension >, PolyhedronVertex >
        {
            // Copies every array, so the clone keeps inactive tetrahedra, adjacencies and seeds as
            // they are in other.
            void copy( const SolidMeshImpl& other )
            {
                vertices.copy( other.vertices );
                tetrahedra = other.tetrahedra;
                adjacents = other.adjacents;
                this->inactive = other.inactive;
                this->seeds = other.seeds;
                polyhedron_attributes.copy( other.polyhedron_attributes );
            }

            [[nodiscard]] index_t nb_polyhedra() const
            {
                return this->nb_elements();
            }

            // Every polyhedron is a tetrahedron, so the index is unused.
            [[nodiscard]] local_index_t size( index_t ) const
            {
                return 4;
            }

            [[nodiscard]] index_t vertex(
                index_t polyhedron, index_t local ) const
            {
                return tetrahedra[polyhedron][local];
            }

            // Returns the first corner holding the vertex. It returns NO_LID when no corner holds
            // it, which fan_from uses to reject neighbours.
            [[nodiscard]] local_index_t local_vertex(
                index_t polyhedron, index_t vertex ) const
            {
                const auto& corners = tetrahedra[polyhedron];
                for( local_index_t k = 0; k < 4; k++ )
                {
                    if( corners[k] == vertex )
                    {
                        return k;
                    }
                }
                return NO_LID;
            }

            /// The polyhedra reached from the corner through facets holding
            /// its vertex, breadth first.
            [[nodiscard]] PolyhedraAroundVertex fan_from(
                const PolyhedronVertex& start ) const
            {
                // The global vertex whose star is gathered; each later polyhedron is tested
                // against it.
                const auto vertex = tetrahedra[start.polyhedron][start.vertex];
                PolyhedraAroundVertex result{ start };
                // Indexed loop because result grows while it is walked: each gathered polyhedron
                // is visited once and may append its neighbours, which makes the walk breadth
                // first.
                for( std::size_t i = 0; i < result.size(); i++ )
                {
                    const auto current = result[i];
                    for( local_index_t f = 0; f < 4; f++ )
                    {
                        // Facet f lies opposite local vertex f, so it does not hold the vertex and
                        // is not crossed.
                        if( f == current.vertex )
                        {
                            continue;
                        }
                        const auto next = adjacents[4 * current.polyhedron + f];
                        if( next == NO_ID )
                        {
                            continue;
                        }
                        const auto local = local_vertex( next, vertex );
                        // A neighbour is skipped when it does not hold the vertex or when it is
                        // already in result. Each test scans everything gathered so far.
                        if( local == NO_LID
                            || std::any_of( result.begin(), result.end(),
                                [&]( const PolyhedronVertex& seen ) {
                                    return seen.polyhedron == next;
                                } ) )
                        {
                            continue;
                        }
                        // The neighbour joins with its own local index of the vertex, so every
                        // entry names a corner holding that vertex.
                        result.emplace_back( next, local );
                    }
                }
                return result;
            }

            VertexStorage< dimension > vertices;
            // Four global vertex ids per tetrahedron, in local order 0 to 3; facet f is built from
            // them through TETRAHEDRON_FACETS.
            std::vector< std::array< index_t, 4 > > tetrahedra;
            // Four per tetrahedron, facet f of t at 4 t + f.
            std::vector< index_t > adjacents;
            // Mutable so the const accessor can return a writable manager.
            mutable AttributeManager polyhedron_attributes;
        };
    } // namespace detail

    template < index_t dimension >
    SolidMesh< dimension >::SolidMesh()
        : impl_( std::make_unique< detail::SolidMeshImpl< dimension > >() )
    {
    }

    template < index_t dimension >
    SolidMesh< dimension >::~SolidMesh() = default;

    template < index_t dimension >
    std::unique_ptr< SolidMesh< dimension > > SolidMesh< dimension >::create()
    {
        // The only concrete kind made here.
        return std::make_unique< TetrahedralSolid< dimension > >();
    }

    template < index_t dimension >
    std::unique_ptr< SolidMesh< dimension > >
    SolidMesh< dimension >::clone() const
    {
        // Virtual dispatch, so the copy keeps the dynamic type.
        return clone_mesh();
    }

    template < index_t dimension >
    index_t SolidMesh< dimension >::nb_vertices() const
    {
        return impl_->vertices.nb();
    }

    template < index_t dimension >
    AttributeManager& SolidMesh< dimension >::vertex_attribute_manager() const
    {
        return impl_->vertices.attributes;
    }

    template < index_t dimension >
    const Point< dimension >& SolidMesh< dimension >::point(
        index_t vertex ) const
    {
        return impl_->vertices.points[vertex];
    }

    template < index_t dimension >
    BoundingBox< dimension > SolidMesh< dimension >::bounding_box() const
    {
        return impl_->vertices.bounding_box();
    }

    template < index_t dimension >
    index_t SolidMesh< dimension >::nb_polyhedra() const
    {
        return impl_->nb_polyhedra();
    }

    template < index_t dimension >
    AttributeManager&
    SolidMesh< dimension >::polyhedron_attribute_manager() const
    {
        return impl_->polyhedron_attributes;
    }

    template < index_t dimension >
    bool SolidMesh< dimension >::is_polyhedron_active(
        index_t polyhedron ) const
    {
        // Deactivated tetrahedra keep their slot and their vertex ids until
        // delete_inactive_elements.
        return impl_->active( polyhedron );
    }

    template < index_t dimension >
    local_index_t SolidMesh< dimension >::nb_polyhedron_vertices(
        index_t ) const
    {
        return 4;
    }

    template < index_t dimension >
    local_index_t SolidMesh< dimension >::nb_polyhedron_facets( index_t ) const
    {
        return 4;
    }

    template < index_t dimension >
    index_t SolidMesh< dimension >::polyhedron_vertex(
        const PolyhedronVertex& polyhedron_vertex ) const
    {
        // No bounds check: both indices must already be valid.
        return impl_->tetrahedra[polyhedron_vertex.polyhedron]
                                [polyhedron_vertex.vertex];
    }

    template < index_t dimension >
    std::array< index_t, 3 > SolidMesh< dimension >::polyhedron_facet_vertices(
        const PolyhedronFacet& facet ) const
    {
        const auto& corners = impl_->tetrahedra[facet.polyhedron];
        const auto& locals = detail::TETRAHEDRON_FACETS[facet.facet];
        // Example: tetrahedron {5, 2, 9, 7} and facet 1 take locals {0, 3, 2}, which gives {5, 7,
        // 9}.
        return { corners[locals[0]], corners[locals[1]], corners[locals[2]] };
    }

    template < index_t dimension >
    std::optional< index_t > SolidMesh< dimension >::polyhedron_adjacent(
        const PolyhedronFacet& facet ) const
    {
        const auto adjacent =
            impl_->adjacents[4 * facet.polyhedron + facet.facet];
        // NO_ID in the slot means a border facet, which is returned as an empty optional.
        if( adjacent == NO_ID )
        {
            return std::nullopt;
        }
        return adjacent;
    }

    template < index_t dimension >
    bool SolidMesh< dimension >::is_polyhedron_facet_on_border(
        const PolyhedronFacet& facet ) const
    {
        return impl_->adjacents[4 * facet.polyhedron + facet.facet] == NO_ID;
    }

    template < index_t dimension >
    PolyhedraAroundVertex SolidMesh< dimension >::polyhedra_around_vertex(
        index_t vertex ) const
    {
        const auto& seed = impl_->seeds[vertex];
        // A vertex with no valid seed, such as one not used by any active tetrahedron, gives an
        // empty list.
        if( !impl_->is_valid_seed( seed, vertex ) )
        {
            return {};
        }
        // Only tetrahedra joined to the seed through adjacent facets holding the vertex are
        // listed.
        return impl_->fan_from( seed );
    }

    template < index_t dimension >
    std::optional< PolyhedronVertex >
    SolidMesh< dimension >::polyhedron_around_vertex( index_t vertex ) const
    {
        const auto& seed = impl_->seeds[vertex];
        if( !impl_->is_valid_seed( seed, vertex ) )
        {
            return std::nullopt;
        }
        return seed;
    }

    template < index_t dimension >
    Point< dimension > SolidMesh< dimension >::polyhedron_barycenter(
        index_t polyhedron ) const
    {
        Point< dimension > sum;
        for( const auto vertex : impl_->tetrahedra[polyhedron] )
        {
            sum += point( vertex );
        }
        // Unweighted average of the four corner points.
        return sum / 4.;
    }

    template < index_t dimension >
    TetrahedralSolid< dimension >::TetrahedralSolid() = default;

    template < index_t dimension >
    TetrahedralSolid< dimension >::~TetrahedralSolid() = default;

    template < index_t dimension >
    std::unique_ptr< TetrahedralSolid< dimension > >
    TetrahedralSolid< dimension >::create()
    {
        return std::make_unique< TetrahedralSolid >();
    }

    template < index_t dimension >
    std::unique_ptr< TetrahedralSolid< dimension > >
    TetrahedralSolid< dimension >::clone() const
    {
        auto copy = std::make_unique< TetrahedralSolid >();
        // Copies the impl of the derived object, which SolidMesh constructed.
        copy->impl_->copy( *this->impl_ );
        return copy;
    }

    template < index_t dimension >
    std::unique_ptr< SolidMesh< dimension > >
    TetrahedralSolid< dimension >::clone_mesh() const
    {
        return clone();
    }

    template < index_t dimension >
    std::array< Point< dimension >, 4 >
    TetrahedralSolid< dimension >::tetrahedron( index_t tetrahedron ) const
    {
        const auto& corners = this->impl_->tetrahedra[tetrahedron];
        return { this->point( corners[0] ), this->point( corners[1] ),
            this->point( corners[2] ), this->point( corners[3] ) };
    }

    template < index_t dimension >
    std::array< index_t, 4 >
    TetrahedralSolid< dimension >::tetrahedron_vertices(
        index_t tetrahedron ) const
    {
        return this->impl_->tetrahedra[tetrahedron];
    }

    template < index_t dimension >
    SolidMeshBuilder< dimension >::SolidMeshBuilder(
        SolidMesh< dimension >& mesh )
        : VertexSetBuilder< dimension >( mesh.impl_->vertices ), mesh_( mesh )
    {
    }

    template < index_t dimension >
    SolidMeshBuilder< dimension >::~SolidMeshBuilder() = default;

    template < index_t dimension >
    void SolidMeshBuilder< dimension >::create_vertex_data( index_t nb )
    {
        auto& impl = *mesh_.impl_;
        // One seed slot per new vertex keeps seeds the same size as the vertex storage.
        detail::reserve_for_growth( impl.seeds, impl.seeds.size() + nb );
        impl.seeds.resize( impl.seeds.size() + nb );
    }

    template < index_t dimension >
    std::unique_ptr< SolidMeshBuilder< dimension > >
    SolidMeshBuilder< dimension >::create( SolidMesh< dimension >& mesh )
    {
        // The reference dynamic_cast throws std::bad_cast when the mesh is not a TetrahedralSolid.
        return std::make_unique< TetrahedralSolidBuilder< dimension > >(
            dynamic_cast< TetrahedralSolid< dimension >& >( mesh ) );
    }

    template < index_t dimension >
    detail::SolidMeshImpl< dimension >& SolidMeshBuilder< dimension >::impl()
    {
        return *mesh_.impl_;
    }

    template < index_t dimension >
    void SolidMeshBuilder< dimension >::set_polyhedron_vertex(
        const PolyhedronVertex& polyhedron_vertex, index_t vertex )
    {
        auto& impl = *mesh_.impl_;
        constexpr auto where = "SolidMeshBuilder::set_polyhedron_vertex";
        impl.check_local( polyhedron_vertex.polyhedron,
            polyhedron_vertex.vertex, where, "local vertex" );
        detail::check_index( vertex, impl.vertices.nb(), where, "vertex" );
        // Released before the overwrite, because the old vertex's seed may name this corner.
        impl.release_seed(
            polyhedron_vertex.polyhedron, polyhedron_vertex.vertex );
        impl.tetrahedra[polyhedron_vertex.polyhedron]
                       [polyhedron_vertex.vertex] = vertex;
        // Only an active tetrahedron may become a seed for its new vertex.
        if( impl.active( polyhedron_vertex.polyhedron ) )
        {
            impl.offer_seed(
                polyhedron_vertex.polyhedron, polyhedron_vertex.vertex );
        }
    }

    template < index_t dimension >
    void SolidMeshBuilder< dimension >::set_polyhedron_adjacent(
        const PolyhedronFacet& facet, index_t adjacent_polyhedron )
    {
        auto& impl = *mesh_.impl_;
        constexpr auto where = "SolidMeshBuilder::set_polyhedron_adjacent";
        impl.check_local( facet.polyhedron, facet.facet, where, "local facet" );
        // The adjacent index must be below nb_polyhedra(); this slot is set and the neighbour's
        // slot is left as it is.
        detail::check_index(
            adjacent_polyhedron, impl.nb_polyhedra(), where, "polyhedron" );
        impl.adjacents[4 * facet.polyhedron + facet.facet] =
            adjacent_polyhedron;
    }

    template < index_t dimension >
    void SolidMeshBuilder< dimension >::unset_polyhedron_adjacent(
        const PolyhedronFacet& facet )
    {
        auto& impl = *mesh_.impl_;
        constexpr auto where = "SolidMeshBuilder::unset_polyhedron_adjacent";
        impl.check_local( facet.polyhedron, facet.facet, where, "local facet" );
        // Marks the facet as border on this side only.
        impl.adjacents[4 * facet.polyhedron + facet.facet] = NO_ID;
    }

    template < index_t dimension >
    void SolidMeshBuilder< dimension >::compute_polyhedron_adjacencies()
    {
        auto& impl = *mesh_.impl_;
        // Maps a side index to its three vertex ids in ascending order, so the two tetrahedra
        // sharing a facet give the same triple whatever their orientation. Side 6 is tetrahedron
        // 1, facet 2.
        const auto sorted_facet = [&]( std::size_t side ) {
            const auto& corners = impl.tetrahedra[side / 4];
            const auto& locals = detail::TETRAHEDRON_FACETS[side % 4];
            std::array< index_t, 3 > facet{ corners[locals[0]],
                corners[locals[1]], corners[locals[2]] };
            std::sort( facet.begin(), facet.end() );
            return facet;
        };
        // Sides are keyed by their smallest vertex and then by the other two. Inactive and
        // degenerate sides return NO_ID as key, so they are skipped.
        detail::link_matching_sides(
            impl.adjacents, impl.vertices.nb(),
            [&]( std::size_t side ) {
                if( !impl.active( static_cast< index_t >( side / 4 ) ) )
                {
                    return NO_ID;
                }
                const auto facet = sorted_facet( side );
                if( facet[0] == facet[1] || facet[1] == facet[2] )
                {
                    // A facet with a repeated vertex has no twin.
                    impl.adjacents[side] = NO_ID;
                    return NO_ID;
                }
                return facet[0];
            },
            [&]( std::size_t side ) {
                const auto facet = sorted_facet( side );
                return std::array< index_t, 2 >{ facet[1], facet[2] };
            },
            [&]( index_t s0, index_t s1 ) {
                const auto p0 = s0 / 4;
                const auto p1 = s1 / 4;
                // Two facets of one tetrahedron are not linked to each other.
                if( p0 != p1 )
                {
                    // Both slots are written, so each link is recorded on both sides.
                    impl.adjacents[s0] = p1;
                    impl.adjacents[s1] = p0;
                }
            } );
        // Seeds are repaired after the adjacencies are rebuilt.
        impl.repair_seeds();
    }

    template < index_t dimension >
    void SolidMeshBuilder< dimension >::associate_polyhedron_vertex_to_vertex(
        const PolyhedronVertex& polyhedron_vertex, index_t vertex )
    {
        auto& impl = *mesh_.impl_;
        constexpr auto where =
            "SolidMeshBuilder::associate_polyhedron_vertex_to_vertex";
        detail::check_index( vertex, impl.vertices.nb(), where, "vertex" );
        impl.check_local( polyhedron_vertex.polyhedron,
            polyhedron_vertex.vertex, where, "local vertex" );
        // The seed must name an active corner that really holds the vertex. Otherwise it throws,
        // before seeds is changed.
        if( !impl.active( polyhedron_vertex.polyhedron )
            || impl.vertex(
                   polyhedron_vertex.polyhedron, polyhedron_vertex.vertex )
                   != vertex )
        {
            throw lumbra_exception( "[", where, "] Polyhedron vertex ",
                polyhedron_vertex.polyhedron, " ", polyhedron_vertex.vertex,
                " is inactive or does not hold vertex ", vertex );
        }
        impl.seeds[vertex] = polyhedron_vertex;
    }

    template < index_t dimension >
    void SolidMeshBuilder< dimension >::deactivate_polyhedron(
        index_t polyhedron )
    {
        auto& impl = *mesh_.impl_;
        detail::check_index( polyhedron, impl.nb_polyhedra(),
            "SolidMeshBuilder::deactivate_polyhedron", "polyhedron" );
        if( !impl.active( polyhedron ) )
        {
            // Deactivating twice does nothing.
            return;
        }
        for( local_index_t k = 0; k < 4; k++ )
        {
            impl.release_seed( polyhedron, k );
        }
        for( local_index_t f = 0; f < 4; f++ )
        {
            // Neighbours' slots that point back here become border. The slots of this tetrahedron
            // itself keep their values.
            const auto adjacent = impl.adjacents[4 * polyhedron + f];
            if( adjacent == NO_ID || adjacent == polyhedron )
            {
                continue;
            }
            for( local_index_t back = 0; back < 4; back++ )
            {
                if( impl.adjacents[4 * adjacent + back] == polyhedron )
                {
                    impl.adjacents[4 * adjacent + back] = NO_ID;
                }
            }
        }
        // The tetrahedron stays in storage. delete_inactive_elements removes it later.
        impl.inactive[polyhedron] = 1;
    }

    template < index_t dimension >
    std::vector< index_t > SolidMeshBuilder< dimension >::delete_polyhedra(
        const std::vector< bool >& to_delete )
    {
        auto& impl = *mesh_.impl_;
        // Example: deleting tetrahedron 1 of 3 gives old2new {0, NO_ID, 1}.
        auto old2new = detail::old2new_from_flags( to_delete,
            impl.nb_polyhedra(), "SolidMeshBuilder::delete_polyhedra" );
        impl.polyhedron_attributes.permute_elements( old2new );
        detail::compact( impl.tetrahedra, old2new );
        // The stride of 4 moves each tetrahedron's four adjacency slots as one block.
        detail::compact( impl.adjacents, old2new, 4 );
        detail::compact( impl.inactive, old2new );
        // Adjacency values are renumbered after compaction, so the stored neighbour ids follow the
        // new numbering.
        detail::renumber( impl.adjacents, old2new );
        // Seeds are renumbered to the new tetrahedron indices and then repaired.
        impl.renumber_seeds( old2new );
        impl.repair_seeds();
        return old2new;
    }

    template < index_t dimension >
    std::vector< index_t >
    SolidMeshBuilder< dimension >::delete_inactive_elements()
    {
        const auto& inactive = mesh_.impl_->inactive;
        // Each nonzero inactive flag becomes a deletion flag.
        return delete_polyhedra(
            std::vector< bool >( inactive.begin(), inactive.end() ) );
    }

    template < index_t dimension >
    std::vector< index_t > SolidMeshBuilder< dimension >::delete_vertices(
        const std::vector< bool >& to_delete )
    {
        auto& impl = *mesh_.impl_;
        auto old2new = detail::old2new_from_flags( to_delete,
            impl.vertices.nb(), "SolidMeshBuilder::delete_vertices" );
        // Every tetrahedron is checked, inactive ones included, and the mesh is only changed when
        // none of them uses a flagged vertex.
        for( index_t p = 0; p < impl.nb_polyhedra(); p++ )
        {
            for( const auto vertex : impl.tetrahedra[p] )
            {
                if( old2new[vertex] == NO_ID )
                {
                    throw lumbra_exception(
                        "[SolidMeshBuilder::delete_vertices] Vertex ", vertex,
                        " is still used by polyhedron ", p );
                }
            }
        }
        impl.vertices.remove( old2new );
        // Seeds are compacted with the same map, so they stay one per vertex.
        detail::compact( impl.seeds, old2new );
        for( auto& corners : impl.tetrahedra )
        {
            // Corner ids are rewritten to the new vertex numbering.
            detail::renumber( corners, old2new );
        }
        return old2new;
    }

    template < index_t dimension >
    std::vector< index_t >
    SolidMeshBuilder< dimension >::delete_isolated_vertices()
    {
        const auto& impl = *mesh_.impl_;
        std::vector< bool > isolated( impl.vertices.nb(), true );
        // Vertices of inactive tetrahedra count as used, so they are kept.
        for( const auto& corners : impl.tetrahedra )
        {
            for( const auto vertex : corners )
            {
                isolated[vertex] = false;
            }
        }
        return delete_vertices( isolated );
    }

    template < index_t dimension >
    TetrahedralSolidBuilder< dimension >::TetrahedralSolidBuilder(
        TetrahedralSolid< dimension >& mesh )
        : SolidMeshBuilder< dimension >( mesh )
    {
    }

    template < index_t dimension >
    TetrahedralSolidBuilder< dimension >::~TetrahedralSolidBuilder() = default;

    template < index_t dimension >
    std::unique_ptr< TetrahedralSolidBuilder< dimension > >
    TetrahedralSolidBuilder< dimension >::create(
        TetrahedralSolid< dimension >& mesh )
    {
        return std::make_unique< TetrahedralSolidBuilder >( mesh );
    }

    template < index_t dimension >
    index_t TetrahedralSolidBuilder< dimension >::create_tetrahedron(
        const std::array< index_t, 4 >& vertices )
    {
        auto& impl = this->impl();
        // All four ids are checked before anything is appended, so a bad id leaves the mesh
        // unchanged. Repeated ids are accepted.
        for( const auto vertex : vertices )
        {
            detail::check_index( vertex, impl.vertices.nb(),
                "TetrahedralSolidBuilder::create_tetrahedron", "vertex" );
        }
        // The new index is the old count. With 3 tetrahedra it is 3, and its adjacency slots are
        // 12 to 15.
        const auto tetrahedron = impl.nb_polyhedra();
        impl.tetrahedra.push_back( vertices );
        // New facets start as border until adjacencies are set or computed.
        impl.adjacents.resize( impl.adjacents.size() + 4, NO_ID );
        impl.inactive.push_back( 0 );
        impl.polyhedron_attributes.resize( tetrahedron + 1 );
        for( local_index_t k = 0; k < 4; k++ )
        {
            // Each corner is offered as a seed for its vertex.
            impl.offer_seed( tetrahedron, k );
        }
        return tetrahedron;
    }

    template class SolidMesh< 3 >;
    template class TetrahedralSolid< 3 >;
    template class SolidMeshBuilder< 3 >;
    template class TetrahedralSolidBuilder< 3 >;
} // namespace morvel
