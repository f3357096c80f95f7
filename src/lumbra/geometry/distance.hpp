#pragma once
// Euclidean distances between points, segments, infinite lines, planes and
// triangles, with the closest points where they are needed.
//
// Everything is computed in plain double precision: results carry rounding
// errors of the order of the machine epsilon times the coordinates involved,
// and a closest point lies on its figure only up to that rounding. The only
// tolerance is the parallel test of segment_segment_distance (below).
//
// Degenerate figures are accepted and have fixed conventions:
// - a zero-length segment behaves as its first vertex;
// - a triangle without area (see triangle_normal / triangle_signed_area in
//   normal.hpp) behaves as the union of its three edges.
// Closest points at a segment end are that end exactly (bit for bit), so
// callers may compare them with the segment's vertices.
//
// Instantiated for dimensions 2 and 3.

#include <tuple>

#include <lumbra/geometry/infinite_line.hpp>
#include <lumbra/geometry/plane.hpp>
#include <lumbra/geometry/segment.hpp>
#include <lumbra/geometry/triangle.hpp>

namespace morvel
{
    template < index_t dimension >
    [[nodiscard]] double point_point_distance(
        const Point< dimension >& point0, const Point< dimension >& point1 );

    template < index_t dimension >
    [[nodiscard]] double point_point_distance_squared(
        const Point< dimension >& point0, const Point< dimension >& point1 );

    /// The point of the segment closest to `point`: the orthogonal projection
    /// clamped to the segment. A zero-length segment gives its first vertex.
    template < index_t dimension >
    [[nodiscard]] Point< dimension > point_segment_projection(
        const Point< dimension >& point, const Segment< dimension >& segment );

    /// Distance from `point` to point_segment_projection( point, segment ).
    template < index_t dimension >
    [[nodiscard]] double point_segment_distance(
        const Point< dimension >& point, const Segment< dimension >& segment );

    /// The distance between two segments and a closest point on each:
    /// { distance, point on segment0, point on segment1 }, the distance being
    /// point_point_distance of the two points.
    ///
    /// When several pairs are closest the choice is fixed:
    /// - segments whose directions make an angle whose sine is not above
    ///   1e-12 count as parallel; for them the pair with the smallest
    ///   parameter along segment0 is returned (its first vertex when that is
    ///   one of the closest points), which also covers collinear overlapping
    ///   segments;
    /// - a zero-length segment is its first vertex, paired with its closest
    ///   point on the other segment (two zero-length segments: their first
    ///   vertices).
    /// When the closest pair is unique, swapping the arguments swaps the two
    /// points; with several closest pairs only the distance is symmetric.
    template < index_t dimension >
    [[nodiscard]] std::tuple< double, Point< dimension >, Point< dimension > >
    segment_segment_distance( const Segment< dimension >& segment0,
        const Segment< dimension >& segment1 );

    /// The orthogonal projection of `point` onto the line.
    template < index_t dimension >
    [[nodiscard]] Point< dimension > point_line_projection(
        const Point< dimension >& point,
        const InfiniteLine< dimension >& line );

    template < index_t dimension >
    [[nodiscard]] double point_line_distance( const Point< dimension >& point,
        const InfiniteLine< dimension >& line );

    /// Positive on the side the plane normal points to.
    [[nodiscard]] double point_plane_signed_distance(
        const Point3D& point, const Plane& plane );

    [[nodiscard]] double point_plane_distance(
        const Point3D& point, const Plane& plane );

    /// The orthogonal projection of `point` onto the plane.
    [[nodiscard]] Point3D point_plane_projection(
        const Point3D& point, const Plane& plane );

    /// The distance from `point` to the closed triangle (its interior
    /// included, in 2D as in 3D) and the closest point of the triangle:
    /// { distance, closest point }. A 2D point inside or on the border of the
    /// triangle gives { 0, point }. When the closest point is on the border
    /// and several edges are equally close, the first of the edges
    /// (v0, v1), (v1, v2), (v2, v0) wins.
    template < index_t dimension >
    [[nodiscard]] std::tuple< double, Point< dimension > >
    point_triangle_distance( const Point< dimension >& point,
        const Triangle< dimension >& triangle );
} // namespace morvel
