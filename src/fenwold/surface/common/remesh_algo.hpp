#pragma once
// The common base of the algorithms that retriangulate one triangulated
// surface mesh: it owns the new (remeshed) surface with its builder and the
// list of vertex origins, one per remeshed vertex, and hands both over once
// as a RemeshedSurface.
//
// The metric and the span of lock vertices are kept by reference: the
// caller keeps both alive and unchanged for the object's life. Entry k of the
// origin list must describe remeshed vertex k; the derived algorithm keeps
// that invariant by calling add_mapping right after each point it creates.
//
// After common_output the object owns no surface: remeshed() then fails with
// LumbraException "[RemeshAlgo::remeshed] The remeshed surface was handed
// over", and a second common_output fails with "[RemeshAlgo::common_output]
// The remeshed surface was handed over". One object per thread.

#include <memory>
#include <span>
#include <vector>

#include <fenwold/metric/metric.hpp>
#include <fenwold/surface/common/remeshed_surface.hpp>
#include <lumbra/mesh/triangulated_surface_builder.hpp>

namespace morvel
{
    namespace detail
    {
        template < index_t dimension >
        class RemeshAlgo
        {
        public:
            RemeshAlgo( const Metric< dimension >& metric,
                std::span< const index_t > lock_vertices );
            ~RemeshAlgo();
            RemeshAlgo( const RemeshAlgo& ) = delete;
            RemeshAlgo& operator=( const RemeshAlgo& ) = delete;

            /// The surface under construction.
            [[nodiscard]] const TriangulatedSurface< dimension >&
            remeshed() const;
            /// Every point and triangle of the result is created through it.
            [[nodiscard]] TriangulatedSurfaceBuilder< dimension >&
            remeshed_builder();
            [[nodiscard]] std::span< const index_t > lock_vertices() const;
            [[nodiscard]] const Metric< dimension >& metric() const;

            /// Appends the origin of the remeshed vertex just created.
            void add_mapping( index_t vertex, bool locked );
            /// Replaces the whole origin list.
            void set_mapping( std::vector< VertexOrigin > mapping );

            /// Moves the surface and the origins into a result without
            /// remaining regions.
            [[nodiscard]] RemeshedSurface< dimension > common_output();

        private:
            struct Impl;
            std::unique_ptr< Impl > impl_;
        };
    } // namespace detail
} // namespace morvel
