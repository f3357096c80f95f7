#pragma once
// Soundness checks of a whole model, for tests and the example program
// (model_validator.hpp adds the GoogleTest assertions over them).
//
// validate_model checks:
// - unique vertices: the component mesh vertices tied to one unique vertex
//   share their position (within 1e-9 times the model's bounding box
//   diagonal); every tie is known both ways (a vertex tied to a unique
//   vertex is listed by it, and every vertex a unique vertex lists exists
//   and is tied to it);
// - corners: exactly one vertex of each corner mesh is tied;
// - elements: active polygons and polyhedra use existing vertices, active
//   line edges too; adjacencies between active polygons, and between
//   active polyhedra, go both ways across the same edge or facet and never
//   to an inactive or missing element;
// - surfaces: two polygons sharing an edge run along it in opposite
//   directions, whether the mesh links them as adjacent or not; no active
//   triangle is degenerate (collinear vertices);
// - borders: the border edges of a surface (used by one of its active
//   polygons) are exactly the edges of its boundary lines, through unique
//   vertices; no edge of a line inside the surface is a border edge;
// - conformity, through unique vertices: every active line edge is an edge
//   of an active polygon of each surface the line bounds or lies inside;
//   in a BRep, when a block mesh has polyhedra, every edge of an active
//   polygon of the block's boundary surfaces is an edge of one of them and
//   every such triangle is a facet of one of them;
// - closure: in a BRep, every edge of the block's boundary surfaces is used
//   by an even number of their active polygons, meshed block or not.
// The border and closure checks hold for whole models only: a model that a
// test assembles around one stage (a surface with a line along part of its
// border, a block closed by two strips) is checked with ModelScope::parts,
// which leaves them out.
//
// Each problem is one sentence naming the components involved by their
// ComponentID text ("Surface <uuid>"), or the unique vertex. The checks
// read the model only through its const queries and do not stop at the
// first problem. Vertices that nothing ties (inner surface vertices, say)
// are not problems by themselves.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <lumbra/basic/model_mapping.hpp>
#include <lumbra/model/brep.hpp>
#include <lumbra/model/section.hpp>

namespace morvel::test
{
    /// Whether the model stands for whole objects (every surface border
    /// lined, every block closed) or only holds the parts a test needs.
    enum class ModelScope
    {
        whole,
        parts
    };

    /// Every problem found; empty when the model is valid.
    [[nodiscard]] std::vector< std::string > validate_model(
        const BRep& model, ModelScope scope = ModelScope::whole );
    [[nodiscard]] std::vector< std::string > validate_model(
        const Section& model, ModelScope scope = ModelScope::whole );

    /// A copy of the model (meshes, relationships and ties), to keep the
    /// input of a run, which the run edits in place.
    [[nodiscard]] BRep copy_of( const BRep& model );
    [[nodiscard]] Section copy_of( const Section& model );

    /// The largest angle between the normals of two neighbouring triangles
    /// of one surface, in degrees: more is a fold.
    inline constexpr double MAX_NEIGHBOUR_TURN_DEGREES = 150.;
    /// The smallest angle between two surfaces meeting at a line, in
    /// degrees, unless the input already had a smaller one on that line.
    inline constexpr double MIN_SURFACE_ANGLE_DEGREES = 30.;

    /// What validate_model cannot see of a run's output: where its surfaces
    /// cross or fold. `input` is a copy of the run's input taken before the
    /// call; `output` what the call returned (or the input itself, for a
    /// run that meshes it in place). Their lines pair by model order, as a
    /// run's output twins the input's components.
    ///
    /// Vertices are shared through unique vertices, not positions: every
    /// surface vertex tied to one unique vertex stands at the position of
    /// the first met (surfaces in model order), an untied vertex is its
    /// surface's own. Triangles whose three vertices are collinear (given
    /// by validate_model) are left out. The checks:
    /// - no two triangles of the surfaces, of one surface or of two, meet
    ///   beyond what they share, decided exactly (predicates.hpp): two
    ///   triangles sharing no vertex do not meet at all; sharing one
    ///   vertex, the side opposite it of neither meets the other; sharing
    ///   an edge, they do not lie in one plane on the same side of it;
    ///   sharing three vertices, they are one triangle given twice;
    /// - BRep: two neighbouring triangles of one surface (sharing an edge
    ///   used by no other triangle of it) have normals at most
    ///   MAX_NEIGHBOUR_TURN_DEGREES apart, their orientations made to agree
    ///   across the edge;
    /// - BRep: at each edge of a line, two triangles of two surfaces
    ///   holding the edge make an angle (between their half-planes at the
    ///   edge: 180 degrees when flat, 0 when folded onto each other) of at
    ///   least MIN_SURFACE_ANGLE_DEGREES, unless the input's smallest angle
    ///   on the twin line is already under it;
    /// - Section: every triangle turns counter-clockwise, as add_surface
    ///   asks (a planar section has no fold and no angle between surfaces).
    /// Each problem is one sentence naming the components as validate_model
    /// does: a pair of crossing triangles, a pair of folded neighbours, a
    /// line (its smallest angle and how many of its edges are under the
    /// bound), a clockwise triangle; one problem more when the two models
    /// hold different numbers of lines.
    [[nodiscard]] std::vector< std::string > validate_crossings_and_folds(
        const BRep& input, const BRep& output );
    [[nodiscard]] std::vector< std::string > validate_crossings_and_folds(
        const Section& input, const Section& output );

    /// One background line and the output line remeshed from it.
    using LineTwins = std::vector< std::pair< uuid, uuid > >;

    /// Output lines that lost part of their background line's course: each
    /// pair whose output line is shorter (sum of its active edges) than
    /// `min_ratio` times its background line, one sentence per pair. Chords
    /// only shorten a line a little, and a walk along it never skips a
    /// stretch except near its own end.
    [[nodiscard]] std::vector< std::string > validate_line_lengths(
        const BRep& background, const BRep& output, const LineTwins& twins,
        double min_ratio );
    [[nodiscard]] std::vector< std::string > validate_line_lengths(
        const Section& background, const Section& output,
        const LineTwins& twins, double min_ratio );

    /// One background surface and the output surface remeshed from it.
    using SurfaceTwins = std::vector< std::pair< uuid, uuid > >;

    /// Every surface of `background` with its twin in a run's mapping, in
    /// model order; std::out_of_range when one has none.
    [[nodiscard]] SurfaceTwins surface_twins(
        const BRep& background, const ModelMapping& mapping );
    [[nodiscard]] SurfaceTwins surface_twins(
        const Section& background, const ModelMapping& mapping );

    /// Output surfaces whose area strays from their background's further
    /// than chords can take it: with h the largest edge of the output
    /// surface, capped by `max_edge` when given (the longest edge the run's
    /// sizes allow), and k `curvature`, the largest curvature (1 / radius)
    /// of the model's surfaces and lines (0 when all are flat and straight),
    /// each pair whose areas differ by more than A min(1, (h k)^2) +
    /// L h^2 k / 8 + 1e-6 A, A and L being the area and the border length of
    /// the background surface; one sentence per pair. A surface that lost
    /// triangles is caught; one that shrank to a few long triangles only
    /// with `max_edge`, as its own edges excuse any loss.
    [[nodiscard]] std::vector< std::string > validate_surface_areas(
        const BRep& background, const BRep& output, const SurfaceTwins& twins,
        double curvature, std::optional< double > max_edge = std::nullopt );
    [[nodiscard]] std::vector< std::string > validate_surface_areas(
        const Section& background, const Section& output,
        const SurfaceTwins& twins, double curvature,
        std::optional< double > max_edge = std::nullopt );

} // namespace morvel::test
