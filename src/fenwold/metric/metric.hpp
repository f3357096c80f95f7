#pragma once
// The size field of the remeshing libraries: for a point, the target edge
// length there. Implementations answer concurrent const queries without
// locking and without changing state; this interface bounds no value (the
// constraint builders only accept sizes above 1e-6).

#include <lumbra/basic/types.hpp>
#include <lumbra/geometry/point.hpp>

namespace morvel
{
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
