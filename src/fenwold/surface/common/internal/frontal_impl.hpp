#pragma once
// The state of a FrontalRemesher and the operations of its front: the
// preparation of the background (split of non-manifold lock vertices,
// collapse of degenerate edges, output vertices of the locks), the queue of
// macro edges, the macro-edge graph on the background, the creation of
// output vertices and triangles, the closing of macro triangles, apex
// snapping, the candidate apex vertices near an apex, the painting of a
// macro triangle onto the background triangles it encloses, the advancing
// loop and the extraction of the regions it left open.
//
// The searches (close_points, paint_macro_triangle,
// macro_triangle_internal_corners) edit nothing and give the same answer for
// the same graph: their working sets are visited in insertion order.
//
// Operations that cannot be done report it by their result; range errors of
// the graph tables and of the platform pass through unchanged.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <absl/hash/hash.h>

#include <calvex/modifier_surface/triangulated_surface_epsilon_modifier.hpp>
#include <fenwold/core/input_check.hpp>
#include <fenwold/surface/common/frontal.hpp>
#include <fenwold/surface/common/internal/front_caps.hpp>
#include <fenwold/surface/common/internal/macro_edge_graph.hpp>

namespace morvel
{
    namespace detail
    {
        /// Share of the metric at a lock vertex, and of the longest edge of
        /// a triangle holding both, within which a background vertex that
        /// is no lock is merged into the lock before the front starts.
        inline constexpr double LOCK_NEIGHBOUR_SHARE = 1e-3;

        template < index_t dimension >
        class FrontalRemesher< dimension >::Impl
        {
        public:
            using Edge = MacroEdge< dimension >;
            using BorderType = typename Edge::BorderType;

            /// Which macro edge serves one side of a macro triangle.
            struct MacroEdgesInfo
            {
                /// An existing macro edge, or one just cut (then `created`
                /// is set by the caller).
                MacroEdgesInfo(
                    index_t id_in, index_t vertex0_in, index_t vertex1_in )
                    : id( id_in ), vertex0( vertex0_in ), vertex1( vertex1_in )
                {
                }
                /// A background vertex at which to retry with the apex moved
                /// there; the other fields are meaningless.
                explicit MacroEdgesInfo( index_t vertex_in )
                    : vertex( vertex_in )
                {
                }

                template < typename VertexRenumbering >
                void update( VertexRenumbering& modifier )
                {
                    vertex0 = modifier.updated_vertex( vertex0 );
                    vertex1 = modifier.updated_vertex( vertex1 );
                }

                /// New and not queued yet.
                bool created{ false };
                index_t id{ NO_ID };
                index_t vertex0{ NO_ID };
                index_t vertex1{ NO_ID };
                std::vector< PolygonEdge > edges;
                std::vector< PolygonEdge > border_edges;
                std::optional< index_t > vertex;
            };

            /// A candidate path for a new macro edge. Absent cuts: no usable
            /// path; present cuts, even none, may be cut.
            struct NewMacroEdgePathInfo
            {
                std::optional<
                    std::vector< GeometricSurfacePath< dimension > > >
                    cuts;
                /// Indices into the cuts of the points to improve first.
                std::vector< index_t > refined;
            };

            /// Shared by all attempts on one queue element: a split point
            /// must come strictly nearer to `midpoint` each time.
            struct ImproveCheck
            {
                Point< dimension > midpoint;
                double best_distance{ 1.7976931348623157e308 };
            };

            /// A background edge seen from inside a macro triangle, keyed by
            /// its sorted vertex pair.
            struct MacroPolygonEdge
            {
                MacroPolygonEdge( const OrientedPolygonEdge& step,
                    const SurfaceMesh< dimension >& mesh );

                [[nodiscard]] bool operator==(
                    const MacroPolygonEdge& other ) const
                {
                    return vertices == other.vertices;
                }

                template < typename H >
                friend H AbslHashValue( H hash, const MacroPolygonEdge& value )
                {
                    return H::combine( std::move( hash ), value.vertices );
                }

                bool border{ false };
                PolygonEdge edge;
                std::array< index_t, 2 > vertices;
            };

            /// A candidate apex vertex, ordered by distance then id, equal
            /// by vertex alone.
            struct PotentialPoint
            {
                PotentialPoint( index_t vertex_in, double distance_in )
                    : vertex( vertex_in ), distance( distance_in )
                {
                }

                [[nodiscard]] bool operator<(
                    const PotentialPoint& other ) const
                {
                    if( distance != other.distance )
                    {
                        return distance < other.distance;
                    }
                    return vertex < other.vertex;
                }
                [[nodiscard]] bool operator==(
                    const PotentialPoint& other ) const
                {
                    return vertex == other.vertex;
                }

                index_t vertex;
                double distance;
            };

            /// Background element id to the id of its copy.
            using IndexMap = absl::flat_hash_map< index_t, index_t >;
            /// A background vertex and the side it is copied for (see
            /// side_of_vertex) to the id of its copy.
            using VertexCopies =
                absl::flat_hash_map< std::pair< index_t, index_t >, index_t >;
            using Cycles = absl::InlinedVector< std::vector< index_t >, 1 >;

            /// Bounds the retries of one queue element.
            struct RetryState
            {
                /// Apex vertices already retried for the element.
                absl::flat_hash_set< index_t > retried;
                index_t depth{ 0 };
            };

            /// The edges of the three sides of a macro triangle, each seen
            /// from inside it, with the edges walked by two sides cancelled
            /// out; kept in the order they were first inserted.
            class PaintingBoundary
            {
            public:
                /// Inserts the edge, or removes the one with the same
                /// vertices.
                void toggle( MacroPolygonEdge edge );
                /// The edges present, in insertion order.
                [[nodiscard]] std::vector< MacroPolygonEdge > edges() const;
                [[nodiscard]] index_t size() const;
                /// Empties it, keeping the storage.
                void clear();

            private:
                std::vector< MacroPolygonEdge > inserted_;
                std::vector< bool > removed_;
                absl::flat_hash_map< std::array< index_t, 2 >, index_t >
                    position_;
            };

            /// For each lock vertex that was split, the vertices made for its
            /// other fans, in creation order.
            using SplitVertices =
                absl::flat_hash_map< index_t, std::vector< index_t > >;

            Impl( FrontalRemesher< dimension >& owner,
                const TriangulatedSurface< dimension >& background_in,
                TriangulatedSurfaceBuilder< dimension >& builder );

            // Advancing loop.
            [[nodiscard]] RemeshedSurface< dimension > remesh();
            /// Drains the queue; a failed element stays open for good. Pops
            /// are capped by `max_pops`, or else by the background's size
            /// (MAX_POPS_PER_TRIANGLE); the elements left then stay open.
            void process_queue();
            /// Chooses the apex of the element; true when a macro triangle
            /// was built on it.
            bool process_queue_element( Edge& edge );
            /// Tries the macro vertices close to the apex, then the apex
            /// point itself.
            bool process_point( Edge& edge, const Apex< dimension >& apex );
            /// The apex point lies within the cut tolerance of the straight
            /// segment of a macro edge (other than the edge's own) running
            /// along an edge of its background triangle.
            [[nodiscard]] bool is_apex_beside_macro_edge(
                const Edge& edge, const Apex< dimension >& apex ) const;
            /// Closes the macro triangle (start, end, apex) of the edge,
            /// retrying at split vertices and internal corners at most 16
            /// deep and at most once per vertex for the queue element; a
            /// retry past either bound fails.
            bool process_macro_triangle( Edge& edge, double tolerance,
                ImproveCheck& check, RetryState& retries );

            // Result.
            /// The output with one remaining surface per cycle of open
            /// macro edges that encloses uncovered background triangles;
            /// a cycle that encloses none is closed in the output by
            /// close_covered_cycle.
            [[nodiscard]] RemeshedSurface< dimension > get_result();
            /// When the cycle is closed, each of its macro edges has an
            /// output triangle on its first side and runs along no border
            /// edge of the background, and its corners are three
            /// or more distinct output vertices, triangles over them: the
            /// gap the cycle leaves between output triangles has no
            /// background triangle of its own (its sides run along the same
            /// background edges), so no remaining surface would close it.
            /// True when it added any.
            bool close_covered_cycle( std::span< const index_t > cycle );
            /// Open macro edges chained end to start, split where a chain
            /// passes twice through a vertex; a chain holds at most
            /// MAX_CYCLE_LENGTH macro edges and ends early at a vertex that
            /// starts no unvisited open macro edge.
            [[nodiscard]] Cycles macro_edges_cycles() const;
            /// Copies the uncovered background triangles on the inner side
            /// of the cycle, marking them covered; empty when there are none.
            /// The inner side of a macro edge lies across it, but in its own
            /// triangles along a side of a line inside the surface; the
            /// copy is cut open along such lines (a vertex gets one copy per
            /// side), so that a region never closes up across them.
            [[nodiscard]] std::optional< RemainingSurface< dimension > >
            compute_remaining( std::span< const index_t > cycle );
            /// The side of a line inside the surface on which the triangle
            /// meets the vertex: the smallest triangle around the vertex
            /// reached from it without crossing such a line or the border.
            /// NO_ID for a vertex on no such line (one side).
            [[nodiscard]] index_t side_of_vertex(
                index_t triangle, index_t vertex ) const;
            /// The copy of the vertex for the side the triangle meets it on,
            /// created when missing.
            index_t create_remaining_vertex(
                TriangulatedSurfaceBuilder< dimension >& builder,
                VertexCopies& vertices, index_t vertex,
                index_t triangle ) const;
            index_t create_remaining_triangle(
                TriangulatedSurfaceBuilder< dimension >& builder,
                IndexMap& triangles, VertexCopies& vertices,
                index_t triangle ) const;

            /// Makes room for the background's growth (ten times its current
            /// vertices and triangles in its attributes), creates "triangle
            /// info" and "edge info" for the run, then reserves for the
            /// expected size (reserve_background).
            void initialize_attributes();
            /// Makes room in the background's arrays and attributes for the
            /// size it is expected to reach, from the surface's area over
            /// the squared metric.
            void reserve_background();

            // Background preparation.
            /// Splits the non-manifold lock vertices, collapses background
            /// edges no longer than DEGENERATE_EDGE_LENGTH until a pass
            /// collapses nothing (a lock and its copies keep their point
            /// and values), then merges into the lock vertices the vertices
            /// a hair's breadth from them (merge_lock_neighbours) until a
            /// pass merges nothing, then gives every lock vertex (as
            /// renumbered by the collapses) an output vertex, shared by its
            /// copies.
            /// LumbraException naming the vertex, before any edit, when a
            /// lock vertex is not a background vertex.
            void prepare_background_surface();
            /// Every lock vertex whose corners form several fans keeps the
            /// fan found last; each other fan moves to a new vertex at the
            /// same position. Each lock vertex is examined once.
            [[nodiscard]] SplitVertices repair_non_manifold_vertices();
            /// Which end of an edge a collapse pass keeps the point of.
            enum struct CollapseOnto
            {
                none,
                start,
                end
            };
            /// One pass over the triangles present at its start: in each
            /// active one, the first edge for which `pick(edge, start
            /// vertex, end vertex)` names an end is collapsed onto its start
            /// vertex, placed at the named end's point; placed at the end's,
            /// the start also takes every value the end carries. Returns
            /// whether anything was collapsed.
            template < typename Pick >
            bool collapse_pass( const Pick& pick );
            /// One pass over the triangles present at its start: in each
            /// active one, the first degenerate edge is collapsed onto its
            /// start vertex, which stays where it is; when only its end is
            /// in `locks`, the start moves onto the end's point, takes every
            /// value the end carries and joins `locks`. Returns whether
            /// anything was collapsed.
            bool collapse_degenerate_edges(
                absl::flat_hash_set< index_t >& locks );
            /// One pass over the triangles present at its start: an edge
            /// from a lock vertex to a vertex that is no lock, no longer than
            /// LOCK_NEIGHBOUR_SHARE of the metric at the lock nor of the
            /// longest edge of its triangle (a sliver), is collapsed
            /// onto the lock's position, the survivor taking the lock's
            /// values; a vertex merged in the pass is not looked at again in
            /// it. Returns whether anything was collapsed.
            bool merge_lock_neighbours();

            /// Gives one fan of a non-manifold vertex a new vertex at the same
            /// position; the old vertex keeps the first corner of `all` that
            /// is not in `component` (every corner moved so far, this fan
            /// included). Returns the new vertex.
            index_t process_component( index_t vertex,
                std::span< const PolygonVertex > component,
                std::span< const PolygonVertex > all );
            /// `to` takes every value `from` carries, the interpolated ones
            /// too (a flattened region's position in space).
            void copy_vertex_values( index_t from, index_t to );

            // Front.
            /// Seeds the queue from the border chains between macro
            /// vertices, else from the first active triangle.
            void initialize_queue();
            /// Calls visit(half-edge, start vertex) for every half-edge of
            /// an active triangle, in triangle then local order, that starts
            /// at a macro vertex; the triangles are those present at the
            /// start.
            template < typename Visit >
            void for_each_edge_from_macro_vertex( const Visit& visit );
            /// Queues the chains of internal line edges, one macro edge per
            /// side and chain (see keep_internal_lines).
            void queue_internal_chains();
            /// The half-edges from the macro vertex along the internal line
            /// edges up to the next macro vertex, on the half-edge's side;
            /// empty when the chain does not reach one.
            [[nodiscard]] std::vector< PolygonEdge > internal_chain(
                const PolygonEdge& first,
                const absl::flat_hash_set< std::pair< index_t, index_t > >&
                    internal ) const;
            /// The macro edge was queued for a side of an internal line.
            [[nodiscard]] bool is_internal_macro_edge( index_t id ) const;
            /// A macro edge of an internal line runs along the half-edge
            /// itself (see FrontalRemesher::is_edge_on_internal_side).
            [[nodiscard]] bool is_edge_on_internal_side(
                const PolygonEdge& edge ) const;
            /// A macro edge of an internal line runs along the half-edge or
            /// its twin.
            [[nodiscard]] bool is_edge_on_internal_line(
                const PolygonEdge& edge ) const;
            /// A macro edge of an internal line runs through the vertex.
            [[nodiscard]] bool is_vertex_on_internal_line(
                index_t vertex ) const;
            /// Registers and queues a macro edge, giving both ends output
            /// vertices; returns its id.
            index_t add_queue_element( index_t vertex0, index_t vertex1,
                index_t triangle, BorderType type );
            /// Both sides of the macro edge are covered.
            [[nodiscard]] bool skip_queue_element( const Edge& edge ) const;
            /// Removes and returns the top of the queue, which must not be
            /// empty.
            [[nodiscard]] Edge pop_queue_element();

            // Macro triangles.
            void create_macro_triangle( const Edge& edge,
                const MacroEdgesInfo& first, const MacroEdgesInfo& second,
                std::span< const index_t > triangles );
            index_t add_remeshed_triangle( const Edge& edge );
            void update_macro_triangle_info(
                std::span< const index_t > triangles, index_t triangle );
            void update_macro_edge_info( const MacroEdgesInfo& info,
                index_t triangle, index_t a, index_t b );
            void set_macro_edge_adjacency(
                index_t a, index_t b, index_t triangle, index_t id );
            [[nodiscard]] bool has_border_border_edge(
                const Edge& edge, index_t vertex ) const;
            /// Takes the id of a side created for a failed attempt off the
            /// background half-edges along it.
            void remove_macro_edge( const MacroEdgesInfo& info );
            void remove_macro_triangle(
                const MacroEdgesInfo& first, const MacroEdgesInfo& second );
            /// The record of an existing macro edge walked from `from` to
            /// `to`: one half-edge per step, the twin when there is one;
            /// empty when no walk along its chain reaches `to`.
            [[nodiscard]] std::optional< MacroEdgesInfo > macro_edges_info(
                index_t from, index_t to, index_t id ) const;

            // Macro edges along cut paths.
            /// One side of a macro triangle from `from` to `to`: the macro
            /// edge joining them the other way (reused, nothing edited); or
            /// a new one cut into the background along the subclass's path,
            /// recorded on the background under `new_id` but not queued
            /// (`created` set); or, when the path needs a better point
            /// first, the background vertex to retry the apex at (the chosen
            /// point, inserted on its edge when it is not a vertex). Empty
            /// when a macro edge already runs from `from` to `to`, the one
            /// joining them the other way cannot be walked, no usable path
            /// or split point exists, or the cutter's check refuses the cut
            /// (nothing is edited then).
            [[nodiscard]] std::optional< MacroEdgesInfo >
            find_or_create_macro_edge( index_t from, index_t to, index_t new_id,
                double tolerance, ImproveCheck& check, const Edge& edge );
            /// Cuts the path into the background and records `new_id` along
            /// it; nothing, with the background as it was, when the cutter
            /// refuses the cut.
            [[nodiscard]] std::optional< MacroEdgesInfo > cut_macro_edge(
                index_t from, index_t to, index_t new_id,
                std::span< const GeometricSurfacePath< dimension > > cuts );
            /// The macro edge already joining the vertices in the opposite
            /// direction, as a record of its half-edges seen from the new
            /// side; empty when the first macro edge they share runs
            /// otherwise, they share none, or its chain cannot be walked
            /// from `from` to `to`.
            [[nodiscard]] std::optional< MacroEdgesInfo > reuse_macro_edge(
                index_t from, index_t to ) const;
            [[nodiscard]] NewMacroEdgePathInfo find_new_macro_edge_path(
                const Edge& edge, index_t from, index_t to,
                double tolerance ) const;
            /// The cuts of the paths and those to refine; empty when the
            /// cuts are invalid or crowded (see cut_snapping.hpp).
            [[nodiscard]] NewMacroEdgePathInfo compute_new_macro_edge_path(
                index_t from, index_t to, std::span< const SurfacePath > paths,
                double tolerance ) const;
            /// Some cut point reaches, or snaps onto, an output vertex other
            /// than the two ends.
            [[nodiscard]] bool invalid_cuts( index_t from, index_t to,
                std::span< const GeometricSurfacePath< dimension > > cuts )
                const;
            /// The cut point lies closer than `bound` to a background edge
            /// that carries a macro edge other than the queue edge's own, on
            /// a triangle around the point's vertex or around either end of
            /// the point's edge; the point's own edge does not count.
            [[nodiscard]] bool is_cut_beside_macro_edge( const Edge& edge,
                const GeometricSurfacePath< dimension >& cut,
                double bound ) const;
            /// Among the refined cut points, the one nearest the midpoint of
            /// from and to that is off the border and off covered triangles,
            /// nearer to the check's midpoint than any earlier split, at
            /// least `tolerance` away from both ends of the queue edge and
            /// not within `tolerance` of another macro edge; it
            /// lowers the check's best distance. Empty when none qualifies.
            [[nodiscard]] std::optional< index_t > choose_split_point(
                const Edge& edge, index_t from, index_t to,
                std::span< const index_t > refined,
                const std::vector< GeometricSurfacePath< dimension > >& cuts,
                double tolerance, ImproveCheck& check ) const;

            // Candidates and painting.
            /// The macro vertices near the apex point or near the sides the
            /// triangle on `edge` would have, with their distances, sorted
            /// by distance then id, a vertex repeated only when another one
            /// falls between its entries. Never the vertices at the edge's
            /// own end points.
            [[nodiscard]] std::vector< PotentialPoint > close_points(
                const Edge& edge, const Apex< dimension >& apex ) const;
            /// The uncovered background triangles enclosed by the edge (walked
            /// from its end to its start) and the two sides `first` (start
            /// to apex) and `second` (apex to end): the triangles just inside
            /// the sides first, then those reached from them without crossing
            /// a macro edge or entering a covered triangle.
            [[nodiscard]] std::vector< index_t > paint_macro_triangle(
                const MacroEdgesInfo& first, const MacroEdgesInfo& second,
                const Edge& edge ) const;
            /// Toggles the edges of the macro edge `id`, walked from `from`
            /// to `to`, in the boundary.
            void add_macro_edges( index_t from, index_t to, index_t id,
                PaintingBoundary& boundary ) const;
            /// Seeds the flood from one boundary edge: the triangle outside
            /// it is barred, the one inside it (unless covered) is painted.
            void init_stack( absl::flat_hash_set< index_t >& visited,
                std::vector< index_t >& triangles,
                std::vector< index_t >& stack,
                const MacroPolygonEdge& boundary_edge ) const;
            /// The macro vertices of the triangles other than the edge's
            /// start, end and apex, ascending and unique.
            [[nodiscard]] std::vector< index_t >
            macro_triangle_internal_corners(
                std::span< const index_t > triangles, const Edge& edge ) const;

            // Apex.
            [[nodiscard]] std::optional<
                std::pair< index_t, Point< dimension > > >
            should_snap_on_macro_edge(
                index_t triangle, const Point< dimension >& point ) const;
            [[nodiscard]] index_t snap_on_vertex(
                index_t triangle, local_index_t corner ) const;
            /// Inserts the apex point into its background triangle (or onto
            /// the edge or corner it snaps to); the edited half-edges inherit
            /// the macro edge ids of those they continue. Returns the vertex
            /// standing there, which gets no output vertex yet.
            index_t insert_point( const Apex< dimension >& apex );
            /// The nearest corner of the apex's triangle within the cut
            /// snapping distance of the apex point (CUT_VERTEX_SNAP_RATIO of
            /// the longer new side of the edge) that is free: no output
            /// vertex, no covered triangle around it, not on the surface's
            /// border nor on an internal line. A point inserted there
            /// instead would sit a hair's breadth from that vertex, and the
            /// traces from it would snap onto the vertex and run there and
            /// back.
            [[nodiscard]] std::optional< index_t > vertex_at_apex(
                const Edge& edge, const Apex< dimension >& apex ) const;
            /// The output vertex of the background vertex, created with its
            /// origin when missing.
            index_t add_remeshed_point( index_t vertex, bool locked );
            /// The same for a lock vertex, standing at `vertex` after the
            /// preparation's collapses: a new origin names the lock as given.
            index_t add_lock_point( index_t vertex, index_t lock );
            /// Either of the two, the origin named `name`.
            index_t add_output_vertex(
                index_t vertex, bool locked, index_t name );

        public:
            FrontalRemesher< dimension >& remesher;
            const TriangulatedSurface< dimension >& background;
            TriangulatedSurfaceBuilder< dimension >& background_builder;
            /// Every edit of the background goes through it.
            TriangulatedSurfaceEpsilonModifier< dimension > modifier;
            /// A max-heap under MacroEdge::operator<.
            std::vector< Edge > queue;
            MacroEdgeGraph< dimension > graph;
            /// The background edges of lines inside the surface, as given.
            std::vector< std::array< index_t, 2 > > internal_edges;
            /// The ids of the macro edges queued along internal lines.
            index_t first_internal_id{ 0 };
            index_t end_internal_id{ 0 };
            /// The model surface the background stands for, for warnings.
            std::optional< uuid > surface;
            /// The bound of process_queue, when set before it runs (tests
            /// lower it to reach it).
            std::optional< std::size_t > max_pops;

        private:
            /// The working sets of close_points, run once or more per front
            /// step: kept with their capacity and cleared at each search.
            struct CloseSearch
            {
                absl::flat_hash_set< index_t > visited_triangles;
                absl::flat_hash_set< index_t > visited_vertices;
                std::vector< index_t > stack;
            };
            mutable CloseSearch close_search_;
            /// The same for paint_macro_triangle.
            struct Painting
            {
                PaintingBoundary boundary;
                absl::flat_hash_set< index_t > visited;
                std::vector< index_t > stack;
            };
            mutable Painting painting_;
        };
    } // namespace detail
} // namespace morvel
