/*
 * Declares the surface mesh made only of triangles, with aliases for 2D and 3D. On top of
 * SurfaceMesh it adds per-triangle geometry: a Triangle value, its three vertex indices and its
 * area. It also gives copies typed as the concrete class.
 */
#pragma once
// A surface made of triangles only.

#include <lumbra/geometry/triangle.hpp>
#include <lumbra/mesh/surface_mesh.hpp>

namespace morvel
{
    template < index_t dimension >
    class TriangulatedSurface : public SurfaceMesh< dimension >
    {
    public:
        TriangulatedSurface();
        ~TriangulatedSurface() override;

        [[nodiscard]] static std::unique_ptr< TriangulatedSurface > create();
        [[nodiscard]] std::unique_ptr< TriangulatedSurface > clone() const;

        [[nodiscard]] Triangle< dimension > triangle( index_t triangle ) const;
        // Vertex indices of the triangle that triangle() returns as geometry.
        [[nodiscard]] std::array< index_t, 3 > triangle_vertices(
            index_t triangle ) const;
        // Area comes back as a double in both the 2D and 3D aliases.
        [[nodiscard]] double triangle_area( index_t triangle ) const;

    private:
        // Private override of the SurfaceMesh virtual copy, returning the base type; clone() is
        // the public copy typed as TriangulatedSurface.
        [[nodiscard]] std::unique_ptr< SurfaceMesh< dimension > >
        clone_mesh() const override;
    };

    using TriangulatedSurface2D = TriangulatedSurface< 2 >;
    using TriangulatedSurface3D = TriangulatedSurface< 3 >;
} // namespace morvel
