/*
 * Declares the tetrahedral solid mesh, with an alias only for dimension 3. On top of SolidMesh it
 * adds per-tetrahedron access to the four corner points and vertex indices, and copies typed as
 * the concrete class.
 */
#pragma once
// A volume made of tetrahedra.

#include <lumbra/mesh/solid_mesh.hpp>

namespace morvel
{
    template < index_t dimension >
    class TetrahedralSolid : public SolidMesh< dimension >
    {
    public:
        TetrahedralSolid();
        ~TetrahedralSolid() override;

        [[nodiscard]] static std::unique_ptr< TetrahedralSolid > create();
        // Copy typed as TetrahedralSolid; clone_mesh below is the private override returning the
        // SolidMesh base type.
        [[nodiscard]] std::unique_ptr< TetrahedralSolid > clone() const;

        /// The four corner points in local vertex order.
        [[nodiscard]] std::array< Point< dimension >, 4 > tetrahedron(
            index_t tetrahedron ) const;
        // Same tetrahedron as tetrahedron(), as vertex indices instead of points.
        [[nodiscard]] std::array< index_t, 4 > tetrahedron_vertices(
            index_t tetrahedron ) const;

    private:
        [[nodiscard]] std::unique_ptr< SolidMesh< dimension > >
        clone_mesh() const override;
    };

    using TetrahedralSolid3D = TetrahedralSolid< 3 >;
} // namespace morvel
