#pragma once
// The record shared by the metrics sampled on a grid: the grid and a double
// cell attribute, with the cell operations they have in common.

#include <array>
#include <atomic>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/grid/grid.hpp>
#include <lumbra/mesh/attribute_manager.hpp>
#include <task/async/parallel.hpp>

namespace morvel
{
    namespace detail
    {
        /// The value of a cell nothing has painted.
        inline constexpr double UNPAINTED_CELL =
            std::numeric_limits< double >::max();

        template < index_t dimension >
        class GridMetricImpl
        {
        public:
            /// Finds or creates the double cell attribute `name`; refusals
            /// of the attribute manager propagate.
            GridMetricImpl( const Grid< dimension >& grid,
                std::string_view name, std::string_view owner )
                : grid_( grid ),
                  attribute_(
                      grid.cell_attribute_manager()
                          .template find_or_create_attribute< VariableAttribute,
                              double >( name, UNPAINTED_CELL,
                              AttributeProperties{ true, false } ) )
            {
                // Flat cell indices address the attribute as 32-bit element
                // indices: only a one-to-one match keeps them valid.
                if( attribute_->nb_elements() != grid.nb_cells() )
                {
                    throw lumbra_exception( "[", owner, "] The grid has ",
                        grid.nb_cells(), " cells but its cell attributes hold ",
                        attribute_->nb_elements(), " values" );
                }
                index_t stride = 1;
                for( local_index_t a = 0; a < dimension; a++ )
                {
                    strides_[a] = stride;
                    stride *= grid.nb_cells_in_direction( a );
                }
            }

            [[nodiscard]] const Grid< dimension >& grid() const
            {
                return grid_;
            }

            [[nodiscard]] VariableAttribute< double >& attribute() const
            {
                return *attribute_;
            }

            /// Grid::cell_index of a cell known to be in the grid (listed by
            /// the grid), without its checks: queries and painting spend
            /// most of their time here.
            [[nodiscard]] index_t flat_index(
                const typename Grid< dimension >::CellIndices& cell ) const
            {
                index_t index = 0;
                for( index_t a = 0; a < dimension; a++ )
                {
                    index += cell[a] * strides_[a];
                }
                return index;
            }

            /// Distance between neighbouring cells along an axis, in flat
            /// indices.
            [[nodiscard]] index_t stride( local_index_t axis ) const
            {
                return strides_[axis];
            }

            /// The value of the first cell holding the point, in the grid's
            /// order; none outside the grid.
            [[nodiscard]] std::optional< double > first_cell_value(
                const Point< dimension >& point ) const
            {
                const auto cells = grid_.cells( point );
                if( cells.empty() )
                {
                    return std::nullopt;
                }
                return attribute_->value( flat_index( cells.front() ) );
            }

            /// Sum of all cell values in flat index order, over the number of
            /// cells; cells never painted count with their value.
            [[nodiscard]] double average() const
            {
                const auto nb_cells =
                    static_cast< index_t >( grid_.nb_cells() );
                double sum = 0.;
                for( index_t cell = 0; cell < nb_cells; cell++ )
                {
                    sum += attribute_->value( cell );
                }
                return sum / static_cast< double >( nb_cells );
            }

            /// The painting rule: the cell takes the size only when it holds
            /// a strictly greater value, so that neither an equal value nor a
            /// NaN on either side changes it. Safe when several threads paint
            /// the same cell: no update is lost.
            void paint_cell( index_t cell, double size ) const
            {
                static_assert( std::atomic_ref< double >::is_always_lock_free );
                attribute_->modify_value( cell, [size]( double& value ) {
                    std::atomic_ref< double > shared{ value };
                    auto current = shared.load( std::memory_order_relaxed );
                    while( current > size )
                    {
                        if( shared.compare_exchange_weak(
                                current, size, std::memory_order_relaxed ) )
                        {
                            return;
                        }
                    }
                } );
            }

            /// Every cell still unpainted takes the value.
            void replace_default( double value ) const
            {
                async::parallel_for< index_t >( 0,
                    static_cast< index_t >( grid_.nb_cells() ),
                    [this, value]( index_t cell ) {
                        if( attribute_->value( cell ) == UNPAINTED_CELL )
                        {
                            attribute_->set_value( cell, value );
                        }
                    } );
            }

        private:
            const Grid< dimension >& grid_;
            std::shared_ptr< VariableAttribute< double > > attribute_;
            std::array< index_t, dimension > strides_;
        };
    } // namespace detail
} // namespace morvel
