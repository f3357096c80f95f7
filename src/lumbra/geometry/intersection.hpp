#pragma once
// Intersection points of segments and infinite lines with spheres, planes,
// other segments and lines (2D) and triangles (3D).
//
// Each function returns an IntersectionResult whose type tells what was
// found; the points are present only for IntersectionType::intersect:
// - none: the figures do not meet;
// - intersect: they meet in isolated points, given in `result`;
// - parallel: they are parallel, so no isolated point is reported; whether
//   they touch (a segment lying in the plane, collinear segments) is stated
//   per function below;
// - incorrect: a degenerate input (zero-length segment, triangle without a
//   normal, negative or not-a-number radius); nothing is computed.
//
// Segments against planes, lines and segments: whether and where they meet
// (none, parallel, an end, the interior) is decided exactly by the
// detections of intersection_detection.hpp, so an end lying on the other
// figure is a proper intersection and the point reported is that end,
// bit for bit; a crossing strictly inside is computed in plain double
// precision and lies on both figures up to rounding. The other figures
// (spheres, lines against planes and triangles) decide on the signs of
// computed values (exact zero means touching): close to a tie two calls on
// slightly different input may disagree. A sphere crossing moved to a
// segment end (see below) is that end exactly.
//
// Instantiated for dimensions 2 and 3 where templated.

#include <cstdint>
#include <optional>
#include <utility>

#include <absl/container/inlined_vector.h>

#include <lumbra/geometry/infinite_line.hpp>
#include <lumbra/geometry/plane.hpp>
#include <lumbra/geometry/segment.hpp>
#include <lumbra/geometry/sphere.hpp>
#include <lumbra/geometry/triangle.hpp>

namespace morvel
{
    enum struct IntersectionType : std::uint8_t
    {
        none = 0,
        intersect = 1,
        parallel = 2,
        incorrect = 3
    };

    template < typename Intersection >
    struct IntersectionResult
    {
        IntersectionResult() = default;

        explicit IntersectionResult( IntersectionType intersection_type )
            : type( intersection_type )
        {
        }

        explicit IntersectionResult( Intersection intersection )
            : type( IntersectionType::intersect ),
              result( std::move( intersection ) )
        {
        }

        [[nodiscard]] bool has_intersection() const
        {
            return type == IntersectionType::intersect;
        }

        IntersectionType type{ IntersectionType::none };
        /// Present exactly when type is IntersectionType::intersect.
        std::optional< Intersection > result;
    };

    /// One or two points, in increasing parameter along the segment or line.
    template < index_t dimension >
    using SphereIntersectionPoints =
        absl::InlinedVector< Point< dimension >, 2 >;

    /// The points where the segment meets the sphere, ordered from the
    /// segment's first vertex to its second: two when it crosses the sphere
    /// twice, one when it crosses once or is tangent, none when it stays
    /// inside or outside the sphere. A crossing beyond a segment end by no
    /// more than 1e-12 times (radius + distance from the first vertex to the
    /// centre) is taken at that end, so a segment starting on the sphere (as
    /// computed) keeps that point despite rounding; two crossings taken at
    /// the same end give one point. Tangency is decided without tolerance.
    /// Zero-length segment: incorrect.
    template < index_t dimension >
    [[nodiscard]] IntersectionResult< SphereIntersectionPoints< dimension > >
    segment_sphere_intersection( const Segment< dimension >& segment,
        const Sphere< dimension >& sphere );

    /// The points where the line meets the sphere, in increasing parameter
    /// along the line's direction: two, one (tangent) or none.
    template < index_t dimension >
    [[nodiscard]] IntersectionResult< SphereIntersectionPoints< dimension > >
    line_sphere_intersection( const InfiniteLine< dimension >& line,
        const Sphere< dimension >& sphere );

    /// The point where the segment crosses or touches the plane. parallel
    /// when both vertices are on the plane (the segment lies in it); none
    /// when both are strictly on the same side (a parallel segment off the
    /// plane included). Zero-length segment: incorrect.
    [[nodiscard]] IntersectionResult< Point3D > segment_plane_intersection(
        const Segment3D& segment, const Plane& plane );

    /// The point where the line crosses the plane; parallel when the line's
    /// direction is orthogonal to the plane normal, whether the line lies in
    /// the plane or not.
    [[nodiscard]] IntersectionResult< Point3D > line_plane_intersection(
        const InfiniteLine3D& line, const Plane& plane );

    /// The point where the segment crosses or touches the line. parallel
    /// when both vertices are on the line; none when both are strictly on
    /// the same side. Zero-length segment: incorrect.
    [[nodiscard]] IntersectionResult< Point2D > segment_line_intersection(
        const Segment2D& segment, const InfiniteLine2D& line );

    /// The point shared by two segments (their ends included). parallel
    /// when the cross product of the directions is zero, or when both
    /// vertices of one segment lie on the other's line: disjoint, collinear
    /// apart and collinear overlapping segments alike. Otherwise none or the
    /// point, computed along segment0 (a segment vertex exactly when it lies
    /// on the other segment's line). A zero-length segment: incorrect.
    [[nodiscard]] IntersectionResult< Point2D > segment_segment_intersection(
        const Segment2D& segment0, const Segment2D& segment1 );

    /// The point where the line crosses the closed triangle (edges and
    /// vertices included). parallel when the line is parallel to the
    /// triangle's plane (lying in it or not). A triangle without a normal
    /// (triangle_normal in normal.hpp): incorrect. The point is a
    /// barycentric combination of the vertices, so it never lies outside
    /// the triangle.
    [[nodiscard]] IntersectionResult< Point3D > line_triangle_intersection(
        const InfiniteLine3D& line, const Triangle3D& triangle );
} // namespace morvel
