#pragma once
// One axis of a regular grid: where its cell boundaries lie and which cells
// a coordinate interval meets. Shared by the grid queries and the
// rasterisation so that both see exactly the same boundaries.

#include <cmath>
#include <optional>
#include <utility>

#include <lumbra/basic/types.hpp>

namespace morvel
{
    namespace detail
    {
        class GridAxis
        {
        public:
            GridAxis() = default;

            GridAxis( double origin, double length, index_t nb_cells )
                : origin_( origin ),
                  length_( length ),
                  inverse_length_( 1. / length ),
                  nb_cells_( nb_cells ),
                  end_( boundary( nb_cells ) )
            {
                // boundary( 0 ) compares equal to origin_: bounds checks
                // below use the fields.
            }

            [[nodiscard]] double length() const
            {
                return length_;
            }

            [[nodiscard]] index_t nb_cells() const
            {
                return nb_cells_;
            }

            /// Coordinate of boundary k (0 to nb_cells): cell i spans the
            /// closed interval [boundary(i), boundary(i + 1)], so that two
            /// neighbours share their common boundary bit for bit.
            [[nodiscard]] double boundary( index_t k ) const
            {
                return origin_ + static_cast< double >( k ) * length_;
            }

            /// The first and last cells whose closed interval meets the
            /// closed interval [lo, hi]; none when it misses the axis or
            /// when a bound is NaN.
            [[nodiscard]] std::optional< std::pair< index_t, index_t > >
            cell_range( double lo, double hi ) const
            {
                if( !( lo <= hi ) || !( hi >= origin_ ) || !( lo <= end_ ) )
                {
                    return std::nullopt;
                }
                auto first = guess( lo );
                while( first > 0 && boundary( first ) >= lo )
                {
                    first--;
                }
                while( first + 1 < nb_cells_ && boundary( first + 1 ) < lo )
                {
                    first++;
                }
                auto last = guess( hi );
                while( last + 1 < nb_cells_ && boundary( last + 1 ) <= hi )
                {
                    last++;
                }
                while( last > 0 && boundary( last ) > hi )
                {
                    last--;
                }
                return std::pair{ first, last };
            }

            /// cell_range( value, value ), for the hot path of point
            /// look-ups: two boundaries computed when the guess is right.
            [[nodiscard]] std::optional< std::pair< index_t, index_t > >
            point_range( double value ) const
            {
                if( !( value >= origin_ ) || !( value <= end_ ) )
                {
                    return std::nullopt;
                }
                auto cell = guess( value );
                auto low = boundary( cell );
                auto high = boundary( cell + 1 );
                while( cell > 0 && value < low )
                {
                    cell--;
                    high = low;
                    low = boundary( cell );
                }
                while( cell + 1 < nb_cells_ && value > high )
                {
                    cell++;
                    low = high;
                    high = boundary( cell + 1 );
                }
                // low <= value <= high now.
                if( cell > 0 && value == low )
                {
                    return std::pair{ cell - 1, cell };
                }
                if( cell + 1 < nb_cells_ && value == high )
                {
                    return std::pair{ cell, cell + 1 };
                }
                return std::pair{ cell, cell };
            }

        private:
            // Only a starting point: the boundaries decide.
            [[nodiscard]] index_t guess( double coordinate ) const
            {
                const auto position =
                    ( coordinate - origin_ ) * inverse_length_;
                if( !( position > 0. ) )
                {
                    return 0;
                }
                if( position >= static_cast< double >( nb_cells_ ) )
                {
                    return nb_cells_ - 1;
                }
                return static_cast< index_t >( position );
            }

        private:
            double origin_{ 0. };
            double length_{ 1. };
            double inverse_length_{ 1. };
            index_t nb_cells_{ 1 };
            double end_{ 1. };
        };
    } // namespace detail
} // namespace morvel
