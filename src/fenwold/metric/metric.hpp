#pragma once
// The size field of the remeshing libraries: for a point, the target edge
// length there. Implementations answer concurrent const queries without
// locking and without changing state. The interface itself bounds no value;
// the constraint setters accept, and the stages that read a metric use, only
// values for which is_usable_metric_value holds.

#include <cmath>

#include <lumbra/basic/types.hpp>
#include <lumbra/geometry/point.hpp>

namespace morvel
{
    /// Target lengths must be strictly larger than this: below it the
    /// snapping of the model edits merges the points a length asks for.
    inline constexpr double METRIC_EPSILON = 1e-6;

    /// Larger than METRIC_EPSILON and finite (NaN is not).
    [[nodiscard]] inline bool is_usable_metric_value( double value )
    {
        return value > METRIC_EPSILON && std::isfinite( value );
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
