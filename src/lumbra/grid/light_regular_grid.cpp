/*
 * Gives a regular grid its own cell attribute manager, kept behind a private Impl, and builds the
 * 2D and 3D grids. The constructor lets Grid set up the geometry first, then sizes the manager to
 * the grid's cell count.
 */
#include <lumbra/grid/light_regular_grid.hpp>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/mesh/attribute_manager.hpp>

namespace morvel
{
    template < index_t dimension >
    struct LightRegularGrid< dimension >::Impl
    {
        AttributeManager cell_attributes;
    };

    template < index_t dimension >
    LightRegularGrid< dimension >::LightRegularGrid(
        const Point< dimension >& origin,
        const std::array< index_t, dimension >& cells_number,
        const std::array< double, dimension >& cells_length )
        : Grid< dimension >( origin, cells_number, cells_length ),
          impl_{ std::make_unique< Impl >() }
    {
        const auto nb_cells = this->nb_cells();
        // NO_ID is the largest 32-bit index and never names an element.
        if( nb_cells > NO_ID )
        {
            throw lumbra_exception( "[LightRegularGrid] Grid of ", nb_cells,
                " cells exceeds the ", NO_ID,
                " cells that cell attributes can index" );
        }
        impl_->cell_attributes.resize( static_cast< index_t >( nb_cells ) );
    }

    template < index_t dimension >
    LightRegularGrid< dimension >::~LightRegularGrid() = default;

    template < index_t dimension >
    AttributeManager&
    LightRegularGrid< dimension >::cell_attribute_manager() const
    {
        return impl_->cell_attributes;
    }

    // Only these two dimensions are defined here; any other dimension has no member definitions to
    // link against.
    template class LightRegularGrid< 2 >;
    template class LightRegularGrid< 3 >;
} // namespace morvel
