/*
 * Wraps a VertexStorage behind a private Impl, so PointSet reads points, attributes and bounds
 * from one object. PointSetBuilder is a friend and hands that storage to its VertexSetBuilder
 * base, so vertex edits land directly in the mesh. Deleting vertices compacts the storage and
 * returns the old-to-new map. Only dimensions 2 and 3 are instantiated.
 */
#include <lumbra/mesh/point_set.hpp>
#include <lumbra/mesh/point_set_builder.hpp>

#include <lumbra/mesh/internal/element_storage.hpp>

namespace morvel
{
    template < index_t dimension >
    struct PointSet< dimension >::Impl
    {
        // Holds the points, their count, the vertex attributes and the bounding box used by every
        // query below.
        detail::VertexStorage< dimension > vertices;
    };

    template < index_t dimension >
    PointSet< dimension >::PointSet() : impl_( std::make_unique< Impl >() )
    {
    }

    template < index_t dimension >
    PointSet< dimension >::~PointSet() = default;

    template < index_t dimension >
    std::unique_ptr< PointSet< dimension > > PointSet< dimension >::create()
    {
        return std::make_unique< PointSet >();
    }

    template < index_t dimension >
    std::unique_ptr< PointSet< dimension > >
    PointSet< dimension >::clone() const
    {
        auto copy = std::make_unique< PointSet >();
        // Deep copy: a new empty set takes a copy of the whole storage, attributes included.
        copy->impl_->vertices.copy( impl_->vertices );
        return copy;
    }

    template < index_t dimension >
    index_t PointSet< dimension >::nb_vertices() const
    {
        return impl_->vertices.nb();
    }

    template < index_t dimension >
    AttributeManager& PointSet< dimension >::vertex_attribute_manager() const
    {
        return impl_->vertices.attributes;
    }

    template < index_t dimension >
    const Point< dimension >& PointSet< dimension >::point(
        index_t vertex ) const
    {
        // Indexes without a check, so the caller keeps vertex below nb_vertices().
        return impl_->vertices.points[vertex];
    }

    template < index_t dimension >
    BoundingBox< dimension > PointSet< dimension >::bounding_box() const
    {
        return impl_->vertices.bounding_box();
    }

    // The base builder is given the mesh's own vertex storage, so its vertex edits change this
    // mesh.
    template < index_t dimension >
    PointSetBuilder< dimension >::PointSetBuilder( PointSet< dimension >& mesh )
        : VertexSetBuilder< dimension >( mesh.impl_->vertices ), mesh_( mesh )
    {
    }

    template < index_t dimension >
    PointSetBuilder< dimension >::~PointSetBuilder() = default;

    // Nothing extra grows with the vertex count here.
    template < index_t dimension >
    void PointSetBuilder< dimension >::create_vertex_data( index_t )
    {
        // A point set keeps nothing else per vertex.
    }

    template < index_t dimension >
    std::unique_ptr< PointSetBuilder< dimension > >
    PointSetBuilder< dimension >::create( PointSet< dimension >& mesh )
    {
        return std::make_unique< PointSetBuilder >( mesh );
    }

    template < index_t dimension >
    std::vector< index_t > PointSetBuilder< dimension >::delete_vertices(
        const std::vector< bool >& to_delete )
    {
        auto& vertices = mesh_.impl_->vertices;
        // Flags {false, true, false} give {0, NO_ID, 1}: kept vertices take the next new index in
        // order.
        auto old2new = detail::old2new_from_flags(
            to_delete, vertices.nb(), "PointSetBuilder::delete_vertices" );
        // Points and attributes are compacted with the same map that is returned.
        vertices.remove( old2new );
        return old2new;
    }

    // Only these dimensions are compiled, so other dimensions fail at link time.
    template class PointSet< 2 >;
    template class PointSet< 3 >;
    template class PointSetBuilder< 2 >;
    template class PointSetBuilder< 3 >;
} // namespace morvel
