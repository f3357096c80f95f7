#include <fenwold/metric/grid_metric.hpp>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include <fenwold/metric/internal/grid_metric_impl.hpp>
#include <lumbra/basic/progress_logger.hpp>
#include <lumbra/grid/rasterize.hpp>
#include <lumbra/mesh/edged_curve.hpp>
#include <lumbra/mesh/point_set.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <task/async/parallel.hpp>
#include <task/async/task.hpp>

namespace morvel
{
    template < index_t dimension >
    struct GridMetric< dimension >::Impl
        : public detail::GridMetricImpl< dimension >
    {
        // Lines along an axis are swept by blocks, so that memory is walked
        // along contiguous cells whatever the axis; per-line tasks would
        // read one value per cache line on the other axes and spend more
        // on tasks than on sweeping. Cells of one task: 512 KB of values,
        // which stay in a core's cache from the forward to the backward
        // sweep.
        static constexpr index_t CELLS_PER_TASK = index_t{ 1 } << 16;
        // Doubles in a cache line: strided blocks are cut at multiples of it
        // along their run, so that two tasks rarely write one cache line.
        static constexpr index_t CACHE_LINE_CELLS = 8;
        // Lines along axis 0 swept at once by sweep_lines: enough chains of
        // updates to fill the core, few enough to keep their values in
        // registers.
        static constexpr index_t SIDE_BY_SIDE_LINES = 8;

        Impl( const Grid< dimension >& grid, double default_value )
            : detail::GridMetricImpl< dimension >(
                grid, "metric", "GridMetric" ),
              default_metric( default_value )
        {
        }

        [[nodiscard]] double metric( const Point< dimension >& point ) const
        {
            return this->first_cell_value( point ).value_or( default_metric );
        }

        template < typename Cells >
        void paint_cells( const Cells& cells, double size ) const
        {
            for( const auto& cell : cells )
            {
                this->paint_cell( this->flat_index( cell ), size );
            }
        }

        void paint_point( const Point< dimension >& point, double size ) const
        {
            paint_cells( this->grid().cells( point ), size );
        }

        void do_paint_segment(
            const Segment< dimension >& segment, double size ) const
        {
            paint_cells( rasterize_segment( this->grid(), segment ), size );
        }

        void do_paint_triangle(
            const Triangle< dimension >& triangle, double size ) const
        {
            paint_cells( rasterize_triangle( this->grid(), triangle ), size );
        }

        /// The smaller of the two by the painting rule's strict comparison,
        /// so that a NaN candidate leaves the value.
        [[nodiscard]] static double lowered( double value, double candidate )
        {
            return value > candidate ? candidate : value;
        }

        /// `to` takes the smaller of its value and the value of `from` plus
        /// one step. The cell is written even when unchanged: the sweep owns
        /// it, and the loop has no branch.
        void update_metric(
            index_t from, index_t to, double gradation, double length ) const
        {
            auto& attribute = this->attribute();
            attribute.set_value( to,
                lowered( attribute.value( to ),
                    ( gradation - 1. ) * length + attribute.value( from ) ) );
        }

        /// Sweeps lines along axis 0 that follow one another from the cell
        /// `first`, side by side. Each sweep is a chain of dependent updates:
        /// several chains at once keep the core busy, and the value just
        /// written on each line is kept for the next update rather than read
        /// back.
        template < index_t... line >
        void sweep_lines( index_t first, double gradation,
            std::integer_sequence< index_t, line... > ) const
        {
            auto& attribute = this->attribute();
            const auto& grid = this->grid();
            const auto nb_cells = grid.nb_cells_in_direction( 0 );
            const auto step =
                ( gradation - 1. ) * grid.cell_length_in_direction( 0 );
            std::array< double, sizeof...( line ) > last{ attribute.value(
                first + line * nb_cells )... };
            const auto update = [&]( index_t k, index_t cell ) {
                last[k] = lowered( attribute.value( cell ), step + last[k] );
                attribute.set_value( cell, last[k] );
            };
            for( index_t i = 1; i < nb_cells; i++ )
            {
                ( update( line, first + line * nb_cells + i ), ... );
            }
            for( index_t i = nb_cells - 1; i-- > 0; )
            {
                ( update( line, first + line * nb_cells + i ), ... );
            }
        }

        [[nodiscard]] std::vector< async::Task< void > > spawn_axis0(
            double gradation ) const
        {
            const auto nb_cells = this->grid().nb_cells_in_direction( 0 );
            const auto nb_lines = this->attribute().nb_elements() / nb_cells;
            const auto per_task =
                std::max< index_t >( 1, CELLS_PER_TASK / nb_cells );
            std::vector< async::Task< void > > tasks;
            tasks.reserve( ( nb_lines + per_task - 1 ) / per_task );
            for( index_t start = 0; start < nb_lines; start += per_task )
            {
                const auto end = start + std::min( per_task, nb_lines - start );
                tasks.push_back(
                    async::spawn( [this, start, end, nb_cells, gradation] {
                        auto line = start;
                        for( ; line + SIDE_BY_SIDE_LINES <= end;
                             line += SIDE_BY_SIDE_LINES )
                        {
                            sweep_lines( line * nb_cells, gradation,
                                std::make_integer_sequence< index_t,
                                    SIDE_BY_SIDE_LINES >{} );
                        }
                        for( ; line < end; line++ )
                        {
                            sweep_lines( line * nb_cells, gradation,
                                std::integer_sequence< index_t, 0 >{} );
                        }
                    } ) );
            }
            return tasks;
        }

        /// Asks for the cells of a row before the sweep reaches them: rows of
        /// a block lie far apart, where the hardware does not look ahead.
        void prefetch_row( index_t first, index_t nb_lines ) const
        {
            const auto& attribute = this->attribute();
            for( index_t k = 0; k < nb_lines; k += CACHE_LINE_CELLS )
            {
                __builtin_prefetch( &attribute.value( first + k ), 1 );
            }
            __builtin_prefetch( &attribute.value( first + nb_lines - 1 ), 1 );
        }

        /// Sweeps the lines along `axis` (not 0) whose first cells are
        /// `first` to `first + nb_lines - 1`, row by row: each row is a run
        /// of contiguous cells. Every line gets exactly its own forward then
        /// backward sweep; lines share no cell, so interleaving them changes
        /// no value.
        void sweep_strided_lines( local_index_t axis, index_t first,
            index_t nb_lines, double gradation ) const
        {
            const auto& grid = this->grid();
            const auto nb_cells = grid.nb_cells_in_direction( axis );
            const auto length = grid.cell_length_in_direction( axis );
            const auto stride = this->stride( axis );
            for( index_t i = 1; i < nb_cells; i++ )
            {
                const auto row = first + i * stride;
                if( i + 1 < nb_cells )
                {
                    prefetch_row( row + stride, nb_lines );
                }
                for( index_t k = 0; k < nb_lines; k++ )
                {
                    update_metric(
                        row + k - stride, row + k, gradation, length );
                }
            }
            for( index_t i = nb_cells - 1; i-- > 0; )
            {
                const auto row = first + i * stride;
                if( i > 0 )
                {
                    prefetch_row( row - stride, nb_lines );
                }
                for( index_t k = 0; k < nb_lines; k++ )
                {
                    update_metric(
                        row + k + stride, row + k, gradation, length );
                }
            }
        }

        /// Within a slab (fixed indices on the axes after `axis`), the cells
        /// of one index on `axis` are a contiguous run of stride( axis )
        /// cells. A task takes the lines that start in a chunk of the first
        /// run, narrow enough for the block to stay in a core's cache
        /// between its two sweeps.
        [[nodiscard]] std::vector< async::Task< void > > spawn_strided(
            local_index_t axis, double gradation ) const
        {
            const auto run = this->stride( axis );
            const auto nb_cells = this->grid().nb_cells_in_direction( axis );
            const auto slab = run * nb_cells;
            const auto nb_slabs = this->attribute().nb_elements() / slab;
            const auto width =
                std::min( run, std::max( CACHE_LINE_CELLS,
                                   CELLS_PER_TASK / nb_cells / CACHE_LINE_CELLS
                                       * CACHE_LINE_CELLS ) );
            std::vector< async::Task< void > > tasks;
            const auto nb_chunks = ( run + width - 1 ) / width;
            tasks.reserve( static_cast< std::size_t >( nb_chunks ) * nb_slabs );
            // Blocks in the order of their first line, lines being ordered by
            // their index on axis (axis + 2) % d, then on (axis + 1) % d:
            // for the last axis, by first cell; for the middle axis of
            // three, by index on axis 0 before the slab.
            for( index_t start = 0; start < run; start += width )
            {
                const auto nb_lines = std::min( width, run - start );
                for( index_t s = 0; s < nb_slabs; s++ )
                {
                    tasks.push_back( async::spawn( [this, axis,
                                                       first = start + s * slab,
                                                       nb_lines, gradation] {
                        sweep_strided_lines( axis, first, nb_lines, gradation );
                    } ) );
                }
            }
            return tasks;
        }

        void optimize( double gradation ) const
        {
            ProgressLogger logger{ "Optimizing GridMetric", dimension };
            this->replace_default( default_metric );
            // Each axis sweeps the result of the previous one: full join in
            // between, failures taken in creation order.
            for( local_index_t axis = 0; axis < dimension; axis++ )
            {
                async::get_all( async::when_all(
                    axis == 0 ? spawn_axis0( gradation )
                              : spawn_strided( axis, gradation ) )
                                    .get() );
                logger.increment();
            }
        }

        double default_metric;
    };

    template < index_t dimension >
    GridMetric< dimension >::GridMetric(
        const Grid< dimension >& grid, double default_metric )
        : impl_{ std::make_unique< Impl >( grid, default_metric ) }
    {
    }

    template < index_t dimension >
    GridMetric< dimension >::~GridMetric() = default;

    template < index_t dimension >
    double GridMetric< dimension >::metric(
        const Point< dimension >& point ) const
    {
        return impl_->metric( point );
    }

    template < index_t dimension >
    double GridMetric< dimension >::average_metric() const
    {
        return impl_->average();
    }

    template < index_t dimension >
    void GridMetric< dimension >::paint_point(
        const Point< dimension >& point, double size )
    {
        impl_->paint_point( point, size );
    }

    template < index_t dimension >
    void GridMetric< dimension >::paint_segment(
        const Segment< dimension >& segment, double size )
    {
        impl_->do_paint_segment( segment, size );
    }

    template < index_t dimension >
    void GridMetric< dimension >::paint_triangle(
        const Triangle< dimension >& triangle, double size )
    {
        impl_->do_paint_triangle( triangle, size );
    }

    template < index_t dimension >
    void GridMetric< dimension >::paint_mesh(
        const PointSet< dimension >& mesh, double size )
    {
        async::parallel_for< index_t >(
            0, mesh.nb_vertices(), [&]( index_t vertex ) {
                impl_->paint_point( mesh.point( vertex ), size );
            } );
    }

    template < index_t dimension >
    void GridMetric< dimension >::paint_mesh(
        const EdgedCurve< dimension >& mesh, double size )
    {
        async::parallel_for< index_t >(
            0, mesh.nb_edges(), [&]( index_t edge ) {
                impl_->do_paint_segment( mesh.segment( edge ), size );
            } );
    }

    template < index_t dimension >
    void GridMetric< dimension >::paint_mesh(
        const TriangulatedSurface< dimension >& mesh, double size )
    {
        async::parallel_for< index_t >(
            0, mesh.nb_polygons(), [&]( index_t triangle ) {
                impl_->do_paint_triangle( mesh.triangle( triangle ), size );
            } );
    }

    template < index_t dimension >
    void GridMetric< dimension >::optimize( double gradation )
    {
        impl_->optimize( gradation );
    }

    template class GridMetric< 2 >;
    template class GridMetric< 3 >;
} // namespace morvel
