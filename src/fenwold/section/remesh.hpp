#pragma once
// Remeshing of a whole Section from one call: the output section, with one
// twin of every input component and the input's relationships, whose meshes
// follow the metric, and the mapping from each input component to its twin.
//
// The stages run in the calling thread, one after the other, over one run
// context (fenwold/core/remeshing_data.hpp): corners, lines, line repair,
// surfaces, then the relaxation of the output lines and of the output
// surfaces. Each stage spreads its own work over the shared pool and
// returns when it is done.
//
// The input section is the background of the run and is edited in place:
// its long triangles are split, the new line points are inserted into its
// lines and surfaces, and the surface stage cuts its surfaces along the new
// edges. It is the run's working state, not restored, and need not stay a
// valid section: a cut that crosses a surface's border splits a border edge
// with a point its line does not have, after a successful call as after a
// failed one. A caller that needs it, unchanged or valid, keeps a copy. The
// metric is only read, also from pool threads, and must stay valid for the
// whole call.
//
// Before anything is edited, the section is checked
// (fenwold/core/input_check.hpp): a section the stages cannot handle is
// refused with a LumbraException "[remesh] <Component> <uuid>: <what is
// wrong>, at <place>" and left as it was.
//
// Nothing is caught: the first failure of any stage (a LumbraException of
// a repair past its limit, an exception of the metric, std::out_of_range of
// a missing mapping entry, ...) reaches the caller; no result is returned
// and the input keeps the edits made until then.
//
// Sizes: before any edit, a metric that asks a line or a surface for more
// elements than 32-bit indices hold is refused ("[remesh] Surface <uuid>:
// about <n> elements ...", fenwold/core/element_count.hpp), and so is a
// value not larger than METRIC_EPSILON met by the pre-split's first scan
// ("[Splitter] Metric value ..."). Below the index limit a run may still
// end in std::bad_alloc when memory runs out.
//
// The caller must not use the section or the metric from other threads
// while a call runs. Calls on different sections may run at once.

#include <tuple>

#include <lumbra/basic/model_mapping.hpp>
#include <lumbra/model/section.hpp>

#include <fenwold/metric/metric.hpp>

namespace morvel
{
    /// The output section and, per component type ("Corner", "Line",
    /// "Surface"), the mapping from input to output component uuids.
    [[nodiscard]] std::tuple< Section, ModelMapping > remesh(
        Section& section, const Metric< 2 >& metric );
} // namespace morvel
