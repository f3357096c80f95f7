/*
 * Adapts the shared surface relaxer to Section models and provides the two relax_surfaces entry
 * points. SectionSurfaceRelaxer passes the metric's address to the base, which turns on the base's
 * metric collapse step. It leaves smoothing and swapping to the base's own tests. Both overloads
 * feed relax_surface_list, which relaxes one surface at a time and cleans the model once at the
 * end.
 */
#include <fenwold/surface/2d/relax.hpp>

#include <lumbra/basic/progress_logger.hpp>
#include <lumbra/model/section.hpp>

#include <fenwold/surface/2d/internal/section_surface_relaxer.hpp>
#include <fenwold/surface/2d/relax_stage.hpp>

namespace morvel::detail
{
    SectionSurfaceRelaxer::SectionSurfaceRelaxer( const Section& model,
        SectionGeometricModifier& modifier, const Surface2D& surface,
        const Metric< 2 >& metric )
        : SurfaceRelaxer( model, modifier, surface, &metric )
    {
    }

    bool SectionSurfaceRelaxer::compute_parameterization(
        index_t /*vertex*/, const Ring& /*ring*/ )
    {
        // Flat mesh points need no parameterization, so smooth_vertex always goes on to search for
        // a move.
        return true;
    }

    const Point2D& SectionSurfaceRelaxer::point2d( index_t vertex ) const
    {
        // In the plane the mesh points themselves are the smoothing coordinates.
        return mesh().point( vertex );
    }

    bool SectionSurfaceRelaxer::custom_swaping_check(
        const SwapingData& /*data*/ ) const
    {
        return true;
    }
} // namespace morvel::detail

namespace morvel
{
    void relax_surfaces( const Section& model,
        SectionGeometricModifier& modifier, const Metric< 2 >& metric )
    {
        // all_surfaces lists every surface id in model order.
        detail::relax_surface_list< detail::SectionSurfaceRelaxer >(
            model, modifier, metric, detail::all_surfaces( model ) );
    }

    void relax_surfaces( const Section& model,
        SectionGeometricModifier& modifier, const Metric< 2 >& metric,
        std::span< const uuid > surfaces )
    {
        detail::relax_surface_list< detail::SectionSurfaceRelaxer >(
            model, modifier, metric, surfaces );
    }
} // namespace morvel
