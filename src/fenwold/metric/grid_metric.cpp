#include <fenwold/metric/grid_metric.hpp>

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
        using CellIndices = typename Grid< dimension >::CellIndices;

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

        /// `to` takes the smaller of its value and the value of `from` plus
        /// one step, with the painting rule's strict comparison so that a
        /// NaN candidate leaves it.
        void update_metric(
            index_t from, index_t to, double gradation, double length ) const
        {
            auto& attribute = this->attribute();
            const auto candidate =
                ( gradation - 1. ) * length + attribute.value( from );
            if( attribute.value( to ) > candidate )
            {
                attribute.set_value( to, candidate );
            }
        }

        /// The cells of one line along `axis` are first + i * stride.
        void optimize_line( index_t first,
            index_t stride,
            index_t nb_cells,
            double gradation,
            double length ) const
        {
            for( index_t i = 1; i < nb_cells; i++ )
            {
                const auto cell = first + i * stride;
                update_metric( cell - stride, cell, gradation, length );
            }
            for( index_t i = nb_cells - 1; i-- > 0; )
            {
                const auto cell = first + i * stride;
                update_metric( cell + stride, cell, gradation, length );
            }
        }

        [[nodiscard]] async::Task< void > spawn_line(
            local_index_t axis, CellIndices line, double gradation ) const
        {
            return async::spawn(
                [this, axis, line, gradation]
                {
                    const auto& grid = this->grid();
                    optimize_line( this->flat_index( line ),
                        this->stride( axis ),
                        grid.nb_cells_in_direction( axis ), gradation,
                        grid.cell_length_in_direction( axis ) );
                } );
        }

        [[nodiscard]] std::vector< async::Task< void > > spawn_lines(
            local_index_t axis, double gradation ) const
        {
            const auto& grid = this->grid();
            std::vector< async::Task< void > > tasks;
            CellIndices line{};
            if constexpr( dimension == 2 )
            {
                const local_index_t other = 1 - axis;
                const auto nb_lines = grid.nb_cells_in_direction( other );
                tasks.reserve( nb_lines );
                for( index_t i = 0; i < nb_lines; i++ )
                {
                    line[other] = i;
                    tasks.push_back( spawn_line( axis, line, gradation ) );
                }
            }
            else
            {
                const local_index_t other1 = ( axis + 1 ) % 3;
                const local_index_t other2 = ( axis + 2 ) % 3;
                const auto nb1 = grid.nb_cells_in_direction( other1 );
                const auto nb2 = grid.nb_cells_in_direction( other2 );
                tasks.reserve( static_cast< std::size_t >( nb1 ) * nb2 );
                for( index_t i2 = 0; i2 < nb2; i2++ )
                {
                    line[other2] = i2;
                    for( index_t i1 = 0; i1 < nb1; i1++ )
                    {
                        line[other1] = i1;
                        tasks.push_back( spawn_line( axis, line, gradation ) );
                    }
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
                auto lines =
                    async::when_all( spawn_lines( axis, gradation ) ).get();
                for( auto& line : lines )
                {
                    line.get();
                }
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
        async::parallel_for< index_t >( 0, mesh.nb_vertices(),
            [&]( index_t vertex )
            {
                impl_->paint_point( mesh.point( vertex ), size );
            } );
    }

    template < index_t dimension >
    void GridMetric< dimension >::paint_mesh(
        const EdgedCurve< dimension >& mesh, double size )
    {
        async::parallel_for< index_t >( 0, mesh.nb_edges(),
            [&]( index_t edge )
            {
                impl_->do_paint_segment( mesh.segment( edge ), size );
            } );
    }

    template < index_t dimension >
    void GridMetric< dimension >::paint_mesh(
        const TriangulatedSurface< dimension >& mesh, double size )
    {
        async::parallel_for< index_t >( 0, mesh.nb_polygons(),
            [&]( index_t triangle )
            {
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
