#pragma once
// expected_elements: about how many elements a metric asks of a surface
// mesh, in units of area over the squared size (an output triangle takes
// about half a unit). An estimate for reservations and scheduling only:
// polygons where the metric is not usable, or the amount not finite,
// count nothing.

#include <fenwold/metric/metric.hpp>
#include <lumbra/basic/types.hpp>

namespace morvel
{
    template < index_t dimension >
    class SurfaceMesh;
} // namespace morvel

namespace morvel::detail
{
    /// The sum over the active polygons of `mesh` of their area over the
    /// squared metric at their barycenter.
    template < index_t dimension >
    [[nodiscard]] double expected_elements(
        const SurfaceMesh< dimension >& mesh,
        const Metric< dimension >& metric );
} // namespace morvel::detail
