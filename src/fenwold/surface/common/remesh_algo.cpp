/*
 * Holds the state every remesher shares: the metric, the locked vertices, the output surface with
 * its builder, and a list of VertexOrigin entries. The metric and the locked vertices are only
 * referenced, so the caller's data must outlive the object. common_output moves the surface and
 * the entries into a RemeshedSurface. After that, remeshed() and common_output throw.
 */
#include <fenwold/surface/common/remesh_algo.hpp>

#include <lumbra/basic/lumbra_exception.hpp>

namespace morvel
{
    namespace detail
    {
        template < index_t dimension >
        struct RemeshAlgo< dimension >::Impl
        {
            Impl( const Metric< dimension >& metric_in,
                std::span< const index_t > lock_vertices_in )
                : metric( metric_in ),
                  remeshed( TriangulatedSurface< dimension >::create() ),
                  remeshed_builder(
                      TriangulatedSurfaceBuilder< dimension >::create(
                          *remeshed ) ),
                  lock_vertices( lock_vertices_in )
            {
                // Room for one entry per locked vertex. add_mapping appends entries, and
                // set_mapping replaces them all at once.
                mapping.reserve( lock_vertices.size() );
            }

            const Metric< dimension >& metric;
            std::unique_ptr< TriangulatedSurface< dimension > > remeshed;
            std::unique_ptr< TriangulatedSurfaceBuilder< dimension > >
                remeshed_builder;
            // A view: the caller's array is not copied.
            std::span< const index_t > lock_vertices;
            std::vector< VertexOrigin > mapping;
        };

        template < index_t dimension >
        RemeshAlgo< dimension >::RemeshAlgo( const Metric< dimension >& metric,
            std::span< const index_t > lock_vertices )
            : impl_( std::make_unique< Impl >( metric, lock_vertices ) )
        {
        }

        template < index_t dimension >
        RemeshAlgo< dimension >::~RemeshAlgo() = default;

        template < index_t dimension >
        const TriangulatedSurface< dimension >&
        RemeshAlgo< dimension >::remeshed() const
        {
            if( !impl_->remeshed )
            {
                throw lumbra_exception( "[RemeshAlgo::remeshed] The remeshed "
                                        "surface was handed over" );
            }
            return *impl_->remeshed;
        }

        template < index_t dimension >
        TriangulatedSurfaceBuilder< dimension >&
        RemeshAlgo< dimension >::remeshed_builder()
        {
            // Unlike remeshed(), this does no hand-over check.
            return *impl_->remeshed_builder;
        }

        template < index_t dimension >
        std::span< const index_t >
        RemeshAlgo< dimension >::lock_vertices() const
        {
            return impl_->lock_vertices;
        }

        template < index_t dimension >
        const Metric< dimension >& RemeshAlgo< dimension >::metric() const
        {
            return impl_->metric;
        }

        template < index_t dimension >
        void RemeshAlgo< dimension >::add_mapping( index_t vertex, bool locked )
        {
            // Entries are kept in call order.
            impl_->mapping.push_back( VertexOrigin{ vertex, locked } );
        }

        template < index_t dimension >
        void RemeshAlgo< dimension >::set_mapping(
            std::vector< VertexOrigin > mapping )
        {
            // Replaces every entry appended so far.
            impl_->mapping = std::move( mapping );
        }

        template < index_t dimension >
        RemeshedSurface< dimension > RemeshAlgo< dimension >::common_output()
        {
            // A second hand-over would return a result without a surface.
            if( !impl_->remeshed )
            {
                throw lumbra_exception( "[RemeshAlgo::common_output] The "
                                        "remeshed surface was handed over" );
            }
            RemeshedSurface< dimension > result;
            result.mesh = std::move( impl_->remeshed );
            result.origins = std::move( impl_->mapping );
            // A moved-from vector is valid but unspecified, so it is reset here to leave an empty
            // mapping.
            impl_->mapping = {};
            return result;
        }

        // Explicit instantiations for both dimensions.
        template class RemeshAlgo< 2 >;
        template class RemeshAlgo< 3 >;
    } // namespace detail
} // namespace morvel
