/*
 * Builds the output corners of a full run in parallel. One unique-vertex block is created first,
 * then one pool task per background corner copies that corner's first point into its output twin
 * and ties it to its own unique vertex. The function waits for every task before rethrowing any
 * failure.
 */
#include <fenwold/corner/remesh.hpp>

#include <absl/container/inlined_vector.h>

#include <lumbra/basic/component_mesh_vertex.hpp>
#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/basic/progress_logger.hpp>
#include <lumbra/model/corner.hpp>
#include <task/async/task.hpp>

namespace
{
    template < typename Data, typename Corner >
    void remesh_corner( Data& data, const Corner& corner,
        morvel::ProgressLogger& progress, morvel::index_t unique_vertex )
    {
        const auto& background_mesh = corner.mesh();
        // An empty corner mesh has no point to copy, so this corner's task fails.
        if( background_mesh.nb_vertices() == 0 )
        {
            throw morvel::lumbra_exception( "[remesh_corners] Corner ",
                corner.id().string(), " has no point" );
        }
        // output_id throws std::out_of_range for a corner the mapping lacks.
        const morvel::ComponentID output_corner{ corner.component_type(),
            data.output_id( corner.component_id() ) };
        const auto vertex = data.output_builder()
                                .corner_mesh_builder( output_corner.id() )
                                ->create_point( background_mesh.point( 0 ) );
        data.output_builder().set_unique_vertex(
            { output_corner, vertex }, unique_vertex );
        progress.increment();
    }

    template < typename Data >
    void remesh_corners_impl( Data& data )
    {
        const auto nb_corners = data.output().nb_corners();
        morvel::ProgressLogger progress{ "Remeshing Corners", nb_corners };
        // Every unique vertex exists before any task starts: the tasks only
        // tie, each to its own.
        const auto first_unique_vertex =
            data.output_builder().create_unique_vertices( nb_corners );
        absl::InlinedVector< morvel::async::Task< void >, 32 > tasks;
        tasks.reserve( nb_corners );
        morvel::index_t index{ 0 };
        for( const auto& corner : data.background().corners() )
        {
            tasks.push_back( morvel::async::spawn(
                [&data, &corner, &progress,
                    unique_vertex = first_unique_vertex + index] {
                    remesh_corner( data, corner, progress, unique_vertex );
                } ) );
            index++;
        }
        // The tasks hold references to data, corner and progress. Waiting for all of them before
        // any get rethrows keeps those references valid while any task may still run.
        for( const auto& task : tasks )
        {
            task.wait();
        }
        for( auto& task : tasks )
        {
            // get rethrows in task order, so the first failing corner in model order decides the
            // exception.
            task.get();
        }
    }
} // namespace

namespace morvel
{
    void remesh_corners( RemeshingData< BRep, BRepGeometricModifier >& data )
    {
        remesh_corners_impl( data );
    }

    void remesh_corners(
        RemeshingData< Section, SectionGeometricModifier >& data )
    {
        remesh_corners_impl( data );
    }
} // namespace morvel
