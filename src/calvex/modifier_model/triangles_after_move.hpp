#pragma once
// The triangles around a surface vertex as a move of that vertex would
// leave them, without making the move: what a caller compares before and
// after when it judges a move by the shape of the triangles.
//
// Reads the mesh only; any thread may call it while nobody edits the mesh.

#include <absl/container/inlined_vector.h>

#include <lumbra/geometry/point.hpp>
#include <lumbra/geometry/triangle.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>

namespace morvel
{
    /// Up to ten triangles are kept without allocation.
    template < index_t dimension >
    using TrianglesAroundVertex = absl::InlinedVector< Triangle< dimension >, 10 >;

    /// The active triangles of the vertex's fan (polygons_around_vertex
    /// order), each with the vertex's corner at `point` and its other
    /// corners where they are. Empty for a vertex without triangles.
    template < index_t dimension >
    [[nodiscard]] TrianglesAroundVertex< dimension > triangles_after_move_point(
        const TriangulatedSurface< dimension >& mesh,
        index_t vertex,
        const Point< dimension >& point );
} // namespace morvel
