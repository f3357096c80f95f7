/*
 * A metric read from a double cell attribute that the caller fills. Impl only hands the attribute
 * name to the shared grid-metric implementation, and the public methods forward queries to it.
 */
#include <fenwold/metric/custom_grid_metric.hpp>

#include <fenwold/metric/internal/grid_metric_impl.hpp>

namespace morvel
{
    template < index_t dimension >
    struct CustomGridMetric< dimension >::Impl
        : public detail::GridMetricImpl< dimension >
    {
        // The given name selects the attribute, so metrics built with one name on one grid read
        // the same values.
        Impl( const Grid< dimension >& grid, std::string_view name )
            : detail::GridMetricImpl< dimension >(
                grid, name, "CustomGridMetric" )
        {
        }
    };

    template < index_t dimension >
    CustomGridMetric< dimension >::CustomGridMetric(
        const Grid< dimension >& grid, std::string_view attribute_name )
        : impl_{ std::make_unique< Impl >( grid, attribute_name ) }
    {
    }

    template < index_t dimension >
    CustomGridMetric< dimension >::~CustomGridMetric() = default;

    template < index_t dimension >
    double CustomGridMetric< dimension >::metric(
        const Point< dimension >& point ) const
    {
        const auto value = impl_->first_cell_value( point );
        // No value means no cell holds the point; with no default to fall back on, this is an
        // error.
        if( !value )
        {
            throw lumbra_exception( "[CustomGridMetric::metric] Query point is "
                                    "outisde the grid" );
        }
        return *value;
    }

    template < index_t dimension >
    double CustomGridMetric< dimension >::average_metric() const
    {
        return impl_->average();
    }

    // Only the two- and three-dimensional classes are compiled here.
    template class CustomGridMetric< 2 >;
    template class CustomGridMetric< 3 >;
} // namespace morvel
