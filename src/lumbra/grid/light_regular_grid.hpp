#pragma once
// A regular grid holding nothing but its geometry and its cell attributes.
//
// Cell attributes index elements with 32-bit indices: construction fails
// with LumbraException when the grid would have more than 4294967295 cells
// (NO_ID), as it does for the geometry faults listed in grid.hpp. The
// attribute manager is sized to nb_cells() at construction and never
// resized.

#include <array>
#include <memory>

#include <lumbra/grid/grid.hpp>

namespace morvel
{
    template < index_t dimension >
    class LightRegularGrid final : public Grid< dimension >
    {
    public:
        LightRegularGrid( const Point< dimension >& origin,
            const std::array< index_t, dimension >& cells_number,
            const std::array< double, dimension >& cells_length );
        ~LightRegularGrid() override;

        [[nodiscard]] AttributeManager& cell_attribute_manager() const override;

    private:
        struct Impl;
        std::unique_ptr< Impl > impl_;
    };

    using LightRegularGrid2D = LightRegularGrid< 2 >;
    using LightRegularGrid3D = LightRegularGrid< 3 >;
} // namespace morvel
