#pragma once
// A size field read from a double cell attribute that the caller fills on
// its own grid: one target edge length per cell. It neither paints nor
// smooths and has no default: a point outside the grid is an error.
//
// The attribute is found or created at construction (cells never written
// hold the largest finite double); the caller may write it whenever no query
// runs. Several metrics, custom or not, built with one name on one grid
// read the same values. The grid must outlive every query; the destructor
// does not touch it.
//
// metric and average_metric only read and may run together from many
// threads.

#include <memory>
#include <string_view>

#include <fenwold/metric/metric.hpp>

namespace morvel
{
    template < index_t dimension >
    class Grid;

    template < index_t dimension >
    class CustomGridMetric : public Metric< dimension >
    {
    public:
        /// LumbraException when an attribute of another kind holds the name.
        CustomGridMetric(
            const Grid< dimension >& grid, std::string_view attribute_name );
        ~CustomGridMetric() override;

        CustomGridMetric( const CustomGridMetric& ) = delete;
        CustomGridMetric& operator=( const CustomGridMetric& ) = delete;

        /// The value of the first cell holding the point, in the order of
        /// Grid::cells; LumbraException outside the grid.
        [[nodiscard]] double metric(
            const Point< dimension >& point ) const override;

        /// Mean of all cell values.
        [[nodiscard]] double average_metric() const override;

    private:
        struct Impl;
        std::unique_ptr< Impl > impl_;
    };

    using CustomGridMetric2D = CustomGridMetric< 2 >;
    using CustomGridMetric3D = CustomGridMetric< 3 >;
} // namespace morvel
