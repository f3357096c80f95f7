#pragma once
// Whether a point coincides with a vertex of a mesh element, so that an
// edit may reuse that vertex instead of inserting a new one.
//
// On a curve edge, a point snaps onto a vertex when their distance is at
// most POINT_TOLERANCE (an absolute length: the squared distance is
// compared with its square, 1e-12).
//
// On a surface triangle the tolerance is the surface layer's one rule,
// surface_snapping_tolerance: relative to the triangle's longest edge, with
// an absolute floor for degenerate triangles. Every surface edit that
// snaps (the epsilon modifier's inserts, the cutter's cut points) uses that
// same rule, so that no edit lands on an existing vertex that
// snapping_detection did not report.
//
// When several vertices of the element are within the tolerance, the
// nearest one wins, the lowest local index on a tie.

#include <array>
#include <optional>

#include <lumbra/basic/tolerances.hpp>
#include <lumbra/basic/types.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/edged_curve.hpp>
#include <lumbra/mesh/surface_mesh.hpp>

namespace morvel
{
    namespace detail
    {
        /// Surface snapping: this fraction of the triangle's longest edge...
        inline constexpr double SURFACE_SNAPPING_RELATIVE_TOLERANCE = 1e-6;
        /// ...but never less than this length.
        inline constexpr double SURFACE_SNAPPING_ABSOLUTE_FLOOR = 1e-10;

        /// The distance within which a point snaps onto a vertex or an edge
        /// of the triangle.
        template < index_t dimension >
        [[nodiscard]] double surface_snapping_tolerance(
            const SurfaceMesh< dimension >& mesh, index_t polygon );

        /// The local index (0 or 1) of the end of the curve edge onto which
        /// the point snaps; empty when the point must be inserted.
        template < index_t dimension >
        [[nodiscard]] std::optional< local_index_t > snapping_detection(
            const EdgedCurve< dimension >& mesh, index_t edge,
            const Point< dimension >& point );

        /// The local index of the corner of the polygon (a triangle of a
        /// triangulated surface) onto which the point snaps; empty when the
        /// point must be inserted.
        template < index_t dimension >
        [[nodiscard]] std::optional< local_index_t > snapping_detection(
            const SurfaceMesh< dimension >& mesh, index_t polygon,
            const Point< dimension >& point );

        /// The same on a triangle given by the points of its corners, for a
        /// triangle an edit has not built yet: the answer the built
        /// triangle will give.
        template < index_t dimension >
        [[nodiscard]] std::optional< local_index_t > snapping_detection(
            const std::array< Point< dimension >, 3 >& corners,
            const Point< dimension >& point );
    } // namespace detail
} // namespace morvel
