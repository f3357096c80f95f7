#pragma once
// The loop of relax_surfaces, shared by the Section and BRep stages: one
// relaxer per surface in turn, built, run and destroyed before the next,
// then one cleaning.

#include <span>
#include <vector>

#include <lumbra/basic/progress_logger.hpp>
#include <lumbra/basic/uuid.hpp>

namespace morvel::detail
{
    template < typename Model >
    std::vector< uuid > all_surfaces( const Model& model )
    {
        std::vector< uuid > ids;
        ids.reserve( model.nb_surfaces() );
        for( const auto& surface : model.surfaces() )
        {
            ids.push_back( surface.id() );
        }
        return ids;
    }

    template < typename Relaxer, typename Model, typename Modifier,
        typename Metric >
    void relax_surface_list( const Model& model, Modifier& modifier,
        const Metric& metric, std::span< const uuid > surfaces )
    {
        ProgressLogger progress{ "Relaxing Surfaces",
            static_cast< index_t >( surfaces.size() ) };
        for( const auto& id : surfaces )
        {
            Relaxer relaxer{ model, modifier, model.surface( id ), metric };
            relaxer.relax();
            progress.increment();
        }
        modifier.clean();
    }
} // namespace morvel::detail
