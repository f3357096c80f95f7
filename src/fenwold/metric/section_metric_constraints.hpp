#pragma once
// The size constraints of a Section, and the metric built from them. The
// same rules, messages, file and metric lifetime as BRepMetricConstraints
// (see brep_metric_constraints.hpp), in two dimensions: the grid path builds
// a GridMetric<2>, with the square-root cell-size floor.
//
// A section has no blocks and no block setter; block sizes can only come
// from an imported file. They are kept and exported again, and they count in
// build_metric's choice, smallest size and default cell value, but nothing
// is painted for them.

#include <fenwold/metric/metric_constraints_base.hpp>

namespace morvel
{
    class Section;

    class SectionMetricConstraints
        : public detail::MetricConstraintsBase< Section, 2 >
    {
    public:
        explicit SectionMetricConstraints( const Section& model );
        ~SectionMetricConstraints();

    private:
        class Impl;
    };
} // namespace morvel
