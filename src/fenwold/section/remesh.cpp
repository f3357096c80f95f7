/*
 * Runs the whole section remesh: it checks the input, then drives every stage over one shared run
 * context and returns the finished output with its component mapping.
 */
#include <fenwold/section/remesh.hpp>

#include <memory>
#include <utility>

#include <fenwold/core/element_count.hpp>
#include <fenwold/core/input_check.hpp>
#include <fenwold/core/remeshing_data.hpp>
#include <fenwold/corner/remesh.hpp>
#include <fenwold/line/2d/relax.hpp>
#include <fenwold/line/2d/remesh.hpp>
#include <fenwold/line/2d/repair.hpp>
#include <fenwold/surface/2d/relax.hpp>
#include <fenwold/surface/2d/remesh.hpp>

namespace morvel
{
    std::tuple< Section, ModelMapping > remesh(
        Section& section, const Metric< 2 >& metric )
    {
        // Both checks run before the context is built, so a section refused here is left unedited.
        check_remeshing_input( section, "remesh" );
        check_element_counts( section, metric, "[remesh]" );
        Section output;
        ModelMapping mapping;
        {
            RemeshingData< Section, SectionGeometricModifier > data{ section,
                output, metric };
            remesh_corners( data );
            remesh_lines( data );
            repair_lines( data );
            remesh_surfaces( data );
            // Relaxation starts only after every stage has built the output, and works on the
            // output modifier, lines before surfaces.
            relax_lines( data.output(), data.output_modifier(), metric );
            relax_surfaces( data.output(), data.output_modifier(), metric );
            mapping = std::move( data.output_mapping() );
            // The context's builders and modifiers refer to `output`: they
            // go before the model is moved out.
        }
        return { std::move( output ), std::move( mapping ) };
    }
} // namespace morvel
