#pragma once
// The grid metric of a BRep: a GridMetric<3> that can also paint the whole
// interior of a block, not only the cells its boundary touches.
//
// paint_block merges the block's boundary surfaces into one triangulated
// surface (vertices tied to one unique vertex become one; a vertex tied to
// none stays a vertex of its own surface), then scans every grid column
// parallel to x: the column's crossings with that surface are sorted, equal
// crossings counted once, and the cells from each entering crossing to the
// next leaving one are painted with the painting rule of GridMetric (a cell
// takes the size only when it holds a strictly greater value). A crossing
// at x stands for cell floor(x / L_x - 0.5), counted from the grid origin.
//
// The grid is expected to contain the block. When it does not, only cells
// of the grid are painted: columns outside it are skipped, and intervals are
// cut to the grid along x (a crossing in the first half of the first cell
// stands for that cell).
//
// The model and the grid must outlive every call; the destructor touches
// neither. paint_block runs in the caller's thread and must not overlap with
// other painting, optimize or queries on the same grid.

#include <memory>

#include <fenwold/metric/grid_metric.hpp>

namespace morvel
{
    class BRep;
    template < index_t dimension >
    class Block;

    class BRepGridMetric : public GridMetric< 3 >
    {
    public:
        /// Builds the GridMetric<3> on the grid and default metric; the
        /// model is the one whose blocks paint_block receives.
        BRepGridMetric(
            const BRep& model, const Grid< 3 >& grid, double default_metric );
        ~BRepGridMetric() override;

        BRepGridMetric( const BRepGridMetric& ) = delete;
        BRepGridMetric& operator=( const BRepGridMetric& ) = delete;

        /// Lowers every cell inside the block to the size.
        /// - std::bad_cast, before any cell is painted, when a boundary
        ///   surface's mesh is not a TriangulatedSurface;
        /// - LumbraException "[BRepGridMetric::paint_block] Wrong number of
        ///   intervals to paint" when a column meets the boundary an odd
        ///   number of times (an open boundary); columns handled before keep
        ///   their painting.
        void paint_block( const Block< 3 >& block, double size );

    private:
        struct Impl;
        std::unique_ptr< Impl > impl_;
    };
} // namespace morvel
