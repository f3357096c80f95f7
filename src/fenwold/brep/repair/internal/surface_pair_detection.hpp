#pragma once
// Detection of what one output surface A does wrong against another B, as
// the action of a traversal of their two triangle trees against each other:
// - edges of A passing through a triangle of B (a position strictly inside
//   on the edge or on the triangle, segment_triangle_intersection_detection);
// - edges of A that B repeats: the edge lies in the plane of a triangle of
//   B and joins the same two unique vertices as one of its edges. Two
//   border edges (a line both surfaces hold) are not a repeat; neither are
//   edges with an end tied to no unique vertex (they cannot be the same
//   edge of the model).
// An inner edge of A is tested only from its triangle of greater index;
// the pairs are kept in the traversal's order.

#include <utility>
#include <vector>

#include <lumbra/basic/component_id.hpp>
#include <lumbra/mesh/mesh_element.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <lumbra/model/brep.hpp>

namespace morvel::detail
{
    struct EdgeThroughTriangle
    {
        PolygonEdge edge;
        index_t triangle{ NO_ID };
    };

    class SegmentTriangleIntersection
    {
    public:
        SegmentTriangleIntersection( const BRep& output,
            const Surface3D& surface_a, const Surface3D& surface_b );

        /// Tests the edges of triangle a of A against triangle b of B;
        /// always false, so that the traversal goes on.
        bool operator()( index_t triangle_a, index_t triangle_b );

        /// The unique vertices of the two ends of the edge, sorted.
        [[nodiscard]] std::pair< index_t, index_t > edge_unique_ids(
            const ComponentID& component, const SurfaceMesh< 3 >& mesh,
            const PolygonEdge& edge ) const;

        [[nodiscard]] const std::vector< EdgeThroughTriangle >&
        intersections() const
        {
            return intersections_;
        }
        [[nodiscard]] const std::vector<
            std::pair< PolygonEdge, PolygonEdge > >&
        duplicates() const
        {
            return duplicates_;
        }

    private:
        const BRep& output_;
        const Surface3D& surface_a_;
        const Surface3D& surface_b_;
        const TriangulatedSurface3D& mesh_a_;
        const TriangulatedSurface3D& mesh_b_;
        std::vector< EdgeThroughTriangle > intersections_;
        std::vector< std::pair< PolygonEdge, PolygonEdge > > duplicates_;
    };
} // namespace morvel::detail
