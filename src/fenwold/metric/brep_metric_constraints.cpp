/*
 * Binds the shared constraint machinery to a BRep. The Impl builds a BRepGridMetric on the stored
 * grid and fills each stored block size into that block's interior. The block setter and getter
 * keep sizes in the blocks map, keyed by block uuid.
 */
#include <fenwold/metric/brep_metric_constraints.hpp>

#include <fenwold/metric/brep_grid_metric.hpp>
#include <fenwold/metric/internal/metric_constraints_impl.hpp>
#include <lumbra/model/brep.hpp>

namespace morvel
{
    // The base template is instantiated here for BRep in three dimensions, so its definitions for
    // this pair come from this unit.
    template class detail::MetricConstraintsBase< BRep, 3 >;

    class BRepMetricConstraints::Impl
        : public detail::MetricConstraintsImpl< BRep >
    {
    public:
        using MetricConstraintsImpl::MetricConstraintsImpl;

    private:
        [[nodiscard]] std::unique_ptr< GridMetric< 3 > > create_grid_metric(
            double default_value ) const override
        {
            auto metric = std::make_unique< BRepGridMetric >(
                model(), grid(), default_value );
            // A cell takes a size only when it is strictly smaller, so each painted cell ends with
            // the least size of the blocks covering it, whatever the map order.
            for( const auto& [id, size] : values().blocks )
            {
                metric->paint_block( model().block( id ), size );
            }
            return metric;
        }
    };

    BRepMetricConstraints::BRepMetricConstraints( const BRep& model )
        : MetricConstraintsBase{ std::make_unique< Impl >( model ) }
    {
    }

    BRepMetricConstraints::~BRepMetricConstraints() = default;

    void BRepMetricConstraints::set_block_metric(
        const Block< 3 >& block, double size )
    {
        // The size is checked and stored by the shared set_size; only the block's id is kept.
        impl().set_size(
            &detail::MetricConstraintsValues::blocks, block.id(), size );
    }

    std::optional< double > BRepMetricConstraints::block_metric(
        const Block< 3 >& block ) const
    {
        return impl().size(
            &detail::MetricConstraintsValues::blocks, block.id() );
    }
} // namespace morvel
