#pragma once
// Regular axis-aligned grids of dimension 2 and 3: an origin, a number of
// cells and a cell length per axis, and attributes on the cells.
//
// Cells are closed boxes: cell i on axis a spans
// [origin_a + i * L_a, origin_a + (i + 1) * L_a], both bounds computed with
// exactly that expression, so that a point on a face, edge or corner shared
// by several cells belongs to all of them, and the boundary of the grid
// belongs to the grid.
//
// Flat cell indices run with axis 0 fastest:
// flat = i_0 + n_0 * (i_1 + n_1 * i_2). They are 64-bit, as are cell counts,
// so geometry queries work for grids of more than 2^32 cells; a grid whose
// cells carry attributes is limited by the attribute storage (see
// LightRegularGrid).
//
// Construction fails with LumbraException for a zero cell count, a
// non-finite origin, a length that is not positive and finite, a length too
// small to separate the boundaries at the grid's coordinates, or more cells
// than a 64-bit count holds.
//
// Queries are const and may run concurrently.

#include <array>
#include <cstdint>
#include <memory>

#include <absl/container/inlined_vector.h>

#include <lumbra/basic/types.hpp>
#include <lumbra/geometry/bounding_box.hpp>
#include <lumbra/geometry/point.hpp>

namespace morvel
{
    class AttributeManager;

    template < index_t dimension >
    class Grid
    {
        static_assert( dimension == 2 || dimension == 3 );

    public:
        using CellIndices = std::array< index_t, dimension >;
        /// At most 2^dimension cells hold one point: held inline.
        using CellsAroundPoint =
            absl::InlinedVector< CellIndices, ( 1u << dimension ) >;

        virtual ~Grid();

        Grid( const Grid& ) = delete;
        Grid& operator=( const Grid& ) = delete;

        [[nodiscard]] const Point< dimension >& origin() const;

        [[nodiscard]] std::uint64_t nb_cells() const;

        /// Fails for a direction not below the dimension.
        [[nodiscard]] index_t nb_cells_in_direction(
            local_index_t direction ) const;

        /// Fails for a direction not below the dimension.
        [[nodiscard]] double cell_length_in_direction(
            local_index_t direction ) const;

        /// Flat index of a cell; fails for indices outside the grid.
        [[nodiscard]] std::uint64_t cell_index( const CellIndices& cell ) const;

        /// Inverse of cell_index; fails for an index not below nb_cells().
        [[nodiscard]] CellIndices cell_indices( std::uint64_t index ) const;

        /// Fails for indices outside the grid.
        [[nodiscard]] Point< dimension > cell_barycenter(
            const CellIndices& cell ) const;

        [[nodiscard]] BoundingBox< dimension > grid_bounding_box() const;

        /// True when the point lies in the closed grid box (false for NaN).
        [[nodiscard]] bool contains( const Point< dimension >& point ) const;

        /// Every cell holding the point: one inside a cell, 2 on a shared
        /// face, 4 on a shared edge (or shared corner in 2D), 8 on a shared
        /// corner in 3D, fewer on the grid boundary, none outside the grid or
        /// for a NaN coordinate. Listed in increasing flat index, that is
        /// lexicographically with axis 0 fastest.
        [[nodiscard]] CellsAroundPoint cells(
            const Point< dimension >& point ) const;

        /// One element per cell, indexed by flat cell index. Attributes are
        /// written through const grids.
        [[nodiscard]] virtual AttributeManager&
        cell_attribute_manager() const = 0;

    protected:
        Grid( const Point< dimension >& origin,
            const std::array< index_t, dimension >& cells_number,
            const std::array< double, dimension >& cells_length );

    private:
        struct Impl;
        std::unique_ptr< Impl > impl_;
    };

    using Grid2D = Grid< 2 >;
    using Grid3D = Grid< 3 >;
} // namespace morvel
