#pragma once
// The point at a parameter of a segment, shared by the distance and
// intersection sources.

#include <lumbra/geometry/segment.hpp>

namespace morvel::detail
{
    /// The parameter is clamped to [0, 1]; at or beyond an end the segment's
    /// vertex is returned exactly rather than recomputed as v0 + direction.
    /// A NaN parameter gives the first vertex.
    template < index_t dimension >
    [[nodiscard]] Point< dimension > segment_point(
        const Segment< dimension >& segment, double parameter )
    {
        const auto& vertices = segment.vertices();
        if( !( parameter > 0. ) )
        {
            return vertices[0];
        }
        if( !( parameter < 1. ) )
        {
            return vertices[1];
        }
        return vertices[0] + segment.direction() * parameter;
    }
} // namespace morvel::detail
