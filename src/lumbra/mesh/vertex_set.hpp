#pragma once
// What every mesh offers about its vertices whatever its kind and
// dimension: their number and their attributes.

#include <lumbra/basic/types.hpp>
#include <lumbra/mesh/attribute_manager.hpp>

namespace morvel
{
    class VertexSet
    {
    public:
        virtual ~VertexSet() = default;
        VertexSet( const VertexSet& ) = delete;
        VertexSet& operator=( const VertexSet& ) = delete;

        [[nodiscard]] virtual index_t nb_vertices() const = 0;

        /// Mutable through a const mesh: attribute values are data about
        /// the mesh, not part of it.
        [[nodiscard]] virtual AttributeManager&
        vertex_attribute_manager() const = 0;

    protected:
        VertexSet() = default;
    };
} // namespace morvel
