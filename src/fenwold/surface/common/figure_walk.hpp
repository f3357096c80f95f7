#pragma once
// FigureWalk<d>: the walk of the apex search of a frontal remesher, along a
// figure cut through the background surface: a plane in 3D, an infinite line
// in 2D (WalkFigure<d>). Starting on a macro edge's background path, it
// follows the figure into the free side of the macro edge, triangle by
// triangle, until it gets strictly farther than a maximum distance from the
// figure's origin, or runs into the border or into triangles already covered
// by output triangles. PropagateAlongPlane (3D) and PropagateAlongLine2D
// (2D) are its named forms.
//
// Side convention: each triangle is entered through an edge running from the
// negative to the positive side of a plane, from the positive (left) to the
// negative side of a line; exit_step keeps it, leaving the triangle through
// the edge the figure crosses, or through the opposite corner when that lies
// on the figure. The 3D walk does not step from the macro edge into a
// covered triangle; the 2D walk does.
//
// Bounds and choices: a walk ends without result after twice the
// background's number of triangles. An edge of the start path lying in the
// figure (Position::parallel) has no single crossing and cannot start the
// walk; the next edge meeting the figure does. A start at an end of a path
// edge walked against the edge's own order records the vertex the figure
// passes through.
//
// walk_step_point gives the point of a step on the figure: the vertex's
// point, the crossing of the edge with the figure, or the edge's midpoint
// when the two do not cross at one point.
//
// Reads the remesher's background and covered triangles only; the remesher,
// the figure and the background must outlive the walk and stay unedited
// meanwhile. Nothing here throws on its own.

#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include <calvex/cutter_surface/surface_path_finder.hpp>
#include <fenwold/surface/common/frontal.hpp>
#include <lumbra/geometry/infinite_line.hpp>
#include <lumbra/geometry/plane.hpp>
#include <lumbra/geometry/predicates.hpp>

namespace morvel
{
    namespace detail
    {
        template < index_t dimension >
        using WalkFigure =
            std::conditional_t< dimension == 3, Plane, InfiniteLine< 2 > >;

        /// Side of the point to the figure (predicates.hpp conventions).
        [[nodiscard]] Side figure_side(
            const Point3D& point, const Plane& plane );
        [[nodiscard]] Side figure_side(
            const Point2D& point, const InfiniteLine2D& line );

        /// Where the figure meets the segment (intersection_detection.hpp).
        [[nodiscard]] Position figure_position(
            const Segment3D& segment, const Plane& plane );
        [[nodiscard]] Position figure_position(
            const Segment2D& segment, const InfiniteLine2D& line );

        /// Where the step meets the figure (see above).
        [[nodiscard]] Point3D walk_step_point(
            const TriangulatedSurface< 3 >& surface, const Plane& plane,
            const SurfacePath& step );
        [[nodiscard]] Point2D walk_step_point(
            const TriangulatedSurface< 2 >& surface, const InfiniteLine2D& line,
            const SurfacePath& step );

        /// The position on the same segment walked the other way: vertex0
        /// and vertex1 swapped, every other position kept.
        [[nodiscard]] Position reversed_position( Position position );

        /// A single crossing a walk can go on from: neither outside nor
        /// parallel (a segment lying along the figure).
        [[nodiscard]] bool is_single_crossing( Position position );

        /// The corner of the entry edge's triangle opposite the entry.
        template < index_t dimension >
        [[nodiscard]] index_t entry_opposite_vertex(
            const TriangulatedSurface< dimension >& surface,
            const PolygonEdge& entry );

        /// The step leaving the triangle entered through `entry`, given the
        /// side of its corner opposite `entry` to the figure: through that
        /// corner (position vertex0 on the edge starting there) when it lies
        /// on the figure, else through the next or previous edge (position
        /// inside) by the side convention of the dimension.
        template < index_t dimension >
        [[nodiscard]] SurfacePath exit_step(
            const TriangulatedSurface< dimension >& surface,
            const PolygonEdge& entry, Side opposite_side );

        /// The step made from the edge and a position of the segment that
        /// runs along it as the step does: for a step walked against the
        /// edge's order, vertex0 and vertex1 are swapped so that the step
        /// names the vertex the position designates.
        template < index_t dimension >
        [[nodiscard]] SurfacePath oriented_step(
            const TriangulatedSurface< dimension >& surface,
            const OrientedPolygonEdge& step, Position position );

        template < index_t dimension >
        class FigureWalk : public SurfacePathFinder< dimension >
        {
        public:
            using Figure = WalkFigure< dimension >;
            using Steps = std::vector< SurfacePath >;

            FigureWalk( const FrontalRemesher< dimension >& remesher,
                const Figure& figure );
            ~FigureWalk() override;

            [[nodiscard]] const FrontalRemesher< dimension >& remesher() const;
            [[nodiscard]] const Figure& figure() const;

            /// From the edge's first vertex point to its second when the
            /// step runs that way, from its second to its first otherwise.
            [[nodiscard]] Segment< dimension > oriented_edge_segment(
                const OrientedPolygonEdge& step ) const;

            /// The step by which the walk leaves the triangle it entered
            /// through `entry`.
            [[nodiscard]] SurfacePath next_intersection(
                const PolygonEdge& entry ) const;

            /// The walk ends with the step: it lies strictly farther than
            /// `max_distance` from `origin`, or the triangle across its edge
            /// is missing or covered.
            [[nodiscard]] bool stop_propagation( const SurfacePath& step,
                const Point< dimension >& origin, double max_distance ) const;

            /// The first one or two steps of the walk from the macro edge's
            /// path; empty when no path edge meets the figure.
            [[nodiscard]] Steps find_first_path(
                std::span< const OrientedPolygonEdge > path ) const;

            /// The walk from the macro edge's path into its free side, up to
            /// `max_distance` from the figure's origin; empty when it cannot
            /// start or reaches its step bound.
            [[nodiscard]] std::optional< Steps > walk(
                std::span< const OrientedPolygonEdge > path,
                double max_distance ) const;

        private:
            class Impl;
            std::unique_ptr< Impl > impl_;
        };
    } // namespace detail
} // namespace morvel
