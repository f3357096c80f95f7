#pragma once
// The retriangulation of a strip of flat triangles crossed by a straight
// segment between two of their vertices, so that the segment becomes one
// edge: the triangles on each side of the segment are rebuilt from the
// vertices of that side, choosing for each base edge the vertex that sees it
// under the widest angle (the Delaunay choice), in the plane of the strip.
//
// Nothing is edited: the answer is the corners of the new triangles, each
// counter-clockwise as the strip's own triangles are. No answer when the
// strip does not lie as the segment asks: an edge not crossed strictly
// inside, a vertex met twice on the sides, a strip without area, or a new
// triangle that is not strictly positive in the plane.

#include <array>
#include <span>
#include <vector>

#include <absl/functional/function_ref.h>

#include <lumbra/basic/types.hpp>
#include <lumbra/geometry/point.hpp>

namespace morvel
{
    namespace detail
    {
        using TriangleCorners = std::array< index_t, 3 >;

        /// `crossed` lists the edges the segment from `start` to `end`
        /// crosses, in order, each as the start and end vertex of its
        /// half-edge in the triangle the segment leaves; `strip` holds the
        /// triangles crossed (their plane is the strip's). On success the
        /// new triangles are appended to `created` (the ones left of the
        /// segment first) and true is returned; otherwise `created` is left
        /// as it was.
        template < index_t dimension >
        [[nodiscard]] bool retriangulate_strip( index_t start, index_t end,
            std::span< const std::array< index_t, 2 > > crossed,
            std::span< const TriangleCorners > strip,
            absl::FunctionRef< Point< dimension >( index_t ) > point,
            std::vector< TriangleCorners >& created );
    } // namespace detail
} // namespace morvel
