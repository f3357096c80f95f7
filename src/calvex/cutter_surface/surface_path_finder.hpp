#pragma once
// Bases of the walks that trace paths over a triangulated surface.
//
// SurfacePathFinder keeps the surface (by reference: it must outlive the
// finder and is only read) and answers the local questions every walk asks.
// SurfaceSegmentFinder adds the two end vertices of a path to trace and the
// segment between their points, and declares the geometric decisions a
// concrete walk makes (which edge it leaves a polygon through, where a
// segment meets its search figure, which edges it may start from or leave a
// path through). The walks themselves belong to the derived classes; these
// bases search nothing.
//
// The finders hold no state that changes: their const members may be called
// from several threads at once, provided the surface is not edited
// meanwhile.

#include <memory>

#include <calvex/cutter_surface/surface_path.hpp>
#include <lumbra/geometry/position.hpp>
#include <lumbra/geometry/segment.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>

namespace morvel
{
    template < index_t dimension >
    class SurfacePathFinder
    {
    public:
        explicit SurfacePathFinder(
            const TriangulatedSurface< dimension >& surface );
        SurfacePathFinder( const SurfacePathFinder& ) = delete;
        SurfacePathFinder& operator=( const SurfacePathFinder& ) = delete;
        virtual ~SurfacePathFinder();

        [[nodiscard]] const TriangulatedSurface< dimension >& surface() const;

        /// The segment from the edge's first vertex point to its second.
        [[nodiscard]] Segment< dimension > edge_segment(
            const PolygonEdge& edge ) const;

        /// The corner opposite the edge in the triangle across it. On a
        /// border edge there is none: fails with std::bad_optional_access,
        /// which walks that reach the border without expecting it let end
        /// their search.
        [[nodiscard]] PolygonVertex adjacent_opposite_vertex(
            const PolygonEdge& edge ) const;

    private:
        class Impl;
        std::unique_ptr< Impl > impl_;
    };

    template < index_t dimension >
    class SurfaceSegmentFinder : public SurfacePathFinder< dimension >
    {
    public:
        /// `from` and `to` are vertices of the surface.
        SurfaceSegmentFinder( const TriangulatedSurface< dimension >& surface,
            index_t from, index_t to );
        ~SurfaceSegmentFinder() override;

        [[nodiscard]] index_t from() const;
        [[nodiscard]] index_t to() const;
        /// From the point of `from` to the point of `to`, as they were at
        /// construction.
        [[nodiscard]] const Segment< dimension >& segment() const;

        /// The step after a step through a vertex (walks that go on through
        /// vertices by a rule of their own).
        [[nodiscard]] virtual SurfacePath next_vertex_intersection(
            const SurfacePath& step, index_t vertex ) const = 0;
        /// The step by which the walk leaves the triangle it entered through
        /// `entry` (an edge of that triangle).
        [[nodiscard]] virtual SurfacePath next_edge_intersection(
            const PolygonEdge& entry ) const = 0;
        /// Where the walk's figure meets the segment.
        [[nodiscard]] virtual Position segment_intersects(
            const Segment< dimension >& segment ) const = 0;
        /// Whether the edge from `point0` to `point1` may start the walk.
        [[nodiscard]] virtual bool is_edge_orientation_ok(
            const Point< dimension >& point0,
            const Point< dimension >& point1 ) const = 0;
        /// Whether the walk may leave a path at the piece reaching `point0`
        /// from `point1`.
        [[nodiscard]] virtual bool is_edge_intersection_ok(
            const Point< dimension >& point0,
            const Point< dimension >& point1 ) const = 0;

    private:
        class Impl;
        std::unique_ptr< Impl > impl_;
    };

    using SurfacePathFinder2D = SurfacePathFinder< 2 >;
    using SurfacePathFinder3D = SurfacePathFinder< 3 >;
    using SurfaceSegmentFinder2D = SurfaceSegmentFinder< 2 >;
    using SurfaceSegmentFinder3D = SurfaceSegmentFinder< 3 >;
} // namespace morvel
