#pragma once
// Whether a point coincides with a vertex of a mesh element, so that an
// edit may reuse that vertex instead of inserting a new one.
//
// A point snaps onto a vertex when their distance is at most
// SNAPPING_TOLERANCE (an absolute length: the squared distance is compared
// with its square, 1e-12). When several vertices of the element are within
// it, the nearest one wins, the lowest local index on a tie.

#include <optional>

#include <lumbra/basic/types.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/edged_curve.hpp>
#include <lumbra/mesh/surface_mesh.hpp>

namespace morvel
{
    namespace detail
    {
        inline constexpr double SNAPPING_TOLERANCE = 1e-6;

        /// The local index (0 or 1) of the end of the curve edge onto which
        /// the point snaps; empty when the point must be inserted.
        template < index_t dimension >
        [[nodiscard]] std::optional< local_index_t > snapping_detection(
            const EdgedCurve< dimension >& mesh,
            index_t edge,
            const Point< dimension >& point );

        /// The local index of the corner of the polygon (a triangle of a
        /// triangulated surface) onto which the point snaps; empty when the
        /// point must be inserted.
        template < index_t dimension >
        [[nodiscard]] std::optional< local_index_t > snapping_detection(
            const SurfaceMesh< dimension >& mesh,
            index_t polygon,
            const Point< dimension >& point );
    } // namespace detail
} // namespace morvel
