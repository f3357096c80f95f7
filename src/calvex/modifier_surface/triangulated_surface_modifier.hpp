#pragma once
// Edits of one triangulated surface through its builder, tracking vertex
// merges (VertexSetModifier): edge collapses, triangle splits and the
// cleaning that drops what edits deactivated.
//
// The active state of a triangle lives in the mesh: is_triangle_active is
// false for a triangle replaced by any editor of the mesh (this modifier,
// another modifier, the model modifiers, the cutter) since the last
// cleaning.
//
// The mesh and the builder must outlive the modifier. Not thread safe: one
// thread edits a mesh at a time. Edits of an inactive or missing triangle
// fail with LumbraException; nothing is changed then.

#include <memory>
#include <vector>

#include <calvex/modifier_surface/mapping.hpp>
#include <calvex/modifier_surface/surface_edits.hpp>
#include <calvex/modifier_surface/vertex_set_modifier.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/mesh_element.hpp>
#include <lumbra/mesh/surface_mesh_builder.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>

namespace morvel
{
    template < index_t dimension >
    class TriangulatedSurfaceModifier : public VertexSetModifier
    {
    public:
        TriangulatedSurfaceModifier(
            const TriangulatedSurface< dimension >& mesh,
            SurfaceMeshBuilder< dimension >& builder );
        ~TriangulatedSurfaceModifier() override;

        /// False for a triangle deactivated since the last cleaning;
        /// LumbraException for a triangle the mesh does not have.
        [[nodiscard]] bool is_triangle_active( index_t triangle ) const;

        /// Merges the end vertex of the edge into its start vertex, which
        /// moves to `point`; every triangle around the end vertex (in all
        /// its fans) is replaced or, when it holds the start vertex too,
        /// dropped. Returns {start vertex, {end vertex}}. No validity test:
        /// a degenerate or non-manifold outcome is built without failing.
        MultiMapping< index_t > collapse_edge(
            const PolygonEdge& edge, const Point< dimension >& point );

        /// Three triangles around a new vertex at `point`, exactly there
        /// (no snapping; see TriangulatedSurfaceEpsilonModifier for that).
        SplitTriangleRecord split_triangle(
            index_t triangle, const Point< dimension >& point );

        /// Removes the inactive triangles; vertices are kept. Returns
        /// old-to-new for triangles.
        std::vector< index_t > clean_triangles();

        /// Removes the inactive triangles and the vertices no triangle uses,
        /// renumbering the rest in order; every attribute follows and
        /// adjacencies stay valid. Ids from before are translated by the
        /// returned old-to-new mappings: updated_vertex starts afresh on
        /// the new numbering.
        SurfaceCleanMappings clean();

    protected:
        [[nodiscard]] const TriangulatedSurface< dimension >& mesh() const;
        [[nodiscard]] SurfaceMeshBuilder< dimension >& builder() const;

    private:
        struct Impl;
        std::unique_ptr< Impl > impl_;
    };

    using TriangulatedSurfaceModifier2D = TriangulatedSurfaceModifier< 2 >;
    using TriangulatedSurfaceModifier3D = TriangulatedSurfaceModifier< 3 >;
} // namespace morvel
