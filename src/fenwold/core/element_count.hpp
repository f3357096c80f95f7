#pragma once
// The refusal, before any edit, of a metric that asks a line or a surface
// for more elements than 32-bit indices can number.
//
// The element count of a component is estimated from the background mesh
// and the metric: for a line, the sum over its edges of the edge length
// over the metric at the edge's midpoint; for a surface, the sum over its
// polygons of the area over the square of the metric at the polygon's
// barycenter. An estimate from samples, not a count: a metric that is much
// smaller between the samples than at them asks for more, and the
// triangles of a surface are about twice the estimate. A run whose
// estimates pass the check may still end in std::bad_alloc, long before
// the index limit, when memory runs out.
//
// Metric values that are not usable (is_usable_metric_value: too small, not
// positive, not finite) count nothing here: the stages that read them
// refuse them with their own messages.
//
// The estimates run in parallel on the task layer's pool, in pieces of a
// fixed number of elements summed in order (the result does not depend on
// the number of threads); the metric must answer concurrent const
// queries. The first component too large, the
// listed lines first and then the listed surfaces, each in list order, is
// refused with LumbraException "<caller> <Line|Surface> <uuid>: about <n>
// elements at metric values down to <size>, more than 32-bit indices
// hold". A uuid the model lacks, or an exception of the metric, leaves the
// check as it is thrown. Nothing is edited.

#include <span>
#include <string_view>

#include <lumbra/basic/uuid.hpp>
#include <lumbra/model/brep.hpp>
#include <lumbra/model/section.hpp>

#include <fenwold/metric/metric.hpp>

namespace morvel
{
    /// Checks the listed lines and surfaces.
    void check_element_counts( const BRep& model, const Metric< 3 >& metric,
        std::span< const uuid > lines, std::span< const uuid > surfaces,
        std::string_view caller );
    void check_element_counts( const Section& model, const Metric< 2 >& metric,
        std::span< const uuid > lines, std::span< const uuid > surfaces,
        std::string_view caller );

    /// Checks every line and every surface of the model, in model order.
    void check_element_counts(
        const BRep& model, const Metric< 3 >& metric, std::string_view caller );
    void check_element_counts( const Section& model, const Metric< 2 >& metric,
        std::string_view caller );
} // namespace morvel
