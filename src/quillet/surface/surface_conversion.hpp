#pragma once
// A flat copy of a triangulated surface in space, placed by a vertex
// attribute of 2D positions (as written by compute_LSCM_parameterization).
//
// convert_surface3d_into_2d returns a new TriangulatedSurface<2> with the
// same vertices (same ids, each at the attribute's position) and the same
// triangles (same ids and corners, inactive triangles kept inactive), whose
// active triangles are adjacent exactly where they are in the given mesh.
// No attribute is copied.
//
// Failures: the platform's LumbraException when the mesh has no vertex
// attribute of that name holding Point2D values.

#include <memory>
#include <string_view>

#include <lumbra/mesh/triangulated_surface.hpp>

namespace morvel
{
    [[nodiscard]] std::unique_ptr< TriangulatedSurface< 2 > >
    convert_surface3d_into_2d(
        const TriangulatedSurface< 3 >& mesh, std::string_view attribute );
} // namespace morvel
