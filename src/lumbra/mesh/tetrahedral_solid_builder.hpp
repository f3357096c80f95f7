#pragma once
// Edits of a TetrahedralSolid: the SolidMeshBuilder edits plus tetrahedron
// creation.

#include <array>

#include <lumbra/mesh/solid_mesh_builder.hpp>
#include <lumbra/mesh/tetrahedral_solid.hpp>

namespace morvel
{
    template < index_t dimension >
    class TetrahedralSolidBuilder : public SolidMeshBuilder< dimension >
    {
    public:
        explicit TetrahedralSolidBuilder( TetrahedralSolid< dimension >& mesh );
        ~TetrahedralSolidBuilder() override;

        [[nodiscard]] static std::unique_ptr< TetrahedralSolidBuilder > create(
            TetrahedralSolid< dimension >& mesh );

        /// A new tetrahedron of the four vertices in order, without
        /// adjacency; returns its index.
        index_t create_tetrahedron( const std::array< index_t, 4 >& vertices );
    };

    using TetrahedralSolidBuilder3D = TetrahedralSolidBuilder< 3 >;
} // namespace morvel
