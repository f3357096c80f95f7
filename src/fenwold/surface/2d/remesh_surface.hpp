#pragma once
// remesh_surface: retriangulates one flat background surface (dimension 2)
// by the advancing front, following the metric. The lock vertices become the
// first output vertices, in the order given, with `locked` origins; every
// other output vertex is made from a background vertex (`locked` false).
// Regions the front could not fill come back as remaining surfaces, in the
// order the front found them, for a later pass to fill.
//
// The background is edited in place through its builder while the front
// advances (points inserted, triangles cut, short edges collapsed): after the
// call its vertex and triangle ids no longer match the ones before, and the
// origins and remaining surfaces refer to the edited background. The
// temporary attributes of the run are removed on every exit.
//
// Runs in the caller's thread; the background, its builder and the metric
// must not be used by anyone else meanwhile. The lock vertices must be
// vertices of the background. Deterministic: the same input gives the same
// output.

#include <span>

#include <fenwold/metric/metric.hpp>
#include <fenwold/surface/common/remeshed_surface.hpp>
#include <lumbra/mesh/triangulated_surface_builder.hpp>

namespace morvel
{
    [[nodiscard]] detail::RemeshedSurface< 2 > remesh_surface(
        const TriangulatedSurface< 2 >& background,
        TriangulatedSurfaceBuilder< 2 >& builder, const Metric< 2 >& metric,
        std::span< const index_t > lock_vertices );
} // namespace morvel
