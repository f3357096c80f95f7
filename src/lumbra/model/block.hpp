#pragma once
// A block of a three-dimensional model: a component whose mesh is a
// SolidMesh (a TetrahedralSolid).

#include <lumbra/mesh/solid_mesh.hpp>
#include <lumbra/model/mesh_component.hpp>

namespace morvel
{
    template < index_t dimension >
    class Block final
        : public detail::MeshComponent< dimension, SolidMesh< dimension > >
    {
        static_assert( dimension == 3 );
        friend class detail::ComponentAccess;

    public:
        ~Block() override;

        /// "Block".
        [[nodiscard]] static ComponentType component_type_static();

    private:
        Block( const uuid& id, std::unique_ptr< SolidMesh< dimension > > mesh );
    };

    using Block3D = Block< 3 >;
} // namespace morvel
