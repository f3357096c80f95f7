#pragma once
// The result of resampling one background line: which new output line
// vertices lie on which background edge, and where.
//
// For every background edge that received points, a queue of (position,
// output line vertex) pairs kept in increasing distance of the positions
// from the edge's local vertex 0; edges without points have no entry. The
// record is a plain value, filled in one thread and moved to another.

#include <utility>

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include <lumbra/basic/types.hpp>
#include <lumbra/basic/uuid.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/edged_curve.hpp>

namespace morvel::detail
{
    template < index_t dimension >
    struct LineRemesherOutput
    {
        using PointOnEdge = std::pair< Point< dimension >, index_t >;
        // Most edges get one point and one resampling fills thousands of
        // queues: the first pair is kept in place.
        using EdgePoints = absl::InlinedVector< PointOnEdge, 1 >;

        LineRemesherOutput(
            const uuid& background_line_id, const uuid& output_line_id )
            : background_line( background_line_id ),
              output_line( output_line_id )
        {
        }

        /// Inserts the pair into the queue of `edge` (an edge of `mesh`, the
        /// background line mesh) before the first pair that is at least as
        /// far from the edge's local vertex 0.
        void add_point( const EdgedCurve< dimension >& mesh, index_t edge,
            const Point< dimension >& point, index_t vertex );

        uuid background_line;
        uuid output_line;
        absl::flat_hash_map< index_t, EdgePoints > points;
    };
} // namespace morvel::detail
