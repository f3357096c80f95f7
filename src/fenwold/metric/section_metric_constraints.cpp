/*
 * Gives Section its constraint class. The explicit instantiation compiles the shared
 * MetricConstraintsBase definitions for Section in two dimensions, and Impl supplies a plain
 * GridMetric<2> over the grid the shared code lays out.
 */
#include <fenwold/metric/section_metric_constraints.hpp>

#include <fenwold/metric/internal/metric_constraints_impl.hpp>
#include <lumbra/model/section.hpp>

namespace morvel
{
    template class detail::MetricConstraintsBase< Section, 2 >;

    class SectionMetricConstraints::Impl
        : public detail::MetricConstraintsImpl< Section >
    {
    public:
        using MetricConstraintsImpl::MetricConstraintsImpl;

    private:
        // Block sizes, which only a file can bring, are never painted.
        [[nodiscard]] std::unique_ptr< GridMetric< 2 > > create_grid_metric(
            double default_value ) const override
        {
            // Cells left unpainted answer default_value.
            return std::make_unique< GridMetric< 2 > >( grid(), default_value );
        }
    };

    SectionMetricConstraints::SectionMetricConstraints( const Section& model )
        : MetricConstraintsBase{ std::make_unique< Impl >( model ) }
    {
    }

    SectionMetricConstraints::~SectionMetricConstraints() = default;
} // namespace morvel
