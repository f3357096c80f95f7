/*
 * Runs the edge-swap post-process over output surfaces: one relaxer per surface with its vertex
 * phase off, and one progress step for each.
 */
#include <fenwold/brep/internal/swap_post_process.hpp>

#include <vector>

#include <lumbra/basic/progress_logger.hpp>
#include <lumbra/model/brep.hpp>

#include <fenwold/surface/3d/brep_surface_relaxer.hpp>

namespace morvel::detail
{
    void swap_surface_edges( const BRep& output,
        BRepGeometricModifier& modifier, std::span< const uuid > surfaces )
    {
        // The total is the list length, so a surface whose relaxer changes nothing still advances
        // the progress.
        ProgressLogger progress{ "Post-process Surfaces",
            static_cast< index_t >( surfaces.size() ) };
        for( const auto& id : surfaces )
        {
            BRepSurfaceRelaxer relaxer{ output, modifier,
                output.surface( id ) };
            relaxer.set_vertex_phase( false );
            relaxer.relax();
            progress.increment();
        }
    }

    void post_process_swap_step(
        RemeshingData< BRep, BRepGeometricModifier >& data )
    {
        const auto& output = data.output();
        // Every output surface id is gathered in model order, so the whole run goes through the
        // same loop as a listed subset.
        std::vector< uuid > surfaces;
        surfaces.reserve( output.nb_surfaces() );
        for( const auto& surface : output.surfaces() )
        {
            surfaces.push_back( surface.id() );
        }
        swap_surface_edges( output, data.output_modifier(), surfaces );
        // One cleaning after all surfaces, because swap_surface_edges leaves the inactive
        // triangles behind.
        data.output_modifier().clean();
    }
} // namespace morvel::detail
