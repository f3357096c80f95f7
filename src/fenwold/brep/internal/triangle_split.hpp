#pragma once
// The two surface-level edits the thin-block repair makes on one output
// surface mesh: the split of one triangle at a point into three triangles
// around a new vertex, and the removal of the triangles such edits leave
// inactive.
//
// Kept apart from the repair so that it can join the surface modifier
// library as TriangulatedSurfaceModifier<3>::split_triangle and
// clean_triangles; nothing here knows about models or unique vertices.
//
// Not thread safe: one editor at a time per mesh.

#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/surface_mesh_builder.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>

namespace morvel::detail
{
    /// Replaces the active triangle (a, b, c) by (a, b, n), (b, c, n) and
    /// (c, a, n) around a new vertex n at `point` (wherever the point lies),
    /// which it returns. The old triangle stays in the mesh, inactive, and
    /// the new ones take its assignable values and its outer adjacencies.
    /// LumbraException "[TriangulatedSurfaceModifier::split_triangle]
    /// Triangle <t> is not active" for an inactive or missing triangle.
    index_t split_triangle( const TriangulatedSurface3D& mesh,
        SurfaceMeshBuilder3D& builder,
        index_t triangle,
        const Point3D& point );

    /// Removes the inactive triangles and renumbers the others in order;
    /// vertices are kept.
    void clean_triangles( SurfaceMeshBuilder3D& builder );
} // namespace morvel::detail
