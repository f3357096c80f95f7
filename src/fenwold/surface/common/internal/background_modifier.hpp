#pragma once
// The edit modifier the frontal remesher keeps over its background surface:
// whether a triangle is still active, the current id of a background vertex,
// and the split of an edge at a point. Edits made here or by the cutter
// insert vertices and never merge them, so vertices keep their ids.

#include <lumbra/basic/types.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <lumbra/mesh/triangulated_surface_builder.hpp>
#include <calvex/modifier_surface/surface_edits.hpp>

namespace morvel
{
    namespace detail
    {
        template < index_t dimension >
        class BackgroundModifier
        {
        public:
            BackgroundModifier( const TriangulatedSurface< dimension >& background,
                TriangulatedSurfaceBuilder< dimension >& builder )
                : background_( background ), builder_( builder )
            {
            }

            [[nodiscard]] bool is_triangle_active( index_t triangle ) const
            {
                return background_.is_polygon_active( triangle );
            }

            [[nodiscard]] index_t updated_vertex( index_t vertex ) const
            {
                return vertex;
            }

            /// Splits the edge and its twin at a new vertex at the point;
            /// reports, per side, each new half-edge with the old half-edge
            /// it continues (or the empty edge).
            SplitPolygonEdgeRecord insert_point_on_edge(
                const PolygonEdge& edge, const Point< dimension >& point )
            {
                return split_polygon_edge( background_, builder_, edge, point );
            }

        private:
            const TriangulatedSurface< dimension >& background_;
            TriangulatedSurfaceBuilder< dimension >& builder_;
        };
    } // namespace detail
} // namespace morvel
