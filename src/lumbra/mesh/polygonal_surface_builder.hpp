/*
 * Declares the builder for PolygonalSurface; it adds only construction and a factory, and every
 * edit comes from SurfaceMeshBuilder.
 */
#pragma once
// Edits of a PolygonalSurface: the SurfaceMeshBuilder edits.

#include <lumbra/mesh/polygonal_surface.hpp>
#include <lumbra/mesh/surface_mesh_builder.hpp>

namespace morvel
{
    template < index_t dimension >
    class PolygonalSurfaceBuilder : public SurfaceMeshBuilder< dimension >
    {
    public:
        explicit PolygonalSurfaceBuilder( PolygonalSurface< dimension >& mesh );
        ~PolygonalSurfaceBuilder() override;

        // Returns an owned builder over the given surface.
        [[nodiscard]] static std::unique_ptr< PolygonalSurfaceBuilder > create(
            PolygonalSurface< dimension >& mesh );
    };

    using PolygonalSurfaceBuilder2D = PolygonalSurfaceBuilder< 2 >;
    using PolygonalSurfaceBuilder3D = PolygonalSurfaceBuilder< 3 >;
} // namespace morvel
