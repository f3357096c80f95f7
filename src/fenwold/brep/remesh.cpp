/*
 * Runs the whole-model remesh. It first checks the input and the element counts, then builds the
 * output model through a BRepRemeshingData that ties together the input, the output and the
 * metric. The corner, line and surface stages and the swap post-process always run; the repairs,
 * block meshing and relaxations run only when their option is set. run_remesh takes the surface
 * stage as a parameter, and detail::remesh passes the default one. The public remesh switches
 * every option on, and the output model is returned with its uuid mapping.
 */
#include <fenwold/brep/remesh.hpp>

#include <utility>

#include <lumbra/model/brep_builder.hpp>

#include <fenwold/brep/internal/pipeline.hpp>
#include <fenwold/brep/internal/swap_post_process.hpp>
#include <fenwold/brep/repair/repair_brep_surfaces.hpp>
#include <fenwold/core/element_count.hpp>
#include <fenwold/core/input_check.hpp>
#include <fenwold/corner/remesh.hpp>
#include <fenwold/line/3d/relax.hpp>
#include <fenwold/line/3d/remesh.hpp>
#include <fenwold/line/3d/repair.hpp>
#include <fenwold/solid/mesh_blocks.hpp>
#include <fenwold/surface/3d/relax.hpp>

namespace morvel
{
    namespace detail
    {
        std::tuple< BRep, ModelMapping > run_remesh( BRep& model,
            const Metric< 3 >& metric, const BRepRemeshOptions& options,
            const SurfaceStage& surface_stage )
        {
            // Both checks run before BRepRemeshingData is built, so a refused model is refused
            // before any stage edits it.
            check_remeshing_input( model, "remesh" );
            check_element_counts( model, metric, "[remesh]" );
            BRep output;
            ModelMapping mapping;
            {
                // data is built over output, so it lives only inside these braces and is gone
                // before output is moved into the result.
                BRepRemeshingData data{ model, output, metric };
                remesh_corners( data );
                remesh_lines( data );
                if( options.repair_lines )
                {
                    repair_lines( data );
                }
                // Surfaces come after the corners and lines, and after the optional line repair,
                // so the surface stage works with the final line meshes.
                surface_stage.every_surface( data );
                // The swap post-process runs whatever the options say; only the stages after it
                // are optional.
                post_process_swap_step( data );
                if( options.repair_surfaces )
                {
                    RepairBRepSurfaces repairer{ data };
                    repairer.repair();
                }
                if( options.mesh_blocks )
                {
                    // Blocks are meshed on the output model after the optional surface repair, so
                    // they are built on the surface meshes that repair left.
                    mesh_blocks( data.output(), data.output_builder(), metric );
                }
                if( options.relax_lines )
                {
                    relax_lines(
                        data.output(), data.output_modifier(), metric );
                }
                if( options.relax_surfaces )
                {
                    relax_surfaces(
                        data.output(), data.output_modifier(), metric );
                }
                // The mapping is moved out while data is still alive; only output and mapping
                // outlive the block.
                mapping = std::move( data.output_mapping() );
            }
            return { std::move( output ), std::move( mapping ) };
        }

        std::tuple< BRep, ModelMapping > remesh( BRep& model,
            const Metric< 3 >& metric, const BRepRemeshOptions& options )
        {
            return run_remesh(
                model, metric, options, surface_remeshing_stage() );
        }
    } // namespace detail

    std::tuple< BRep, ModelMapping > remesh(
        BRep& model, const Metric< 3 >& metric )
    {
        // Every field of BRepRemeshOptions starts cleared, so each stage the full run wants is set
        // here one by one.
        detail::BRepRemeshOptions options;
        options.repair_lines = true;
        options.relax_lines = true;
        options.repair_surfaces = true;
        options.relax_surfaces = true;
        options.mesh_blocks = true;
        return detail::remesh( model, metric, options );
    }
} // namespace morvel
