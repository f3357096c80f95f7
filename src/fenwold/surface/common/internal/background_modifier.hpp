#pragma once
// The edit modifier the frontal remesher keeps over its background surface:
// whether a triangle is still active, the current id of a background vertex
// after edits, and the two point inserts of the front, each reporting the
// half-edges it made with the half-edge they continue (the empty edge for
// none).
//
// A thin owner of the surface layer's epsilon modifier, kept behind its own
// source file so that the frontal remesher's sources only see the edge
// mappings of the cutter. Errors of the modifier pass through unchanged.

#include <memory>
#include <utility>
#include <vector>

#include <lumbra/basic/types.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/mesh_element.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <lumbra/mesh/triangulated_surface_builder.hpp>

namespace morvel
{
    namespace detail
    {
        template < index_t dimension >
        class BackgroundModifier
        {
        public:
            /// (half-edge after the insert, half-edge it continues).
            using EdgePairs = std::vector< std::pair< PolygonEdge, PolygonEdge > >;

            /// The vertex standing at the inserted point and the lists of
            /// edge pairs of the insert's record, in the record's order.
            struct Insertion
            {
                index_t vertex{ NO_ID };
                std::vector< EdgePairs > lists;
            };

            BackgroundModifier( const TriangulatedSurface< dimension >& background,
                TriangulatedSurfaceBuilder< dimension >& builder );
            ~BackgroundModifier();
            BackgroundModifier( const BackgroundModifier& ) = delete;
            BackgroundModifier& operator=( const BackgroundModifier& ) = delete;

            [[nodiscard]] bool is_triangle_active( index_t triangle ) const;
            [[nodiscard]] index_t updated_vertex( index_t vertex ) const;

            /// Lists: the halves of a split edge (when the point snapped
            /// onto an edge), then every other new half-edge.
            Insertion insert_point_in_triangle(
                index_t triangle, const Point< dimension >& point );
            /// Lists, side by side (the edge's triangle, then across): the
            /// two halves of the split half-edge, then the other new
            /// half-edges.
            Insertion insert_point_on_edge(
                const PolygonEdge& edge, const Point< dimension >& point );

        private:
            struct Impl;
            std::unique_ptr< Impl > impl_;
        };
    } // namespace detail
} // namespace morvel
