/*
 * Projects a point onto an edge to get its parameter along the edge. That parameter then becomes
 * the blend weights of the two ends' vertex values for a vertex created on the edge.
 */
#include <calvex/modifier_common/vertex_on_edge.hpp>

#include <algorithm>
#include <array>

#include <lumbra/geometry/vector.hpp>

namespace morvel::detail
{
    template < index_t dimension >
    double edge_parameter( const Point< dimension >& p0,
        const Point< dimension >& p1, const Point< dimension >& point )
    {
        // The parameter is the projection of p0-to-point onto p0-to-p1, divided by the squared
        // length. For example, p0 (0,0), p1 (2,0) and point (1.5,3) give 3/4 = 0.75, and a point
        // past p1 clamps to 1.
        const Vector< dimension > direction{ p0, p1 };
        const auto length2 = direction.length2();
        // The negated comparison also sends a NaN length to the midpoint.
        if( !( length2 > 0. ) )
        {
            return 0.5;
        }
        return std::clamp(
            direction.dot( Vector< dimension >{ p0, point } ) / length2, 0.,
            1. );
    }

    template < index_t dimension >
    void interpolate_vertex_on_edge( AttributeManager& vertex_attributes,
        index_t vertex, index_t v0, index_t v1, const Point< dimension >& p0,
        const Point< dimension >& p1, const Point< dimension >& point )
    {
        const auto t = edge_parameter( p0, p1, point );
        const std::array< index_t, 2 > ends{ v0, v1 };
        // The weights sum to 1: t = 0.75 gives 0.25 to v0 and 0.75 to v1, so the nearer end weighs
        // more.
        const std::array< double, 2 > weights{ 1. - t, t };
        vertex_attributes.interpolate_value( vertex, ends, weights );
    }

    template double edge_parameter(
        const Point< 2 >&, const Point< 2 >&, const Point< 2 >& );
    template double edge_parameter(
        const Point< 3 >&, const Point< 3 >&, const Point< 3 >& );
    template void interpolate_vertex_on_edge( AttributeManager&, index_t,
        index_t, index_t, const Point< 2 >&, const Point< 2 >&,
        const Point< 2 >& );
    template void interpolate_vertex_on_edge( AttributeManager&, index_t,
        index_t, index_t, const Point< 3 >&, const Point< 3 >&,
        const Point< 3 >& );
} // namespace morvel::detail
