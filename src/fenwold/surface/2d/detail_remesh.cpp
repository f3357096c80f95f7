#include <fenwold/surface/2d/detail_remesh.hpp>

#include <algorithm>
#include <array>
#include <numeric>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_set.h>

#include <fenwold/surface/common/expected_elements.hpp>
#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/basic/progress_logger.hpp>
#include <lumbra/model/brep_builder.hpp>
#include <lumbra/model/section_builder.hpp>
#include <task/async/task.hpp>

namespace morvel
{
    namespace detail
    {
        template < index_t dimension >
        std::vector< std::size_t > surface_start_order(
            std::span< const Surface< dimension >* const > surfaces,
            const Metric< dimension >& metric )
        {
            // Estimated on the pool; a surface whose estimate fails counts
            // nothing here, its remeshing meets the same failure.
            std::vector< async::Task< double > > estimates;
            estimates.reserve( surfaces.size() );
            for( const auto* surface : surfaces )
            {
                estimates.push_back( async::spawn( [surface, &metric] {
                    try
                    {
                        return expected_elements( surface->mesh(), metric );
                    }
                    catch( ... )
                    {
                        return 0.;
                    }
                } ) );
            }
            const auto counts = async::get_all( std::move( estimates ) );
            std::vector< std::size_t > order( surfaces.size() );
            std::iota( order.begin(), order.end(), std::size_t{ 0 } );
            std::stable_sort(
                order.begin(), order.end(), [&counts]( auto lhs, auto rhs ) {
                    return counts[lhs] > counts[rhs];
                } );
            return order;
        }

        void remesh_in_tiers( SurfaceRemesher< SectionRemeshingData >& worker,
            const SurfacePass< 2 >& pass )
        {
            auto first =
                pass( worker.background_mesh(), worker.background_builder(),
                    worker.metric(), worker.lock_vertices() );
            name_locks_by_order( first.origins, worker.lock_vertices() );
            const auto first_map = worker.transfer_remeshed( first );
            for( auto& region : first.remaining )
            {
                const auto outline = worker.region_outline( region, first_map );
                const auto fill_map =
                    worker.fill_remaining( region, first_map );
                // A fill that reaches over the front's triangles (through
                // the copies of those around a pinched corner of the region)
                // is dropped: closing the region fills its outline instead.
                if( !worker.folds_over_result( *region.mesh, fill_map ) )
                {
                    worker.transfer_remeshed_polygons( *region.mesh, fill_map );
                }
                worker.close_region( outline );
            }
            if( !first.remaining.empty() )
            {
                worker.compute_remaining_adjacencies();
            }
        }

        template < typename Data >
        void remesh_surfaces_with( Data& data,
            std::span< const uuid > surface_ids,
            const SurfaceWorkerFactory< Data >& make_worker )
        {
            constexpr auto dimension = Data::dimension;
            // Every look-up before the first task: a failing one must not
            // leave tasks running on a context the caller gets back. Two
            // tasks on one surface would write its output mesh at once.
            std::vector< const Surface< dimension >* > surfaces;
            surfaces.reserve( surface_ids.size() );
            absl::flat_hash_set< uuid > listed;
            for( const auto& id : surface_ids )
            {
                if( !listed.insert( id ).second )
                {
                    throw lumbra_exception( "[remesh_surfaces] Surface ",
                        id.string(), " is listed more than once" );
                }
                surfaces.push_back( &data.background().surface( id ) );
            }
            ProgressLogger progress{ "Remeshing Surfaces",
                static_cast< index_t >( surfaces.size() ) };
            // The longest surfaces start first, so that few threads are
            // left idle waiting for a long one started last. The tasks stay
            // in list order: only their start order changes.
            std::vector< async::Task< RemeshedCMV > > tasks( surfaces.size() );
            for( const auto s :
                surface_start_order< dimension >( surfaces, data.metric() ) )
            {
                const auto* surface = surfaces[s];
                tasks[s] =
                    async::spawn( [&data, surface, &progress, &make_worker] {
                        auto result = [&] {
                            const auto worker = make_worker( data, *surface );
                            return worker->remesh();
                        }();
                        progress.increment();
                        return result;
                    } );
            }
            // Waited for below, also when this thread throws first: no task
            // outlives the logger or the context.
            auto linking =
                async::when_all( std::move( tasks ) )
                    .then( [&data]( std::vector< async::Task< RemeshedCMV > >
                                   results ) {
                        for( auto& task : results )
                        {
                            update_unique_vertices(
                                data.output_builder(), task.get() );
                        }
                    } );
            linking.get();
        }

        template < typename Builder >
        void update_unique_vertices(
            Builder& builder, const RemeshedCMV& remeshed_cmv )
        {
            const auto& entries = remeshed_cmv.unique_vertices;
            const auto nb_new = static_cast< index_t >(
                std::count( entries.begin(), entries.end(), NO_ID ) );
            auto next =
                nb_new == 0 ? NO_ID : builder.create_unique_vertices( nb_new );
            for( index_t v = 0; v < entries.size(); v++ )
            {
                const auto unique_vertex =
                    entries[v] == NO_ID ? next++ : entries[v];
                builder.set_unique_vertex(
                    { remeshed_cmv.component_id, v }, unique_vertex );
            }
        }

        template void remesh_surfaces_with( SectionRemeshingData&,
            std::span< const uuid >,
            const SurfaceWorkerFactory< SectionRemeshingData >& );
        template void remesh_surfaces_with( BRepRemeshingData&,
            std::span< const uuid >,
            const SurfaceWorkerFactory< BRepRemeshingData >& );
        template std::vector< std::size_t > surface_start_order(
            std::span< const Surface< 2 >* const >, const Metric< 2 >& );
        template std::vector< std::size_t > surface_start_order(
            std::span< const Surface< 3 >* const >, const Metric< 3 >& );
        template void update_unique_vertices(
            SectionBuilder&, const RemeshedCMV& );
        template void update_unique_vertices(
            BRepBuilder&, const RemeshedCMV& );
    } // namespace detail
} // namespace morvel
