#pragma once
// The grid a metric constraints object samples its metric on: one cell
// length for every axis, chosen from the smallest size and bounded below so
// that the cell count stays reasonable, and the memory bound it must fit.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/basic/types.hpp>
#include <lumbra/geometry/bounding_box.hpp>

namespace morvel
{
    namespace detail
    {
        /// The cell-size floor aims at no more than about this many cells.
        inline constexpr double GRID_CELLS_TARGET = 4294967295.;

        /// A grid metric holds one double per cell: a grid whose values
        /// would take more than this is refused (2 GiB, 268435456 cells).
        inline constexpr std::uint64_t MAX_GRID_METRIC_BYTES =
            std::uint64_t{ 1 } << 31;
        inline constexpr std::uint64_t MAX_GRID_METRIC_CELLS =
            MAX_GRID_METRIC_BYTES / sizeof( double );

        [[noreturn]] inline void throw_box_not_coverable()
        {
            throw lumbra_exception( "[MetricConstraints] The model's bounding "
                                    "box is empty or not finite: no grid can "
                                    "cover it" );
        }

        template < index_t dimension >
        struct GridLayout
        {
            /// Saturated at the largest 64-bit value.
            std::array< std::uint64_t, dimension > nb_cells;
            double cell_length;

            /// The product of the counts, saturated at the largest 64-bit
            /// value.
            [[nodiscard]] std::uint64_t total_cells() const
            {
                std::uint64_t total = 1;
                for( const auto count : nb_cells )
                {
                    if( count != 0
                        && total > std::numeric_limits< std::uint64_t >::max()
                                       / count )
                    {
                        return std::numeric_limits< std::uint64_t >::max();
                    }
                    total *= count;
                }
                return total;
            }
        };

        /// Cell length c = max(smallest size, u) with
        /// u = (prod_i (e_i + 1) / 4294967295)^(1/d), e_i the box extents
        /// (product taken in axis order), and n_i = trunc(e_i / c + 1), so
        /// that n_i * c > e_i and the grid covers the box.
        template < index_t dimension >
        [[nodiscard]] GridLayout< dimension > grid_layout(
            const BoundingBox< dimension >& box, double smallest_size )
        {
            std::array< double, dimension > extents;
            double product = 1.;
            for( index_t axis = 0; axis < dimension; axis++ )
            {
                extents[axis] =
                    box.max().value( axis ) - box.min().value( axis );
                if( !( extents[axis] >= 0. )
                    || !std::isfinite( extents[axis] ) )
                {
                    throw_box_not_coverable();
                }
                product *= extents[axis] + 1.;
            }
            const auto ratio = product / GRID_CELLS_TARGET;
            const auto floor =
                dimension == 3 ? std::cbrt( ratio ) : std::sqrt( ratio );
            GridLayout< dimension > layout;
            layout.cell_length = std::max( smallest_size, floor );
            // 2^64, exact as a double.
            constexpr double saturation = 18446744073709551616.;
            for( index_t axis = 0; axis < dimension; axis++ )
            {
                const auto count =
                    std::trunc( extents[axis] / layout.cell_length + 1. );
                layout.nb_cells[axis] =
                    count < saturation
                        ? static_cast< std::uint64_t >( count )
                        : std::numeric_limits< std::uint64_t >::max();
            }
            return layout;
        }

        /// The counts as grid indices; LumbraException when the metric
        /// values would exceed MAX_GRID_METRIC_BYTES.
        template < index_t dimension >
        [[nodiscard]] std::array< index_t, dimension > checked_cell_counts(
            const GridLayout< dimension >& layout )
        {
            const auto total = layout.total_cells();
            if( total > MAX_GRID_METRIC_CELLS )
            {
                throw lumbra_exception( "[MetricConstraints] A grid of ", total,
                    " cells of length ", layout.cell_length,
                    " would need more than ", MAX_GRID_METRIC_BYTES,
                    " bytes for its metric: set larger sizes" );
            }
            std::array< index_t, dimension > counts;
            for( index_t axis = 0; axis < dimension; axis++ )
            {
                counts[axis] = static_cast< index_t >( layout.nb_cells[axis] );
            }
            return counts;
        }
    } // namespace detail
} // namespace morvel
