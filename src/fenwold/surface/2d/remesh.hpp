#pragma once
// The surface stage of a Section remeshing run: every background surface,
// or every listed one, is retriangulated by the metric into its output twin
// (whose mesh must be empty), one pool task per surface; the vertices the
// corner and line stages placed on its boundary and internal lines and at
// its internal corners are kept and tied to the same output unique
// vertices. Each surface is remeshed by the advancing front, and what the
// front leaves open is filled from the front's vertices. A continuation
// then ties the vertices of every new output surface to unique vertices,
// one surface at a time in list order (new unique vertices for the inner
// ones). Progress "Remeshing Surfaces", one step per surface.
//
// Runs after remesh_corners and remesh_lines (every boundary and internal
// line must carry "remeshed_line_attribute"). The background surface meshes
// are edited in place and stay edited. The caller's thread waits; nothing
// else may use the context meanwhile.
//
// Failures: a listed uuid that names no background surface, or that is
// listed twice, fails with LumbraException before any surface is touched.
// Otherwise every surface runs; then the exception of the first failing
// surface in list order reaches the caller, after the surfaces before it
// are tied to unique vertices. It and the surfaces after it keep their
// output meshes, untied. Nothing is rolled back.

#include <span>

#include <lumbra/basic/uuid.hpp>

#include <fenwold/core/remeshing_data.hpp>

namespace morvel
{
    /// Every background surface, in model order.
    void remesh_surfaces(
        RemeshingData< Section, SectionGeometricModifier >& data );
    /// The listed background surfaces, in the order given.
    void remesh_surfaces(
        RemeshingData< Section, SectionGeometricModifier >& data,
        std::span< const uuid > surfaces );
} // namespace morvel
