#pragma once
// Edits of a TriangulatedSurface: the SurfaceMeshBuilder edits plus triangle
// creation.

#include <array>

#include <lumbra/mesh/surface_mesh_builder.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>

namespace morvel
{
    template < index_t dimension >
    class TriangulatedSurfaceBuilder : public SurfaceMeshBuilder< dimension >
    {
    public:
        explicit TriangulatedSurfaceBuilder(
            TriangulatedSurface< dimension >& mesh );
        ~TriangulatedSurfaceBuilder() override;

        [[nodiscard]] static std::unique_ptr< TriangulatedSurfaceBuilder >
        create( TriangulatedSurface< dimension >& mesh );

        /// A new triangle of the three vertices in order; returns its index.
        index_t create_triangle( const std::array< index_t, 3 >& vertices );
    };

    using TriangulatedSurfaceBuilder2D = TriangulatedSurfaceBuilder< 2 >;
    using TriangulatedSurfaceBuilder3D = TriangulatedSurfaceBuilder< 3 >;
} // namespace morvel
