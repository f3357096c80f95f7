/*
 * Stores the size constraints of one model (a default size, a gradation, and per-component sizes
 * keyed by uuid) and builds a metric from them. build_metric picks a ConstantMetric when no
 * component size is set, or when exactly one is set without a default. Otherwise it lays a regular
 * grid over the model's bounding box, has the derived class create a grid metric on it, paints
 * each corner, line and surface size onto it, and optimizes it with the gradation. The
 * MetricConstraintsBase definitions at the end forward each public call unchanged to the impl
 * object they own.
 */
#pragma once
// The record shared by BRepMetricConstraints and SectionMetricConstraints:
// the stored constraints and the building of a metric from them. Each model
// kind only supplies create_grid_metric. Also the definitions of their
// shared operations, MetricConstraintsBase, which forward to it.

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include <fenwold/metric/constant_metric.hpp>
#include <fenwold/metric/grid_metric.hpp>
#include <fenwold/metric/internal/constraints_file.hpp>
#include <fenwold/metric/internal/grid_layout.hpp>
#include <fenwold/metric/metric_constraints_base.hpp>
#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/basic/progress_logger.hpp>
#include <lumbra/grid/light_regular_grid.hpp>
#include <lumbra/mesh/edged_curve.hpp>
#include <lumbra/mesh/point_set.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <lumbra/model/model_base.hpp>

namespace morvel
{
    namespace detail
    {
        // Declared only, never defined: it is used inside decltype, where the call is not
        // evaluated, to read the dimension of a model deriving from ModelBase through overload
        // resolution.
        template < index_t dimension >
        std::integral_constant< index_t, dimension > model_dimension(
            const ModelBase< dimension >& );

        /// Whether every coordinate of every component mesh is finite.
        template < typename Model >
        [[nodiscard]] bool has_finite_points( const Model& model )
        {
            // The flag starts true and only ever turns false; once it does, the vertex loop of
            // every later mesh stops before its first vertex, though the component loops still
            // walk their lists.
            bool finite{ true };
            const auto check = [&finite]( const auto& components ) {
                for( const auto& component : components )
                {
                    const auto& mesh = component.mesh();
                    for( index_t v = 0; v < mesh.nb_vertices() && finite; v++ )
                    {
                        const auto& point = mesh.point( v );
                        for( index_t c = 0;
                             c < decltype( model_dimension( model ) )::value;
                             c++ )
                        {
                            // std::isfinite clears the flag for NaN as well as for either
                            // infinity; only the first dimension coordinates of each point are
                            // read.
                            finite =
                                finite && std::isfinite( point.value( c ) );
                        }
                    }
                }
            };
            check( model.corners() );
            check( model.lines() );
            check( model.surfaces() );
            // Only models that offer blocks() have their block meshes checked, such as the
            // three-dimensional kind; for a model without it the branch is discarded at compile
            // time.
            if constexpr( requires { model.blocks(); } )
            {
                check( model.blocks() );
            }
            return finite;
        }

        template < typename Model >
        class MetricConstraintsImpl
        {
        public:
            // Taken from the model type in an unevaluated context, so every Model used here must
            // derive from some ModelBase< dimension >.
            static constexpr index_t dimension = decltype( model_dimension(
                std::declval< const Model& >() ) )::value;

            using SizesMember = ComponentMetrics MetricConstraintsValues::*;

            // The bounding box and the finiteness check are taken once here, so later edits of the
            // model do not reach them, while the model itself is kept by reference and must
            // outlive this object.
            explicit MetricConstraintsImpl( const Model& model )
                : model_( model ),
                  bounding_box_( model.bounding_box() ),
                  finite_points_( has_finite_points( model ) )
            {
            }

            // Virtual because each model kind's Impl is owned and destroyed through a pointer to
            // this base.
            virtual ~MetricConstraintsImpl() = default;

            // Copying is refused: the object holds a reference to its model and sole ownership of
            // the built metric and grid.
            MetricConstraintsImpl( const MetricConstraintsImpl& ) = delete;
            MetricConstraintsImpl& operator=(
                const MetricConstraintsImpl& ) = delete;

            [[nodiscard]] double default_metric() const
            {
                return values_.default_metric;
            }

            void set_default_metric( double size )
            {
                // The check runs before the store, so values_ changes only once check_metric has
                // returned.
                check_metric( size );
                values_.default_metric = size;
            }

            [[nodiscard]] double gradation() const
            {
                return values_.gradation;
            }

            void set_gradation( double gradation )
            {
                // Same order as set_default_metric: the stored gradation changes only after
                // check_gradation returns.
                check_gradation( gradation );
                values_.gradation = gradation;
            }

            /// Sizes of one component kind, `sizes` naming its map.
            void set_size( SizesMember sizes, const uuid& id, double size )
            {
                // insert_or_assign makes a repeated id overwrite its earlier size, so each
                // component has at most one size in each map.
                check_metric( size );
                ( values_.*sizes ).insert_or_assign( id, size );
            }

            [[nodiscard]] std::optional< double > size(
                SizesMember sizes, const uuid& id ) const
            {
                // `sizes` picks which of the four maps of values_ is searched, the same member
                // pointer set_size writes through.
                return map_value( values_.*sizes, id );
            }

            // Three cases, chosen by the count of stored sizes over all four maps (blocks
            // included) and by whether a default is set. Example: no component size and default 0
            // throws; one line size 2.5 and default 0 gives a constant 2.5; one line size 2.5 and
            // default 4 takes the grid path, as does any count of two or more.
            [[nodiscard]] const Metric< dimension >& build_metric()
            {
                const auto nb_sizes =
                    values_.corners.size() + values_.lines.size()
                    + values_.surfaces.size() + values_.blocks.size();
                // A default of exactly 0 counts as unset, matching the 0.0 that default_metric
                // reports when no default is set.
                const auto has_default = values_.default_metric != 0.;
                std::unique_ptr< Metric< dimension > > metric;
                if( nb_sizes == 0 )
                {
                    if( !has_default )
                    {
                        throw lumbra_exception( "[MetricConstraints] Define at "
                                                "least the default metric" );
                    }
                    metric = std::make_unique< ConstantMetric< dimension > >(
                        values_.default_metric );
                }
                else if( nb_sizes == 1 && !has_default )
                {
                    metric = std::make_unique< ConstantMetric< dimension > >(
                        single_size() );
                }
                else
                {
                    // The gradation is applied only on the grid path; a constant metric does not
                    // use it.
                    auto grid_metric = compute_grid_metric();
                    grid_metric->optimize( values_.gradation );
                    metric = std::move( grid_metric );
                }
                // The new metric is stored before the previous one goes.
                metric_.swap( metric );
                // The reference stays valid until the next build_metric call or the destruction of
                // this object, since metric_ is its only owner.
                return *metric_;
            }

            void export_constraints( std::string_view file_name ) const
            {
                // The file gets the stored values as they are; no metric is built or needed for
                // it.
                export_constraints_file( file_name, values_ );
            }

            void import_constraints( std::string_view file_name )
            {
                // A metric already built keeps its values; imported constraints take effect only
                // at the next build_metric.
                import_constraints_file( file_name, values_ );
            }

        protected:
            [[nodiscard]] const Model& model() const
            {
                return model_;
            }

            [[nodiscard]] const MetricConstraintsValues& values() const
            {
                return values_;
            }

            [[nodiscard]] const Grid< dimension >& grid() const
            {
                // grid_ exists only once compute_grid_metric has created it, which it does before
                // calling create_grid_metric.
                return *grid_;
            }

        private:
            /// A new grid metric over grid(), answering `default_value` where
            /// nothing is painted.
            [[nodiscard]] virtual std::unique_ptr< GridMetric< dimension > >
            create_grid_metric( double default_value ) const = 0;

            /// The only size stored, taken from the first non-empty map.
            [[nodiscard]] double single_size() const
            {
                // Maps are searched in the order corners, lines, surfaces, blocks. build_metric
                // calls this only when exactly one size is stored in all of them, so the first
                // non-empty map holds it and the final return is not reached from there.
                for( const auto* sizes : { &values_.corners, &values_.lines,
                         &values_.surfaces, &values_.blocks } )
                {
                    if( !sizes->empty() )
                    {
                        return sizes->begin()->second;
                    }
                }
                return values_.default_metric;
            }

            template < typename Operation >
            void for_each_size( Operation&& operation ) const
            {
                // Visits every stored size of all four maps, blocks included, in the same map
                // order as single_size.
                for( const auto* sizes : { &values_.corners, &values_.lines,
                         &values_.surfaces, &values_.blocks } )
                {
                    for( const auto& entry : *sizes )
                    {
                        operation( entry.second );
                    }
                }
            }

            [[nodiscard]] double smallest_size() const
            {
                // The default joins the minimum only when set; with no default the search starts
                // from the largest double. Example: default 5, a corner at 1 and a line at 3 give
                // 1, which then fixes the grid's cell length.
                auto smallest = values_.default_metric != 0.
                                    ? values_.default_metric
                                    : std::numeric_limits< double >::max();
                for_each_size( [&smallest]( double size ) {
                    smallest = std::min( smallest, size );
                } );
                return smallest;
            }

            [[nodiscard]] double default_cell_value() const
            {
                // Cells that no component paints answer the default when one is set, else the
                // largest stored size. Example: no default and sizes 1 and 3 give 3.
                if( values_.default_metric != 0. )
                {
                    return values_.default_metric;
                }
                double largest = 0.;
                for_each_size( [&largest]( double size ) {
                    largest = std::max( largest, size );
                } );
                return largest;
            }

            [[nodiscard]] std::unique_ptr< GridMetric< dimension > >
            compute_grid_metric()
            {
                // One logger step for the grid and one per painted corner, line and surface size;
                // block sizes are not painted here, so they take no step.
                ProgressLogger logger{ "Creating GridMetric",
                    static_cast< index_t >( 1 + values_.corners.size()
                                            + values_.lines.size()
                                            + values_.surfaces.size() ) };
                // The box leaves out coordinates that are not numbers.
                if( !finite_points_ )
                {
                    throw_box_not_coverable();
                }
                // The smallest size drives the cell length, so the finest requested size sets the
                // grid resolution over the whole box.
                const auto layout =
                    grid_layout( bounding_box_, smallest_size() );
                const auto counts = checked_cell_counts( layout );
                std::array< double, dimension > lengths;
                // Every axis gets the same cell length, so cells are squares in 2D and cubes in
                // 3D.
                lengths.fill( layout.cell_length );
                // The grid starts at the box minimum and must exist before create_grid_metric,
                // whose overrides read it through grid().
                grid_ = std::make_unique< LightRegularGrid< dimension > >(
                    bounding_box_.min(), counts, lengths );
                auto metric = create_grid_metric( default_cell_value() );
                logger.increment();
                // Painting follows the map order corners, lines, surfaces, each component looked
                // up in the model by its stored uuid.
                for( const auto& [id, size] : values_.corners )
                {
                    metric->paint_mesh( model_.corner( id ).mesh(), size );
                    logger.increment();
                }
                for( const auto& [id, size] : values_.lines )
                {
                    metric->paint_mesh( model_.line( id ).mesh(), size );
                    logger.increment();
                }
                for( const auto& [id, size] : values_.surfaces )
                {
                    // The reference dynamic_cast throws std::bad_cast when a surface mesh is not a
                    // TriangulatedSurface.
                    metric->paint_mesh(
                        dynamic_cast< const TriangulatedSurface< dimension >& >(
                            model_.surface( id ).mesh() ),
                        size );
                    logger.increment();
                }
                return metric;
            }

        private:
            const Model& model_;
            // Snapshot of the model's box at construction; every grid is laid over it.
            const BoundingBox< dimension > bounding_box_;
            const bool finite_points_;
            MetricConstraintsValues values_;
            // Owner of the last built metric, swapped out by each build_metric that succeeds.
            std::unique_ptr< Metric< dimension > > metric_;
            // Declared last so that it goes first: a grid metric does not
            // touch its grid when it is destroyed.
            std::unique_ptr< LightRegularGrid< dimension > > grid_;
        };

        // Takes sole ownership of the derived class's Impl; every other member goes through it.
        template < typename Model, index_t dimension >
        MetricConstraintsBase< Model, dimension >::MetricConstraintsBase(
            std::unique_ptr< MetricConstraintsImpl< Model > > impl )
            : impl_( std::move( impl ) )
        {
        }

        // Defaulted here, where MetricConstraintsImpl is complete, so the unique_ptr can destroy
        // it.
        template < typename Model, index_t dimension >
        MetricConstraintsBase< Model, dimension >::~MetricConstraintsBase() =
            default;

        template < typename Model, index_t dimension >
        MetricConstraintsImpl< Model >&
        MetricConstraintsBase< Model, dimension >::impl()
        {
            return *impl_;
        }

        template < typename Model, index_t dimension >
        const MetricConstraintsImpl< Model >&
        MetricConstraintsBase< Model, dimension >::impl() const
        {
            return *impl_;
        }

        template < typename Model, index_t dimension >
        void MetricConstraintsBase< Model, dimension >::set_default_metric(
            double size )
        {
            impl_->set_default_metric( size );
        }

        template < typename Model, index_t dimension >
        double MetricConstraintsBase< Model, dimension >::default_metric() const
        {
            return impl_->default_metric();
        }

        template < typename Model, index_t dimension >
        void MetricConstraintsBase< Model, dimension >::set_gradation(
            double gradation )
        {
            impl_->set_gradation( gradation );
        }

        template < typename Model, index_t dimension >
        double MetricConstraintsBase< Model, dimension >::gradation() const
        {
            return impl_->gradation();
        }

        template < typename Model, index_t dimension >
        void MetricConstraintsBase< Model, dimension >::set_corner_metric(
            const Corner< dimension >& corner, double size )
        {
            // The corner is stored by its uuid only, so a later lookup with any corner of the same
            // id finds the size.
            impl_->set_size(
                &MetricConstraintsValues::corners, corner.id(), size );
        }

        template < typename Model, index_t dimension >
        void MetricConstraintsBase< Model, dimension >::set_line_metric(
            const Line< dimension >& line, double size )
        {
            impl_->set_size( &MetricConstraintsValues::lines, line.id(), size );
        }

        template < typename Model, index_t dimension >
        void MetricConstraintsBase< Model, dimension >::set_surface_metric(
            const Surface< dimension >& surface, double size )
        {
            impl_->set_size(
                &MetricConstraintsValues::surfaces, surface.id(), size );
        }

        template < typename Model, index_t dimension >
        std::optional< double >
        MetricConstraintsBase< Model, dimension >::corner_metric(
            const Corner< dimension >& corner ) const
        {
            return impl_->size(
                &MetricConstraintsValues::corners, corner.id() );
        }

        template < typename Model, index_t dimension >
        std::optional< double >
        MetricConstraintsBase< Model, dimension >::line_metric(
            const Line< dimension >& line ) const
        {
            return impl_->size( &MetricConstraintsValues::lines, line.id() );
        }

        template < typename Model, index_t dimension >
        std::optional< double >
        MetricConstraintsBase< Model, dimension >::surface_metric(
            const Surface< dimension >& surface ) const
        {
            return impl_->size(
                &MetricConstraintsValues::surfaces, surface.id() );
        }

        template < typename Model, index_t dimension >
        const Metric< dimension >&
        MetricConstraintsBase< Model, dimension >::build_metric()
        {
            // Returns a reference owned by impl_, valid until the next build_metric on this
            // object.
            return impl_->build_metric();
        }

        template < typename Model, index_t dimension >
        void MetricConstraintsBase< Model, dimension >::export_constraints(
            std::string_view file_name )
        {
            impl_->export_constraints( file_name );
        }

        template < typename Model, index_t dimension >
        void MetricConstraintsBase< Model, dimension >::import_constraints(
            std::string_view file_name )
        {
            impl_->import_constraints( file_name );
        }
    } // namespace detail
} // namespace morvel
