#pragma once
// Box trees over the edges of an edged curve, and the point-to-edge
// distance that AABBTree::closest_element_box needs to find the edge
// closest to a point.
//
// create_aabb_tree gives element e the box of edge e; inactive edges get an
// empty box, so no query ever reports them. The tree describes the curve
// as it was when built: an edit of the curve calls for a new tree.

#include <tuple>
#include <vector>

#include <lumbra/geometry/aabb.hpp>
#include <lumbra/geometry/bounding_box.hpp>
#include <lumbra/geometry/distance.hpp>
#include <lumbra/mesh/edged_curve.hpp>

namespace morvel::detail
{
    template < index_t dimension >
    class DistanceToEdge
    {
    public:
        explicit DistanceToEdge( const EdgedCurve< dimension >& mesh )
            : mesh_( mesh )
        {
        }

        /// The distance from the point to edge `edge` and the closest point
        /// of that edge.
        [[nodiscard]] std::tuple< double, Point< dimension > > operator()(
            const Point< dimension >& point, index_t edge ) const
        {
            const auto closest =
                point_segment_projection( point, mesh_.segment( edge ) );
            return { point_point_distance( point, closest ), closest };
        }

    private:
        const EdgedCurve< dimension >& mesh_;
    };

    template < index_t dimension >
    [[nodiscard]] AABBTree< dimension > create_aabb_tree(
        const EdgedCurve< dimension >& mesh )
    {
        std::vector< BoundingBox< dimension > > boxes( mesh.nb_edges() );
        for( index_t edge = 0; edge < mesh.nb_edges(); edge++ )
        {
            if( !mesh.is_edge_active( edge ) )
            {
                continue;
            }
            for( const auto vertex : mesh.edge_vertices( edge ) )
            {
                boxes[edge].add_point( mesh.point( vertex ) );
            }
        }
        return AABBTree< dimension >{ boxes };
    }
} // namespace morvel::detail
