#pragma once
// A surface of a model: a component whose mesh is a SurfaceMesh, either a
// TriangulatedSurface (the default) or a PolygonalSurface.

#include <lumbra/mesh/surface_mesh.hpp>
#include <lumbra/model/mesh_component.hpp>

namespace morvel
{
    /// The kinds of mesh a surface may own.
    enum class SurfaceMeshType
    {
        triangulated,
        polygonal
    };

    template < index_t dimension >
    class Surface final
        : public detail::MeshComponent< dimension, SurfaceMesh< dimension > >
    {
        friend class detail::ComponentAccess;

    public:
        ~Surface() override;

        /// "Surface".
        [[nodiscard]] static ComponentType component_type_static();

        /// The kind of the current mesh.
        [[nodiscard]] SurfaceMeshType mesh_type() const;

    private:
        Surface(
            const uuid& id, std::unique_ptr< SurfaceMesh< dimension > > mesh );
    };

    using Surface2D = Surface< 2 >;
    using Surface3D = Surface< 3 >;
} // namespace morvel
