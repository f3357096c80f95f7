/*
 * Keeps a curve's vertices, edge end pairs, per-edge inactive flags, per-vertex lists of attached
 * edge ends and edge attributes in a private Impl. EdgedCurve only reads that Impl;
 * EdgedCurveBuilder, a friend, writes it. The builder keeps `around` in step with `edges`: each
 * end change removes the end from its old vertex's list and appends it to the new one, and vertex
 * creation grows `around`. Deactivation only sets a flag, so edges_around_vertex hides the edge
 * while the other queries still see it. Deletions compact every per-element array with one
 * old-to-new mapping, then renumber the indices stored in the other arrays.
 */
#include <lumbra/mesh/edged_curve.hpp>
#include <lumbra/mesh/edged_curve_builder.hpp>

#include <algorithm>

#include <absl/container/inlined_vector.h>

#include <lumbra/mesh/internal/element_storage.hpp>

namespace morvel
{
    template < index_t dimension >
    struct EdgedCurve< dimension >::Impl
    {
        // The vertex storage and the attribute managers go through their own copy(). `around` can
        // be copied as it stands because it holds edge and local indices, and the copied edges
        // keep the same numbering.
        void copy( const Impl& other )
        {
            vertices.copy( other.vertices );
            edges = other.edges;
            inactive = other.inactive;
            around = other.around;
            edge_attributes.copy( other.edge_attributes );
        }

        detail::VertexStorage< dimension > vertices;
        std::vector< std::array< index_t, 2 > > edges;
        // One byte per edge: 0 while active, 1 after deactivate_edge. create_edges and compact
        // keep it the same length as `edges`.
        std::vector< std::uint8_t > inactive;
        // Every edge end attached to each vertex, active or not, in
        // attachment order. Room for three ends in place: a split leaves
        // the deactivated edge beside the two new ones at each of its ends
        // until the mesh is cleaned.
        std::vector< absl::InlinedVector< EdgeVertex, 3 > > around;
        // Mutable so that the const accessor can hand out a writable manager.
        mutable AttributeManager edge_attributes;
    };

    template < index_t dimension >
    EdgedCurve< dimension >::EdgedCurve() : impl_( std::make_unique< Impl >() )
    {
    }

    template < index_t dimension >
    EdgedCurve< dimension >::~EdgedCurve() = default;

    template < index_t dimension >
    std::unique_ptr< EdgedCurve< dimension > > EdgedCurve< dimension >::create()
    {
        return std::make_unique< EdgedCurve >();
    }

    template < index_t dimension >
    std::unique_ptr< EdgedCurve< dimension > >
    EdgedCurve< dimension >::clone() const
    {
        auto copy = std::make_unique< EdgedCurve >();
        // Fills a fresh Impl instead of sharing this one, so edits to the clone leave the source
        // unchanged.
        copy->impl_->copy( *impl_ );
        return copy;
    }

    template < index_t dimension >
    index_t EdgedCurve< dimension >::nb_vertices() const
    {
        return impl_->vertices.nb();
    }

    template < index_t dimension >
    AttributeManager& EdgedCurve< dimension >::vertex_attribute_manager() const
    {
        return impl_->vertices.attributes;
    }

    template < index_t dimension >
    const Point< dimension >& EdgedCurve< dimension >::point(
        index_t vertex ) const
    {
        return impl_->vertices.points[vertex];
    }

    template < index_t dimension >
    BoundingBox< dimension > EdgedCurve< dimension >::bounding_box() const
    {
        return impl_->vertices.bounding_box();
    }

    template < index_t dimension >
    index_t EdgedCurve< dimension >::nb_edges() const
    {
        return static_cast< index_t >( impl_->edges.size() );
    }

    template < index_t dimension >
    AttributeManager& EdgedCurve< dimension >::edge_attribute_manager() const
    {
        return impl_->edge_attributes;
    }

    template < index_t dimension >
    index_t EdgedCurve< dimension >::edge_vertex(
        const EdgeVertex& edge_vertex ) const
    {
        return impl_->edges[edge_vertex.edge][edge_vertex.vertex];
    }

    template < index_t dimension >
    std::array< index_t, 2 > EdgedCurve< dimension >::edge_vertices(
        index_t edge ) const
    {
        return impl_->edges[edge];
    }

    template < index_t dimension >
    EdgesAroundVertex EdgedCurve< dimension >::edges_around_vertex(
        index_t vertex ) const
    {
        EdgesAroundVertex result;
        // Keeps the stored order and skips deactivated edges. For example, around =
        // {3,1},{5,0},{6,0} with edge 3 inactive gives {5,0},{6,0}.
        for( const auto& edge_vertex : impl_->around[vertex] )
        {
            if( impl_->inactive[edge_vertex.edge] == 0 )
            {
                result.push_back( edge_vertex );
            }
        }
        return result;
    }

    template < index_t dimension >
    Segment< dimension > EdgedCurve< dimension >::segment( index_t edge ) const
    {
        const auto& ends = impl_->edges[edge];
        // Both ends must already be set, because NO_ID is not a valid index into points.
        // edge_length and edge_barycenter carry the same requirement.
        return Segment< dimension >{ point( ends[0] ), point( ends[1] ) };
    }

    template < index_t dimension >
    double EdgedCurve< dimension >::edge_length( index_t edge ) const
    {
        return segment( edge ).length();
    }

    template < index_t dimension >
    Point< dimension > EdgedCurve< dimension >::edge_barycenter(
        index_t edge ) const
    {
        return segment( edge ).barycenter();
    }

    template < index_t dimension >
    bool EdgedCurve< dimension >::is_edge_active( index_t edge ) const
    {
        return impl_->inactive[edge] == 0;
    }

    template < index_t dimension >
    EdgedCurveBuilder< dimension >::EdgedCurveBuilder(
        EdgedCurve< dimension >& mesh )
        : VertexSetBuilder< dimension >( mesh.impl_->vertices ), mesh_( mesh )
    {
    }

    template < index_t dimension >
    EdgedCurveBuilder< dimension >::~EdgedCurveBuilder() = default;

    template < index_t dimension >
    void EdgedCurveBuilder< dimension >::create_vertex_data( index_t nb )
    {
        auto& impl = *mesh_.impl_;
        detail::reserve_for_growth( impl.around, impl.around.size() + nb );
        // `around` must have one entry per vertex, so it grows by the same count as the vertex
        // storage.
        impl.around.resize( impl.around.size() + nb );
    }

    template < index_t dimension >
    std::unique_ptr< EdgedCurveBuilder< dimension > >
    EdgedCurveBuilder< dimension >::create( EdgedCurve< dimension >& mesh )
    {
        return std::make_unique< EdgedCurveBuilder >( mesh );
    }

    template < index_t dimension >
    index_t EdgedCurveBuilder< dimension >::create_edge(
        index_t v0, index_t v1 )
    {
        auto& impl = *mesh_.impl_;
        // Both vertices are checked before any edge exists, so a bad index throws without leaving
        // a half-built edge behind.
        detail::check_index( v0, impl.vertices.nb(),
            "EdgedCurveBuilder::create_edge", "vertex" );
        detail::check_index( v1, impl.vertices.nb(),
            "EdgedCurveBuilder::create_edge", "vertex" );
        const auto edge = create_edges( 1 );
        // The new ends are still NO_ID, so set_edge_vertex only appends them to the vertices'
        // lists.
        set_edge_vertex( { edge, 0 }, v0 );
        set_edge_vertex( { edge, 1 }, v1 );
        return edge;
    }

    template < index_t dimension >
    index_t EdgedCurveBuilder< dimension >::create_edges( index_t nb )
    {
        auto& impl = *mesh_.impl_;
        const auto first = static_cast< index_t >( impl.edges.size() );
        detail::reserve_for_growth( impl.edges, first + nb );
        detail::reserve_for_growth( impl.inactive, first + nb );
        // New edges start with both ends NO_ID and active. The edge attributes are resized so that
        // their indices match the edges.
        impl.edges.resize( first + nb, { NO_ID, NO_ID } );
        impl.inactive.resize( first + nb, 0 );
        impl.edge_attributes.resize( first + nb );
        return first;
    }

    template < index_t dimension >
    void EdgedCurveBuilder< dimension >::set_edge_vertex(
        const EdgeVertex& edge_vertex, index_t vertex )
    {
        auto& impl = *mesh_.impl_;
        constexpr auto where = "EdgedCurveBuilder::set_edge_vertex";
        detail::check_index(
            edge_vertex.edge, impl.edges.size(), where, "edge" );
        detail::check_index( edge_vertex.vertex, 2, where, "local vertex" );
        detail::check_index( vertex, impl.vertices.nb(), where, "vertex" );
        auto& end = impl.edges[edge_vertex.edge][edge_vertex.vertex];
        // An unset end is in no list. Otherwise the end leaves its old vertex's list. For example,
        // moving {4,1} from vertex 2 to vertex 7 erases it from around[2] and appends it to
        // around[7]. Setting the same vertex again moves the end to the back of that list.
        if( end != NO_ID )
        {
            auto& old_around = impl.around[end];
            const auto found =
                std::find( old_around.begin(), old_around.end(), edge_vertex );
            if( found != old_around.end() )
            {
                old_around.erase( found );
            }
        }
        end = vertex;
        impl.around[vertex].push_back( edge_vertex );
    }

    template < index_t dimension >
    void EdgedCurveBuilder< dimension >::deactivate_edge( index_t edge )
    {
        auto& impl = *mesh_.impl_;
        detail::check_index( edge, impl.edges.size(),
            "EdgedCurveBuilder::deactivate_edge", "edge" );
        // Only the flag changes. The end stays in `around`, so the vertex still counts as used for
        // delete_vertices and delete_isolated_vertices.
        impl.inactive[edge] = 1;
    }

    template < index_t dimension >
    std::vector< index_t > EdgedCurveBuilder< dimension >::delete_edges(
        const std::vector< bool >& to_delete )
    {
        auto& impl = *mesh_.impl_;
        // Throws unless there is exactly one flag per edge, and does so before anything changes.
        // Flags {false,true,false} give {0,NO_ID,1}.
        auto old2new = detail::old2new_from_flags(
            to_delete, impl.edges.size(), "EdgedCurveBuilder::delete_edges" );
        // Attributes, edges and flags are all compacted with the same mapping, so edge 2 keeps its
        // values when it becomes edge 1.
        impl.edge_attributes.permute_elements( old2new );
        detail::compact( impl.edges, old2new );
        detail::compact( impl.inactive, old2new );
        for( auto& around : impl.around )
        {
            // Ends of removed edges are dropped, then the surviving ends take their new edge
            // numbers. remove_if keeps the attachment order.
            around.erase( std::remove_if( around.begin(), around.end(),
                              [&]( const EdgeVertex& edge_vertex ) {
                                  return old2new[edge_vertex.edge] == NO_ID;
                              } ),
                around.end() );
            for( auto& edge_vertex : around )
            {
                edge_vertex.edge = old2new[edge_vertex.edge];
            }
        }
        return old2new;
    }

    template < index_t dimension >
    std::vector< index_t >
    EdgedCurveBuilder< dimension >::delete_inactive_elements()
    {
        const auto& inactive = mesh_.impl_->inactive;
        // Any nonzero byte is a deletion flag.
        return delete_edges(
            std::vector< bool >( inactive.begin(), inactive.end() ) );
    }

    template < index_t dimension >
    std::vector< index_t > EdgedCurveBuilder< dimension >::delete_vertices(
        const std::vector< bool >& to_delete )
    {
        auto& impl = *mesh_.impl_;
        auto old2new = detail::old2new_from_flags( to_delete,
            impl.vertices.nb(), "EdgedCurveBuilder::delete_vertices" );
        // Every flagged vertex is checked before any array is touched, so the exception leaves the
        // mesh as it was. Ends of inactive edges count as uses too.
        for( index_t v = 0; v < old2new.size(); v++ )
        {
            if( old2new[v] == NO_ID && !impl.around[v].empty() )
            {
                throw lumbra_exception(
                    "[EdgedCurveBuilder::delete_vertices] Vertex ", v,
                    " is still used by edge ", impl.around[v].front().edge );
            }
        }
        // Points, vertex attributes and `around` are compacted with one mapping. The edge ends are
        // then renumbered, and unset ends stay NO_ID.
        impl.vertices.remove( old2new );
        detail::compact( impl.around, old2new );
        for( auto& ends : impl.edges )
        {
            detail::renumber( ends, old2new );
        }
        return old2new;
    }

    template < index_t dimension >
    std::vector< index_t >
    EdgedCurveBuilder< dimension >::delete_isolated_vertices()
    {
        const auto& around = mesh_.impl_->around;
        std::vector< bool > isolated( around.size() );
        for( std::size_t v = 0; v < around.size(); v++ )
        {
            // Ends of inactive edges make a vertex non-isolated, so call delete_inactive_elements
            // first to free such vertices.
            isolated[v] = around[v].empty();
        }
        return delete_vertices( isolated );
    }

    // Only dimensions 2 and 3 are instantiated here. Other dimensions would find no definitions at
    // link time.
    template class EdgedCurve< 2 >;
    template class EdgedCurve< 3 >;
    template class EdgedCurveBuilder< 2 >;
    template class EdgedCurveBuilder< 3 >;
} // namespace morvel
