#pragma once
// A surface whose polygons may have any number of vertices (3 to 255).

#include <lumbra/mesh/surface_mesh.hpp>

namespace morvel
{
    template < index_t dimension >
    class PolygonalSurface : public SurfaceMesh< dimension >
    {
    public:
        PolygonalSurface();
        ~PolygonalSurface() override;

        [[nodiscard]] static std::unique_ptr< PolygonalSurface > create();
        [[nodiscard]] std::unique_ptr< PolygonalSurface > clone() const;

    private:
        [[nodiscard]] std::unique_ptr< SurfaceMesh< dimension > >
        clone_mesh() const override;
    };

    using PolygonalSurface2D = PolygonalSurface< 2 >;
    using PolygonalSurface3D = PolygonalSurface< 3 >;
} // namespace morvel
