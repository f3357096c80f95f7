#pragma once
// Grids for the grid tests: a grid without cell attributes, so that tests
// can build grids of more cells than attributes can index, and the
// description of a grid with its cell boundaries computed independently.

#include <array>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/grid/grid.hpp>

namespace morvel
{
    template < index_t dimension >
    class GeometryGrid final : public Grid< dimension >
    {
    public:
        GeometryGrid( const Point< dimension >& origin,
            const std::array< index_t, dimension >& cells_number,
            const std::array< double, dimension >& cells_length )
            : Grid< dimension >( origin, cells_number, cells_length )
        {
        }

        AttributeManager& cell_attribute_manager() const override
        {
            throw lumbra_exception( "[GeometryGrid] No cell attributes" );
        }
    };

    /// Choose dyadic lengths, so that boundaries and half cells are exact.
    template < index_t dimension >
    struct GridSetup
    {
        Point< dimension > origin;
        std::array< index_t, dimension > counts;
        std::array< double, dimension > lengths;

        /// Coordinate on axis a at k cells (k may be fractional or outside).
        double coordinate( index_t a, double k ) const
        {
            return origin.value( a ) + k * lengths[a];
        }
    };
} // namespace morvel
