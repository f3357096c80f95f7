#pragma once
// The part shared by the components that own one mesh of a given kind
// (Corner, Line, Surface, Block). The mesh is read through mesh(); it is
// edited and replaced only through the model builders.

#include <memory>

#include <lumbra/model/component.hpp>

namespace morvel
{
    namespace detail
    {
        class ComponentAccess;

        template < index_t dimension, typename Mesh >
        class MeshComponent : public Component< dimension >
        {
            friend class ComponentAccess;

        public:
            using MeshType = Mesh;

            ~MeshComponent() override;

            [[nodiscard]] const Mesh& mesh() const;

            /// The same as mesh().
            [[nodiscard]] const Mesh& get_mesh() const
            {
                return mesh();
            }

        protected:
            /// The mesh must not be null.
            MeshComponent( ComponentType type, const uuid& id,
                std::unique_ptr< Mesh > mesh );

        private:
            [[nodiscard]] Mesh& modifiable_mesh();

            /// Installs the new (non-null) mesh and hands back the old one.
            std::unique_ptr< Mesh > replace_mesh(
                std::unique_ptr< Mesh > mesh );

        private:
            struct Impl;
            std::unique_ptr< Impl > impl_;
        };
    } // namespace detail
} // namespace morvel
