#pragma once
// What remeshing one surface mesh produces: the new mesh, the origin of each
// of its vertices, and the regions the algorithm left unfilled.
//
// Plain records that own everything they hold; they move, they do not copy.
// Nothing here checks that the lists have one entry per mesh vertex: the
// algorithms that fill them keep that invariant.

#include <memory>
#include <vector>

#include <absl/container/inlined_vector.h>

#include <lumbra/basic/types.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>

namespace morvel
{
    namespace detail
    {
        /// Where a remeshed vertex comes from.
        struct VertexOrigin
        {
            /// The vertex of the mesh being remeshed at which the remeshed
            /// vertex was created.
            index_t vertex{ NO_ID };
            /// True only for a lock vertex, whose point already exists in
            /// the output model.
            bool locked{ false };

            [[nodiscard]] bool operator==(
                const VertexOrigin& ) const = default;
        };

        /// One region that the algorithm left unfilled: a copy of its
        /// background triangles.
        template < index_t dimension >
        struct RemainingSurface
        {
            std::unique_ptr< TriangulatedSurface< dimension > > mesh;
            /// Per vertex of `mesh`: the remeshed vertex it stands for, NO_ID
            /// for a vertex inside the region.
            std::vector< index_t > remeshed_vertices;
            /// Per vertex of `mesh`: the background vertex it copies.
            std::vector< index_t > background_vertices;
            /// Per macro edge of the cycle bounding the region, in cycle
            /// order: the vertices of `mesh` along it, from its end vertex
            /// to its start vertex. A region bounded by several cycles lists
            /// only the first one.
            std::vector< std::vector< index_t > > cycle_vertices;
            /// Triangles of `mesh` copied from outside the region, after the
            /// region's own: every triangle around the cycle vertices whose
            /// far side is already covered.
            std::vector< index_t > outer_triangles;
        };

        /// The result of remeshing one surface mesh.
        template < index_t dimension >
        struct RemeshedSurface
        {
            std::unique_ptr< TriangulatedSurface< dimension > > mesh;
            /// One per vertex of `mesh`, in vertex order.
            std::vector< VertexOrigin > origins;
            /// The regions left unfilled, possibly none.
            absl::InlinedVector< RemainingSurface< dimension >, 1 > remaining;
        };
    } // namespace detail
} // namespace morvel
