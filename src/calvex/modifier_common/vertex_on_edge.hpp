#pragma once
// The values a vertex created on an edge takes from the edge's ends.

#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/attribute_manager.hpp>

namespace morvel::detail
{
    /// The parameter of the projection of `point` onto the segment from p0
    /// to p1, clamped to [0, 1]; 0.5 for a segment of zero length.
    template < index_t dimension >
    [[nodiscard]] double edge_parameter( const Point< dimension >& p0,
        const Point< dimension >& p1, const Point< dimension >& point );

    /// Gives `vertex` the interpolation, at the parameter of `point` on the
    /// edge (v0, v1) whose points are p0 and p1, of the interpolable vertex
    /// values of v0 and v1. Other attributes keep their defaults.
    template < index_t dimension >
    void interpolate_vertex_on_edge( AttributeManager& vertex_attributes,
        index_t vertex, index_t v0, index_t v1, const Point< dimension >& p0,
        const Point< dimension >& p1, const Point< dimension >& point );
} // namespace morvel::detail
