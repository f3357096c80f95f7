#pragma once
// A size field sampled on a regular grid: one target edge length per cell,
// kept in the cell attribute "metric" of a grid the caller owns.
//
// Use: construct; paint any number of times (each cell keeps the smallest
// size it receives); optimize once; then query. Queries are valid at any
// time; a cell nothing painted holds the largest finite double until
// optimize gives it the default metric.
//
// Every metric built on one grid shares its "metric" attribute: a new one
// takes over the values already there, and sees the others' painting. The
// grid must outlive every call but not the metric: the destructor does not
// touch it.
//
// Concurrency: metric and average_metric only read and may run together
// from many threads. Painting and optimize use the task pool themselves and
// must not overlap with each other or with queries.

#include <memory>

#include <fenwold/metric/metric.hpp>
#include <lumbra/geometry/segment.hpp>
#include <lumbra/geometry/triangle.hpp>

namespace morvel
{
    template < index_t dimension >
    class Grid;
    template < index_t dimension >
    class PointSet;
    template < index_t dimension >
    class EdgedCurve;
    template < index_t dimension >
    class TriangulatedSurface;

    template < index_t dimension >
    class GridMetric : public Metric< dimension >
    {
    public:
        /// Finds or creates the cell attribute "metric" of the grid;
        /// LumbraException when an attribute of another kind holds the name.
        GridMetric( const Grid< dimension >& grid, double default_metric );
        ~GridMetric() override;

        GridMetric( const GridMetric& ) = delete;
        GridMetric& operator=( const GridMetric& ) = delete;

        /// The value of the first cell holding the point, in the order of
        /// Grid::cells; the default metric outside the grid.
        [[nodiscard]] double metric(
            const Point< dimension >& point ) const override;

        /// Mean of all cell values, unpainted cells included (so it may
        /// overflow to infinity before optimize).
        [[nodiscard]] double average_metric() const override;

        /// Each painting lowers every cell the element meets to the size,
        /// when the cell holds a strictly greater value (an equal value or a
        /// NaN on either side leaves it). Points outside the grid paint
        /// nothing.
        void paint_point( const Point< dimension >& point, double size );
        void paint_segment( const Segment< dimension >& segment, double size );
        void paint_triangle(
            const Triangle< dimension >& triangle, double size );

        /// Paints every vertex, edge or triangle (inactive ones included)
        /// in parallel; the result equals painting them one by one. An
        /// exception of one element reaches the caller once the loop has
        /// ended; cells already painted keep their values.
        void paint_mesh( const PointSet< dimension >& mesh, double size );
        void paint_mesh( const EdgedCurve< dimension >& mesh, double size );
        void paint_mesh(
            const TriangulatedSurface< dimension >& mesh, double size );

        /// Gives unpainted cells the default metric, then lowers every cell
        /// so that it exceeds no neighbour along axis a by more than
        /// (gradation - 1) * cell length on a: each cell ends with the least,
        /// over all cells c', of value(c') + (gradation - 1) * sum over axes
        /// of length * |index difference|. The gradation is not checked. Lines
        /// of an axis are swept in blocks of neighbouring lines, one pool
        /// task per block, blocks ordered by their first line; the first
        /// failing block in that order has its exception rethrown, and later
        /// axes are then left undone.
        void optimize( double gradation );

    private:
        struct Impl;
        std::unique_ptr< Impl > impl_;
    };

    using GridMetric2D = GridMetric< 2 >;
    using GridMetric3D = GridMetric< 3 >;
} // namespace morvel
