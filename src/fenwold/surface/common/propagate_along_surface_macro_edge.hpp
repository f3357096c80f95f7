#pragma once
// PropagateAlongSurfaceMacroEdge<d> (d = 2 or 3): the search for the chain of
// background elements a new macro edge of a FrontalRemesher follows, from
// background vertex `from` to background vertex `to`.
//
// The search starts in the triangles around `from` that no output triangle
// covers (or, failing that, along the macro edges leaving `from`), walks
// straight towards `to` across background triangles, and where it lands on
// an existing macro edge follows it, background edge by background edge,
// until the straight figure leaves it again or `to` is reached. What
// "straight" means is given by the subclass through the four geometric
// operations of SurfaceSegmentFinder (a line in 2D, a plane in 3D).
//
// The answer is a path of SurfacePath elements starting with the vertex
// element of `from` and ending with the vertex element of `to`; the exit
// element by which a walk leaves a macro edge has `across` false (the walk
// goes on inside that edge's own triangle). No chain: an empty optional.
//
// Bounds: a walk along one macro edge gives up after a fixed number of
// background edges, with a warning naming the remesher's surface;
// the whole search gives up (no chain) after a number of appended elements
// proportional to the background size; a straight walk is abandoned when it
// would revisit an element, or when it would cross the surface border on an
// edge that carries no macro edge. The remesher's macro-edge state is only
// read. Exceptions of the remesher's queries (range errors on corrupted
// tables) pass through.
//
// One object per query: build it, call along_segment() once, drop it. The
// remesher and its background must outlive it and stay unedited meanwhile.

#include <memory>
#include <optional>
#include <vector>

#include <calvex/cutter_surface/surface_path_finder.hpp>
#include <fenwold/surface/common/frontal.hpp>

namespace morvel
{
    namespace detail
    {
        template < index_t dimension >
        class PropagateAlongSurfaceMacroEdge
            : public SurfaceSegmentFinder< dimension >
        {
        public:
            using Path = std::vector< SurfacePath >;
            using Candidates = std::vector< Path >;

            PropagateAlongSurfaceMacroEdge(
                const FrontalRemesher< dimension >& remesher, index_t from,
                index_t to );
            ~PropagateAlongSurfaceMacroEdge() override;

            [[nodiscard]] const FrontalRemesher< dimension >& remesher() const;

            /// The chain from `from` to `to`; empty when there is none.
            [[nodiscard]] std::optional< Path > along_segment() const;

            /// The background edge joining `from` and `to`, either way.
            [[nodiscard]] std::optional< PolygonEdge > edge_exist() const;

            /// The search does not go through vertices by a rule of its own:
            /// the empty element.
            [[nodiscard]] SurfacePath next_vertex_intersection(
                const SurfacePath& step, index_t vertex ) const override;

            /// The walk ends with this element: it is `to`, or the triangle
            /// across its edge (uncovered, and the edge carrying no macro
            /// edge) has `to` as its opposite corner.
            [[nodiscard]] bool stop_propagation(
                const SurfacePath& element ) const;

            /// Straight starts: one candidate per uncovered triangle around
            /// `from` whose opposite edge the figure crosses ahead (an edge
            /// lying along the figure has no single crossing and does not
            /// count).
            [[nodiscard]] Candidates find_first_path_simple(
                const Path& path ) const;
            /// Starts along the macro edges leaving or reaching `from`.
            [[nodiscard]] Candidates find_first_path_complex(
                const Path& path ) const;
            /// The first walk along an active macro edge of the half-edge.
            [[nodiscard]] std::optional< Path > find_path_complex(
                const PolygonEdge& edge, bool opposite,
                const Path& path ) const;
            /// Follows macro edge `id` from `start` until `to` is reached
            /// (the path ends with `to`) or the figure leaves it (the path
            /// ends with the exit element, `across` false).
            [[nodiscard]] std::optional< Path > propagate_on_macro_edge(
                const OrientedPolygonEdge& start, index_t id,
                const Path& path ) const;
            /// The walks along the macro edge met at the path's last element
            /// (an edge crossed, or a vertex); empty when none succeeds.
            [[nodiscard]] std::optional< Candidates > find_next_paths(
                const PolygonEdge& edge, const Path& path ) const;
            /// Depth-first extension of the candidates, in order, until one
            /// reaches `to`; the candidates are extended in place.
            [[nodiscard]] std::optional< Path > process_possible_cuts(
                Candidates& candidates ) const;

        private:
            class Impl;
            std::unique_ptr< Impl > impl_;
        };
    } // namespace detail
} // namespace morvel
