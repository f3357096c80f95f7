#pragma once
// FrontalRemesher<d> (d = 2 or 3): the advancing-front retriangulation of
// one background triangulated surface. The background is edited in place
// through its builder (points inserted, triangles cut) so that every output
// edge runs along background edges; every output vertex is made from one
// background vertex.
//
// The geometric searches are the four pure virtual operations, supplied by
// the dimension-specific subclasses. The public queries read the macro-edge
// graph that the front draws on the background (see
// internal/macro_edge_graph.hpp for their failures: range errors, the walk's
// bounds message, bad optional access).
//
// The constructor finds or creates the background vertex attribute "vertex
// info"; the run creates "triangle info" and "edge info", and finds "origin
// triangle" (creating it, each triangle its own origin, where it is missing);
// the destructor deletes all four by name, whether they were created or
// not. A cut may cross an edge between two pieces of one origin that no
// macro edge uses without splitting it. Every other edit of the background
// stays. One object per surface, used by one thread;
// the background must outlive it and be edited by nothing else meanwhile.
//
// The loops of a run are bounded (a border chain, a walk along a macro edge,
// a chain of open macro edges, the pops of the queue); a run that reaches a
// bound goes on as documented for it and warns through the Logger, naming
// the surface given to set_surface_id.

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <absl/container/inlined_vector.h>

#include <calvex/cutter_surface/surface_path.hpp>
#include <fenwold/metric/metric.hpp>
#include <fenwold/surface/common/front_records.hpp>
#include <fenwold/surface/common/remesh_algo.hpp>
#include <lumbra/basic/uuid.hpp>
#include <lumbra/mesh/triangulated_surface_builder.hpp>

namespace morvel
{
    namespace detail
    {
        template < index_t dimension >
        class FrontalRemesher : public RemeshAlgo< dimension >
        {
            friend struct MacroEdge< dimension >;

        public:
            using Steps = absl::InlinedVector< OrientedPolygonEdge, 4 >;

            FrontalRemesher( const TriangulatedSurface< dimension >& background,
                TriangulatedSurfaceBuilder< dimension >& builder,
                const Metric< dimension >& metric,
                std::span< const index_t > lock_vertices );
            virtual ~FrontalRemesher();
            FrontalRemesher( const FrontalRemesher& ) = delete;
            FrontalRemesher& operator=( const FrontalRemesher& ) = delete;

            /// Runs the whole advancing front once: prepares the background,
            /// gives the lock vertices their output vertices (first, locked),
            /// grows the output surface until the front is exhausted and
            /// hands over the output with one remaining surface per region
            /// the front left open; a gap between output triangles that
            /// covers no background triangle (their cuts run along the same
            /// background edges) is closed in the output with triangles
            /// over its corners instead. Runs once: a second call fails with
            /// LumbraException "[FrontalRemesher::remesh] The remesher has
            /// already run" before any edit. Exceptions of the platform and
            /// of broken front invariants pass through.
            [[nodiscard]] RemeshedSurface< dimension > remesh();

            /// Background vertex pairs of the edges of lines lying inside the
            /// surface, to be given before remesh. The front keeps every
            /// chain of them between two macro vertices as it keeps the
            /// border, once on each side: no output vertex is made on such a
            /// chain away from its ends, no new edge crosses it, and each
            /// chain comes out as one output edge. Pairs that are no
            /// background edge, or chains that do not end at macro vertices,
            /// are ignored.
            void keep_internal_lines(
                std::span< const std::array< index_t, 2 > > edges );

            /// The model surface the background stands for, named by the
            /// warnings the run gives when a loop reaches its bound; none
            /// until set.
            void set_surface_id( const uuid& surface );
            [[nodiscard]] const std::optional< uuid >& surface_id() const;

            /// The background path a new macro edge from `from` to `to`
            /// should follow, searched for the macro edge being processed;
            /// empty when there is none.
            [[nodiscard]] virtual std::optional< std::vector< SurfacePath > >
            propagate_along_path( const MacroEdge< dimension >& edge,
                index_t from, index_t to ) const = 0;
            /// The geometric cut points of the path, in path order.
            [[nodiscard]] virtual std::vector<
                GeometricSurfacePath< dimension > >
            find_cuts( index_t from, index_t to,
                std::span< const SurfacePath > paths ) const = 0;
            /// Indices of the cut points to improve before the path may be
            /// cut; empty accepts the path.
            [[nodiscard]] virtual std::vector< index_t > refined_cuts(
                index_t from, index_t to,
                std::span< const GeometricSurfacePath< dimension > > cuts,
                double tolerance ) const = 0;
            /// The apex of the triangle to build on the edge, searched from
            /// `origin` up to the edge's height; empty when none is found.
            [[nodiscard]] virtual std::optional< Apex< dimension > >
            compute_new_apex( const MacroEdge< dimension >& edge,
                const Point< dimension >& origin ) = 0;

            [[nodiscard]] const TriangulatedSurface< dimension >&
            background_mesh() const;
            /// The background vertex has an output vertex.
            [[nodiscard]] bool is_macro_vertex( index_t vertex ) const;
            /// The background triangle is covered by an output triangle.
            [[nodiscard]] bool is_macro_triangle( index_t triangle ) const;
            /// A side of a line inside the surface runs along the half-edge:
            /// the region that side bounds lies in the half-edge's own
            /// triangle, as along the border, and not across it.
            [[nodiscard]] bool is_edge_on_internal_side(
                const PolygonEdge& edge ) const;
            /// The largest macro edge id on the half-edge, or on its twin
            /// when its own list is empty; empty when none.
            [[nodiscard]] std::optional< index_t > is_edge_on_macro_edge(
                const PolygonEdge& edge ) const;
            /// Same, NO_ID when none.
            [[nodiscard]] index_t last_macro_edge_id(
                const PolygonEdge& edge ) const;
            /// The one open macro edge other than `id` on the half-edge or
            /// its twin; empty when there are none or several.
            [[nodiscard]] std::optional< index_t > last_active_macro_edge_id(
                const PolygonEdge& edge, index_t id ) const;
            /// Ids of the half-edge's own list that are open or under
            /// construction, in list order.
            [[nodiscard]] std::vector< index_t > active_macro_edges(
                const PolygonEdge& edge ) const;
            /// Open ids of the half-edge and its twin, sorted, unique.
            [[nodiscard]] std::vector< index_t > all_macro_edges(
                const PolygonEdge& edge ) const;
            /// The steps leaving the vertex along the macro edge.
            [[nodiscard]] Steps find_edges_around_vertex_on_macro_edge(
                index_t id, index_t vertex ) const;
            /// The step continuing `step`; empty at an end of the macro edge
            /// and where no step of it leaves the vertex reached.
            [[nodiscard]] std::optional< OrientedPolygonEdge >
            find_next_edge_on_macro_edge(
                const OrientedPolygonEdge& step, index_t id ) const;
            /// The steps of the macro edge from `from` to `to`;
            /// LumbraException when no walk along it reaches `to`.
            [[nodiscard]] std::vector< OrientedPolygonEdge > macro_edge_path(
                index_t from, index_t to, index_t id ) const;
            /// The same, empty when no walk along it reaches `to`.
            [[nodiscard]] std::optional< std::vector< OrientedPolygonEdge > >
            find_macro_edge_path( index_t from, index_t to, index_t id ) const;

            /// The point of the line p0-p1 at distance `distance` from
            /// `reference`, by linear interpolation of the distances at both
            /// ends (not clamped); p1 when p0 and p1 nearly coincide or the
            /// distance does not grow from p0 to p1.
            [[nodiscard]] static Point< dimension > target_point(
                const Point< dimension >& p0, const Point< dimension >& p1,
                const Point< dimension >& reference, double distance );
            /// When the point, lying in the background triangle, snaps onto
            /// one of its corners: the macro edge to attach an apex there to
            /// (NO_ID when none runs along the corner's two edges) and the
            /// corner's position.
            [[nodiscard]] std::optional<
                std::pair< index_t, Point< dimension > > >
            should_snap_on_macro_edge(
                index_t triangle, const Point< dimension >& point ) const;

        protected:
            class Impl;

            [[nodiscard]] Impl& impl();
            [[nodiscard]] const Impl& impl() const;

        private:
            std::unique_ptr< Impl > impl_;
        };

        /// A surface pass (mesh, builder, metric, lock vertices) that runs a
        /// `Front` (a FrontalRemesher subclass) for the model surface
        /// `surface`, keeping the internal line edges; the edges must
        /// outlive the pass.
        template < typename Front >
        [[nodiscard]] auto keeping_internal_lines( const uuid& surface,
            std::span< const std::array< index_t, 2 > > edges )
        {
            return [surface, edges]( const auto& mesh, auto& builder,
                       const auto& metric,
                       std::span< const index_t > lock_vertices ) {
                Front front{ mesh, builder, metric, lock_vertices };
                front.set_surface_id( surface );
                front.keep_internal_lines( edges );
                return front.remesh();
            };
        }
    } // namespace detail
} // namespace morvel
