#pragma once
// Where a segment meets a plane, a 2D line or another 2D segment, as a
// Position on the segment, decided exactly on the given double coordinates
// (see predicates.hpp): an end lying on the figure is reported as that end
// even when plain floating point would put it a hair off.
//
// Answers, for the segment (first = vertex 0, second = vertex 1, in the order
// it was built):
// - Position::outside (0): they do not meet; a segment parallel to the
//   figure and off it included;
// - Position::inside (1): a single crossing strictly between the ends;
// - Position::vertex0 (2) / Position::vertex1 (3): that end lies on the
//   figure and the other does not;
// - Position::parallel (19): the segment lies in the plane or on the line,
//   or overlaps the other segment along a common line.
//
// Every side decision goes through the side tests of predicates.hpp, which
// take the sign of n . (p - origin) exactly (n the plane normal, or the left
// normal of a line or segment direction: positive on the left). The
// intersections of intersection.hpp take the same decisions, so a
// detection and the matching intersection never disagree: an end reported
// here is the point that intersection returns, bit for bit.
//
// A zero-length segment is its single point: vertex0 when that point lies on
// the figure, outside otherwise.
//
// A segment against a triangle in 3D is answered by a pair of positions, see
// segment_triangle_intersection_detection.

#include <utility>

#include <lumbra/geometry/infinite_line.hpp>
#include <lumbra/geometry/plane.hpp>
#include <lumbra/geometry/position.hpp>
#include <lumbra/geometry/segment.hpp>
#include <lumbra/geometry/triangle.hpp>

namespace morvel
{
    [[nodiscard]] Position segment_plane_intersection_detection(
        const Segment3D& segment, const Plane& plane );

    [[nodiscard]] Position segment_line_intersection_detection(
        const Segment2D& segment, const InfiniteLine2D& line );

    /// The position of the meeting point on each segment: { on segment0, on
    /// segment1 }. Both are outside when the segments do not meet (parallel
    /// or collinear apart included), both parallel when they overlap along
    /// one line (touching at one shared end included). A zero-length
    /// segment lying on the other gives vertex0 for itself and the position
    /// of its point on the other.
    [[nodiscard]] std::pair< Position, Position >
    segment_segment_intersection_detection(
        const Segment2D& segment0, const Segment2D& segment1 );

    /// Where a segment meets a closed triangle in 3D: { position on the
    /// segment, position on the triangle }, decided exactly.
    /// - The segment crosses or touches the triangle's plane at one point
    ///   lying on the triangle: on the segment inside, vertex0 or vertex1
    ///   (an end on the plane); on the triangle inside (its interior),
    ///   edgeK (strictly inside edge K) or vertexK.
    /// - The segment lies in the triangle's plane and meets the triangle
    ///   (an end inside, or a crossing of an edge, ends included): both
    ///   parallel.
    /// - Otherwise, a degenerate triangle (collinear vertices) or a
    ///   zero-length segment that misses it included: both outside.
    /// A zero-length segment is its point: vertex0 with the point's
    /// position on the triangle when it lies on it.
    [[nodiscard]] std::pair< Position, Position >
    segment_triangle_intersection_detection(
        const Segment3D& segment, const Triangle3D& triangle );
} // namespace morvel
