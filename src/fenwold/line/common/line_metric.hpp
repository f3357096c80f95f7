#pragma once
// The metric as the line stages read it: every value is checked by the rule
// the constraint setters apply (is_usable_metric_value), so that a size the
// model edits cannot follow, or no size at all, stops the stage with an
// error naming the line instead of running on with it.

#include <string_view>

#include <lumbra/basic/uuid.hpp>
#include <lumbra/geometry/point.hpp>

#include <fenwold/metric/metric.hpp>

namespace morvel::detail
{
    /// The metric at `point`, or LumbraException "<caller> Metric value <v>
    /// at point (<point>) on Line <line> is not a finite number larger than
    /// 1e-06".
    template < index_t dimension >
    [[nodiscard]] double checked_line_metric( const Metric< dimension >& metric,
        const Point< dimension >& point, std::string_view caller,
        const uuid& line )
    {
        const auto value = metric.metric( point );
        if( !is_usable_metric_value( value ) )
        {
            throw unusable_metric_value( caller, value, point, "Line", line );
        }
        return value;
    }
} // namespace morvel::detail
