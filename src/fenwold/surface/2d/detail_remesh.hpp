#pragma once
// The pieces of the surface stage that the 2D and 3D stages share, and the
// 2D passes of one surface:
// - SurfacePass<d>: a retriangulation of one background surface mesh in
//   place, from its builder, the metric and the lock vertices, such as the
//   advancing front of fenwold/surface/2d/frontal2d.hpp;
// - remesh_in_tiers (Section): the pass, its result transferred into the
//   output surface, then every region it left open filled (FillRemaining)
//   and transferred; the output adjacencies are recomputed once when there
//   was such a region;
// - remesh_surfaces_with: the stage itself for the listed surfaces (see
//   fenwold/surface/2d/remesh.hpp), one pool task per surface running the
//   worker that make_worker builds, started in surface_start_order, so
//   that the longest surfaces do not start last; then one continuation ties
//   the vertices of every output surface to unique vertices, in list order;
// - surface_start_order: the largest expected element count first;
// - update_unique_vertices: that tying for one surface.
//
// Exceptions are not caught: a failing pass or transfer ends its surface;
// the stage rethrows the first failing surface in list order after the
// surfaces before it are tied (see remesh.hpp).

#include <functional>
#include <memory>
#include <span>
#include <vector>

#include <lumbra/basic/uuid.hpp>
#include <lumbra/mesh/triangulated_surface_builder.hpp>
#include <lumbra/model/surface.hpp>

#include <fenwold/core/remeshing_data.hpp>
#include <fenwold/metric/metric.hpp>
#include <fenwold/surface/common/remeshed_surface.hpp>
#include <fenwold/surface/common/remesher.hpp>

namespace morvel
{
    namespace detail
    {
        using SectionRemeshingData =
            RemeshingData< Section, SectionGeometricModifier >;
        using BRepRemeshingData = RemeshingData< BRep, BRepGeometricModifier >;

        template < index_t dimension >
        using SurfacePass = std::function< RemeshedSurface< dimension >(
            const TriangulatedSurface< dimension >&,
            TriangulatedSurfaceBuilder< dimension >&,
            const Metric< dimension >&, std::span< const index_t > ) >;

        void remesh_in_tiers( SurfaceRemesher< SectionRemeshingData >& worker,
            const SurfacePass< 2 >& pass );

        template < typename Data >
        using SurfaceWorkerFactory =
            std::function< std::unique_ptr< SurfaceRemesher< Data > >(
                Data&, const Surface< Data::dimension >& ) >;

        /// The positions of the surfaces, by decreasing expected element
        /// count (area over squared metric, summed over the active polygons
        /// at their barycenters, on the pool; sizes not above zero count
        /// nothing, and so does a surface whose estimate throws), equal
        /// counts in list order. Only timing depends on this order.
        template < index_t dimension >
        [[nodiscard]] std::vector< std::size_t > surface_start_order(
            std::span< const Surface< dimension >* const > surfaces,
            const Metric< dimension >& metric );

        /// Every listed uuid must name a background surface, and appear
        /// once: LumbraException before any task starts otherwise.
        template < typename Data >
        void remesh_surfaces_with( Data& data, std::span< const uuid > surfaces,
            const SurfaceWorkerFactory< Data >& make_worker );

        /// The uuids of the model's surfaces, in model order.
        template < typename Model >
        [[nodiscard]] std::vector< uuid > all_surface_ids( const Model& model )
        {
            std::vector< uuid > ids;
            ids.reserve( model.nb_surfaces() );
            for( const auto& surface : model.surfaces() )
            {
                ids.push_back( surface.id() );
            }
            return ids;
        }

        /// Ties output vertex i of the record's surface to entry i, or to a
        /// new unique vertex where the entry is NO_ID (new ones numbered in
        /// increasing vertex order).
        template < typename Builder >
        void update_unique_vertices(
            Builder& builder, const RemeshedCMV& remeshed_cmv );
    } // namespace detail
} // namespace morvel
