#pragma once
// The metric that answers one value everywhere. Defined inline so that any
// library can build one without linking fenwold_metric. The value is not
// checked: zero, negative and NaN are stored and answered as given; callers
// that read user input check ranges themselves.

#include <fenwold/metric/metric.hpp>

namespace morvel
{
    template < index_t dimension >
    class ConstantMetric final : public Metric< dimension >
    {
    public:
        explicit ConstantMetric( double metric ) : metric_( metric ) {}

        [[nodiscard]] double metric(
            const Point< dimension >& /*point*/ ) const override
        {
            return metric_;
        }

        [[nodiscard]] double average_metric() const override
        {
            return metric_;
        }

        [[nodiscard]] double constant_metric() const
        {
            return metric_;
        }

    private:
        const double metric_;
    };

    using ConstantMetric2D = ConstantMetric< 2 >;
    using ConstantMetric3D = ConstantMetric< 3 >;
} // namespace morvel
