#pragma once
// The edit modifier the frontal remesher keeps over its background surface.
// The remesher reads two things of it before any edit: whether a triangle is
// still active, and the current id of a background vertex. The background is
// not edited through anything else, so vertices keep their ids here.

#include <lumbra/basic/types.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>

namespace morvel
{
    namespace detail
    {
        template < index_t dimension >
        class BackgroundModifier
        {
        public:
            explicit BackgroundModifier(
                const TriangulatedSurface< dimension >& background )
                : background_( background )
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

        private:
            const TriangulatedSurface< dimension >& background_;
        };
    } // namespace detail
} // namespace morvel
