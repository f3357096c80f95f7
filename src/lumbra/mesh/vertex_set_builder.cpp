/*
 * Implements the vertex edits shared by mesh builders. Every creation goes through
 * create_vertices, which grows the shared vertex storage and then calls the virtual
 * create_vertex_data. That call lets the concrete builder grow its own per-vertex data by the same
 * count. Instantiated for 2D and 3D.
 */
#include <lumbra/mesh/vertex_set_builder.hpp>

#include <lumbra/mesh/internal/element_storage.hpp>

namespace morvel
{
    template < index_t dimension >
    VertexSetBuilder< dimension >::VertexSetBuilder(
        detail::VertexStorage< dimension >& vertices )
        : vertices_( vertices )
    {
    }

    template < index_t dimension >
    VertexSetBuilder< dimension >::~VertexSetBuilder() = default;

    template < index_t dimension >
    index_t VertexSetBuilder< dimension >::create_point(
        const Point< dimension >& point )
    {
        // `point` may be one of this mesh's points, which the growth of the
        // array moves: copied first.
        const auto copy = point;
        const auto vertex = create_vertex();
        vertices_.points[vertex] = copy;
        return vertex;
    }

    template < index_t dimension >
    index_t VertexSetBuilder< dimension >::create_vertex()
    {
        return create_vertices( 1 );
    }

    template < index_t dimension >
    index_t VertexSetBuilder< dimension >::create_vertices( index_t nb )
    {
        // Returns the first new index, numbered on from the current count: with 10 vertices and nb
        // 2 it returns 10, and the new vertices are 10 and 11.
        const auto first = vertices_.create( nb );
        // Runs after the storage has grown, so the mesh kind's per-vertex data grows by the same
        // nb.
        create_vertex_data( nb );
        return first;
    }

    template < index_t dimension >
    void VertexSetBuilder< dimension >::set_point(
        index_t vertex, const Point< dimension >& point )
    {
        // Unlike create_point, this takes an existing index, so it is checked: a missing vertex
        // throws LumbraException.
        detail::check_index(
            vertex, vertices_.nb(), "VertexSetBuilder::set_point", "vertex" );
        vertices_.points[vertex] = point;
    }

    // Only these two dimensions are instantiated, so only they link.
    template class VertexSetBuilder< 2 >;
    template class VertexSetBuilder< 3 >;
} // namespace morvel
