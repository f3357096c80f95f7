#pragma once
// The size field of the remeshing libraries: for a point, the target edge
// length there. Implementations answer concurrent const queries without
// locking and without changing state. The interface itself bounds no value;
// the constraint setters accept, and the stages that read a metric use, only
// values for which is_usable_metric_value holds, and refuse the others
// with the message of unusable_metric_value.

#include <cmath>
#include <string_view>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/basic/tolerances.hpp>
#include <lumbra/basic/types.hpp>
#include <lumbra/basic/uuid.hpp>
#include <lumbra/geometry/point.hpp>

namespace morvel
{
    /// Target lengths must be strictly larger than this: below it the
    /// snapping of the model edits merges the points a length asks for.
    inline constexpr double METRIC_EPSILON = 1e-6;
    static_assert( METRIC_EPSILON >= POINT_TOLERANCE,
        "a target length must not ask for points the snapping merges" );

    /// Larger than METRIC_EPSILON and finite (NaN is not).
    [[nodiscard]] inline bool is_usable_metric_value( double value )
    {
        return value > METRIC_EPSILON && std::isfinite( value );
    }

    /// LumbraException "<caller> Metric value <value> at point (<point>) on
    /// <component> <id> is not a finite number larger than 1e-06", for a
    /// value the metric answered at a point of that component.
    template < index_t dimension >
    [[nodiscard]] LumbraException unusable_metric_value(
        std::string_view caller, double value, const Point< dimension >& point,
        std::string_view component, const uuid& id )
    {
        return lumbra_exception( caller, " Metric value ", value, " at point (",
            point.string(), ") on ", component, " ", id.string(),
            " is not a finite number larger than ", METRIC_EPSILON );
    }

    template < index_t dimension >
    class Metric
    {
    public:
        virtual ~Metric() = default;

        /// Target edge length at the point.
        [[nodiscard]] virtual double metric(
            const Point< dimension >& point ) const = 0;

        /// One representative target length for the whole field.
        [[nodiscard]] virtual double average_metric() const = 0;

    protected:
        Metric() = default;
        Metric( const Metric& ) = default;
        Metric& operator=( const Metric& ) = default;
    };

    using Metric2D = Metric< 2 >;
    using Metric3D = Metric< 3 >;
} // namespace morvel
