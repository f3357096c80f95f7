#pragma once
// Whether an edit of a triangulated surface in space folds it: leaves two
// adjacent triangles facing opposite sides (their normals more than 90
// degrees apart) that did not face opposite sides before, or turns two
// that did further apart, past 150 degrees (their half-planes less than 30
// degrees apart, the least angle two surfaces may meet at along a line,
// calvex/modifier_model/sharp_angle_detection.hpp). The validity
// tests of geometric_validity.hpp and collapse_validity.hpp compare each
// triangle with itself only; these compare neighbours. A triangle without
// area faces no side. The mesh is left unchanged.

#include <span>

#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/mesh_element.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>

namespace morvel
{
    /// Collapsing the edge at `point`: the pairs of triangles around its two
    /// ends, and the pairs that become neighbours across a triangle the
    /// collapse removes. The edge's triangle must be active.
    [[nodiscard]] bool does_collapse_fold( const TriangulatedSurface3D& mesh,
        const PolygonEdge& edge, const Point3D& point );

    /// Swapping the edge (between its triangle and the one across): the two
    /// new triangles with each other and with the triangles across the four
    /// sides they keep; also when a kept pair that faced opposite sides
    /// before folds back further, past 150 degrees. The edge's triangle must be
    /// active and have a neighbour across the edge.
    [[nodiscard]] bool does_swap_fold(
        const TriangulatedSurface3D& mesh, const PolygonEdge& edge );

    /// Moving the vertex to `point`: the pairs of triangles of which one is
    /// around the vertex (polygons_around_vertex).
    [[nodiscard]] bool does_move_fold( const TriangulatedSurface3D& mesh,
        index_t vertex, const Point3D& point );
    /// does_move_fold with the vertex's triangles given as
    /// polygons_around_vertex lists them, for a caller that holds them
    /// already (the fan is not walked again).
    [[nodiscard]] bool does_move_fold( const TriangulatedSurface3D& mesh,
        index_t vertex, const Point3D& point,
        std::span< const PolygonVertex > fan );
} // namespace morvel
