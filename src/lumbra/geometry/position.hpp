#pragma once
// Where a point lies on a segment or a triangle, decided exactly on the given
// double coordinates (see predicates.hpp): a point on an edge or a vertex is
// reported as such even when plain floating point would misplace it.
//
// `Position` is also the answer of the segment, line, plane and triangle
// crossing detections. Its numeric values are stable and callers may store
// or compare them as numbers; edge k of a triangle runs from vertex k to
// vertex k + 1 (modulo 3), and vertex0 / vertex1 of a segment are its first
// and second vertex.

#include <cstdint>

#include <lumbra/geometry/segment.hpp>
#include <lumbra/geometry/triangle.hpp>

namespace morvel
{
    enum struct Position : std::uint8_t
    {
        outside = 0,
        inside = 1,
        vertex0 = 2,
        vertex1 = 3,
        vertex2 = 4,
        edge0 = 5,
        edge1 = 6,
        edge2 = 7,
        parallel = 19
    };

    /// Position of the point on the closed segment: vertex0 or vertex1 when it
    /// is one of the vertices, inside when it lies strictly between them,
    /// outside otherwise (including any point off the segment's line). A
    /// zero-length segment answers vertex0 for its own point and outside for
    /// every other point.
    [[nodiscard]] Position point_segment_position(
        const Point2D& point, const Segment2D& segment );
    [[nodiscard]] Position point_segment_position(
        const Point3D& point, const Segment3D& segment );

    /// Position of the point on the closed triangle, whichever way its
    /// vertices turn: inside (interior), vertexK, edgeK (strictly between the
    /// two vertices of edge K) or outside. A degenerate triangle (collinear
    /// vertices) answers parallel when the point lies on it (on one of its
    /// edges) and outside otherwise.
    [[nodiscard]] Position point_triangle_position(
        const Point2D& point, const Triangle2D& triangle );

    /// The same for a point assumed to lie in the triangle's plane: the point
    /// and the triangle are projected along the axis on which the triangle's
    /// normal is largest (dropping one coordinate, which is exact) and the
    /// projections are compared exactly; the answer is exact for any point of
    /// the plane. A point off the plane gets the answer of its projection. A
    /// degenerate triangle answers parallel when the point lies on one of its
    /// edges in 3D and outside otherwise.
    [[nodiscard]] Position point_triangle_position(
        const Point3D& point, const Triangle3D& triangle );
} // namespace morvel
