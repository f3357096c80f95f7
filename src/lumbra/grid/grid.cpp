/*
 * Implements Grid's geometry over a hidden Impl that holds the origin, one GridAxis per axis and
 * the 64-bit total cell count. The protected constructor validates each axis in order and fills
 * Impl; after that, every query only reads it. Cell bounds are always taken from
 * GridAxis::boundary, so barycentres, the bounding box, contains and cells all agree on the same
 * computed values. Flat indices put axis 0 fastest, in both cell_index and its inverse
 * cell_indices.
 */
#include <lumbra/grid/grid.hpp>

#include <cmath>
#include <limits>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/grid/internal/grid_axis.hpp>

namespace morvel
{
    template < index_t dimension >
    struct Grid< dimension >::Impl
    {
        Point< dimension > origin;
        std::array< detail::GridAxis, dimension > axes;
        // Starts at 1 so the constructor can multiply in each axis count in turn.
        std::uint64_t nb_cells{ 1 };

        void check_direction(
            local_index_t direction, std::string_view method ) const
        {
            if( direction >= dimension )
            {
                throw lumbra_exception( "[Grid::", method, "] Direction ",
                    static_cast< unsigned >( direction ),
                    " is not below the dimension ", dimension );
            }
        }

        void check_cell(
            const CellIndices& cell, std::string_view method ) const
        {
            for( index_t a = 0; a < dimension; a++ )
            {
                // Each axis is checked on its own, not through the flat index. In a 4×10 grid,
                // cell (5,0) is rejected even though its flat index 5 would be in range.
                if( cell[a] >= axes[a].nb_cells() )
                {
                    throw lumbra_exception( "[Grid::", method, "] Cell index ",
                        cell[a], " in direction ", a, " is outside the grid (",
                        axes[a].nb_cells(), " cells)" );
                }
            }
        }
    };

    template < index_t dimension >
    Grid< dimension >::Grid( const Point< dimension >& origin,
        const std::array< index_t, dimension >& cells_number,
        const std::array< double, dimension >& cells_length )
        : impl_{ std::make_unique< Impl >() }
    {
        impl_->origin = origin;
        for( index_t a = 0; a < dimension; a++ )
        {
            const auto count = cells_number[a];
            const auto length = cells_length[a];
            // A throw leaves the constructor, and impl_ then frees the partly filled Impl, so no
            // half-built grid exists.
            if( count == 0 )
            {
                throw lumbra_exception( "[Grid] No cell in direction ", a );
            }
            if( !std::isfinite( origin.value( a ) ) )
            {
                throw lumbra_exception(
                    "[Grid] Origin is not finite in direction ", a );
            }
            // The negated comparison also rejects NaN, because `NaN > 0.` is false.
            if( !( length > 0. ) || !std::isfinite( length ) )
            {
                throw lumbra_exception( "[Grid] Cell length ", length,
                    " in direction ", a, " is not positive and finite" );
            }
            const detail::GridAxis axis{ origin.value( a ), length, count };
            // The far boundary is computed exactly as the lookups will compute it. Its finiteness
            // and magnitude decide the next check.
            const auto end = axis.boundary( count );
            // Each boundary is computed with a rounding error of at most
            // 1.5 epsilon times the largest coordinate: a length above twice
            // that keeps every cell wider than zero, and the boundaries
            // strictly increasing, which the cell look-ups rely on.
            const auto magnitude =
                std::max( std::fabs( axis.boundary( 0 ) ), std::fabs( end ) );
            // Example: an origin of 1e16 gives a magnitude of about 1e16, and 4 * 2.22e-16 * 1e16
            // is about 8.9, so a length of 1 is refused. The reciprocal test also refuses lengths
            // so tiny that 1/length overflows.
            if( !std::isfinite( end ) || !std::isfinite( 1. / length )
                || !( length > 4. * std::numeric_limits< double >::epsilon()
                                   * magnitude ) )
            {
                throw lumbra_exception( "[Grid] Cell length ", length,
                    " in direction ", a,
                    " is too small for the grid coordinates" );
            }
            // The bound is tested before multiplying, so the product never wraps. Because the
            // total stays below 2^64, cell_index cannot overflow either.
            if( impl_->nb_cells
                > std::numeric_limits< std::uint64_t >::max() / count )
            {
                throw lumbra_exception(
                    "[Grid] Too many cells for a 64-bit count" );
            }
            impl_->nb_cells *= count;
            // The axis is stored only after all of its checks have passed.
            impl_->axes[a] = axis;
        }
    }

    template < index_t dimension >
    Grid< dimension >::~Grid() = default;

    template < index_t dimension >
    const Point< dimension >& Grid< dimension >::origin() const
    {
        return impl_->origin;
    }

    template < index_t dimension >
    std::uint64_t Grid< dimension >::nb_cells() const
    {
        return impl_->nb_cells;
    }

    template < index_t dimension >
    index_t Grid< dimension >::nb_cells_in_direction(
        local_index_t direction ) const
    {
        impl_->check_direction( direction, "nb_cells_in_direction" );
        return impl_->axes[direction].nb_cells();
    }

    template < index_t dimension >
    double Grid< dimension >::cell_length_in_direction(
        local_index_t direction ) const
    {
        impl_->check_direction( direction, "cell_length_in_direction" );
        return impl_->axes[direction].length();
    }

    template < index_t dimension >
    std::uint64_t Grid< dimension >::cell_index( const CellIndices& cell ) const
    {
        impl_->check_cell( cell, "cell_index" );
        // Horner's scheme from the last axis down. For counts (4,5,6) and cell (1,2,3): start with
        // 3, then 3*5+2 = 17, then 17*4+1 = 69, which equals 1 + 4*(2 + 5*3).
        std::uint64_t index = cell[dimension - 1];
        // `a-- > 0` decrements before the body runs, so the loop visits axes dimension-2 down to 0
        // without going below zero on an unsigned index.
        for( index_t a = dimension - 1; a-- > 0; )
        {
            index = index * impl_->axes[a].nb_cells() + cell[a];
        }
        return index;
    }

    template < index_t dimension >
    typename Grid< dimension >::CellIndices Grid< dimension >::cell_indices(
        std::uint64_t index ) const
    {
        if( index >= impl_->nb_cells )
        {
            throw lumbra_exception( "[Grid::cell_indices] Cell index ", index,
                " is not below the number of cells ", impl_->nb_cells );
        }
        CellIndices cell;
        for( index_t a = 0; a < dimension; a++ )
        {
            const auto count = impl_->axes[a].nb_cells();
            // Peels off axis 0 first: 69 with counts (4,5,6) gives 69%4 = 1 (leaving 17), then
            // 17%5 = 2 (leaving 3), then 3%6 = 3, which is cell (1,2,3).
            cell[a] = static_cast< index_t >( index % count );
            index /= count;
        }
        return cell;
    }

    template < index_t dimension >
    Point< dimension > Grid< dimension >::cell_barycenter(
        const CellIndices& cell ) const
    {
        impl_->check_cell( cell, "cell_barycenter" );
        Point< dimension > center;
        for( index_t a = 0; a < dimension; a++ )
        {
            const auto& axis = impl_->axes[a];
            // Averages the two computed bounds rather than using origin + (i + 0.5) * length, so
            // the centre sits between the same values that cells() tests.
            center.set_value(
                a, ( axis.boundary( cell[a] ) + axis.boundary( cell[a] + 1 ) )
                       / 2. );
        }
        return center;
    }

    template < index_t dimension >
    BoundingBox< dimension > Grid< dimension >::grid_bounding_box() const
    {
        Point< dimension > min;
        Point< dimension > max;
        for( index_t a = 0; a < dimension; a++ )
        {
            const auto& axis = impl_->axes[a];
            min.set_value( a, axis.boundary( 0 ) );
            max.set_value( a, axis.boundary( axis.nb_cells() ) );
        }
        // The two opposite corners are enough to span the box, and they use the same boundary
        // values as contains().
        BoundingBox< dimension > box;
        box.add_point( min );
        box.add_point( max );
        return box;
    }

    template < index_t dimension >
    bool Grid< dimension >::contains( const Point< dimension >& point ) const
    {
        for( index_t a = 0; a < dimension; a++ )
        {
            const auto& axis = impl_->axes[a];
            const auto value = point.value( a );
            // Both bounds are inclusive, and the negated form makes a NaN coordinate return false.
            if( !( value >= axis.boundary( 0 )
                    && value <= axis.boundary( axis.nb_cells() ) ) )
            {
                return false;
            }
        }
        return true;
    }

    template < index_t dimension >
    typename Grid< dimension >::CellsAroundPoint Grid< dimension >::cells(
        const Point< dimension >& point ) const
    {
        std::array< std::pair< index_t, index_t >, dimension > ranges;
        CellIndices cell;
        bool single = true;
        for( index_t a = 0; a < dimension; a++ )
        {
            // Gives the first and last cell on this axis whose closed span holds the coordinate;
            // they differ when the coordinate lies on a shared boundary. If any axis has no cell,
            // the whole result is empty.
            const auto range = impl_->axes[a].point_range( point.value( a ) );
            if( !range )
            {
                return {};
            }
            ranges[a] = *range;
            cell[a] = range->first;
            single = single && range->first == range->second;
        }
        CellsAroundPoint result;
        // Most points lie strictly inside one cell, and this path skips the enumeration for them.
        if( single )
        {
            result.push_back( cell );
            return result;
        }
        // Counts with axis 0 fastest: the list comes out in flat index order.
        while( true )
        {
            result.push_back( cell );
            // Works like an odometer. With ranges (2,3) on axis 0 and (5,6) on axis 1, it yields
            // (2,5), (3,5), (2,6), (3,6). After the last cell every axis resets and `a` reaches
            // dimension, which ends the loop.
            index_t a = 0;
            for( ; a < dimension; a++ )
            {
                if( cell[a] < ranges[a].second )
                {
                    cell[a]++;
                    break;
                }
                cell[a] = ranges[a].first;
            }
            if( a == dimension )
            {
                return result;
            }
        }
    }

    // Only the 2D and 3D grids are compiled here, matching the header's static_assert.
    template class Grid< 2 >;
    template class Grid< 3 >;
} // namespace morvel
