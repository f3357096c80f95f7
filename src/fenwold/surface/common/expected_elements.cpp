/*
 * Estimates how many elements a metric asks for by summing, over the active polygons, area divided
 * by the squared metric size at the barycenter.
 */
#include <fenwold/surface/common/expected_elements.hpp>

#include <cmath>

#include <lumbra/mesh/surface_mesh.hpp>

namespace morvel::detail
{
    template < index_t dimension >
    double expected_elements( const SurfaceMesh< dimension >& mesh,
        const Metric< dimension >& metric )
    {
        double units{ 0 };
        for( index_t p = 0; p < mesh.nb_polygons(); p++ )
        {
            if( !mesh.is_polygon_active( p ) )
            {
                continue;
            }
            const auto size = metric.metric( mesh.polygon_barycenter( p ) );
            // Polygons whose metric value is not usable add nothing.
            if( !is_usable_metric_value( size ) )
            {
                continue;
            }
            // For example, area 0.5 with size 0.1 gives 0.5 / 0.01 = 50 units. A quotient that is
            // not finite is skipped so that it cannot spoil the sum.
            const auto amount = mesh.polygon_area( p ) / ( size * size );
            if( std::isfinite( amount ) )
            {
                units += amount;
            }
        }
        return units;
    }

    template double expected_elements(
        const SurfaceMesh< 2 >&, const Metric< 2 >& );
    template double expected_elements(
        const SurfaceMesh< 3 >&, const Metric< 3 >& );
} // namespace morvel::detail
