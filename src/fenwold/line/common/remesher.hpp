#pragma once
// The line remeshing engine: resampling of background lines by the metric
// into their output twins, and insertion of the new points into the
// background lines.
//
// remesh_lines_impl resamples every background line (or every listed one)
// in its own pool task, then one continuation inserts the results in list
// order, ties every output line vertex to an output unique vertex (the
// corner's at a corner) and records it in remeshed_line_attribute on the
// background line vertex at the same place (see remeshed_line_attribute.hpp),
// and finally cleans the background model. The corner stage must have run
// before. The exception of the first failing line in list order reaches the
// caller; the lines before it stay inserted, nothing after it is inserted,
// and the background is then not cleaned. Nothing is rolled back.
//
// Resampling reads the background model and writes only its own output
// line mesh; insertion edits both models and must be the only code using
// them.
//
// Templates over the context, instantiated for RemeshingData over (BRep,
// BRepGeometricModifier) and over (Section, SectionGeometricModifier).

#include <array>
#include <span>

#include <lumbra/basic/types.hpp>
#include <lumbra/basic/uuid.hpp>
#include <lumbra/mesh/mesh_element.hpp>
#include <lumbra/model/line.hpp>
#include <lumbra/model/model_base.hpp>

#include <fenwold/core/remeshing_data.hpp>
#include <fenwold/line/common/line_remesher_output.hpp>

namespace morvel::detail
{
    /// One fixed end of a line to resample: where the background line ends,
    /// and the output line vertex that already stands there.
    struct LineConstraint
    {
        EdgeVertex edge_vertex;
        index_t vertex{ NO_ID };
    };

    /// The start and end edge-vertices of a background line: the ends at its
    /// boundary corners in the model's boundary order, or for a line without
    /// boundary its two free ends (a closed one: the first and last
    /// edge-vertex around vertex 0). At a corner, the line vertices tied to
    /// it with a single edge are the line's free ends there: two of them
    /// close the line at the corner, one is an end (so a zero-length edge
    /// from a repeated point does not close a line); with none, a vertex
    /// with two edges closes the line through the corner. An end that
    /// cannot be found is left unset (edge NO_ID). LumbraException for a
    /// mesh without vertices; std::out_of_range when a vertex that must give
    /// an end has no edge.
    template < index_t dimension >
    [[nodiscard]] std::array< EdgeVertex, 2 > line_extremities(
        const ModelBase< dimension >& model, const Line< dimension >& line );

    /// Resamples the background line into its output twin (whose mesh is
    /// expected empty) between the ends given by line_extremities: the
    /// output mesh gets the start vertex, the end vertex, then the new
    /// vertices in walk order, and edges from start to end. The result holds
    /// both ends and every new point. LumbraException "[LocalLineRemesher]
    /// ..." when the line lacks one of its two ends, and before anything is
    /// written when the output twin already has vertices (a second run on
    /// one context).
    template < typename Data >
    [[nodiscard]] LineRemesherOutput< Data::dimension > remesh_line_step(
        Data& data, const uuid& line );

    /// Resamples between two given ends, whose output vertices must exist:
    /// steps of the metric at the step's start along the background curve,
    /// keeping every background vertex that strays from the output edge
    /// replacing it by more than 5% of the metric, and a uniform spacing
    /// when the metric walk gives fewer than `min_nb_points` points (both
    /// ends included). The walk ends before a point that would lie closer
    /// to the end than 0.4 times the metric there; when the end stands where
    /// the walk starts (a closed line), only once the walk has kept a point
    /// farther from it than that. The result holds the new points only. Fails
    /// with LumbraException "[LocalLineRemesher] ..." for an invalid end, a
    /// metric value that is not a finite number larger than METRIC_EPSILON,
    /// a step that does not advance (a metric too small for the spacing of
    /// doubles at the line's coordinates), more points than the meshes can
    /// index, a line mesh that does not lead from the start to the end, and
    /// "[LocalLineRemesher]
    /// Found a Line of null length" when a uniform spacing is needed on a
    /// line of zero length.
    template < typename Data >
    [[nodiscard]] LineRemesherOutput< Data::dimension > remesh_line_step(
        Data& data, const uuid& line, const LineConstraint& start,
        const LineConstraint& end, index_t min_nb_points );

    /// Inserts one resampled line into the background line (splitting its
    /// edges through the background modifier where no vertex stands yet)
    /// and ties the output line vertices to output unique vertices: the
    /// output corner's at a background corner vertex, one new unique vertex
    /// per other background vertex (output vertices standing at the same
    /// background vertex, as both ends of a closed line, share it). An
    /// output vertex whose point snaps onto an existing background vertex
    /// within the snapping distance is moved onto that vertex.
    template < typename Data >
    void insert_line_step(
        Data& data, const LineRemesherOutput< Data::dimension >& line );

    /// Every background line, in model order.
    template < typename Data >
    void remesh_lines_impl( Data& data );

    /// The listed background lines (each at most once); then every other
    /// background line gets remeshed_line_attribute values from its output
    /// twin, which must be a copy tied to the same unique vertex numbers
    /// (the local form of the context).
    template < typename Data >
    void remesh_lines_impl( Data& data, std::span< const uuid > line_ids );

    /// The two phases for the listed lines; a line listed twice fails with
    /// LumbraException before anything is done.
    template < typename Data >
    void do_remesh_lines_impl( Data& data, std::span< const uuid > line_ids );
} // namespace morvel::detail
