#pragma once
// Vertex edits shared by the builders of every mesh kind.

#include <lumbra/geometry/point.hpp>

namespace morvel
{
    namespace detail
    {
        template < index_t dimension >
        struct VertexStorage;
    }

    template < index_t dimension >
    class VertexSetBuilder
    {
    public:
        virtual ~VertexSetBuilder();
        VertexSetBuilder( const VertexSetBuilder& ) = delete;
        VertexSetBuilder& operator=( const VertexSetBuilder& ) = delete;

        /// Index of the new vertex, placed at the point.
        index_t create_point( const Point< dimension >& point );
        /// A new vertex at the origin.
        index_t create_vertex();
        /// n new vertices at the origin, numbered on from nb_vertices();
        /// returns the first index. New vertices get each attribute's
        /// default.
        index_t create_vertices( index_t nb );
        /// LumbraException for a vertex that does not exist.
        void set_point( index_t vertex, const Point< dimension >& point );

    protected:
        explicit VertexSetBuilder(
            detail::VertexStorage< dimension >& vertices );

    private:
        /// Grows the per-vertex data of the mesh kind by nb vertices.
        virtual void create_vertex_data( index_t nb ) = 0;

    private:
        detail::VertexStorage< dimension >& vertices_;
    };
} // namespace morvel
