#pragma once
// Remeshing of a whole BRep from one call.
//
// The caller's model is the background of the run and is edited in place:
// its long triangles are split, the new line points are inserted into its
// lines, and its surface meshes are worked over by the surface stage. It is
// the run's working state, not restored, and need not stay a valid model:
// the surface stage cuts its surfaces along the new edges, and a cut that
// crosses a surface's border splits a border edge with a point its line
// does not have, after a successful call as after a failed one. A caller
// that needs the model, unchanged or valid, keeps a copy. The result
// is a new model with one twin of every component (same relationships) and
// the mapping, per component type name ("Corner", "Line", "Surface",
// "Block"), from each input uuid to its twin's.
//
// The stages run in this order, each under its progress title:
//   corners ("Remeshing Corners"), lines ("Remeshing Lines"), line repair
//   ("Repairing line intersections", option repair_lines), surfaces
//   ("Remeshing Surfaces"), edge swaps on every output surface ("Post-process
//   Surfaces", always), surface repair ("Repairing surface intersections",
//   option repair_surfaces), block meshing (option mesh_blocks), line
//   relaxation ("Relaxing Lines", option relax_lines), surface relaxation
//   ("Relaxing Surfaces", option relax_surfaces).
// The edge swaps move, add and remove no vertex: an inner edge of a surface
// is flipped only where the worse of its two triangles gets strictly better.
//
// Before anything is edited, the whole model is checked
// (fenwold/core/input_check.hpp): a model the stages cannot handle (untied
// borders, non-finite points, repeated or turned triangles, ...) is refused
// with a LumbraException "[remesh] <Component> <uuid>: <what is wrong>, at
// <place>" and left as it was.
//
// Failures: nothing is caught. An exception of any stage (a repair past its
// limit, a metric that throws, a block that cannot be meshed, ...) leaves
// the call as it is; no result is returned and the caller's model keeps
// every edit made so far (elements removed by those edits stay inactive
// until the model is cleaned).
//
// Sizes: before any edit, a metric that asks a line or a surface for more
// elements than 32-bit indices hold is refused ("[remesh] Surface <uuid>:
// about <n> elements ...", fenwold/core/element_count.hpp), and so is a
// metric value not larger than METRIC_EPSILON met by the pre-split's first
// scan ("[Splitter] Metric value ...", fenwold/core/splitter.hpp). Below
// the index limit a run may still end in std::bad_alloc when memory runs
// out.
//
// Runs in the caller's thread; the stages use the task layer's pool inside.
// Nothing else may read or change the model or the metric during the call;
// the metric is only queried, possibly from several pool threads at once.

#include <tuple>

#include <lumbra/basic/model_mapping.hpp>
#include <lumbra/model/brep.hpp>

#include <fenwold/metric/metric.hpp>

namespace morvel
{
    namespace detail
    {
        /// The optional stages of a run. The field order is not the order
        /// in which the stages run. Every field starts cleared.
        struct BRepRemeshOptions
        {
            bool repair_lines{ false };
            bool relax_lines{ false };
            bool repair_surfaces{ false };
            bool relax_surfaces{ false };
            bool mesh_blocks{ false };
        };

        /// The run with the stages the options switch on.
        [[nodiscard]] std::tuple< BRep, ModelMapping > remesh( BRep& model,
            const Metric< 3 >& metric, const BRepRemeshOptions& options );
    } // namespace detail

    /// The run with every option on.
    [[nodiscard]] std::tuple< BRep, ModelMapping > remesh(
        BRep& model, const Metric< 3 >& metric );
} // namespace morvel
