#pragma once
// The cells of a grid that a closed segment or triangle meets.
//
// Every cell whose closed box meets the element is listed once, and only
// cells of the grid; parts of the element outside the grid are ignored.
// Touching counts: an element lying on a cell face, or passing through a
// cell edge or corner, lists every cell sharing it. The test is
// conservative: cells closer to the element than a tiny tolerance (about
// 1e-9 of a cell length, more when the coordinates are much larger than the
// cells) may be listed too.
//
// Degenerate elements are rasterised as what they are: a zero-length segment
// or a triangle of three equal points as a point, a triangle of collinear
// points as a segment. An element with a non-finite coordinate meets no
// cell.
//
// The order of the list is not specified. The work is proportional to the
// number of cells listed plus the grid rows crossed, not to the element's
// bounding box.

#include <vector>

#include <lumbra/geometry/segment.hpp>
#include <lumbra/geometry/triangle.hpp>
#include <lumbra/grid/grid.hpp>

namespace morvel
{
    template < index_t dimension >
    [[nodiscard]] std::vector< typename Grid< dimension >::CellIndices >
    rasterize_segment(
        const Grid< dimension >& grid, const Segment< dimension >& segment );

    template < index_t dimension >
    [[nodiscard]] std::vector< typename Grid< dimension >::CellIndices >
    rasterize_triangle(
        const Grid< dimension >& grid, const Triangle< dimension >& triangle );
} // namespace morvel
