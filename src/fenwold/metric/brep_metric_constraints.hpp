#pragma once
// The size constraints of a BRep, and the metric built from them: a size per
// corner, line, surface or block, an optional default size and a gradation
// (1.2 until set) bounding how fast sizes grow away from small ones.
//
// build_metric gives:
// - no component size: a ConstantMetric of the default size, or
//   LumbraException "[MetricConstraints] Define at least the default metric"
//   when none is set;
// - one component size and no default: a ConstantMetric of that size;
// - otherwise a BRepGridMetric over the model's bounding box (taken when the
//   object is constructed), painted with every size (block interiors
//   included) and smoothed with the gradation. Its cells all have the length
//   max(smallest size, floor), the floor keeping the grid to about
//   4294967295 cells; a grid whose metric values would take more than 2 GiB
//   (268435456 cells) is refused with LumbraException
//   "[MetricConstraints] A grid of ... cells ...", before anything is
//   allocated; a model without vertices has no box to cover and fails
//   too. Unknown component uuids, surfaces that are not triangulated
//   (std::bad_cast) and open block boundaries fail as their look-up and
//   painting do.
// The metric stays owned by this object and valid until the next call of
// build_metric, whether it succeeds or fails, or until this object ends;
// later setter calls do not change it. The model must outlive this object.
//
// Sizes must be finite and larger than 1e-6, gradations finite and larger
// than 1 (LumbraException "[MetricConstraints] Metric should be larger than
// epsilon, provided <value>", "[MetricConstraints] Gradation should be
// larger than 1, provided <value>", or "... should be finite, provided
// inf"); a failed setter changes nothing. Components are named by uuid
// only: setters do not check that they belong to the model.
//
// export_constraints writes a JSON file ("version", "default" (0.0 when
// unset), "gradation", and "corners", "lines", "surfaces", "blocks" when
// not empty: arrays of {"id", "metric"}), keys ascending, indented by four
// spaces, ending with a line feed; a file that cannot be written fails with
// "[MetricConstraints] Could not write file <name>". import_constraints
// reads one back: its default and gradation replace the stored ones (a
// default of 0.0 unsets it), its component sizes are added for components
// that have none (the first entry of a uuid in an array wins). The values
// of a file are checked as the setters check theirs; any failure leaves the
// object unchanged. Errors of the JSON reader pass unchanged (they are not
// LumbraException); a list that is not an array fails with
// "[MetricConstraints] JSON value is not an array for <key>". A name that is
// not a regular file (a directory, a FIFO) or cannot be read reads as empty
// text, and containers nested more than 512 deep are refused as they are
// read: both are JSON parse errors. Both operations refuse names holding a
// NUL ("[MetricConstraints] File name holds a NUL character") and accept
// only names whose text after the last '.' is exactly "json"
// ("[MetricConstraints] Only json file supported").
//
// The operations shared with SectionMetricConstraints are declared in
// metric_constraints_base.hpp.
//
// One object is used from one thread at a time; build_metric spreads its
// painting and smoothing over the task pool and returns when they are done.

#include <memory>
#include <optional>

#include <fenwold/metric/metric_constraints_base.hpp>

namespace morvel
{
    class BRep;
    template < index_t dimension >
    class Block;

    class BRepMetricConstraints
        : public detail::MetricConstraintsBase< BRep, 3 >
    {
    public:
        explicit BRepMetricConstraints( const BRep& model );
        ~BRepMetricConstraints();

        void set_block_metric( const Block< 3 >& block, double size );
        [[nodiscard]] std::optional< double > block_metric(
            const Block< 3 >& block ) const;

    private:
        class Impl;
    };
} // namespace morvel
