#pragma once
// Which components of a model come within the metric of each other: the
// starting point of the repair passes over lines and over surfaces. Every
// component's box is grown by the metric at each of its vertices; the boxes
// are computed in pool tasks (one per component) and paired through an AABB
// tree in the calling thread.
//
// The metric is evaluated concurrently, as everywhere in a run. Pairs are
// listed both ways; the order of each list follows the tree's traversal of
// the components in range order, so it does not depend on thread timing.

#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include <fenwold/metric/metric.hpp>
#include <lumbra/basic/uuid.hpp>
#include <lumbra/geometry/aabb.hpp>
#include <lumbra/geometry/bounding_box.hpp>
#include <task/async/task.hpp>

namespace morvel::detail
{
    /// The smallest box holding, around every vertex of the mesh, the cube
    /// of half-side the metric there.
    template < index_t dimension, typename Mesh >
    [[nodiscard]] BoundingBox< dimension > metric_grown_box(
        const Mesh& mesh, const Metric< dimension >& metric )
    {
        BoundingBox< dimension > box;
        for( index_t v = 0; v < mesh.nb_vertices(); v++ )
        {
            const auto& point = mesh.point( v );
            const auto size = metric.metric( point );
            Point< dimension > offset;
            for( index_t c = 0; c < dimension; c++ )
            {
                offset.set_value( c, size );
            }
            box.add_point( point - offset );
            box.add_point( point + offset );
        }
        return box;
    }

    /// For each component of the range whose grown box meets another's, the
    /// ids of those others. `components` is a range of components with
    /// `id()` and `mesh()`, alive until the call returns.
    template < index_t dimension, typename Components >
    [[nodiscard]] absl::flat_hash_map< uuid, std::vector< uuid > >
    components_within_metric(
        const Components& components, const Metric< dimension >& metric )
    {
        std::vector< uuid > ids;
        std::vector< async::Task< BoundingBox< dimension > > > tasks;
        for( const auto& component : components )
        {
            ids.push_back( component.id() );
            tasks.push_back( async::spawn( [&component, &metric] {
                return metric_grown_box< dimension >(
                    component.mesh(), metric );
            } ) );
        }
        const auto boxes = async::get_all( std::move( tasks ) );
        absl::flat_hash_map< uuid, std::vector< uuid > > candidates;
        candidates.reserve( ids.size() );
        const AABBTree< dimension > tree{ boxes };
        if( tree.nb_bboxes() == 0 )
        {
            return candidates;
        }
        tree.compute_self_element_bbox_intersections(
            [&candidates, &ids]( index_t i, index_t j ) {
                candidates[ids[i]].push_back( ids[j] );
                candidates[ids[j]].push_back( ids[i] );
                return false;
            } );
        return candidates;
    }
} // namespace morvel::detail
