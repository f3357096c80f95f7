#pragma once
// The macro-edge graph of a frontal remesher, drawn on its background
// surface: the output vertex of every background vertex ("vertex info"), the
// output triangle covering every background triangle ("triangle info"), the
// ids of the macro edges running along every background half-edge ("edge
// info"), and per macro edge id its end vertices and its two output
// triangles. Ids are dense and permanent: both tables only grow.
//
// A macro edge id sits on one half-edge of each background edge of its
// chain; readers look at a half-edge and, by the rule of each query, at its
// twin. Ids at or past the table size are "under construction" when they
// are written on half-edges before being registered.
//
// Failures, all without any change: reading the tables with an id past them
// raises std::out_of_range from the vector range check; find_first_edge at a
// vertex no step of the id leaves raises std::out_of_range with the message
// "`InlinedVector::at(size_type) const` failed bounds check", and so does
// find_next_edge_on_macro_edge at a vertex no step leaves. A path walks each
// way out of its start in turn; find_macro_edge_path gives nothing when none
// reaches the target (a dead end, an end of the macro edge other than the
// target, a walk longer than three steps per background triangle), and
// macro_edge_path then fails as its first way does: std::out_of_range at a
// dead end, std::bad_optional_access at an end other than the target,
// LumbraException "[FrontalRemesher::macro_edge_path] Macro edge <id> does
// not reach vertex <to>" past the step cap. A closed macro edge (from a vertex
// back to itself) is walked once around, leaving its vertex by the first step
// found there.
//
// The list returned by macro_edges() is a view, valid until the next edit of
// the background or of "edge info".

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/inlined_vector.h>
#include <absl/functional/function_ref.h>

#include <calvex/cutter_surface/surface_cut_path_info.hpp>
#include <calvex/modifier_surface/mapping.hpp>
#include <calvex/modifier_surface/vertex_set_modifier.hpp>
#include <fenwold/surface/common/front_records.hpp>
#include <fenwold/surface/common/internal/macro_edge_id_lists.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <lumbra/mesh/variable_attribute.hpp>

namespace morvel
{
    namespace detail
    {
        inline constexpr std::string_view VERTEX_INFO_ATTRIBUTE = "vertex info";
        inline constexpr std::string_view TRIANGLE_INFO_ATTRIBUTE =
            "triangle info";
        inline constexpr std::string_view EDGE_INFO_ATTRIBUTE = "edge info";

        template < index_t dimension >
        class MacroEdgeGraph
        {
        public:
            using MacroEdgeIds = std::span< const index_t >;
            /// One list per local edge of a triangle.
            using EdgeInfo = MacroEdgeIdLists;
            using Steps = absl::InlinedVector< OrientedPolygonEdge, 4 >;
            /// First and second output triangle, or start and end vertex.
            using IndexPair = std::pair< index_t, index_t >;

            /// Finds or creates "vertex info" on the background vertices.
            /// `modifier` renumbers the background vertices after edits.
            MacroEdgeGraph( const TriangulatedSurface< dimension >& background,
                const VertexSetModifier& modifier );
            MacroEdgeGraph( const MacroEdgeGraph& ) = delete;
            MacroEdgeGraph& operator=( const MacroEdgeGraph& ) = delete;

            /// Finds or creates "triangle info", then "edge info", then finds
            /// "origin triangle"; where the background lacks it, creates it
            /// with every triangle its own origin.
            void create_polygon_attributes();
            /// Deletes "vertex info", "edge info", "triangle info" and
            /// "origin triangle" by name, in this order, whether they exist
            /// or not.
            void delete_attributes();

            // Element state.
            [[nodiscard]] index_t output_vertex( index_t vertex ) const;
            void set_output_vertex( index_t vertex, index_t output );
            [[nodiscard]] index_t output_triangle( index_t triangle ) const;
            void set_output_triangle( index_t triangle, index_t output );
            [[nodiscard]] bool is_macro_vertex( index_t vertex ) const;
            /// The triangle of which this triangle is a piece (see
            /// "origin triangle").
            [[nodiscard]] index_t origin_triangle( index_t triangle ) const;
            /// Neither half of the edge carries a macro edge and the
            /// triangles on both sides are covered alike; false on the
            /// border.
            [[nodiscard]] bool is_free_inner_edge(
                const PolygonEdge& edge ) const;
            [[nodiscard]] bool is_macro_triangle( index_t triangle ) const;
            /// A triangle around the vertex is covered, or the vertex is on
            /// the border.
            [[nodiscard]] bool is_vertex_on_macro_edge( index_t vertex ) const;

            // Registry.
            [[nodiscard]] index_t nb_macro_edges() const;
            /// Appends the entries of a new macro edge; returns its id.
            index_t register_macro_edge(
                index_t vertex0, index_t vertex1, index_t first_triangle );
            [[nodiscard]] const IndexPair& output_triangles( index_t id ) const;
            void set_second_triangle( index_t id, index_t triangle );
            /// The recorded ends, renumbered to the current background.
            [[nodiscard]] IndexPair macro_edge_vertices( index_t id ) const;
            /// No output triangle on its first side.
            [[nodiscard]] bool is_macro_edge_on_boder( index_t id ) const;

            // Ids on one half-edge.
            [[nodiscard]] MacroEdgeIds macro_edges(
                const PolygonEdge& edge ) const;
            [[nodiscard]] bool is_edge_on_macro_edge(
                index_t id, const PolygonEdge& edge ) const;
            /// The largest id of the half-edge's own list, or of its twin's
            /// when its own is empty; NO_ID when neither holds one.
            [[nodiscard]] index_t last_macro_edge_id(
                const PolygonEdge& edge ) const;
            [[nodiscard]] std::optional< index_t > is_edge_on_macro_edge(
                const PolygonEdge& edge ) const;
            /// The ids of the own list, in order with duplicates, that are
            /// under construction (equal to the table size) or active.
            [[nodiscard]] std::vector< index_t > active_macro_edges(
                const PolygonEdge& edge ) const;
            /// Active ids of the half-edge and of its twin, sorted, unique.
            [[nodiscard]] std::vector< index_t > all_macro_edges(
                const PolygonEdge& edge ) const;
            /// The one id of both lists, other than `id`, whose second side
            /// is open; empty when there are none or several.
            [[nodiscard]] std::optional< index_t > last_active_macro_edge_id(
                const PolygonEdge& edge, index_t id ) const;

            // Ids around one vertex.
            /// Per corner of the vertex, in every fan, the list of the
            /// half-edge leaving it, then of the one entering it; duplicates
            /// kept.
            [[nodiscard]] std::vector< index_t > macro_edges_around_vertex(
                index_t vertex ) const;
            /// Calls `visit` with the ids in the order of
            /// macro_edges_around_vertex until it returns true; returns
            /// whether it did.
            bool visit_macro_edges_around_vertex( index_t vertex,
                absl::FunctionRef< bool( index_t ) > visit ) const;
            [[nodiscard]] bool is_macro_edge_around_vertex(
                index_t id, index_t vertex ) const;
            /// The first id around b also found around a.
            [[nodiscard]] std::optional< index_t > macro_edge_from_vertices(
                index_t a, index_t b ) const;
            /// The first id around b also found around a that runs from a to
            /// b (two may join the same vertices: the sides of a line inside
            /// the surface).
            [[nodiscard]] std::optional< index_t >
            macro_edge_from_oriented_vertices( index_t a, index_t b ) const;
            /// Whether the id runs along an edge of the triangles, read on
            /// the twin of each edge, or on the edge itself on the border;
            /// read on the edge itself everywhere for `own_side` (a side of
            /// a line inside the surface, which its own half-edges hold).
            [[nodiscard]] bool is_macro_triangle_on_macro_edge(
                std::span< const index_t > triangles, index_t id,
                bool own_side = false ) const;

            // Walks.
            /// The half-edges of the id at the vertex, leaving it (opposite
            /// set) or entering it, in every fan of the vertex: a chain may
            /// pass through a vertex where the background pinches.
            [[nodiscard]] Steps find_edges_around_vertex_on_macro_edge(
                index_t id, index_t vertex ) const;
            [[nodiscard]] OrientedPolygonEdge find_first_edge(
                index_t id, index_t vertex ) const;
            [[nodiscard]] std::optional< OrientedPolygonEdge >
            find_next_edge_on_macro_edge(
                const OrientedPolygonEdge& step, index_t id ) const;
            /// The steps from `from` to `to`; nothing when no walk along the
            /// id reaches `to`.
            [[nodiscard]] std::optional< std::vector< OrientedPolygonEdge > >
            find_macro_edge_path( index_t from, index_t to, index_t id ) const;
            [[nodiscard]] std::vector< OrientedPolygonEdge > macro_edge_path(
                index_t from, index_t to, index_t id ) const;
            /// Nothing where the step reaches an end of the macro edge;
            /// otherwise the steps of the id leaving the vertex reached.
            [[nodiscard]] std::optional< Steps > steps_after(
                const OrientedPolygonEdge& step, index_t id ) const;
            /// Of the steps leaving the vertex a step reaches, the one that
            /// does not lead back (std::out_of_range when there is none).
            [[nodiscard]] OrientedPolygonEdge pick_next_step(
                const OrientedPolygonEdge& step, const Steps& steps ) const;
            /// The vertex a step reaches, and the one it leaves.
            [[nodiscard]] index_t far_vertex(
                const OrientedPolygonEdge& step ) const;
            [[nodiscard]] index_t near_vertex(
                const OrientedPolygonEdge& step ) const;

            // Record upkeep.
            /// The destination half-edge inherits the ids of the source;
            /// nothing for an empty source or a source equal to it.
            void update_polygon_edge_info(
                const PolygonEdge& destination, const PolygonEdge& source );
            /// The rule above for every pair, in order.
            void update_polygon_edge_info(
                std::span< const Mapping< PolygonEdge > > mappings );
            void update_polygon_edges_info(
                std::span< const Mapping< PolygonEdge > > mappings );
            /// The rule above for every (key, source) pair, in source order.
            void update_polygon_edge_info(
                const MultiMapping< PolygonEdge >& mapping );
            void update_polygon_edges_info(
                std::span< const MultiMapping< PolygonEdge > > mappings );
            /// After a cut: the half-edges along it inherit from the ones
            /// they lie along (left side, right side, then the other edited
            /// ones). Returns the left half-edges on the border and the
            /// right half-edges, in path order: those on which a macro edge
            /// made by the cut is recorded.
            std::pair< std::vector< PolygonEdge >, std::vector< PolygonEdge > >
            update_edges_info( const SurfaceCutPathInfo< dimension >& cut );
            void add_macro_edge_info( const PolygonEdge& edge, index_t id );
            void update_macro_edge(
                std::span< const PolygonEdge > edges, index_t id );
            /// Removes the first occurrence of the id, if any.
            void remove_macro_edge_info( const PolygonEdge& edge, index_t id );
            /// The vertices take the output vertex of `vertex` when it has
            /// one.
            void update_vertex(
                index_t vertex, std::span< const index_t > vertices );

        private:
            [[nodiscard]] std::optional< PolygonEdge > twin(
                const PolygonEdge& edge ) const;
            /// The steps of find_edges_around_vertex_on_macro_edge, in its
            /// order, until `visit` returns true.
            void visit_steps_around_vertex( index_t id, index_t vertex,
                absl::FunctionRef< bool( const OrientedPolygonEdge& ) > visit )
                const;
            /// pick_next_step on the steps of the id at `vertex`, reached by
            /// `step`; nothing when none leaves it.
            [[nodiscard]] std::optional< OrientedPolygonEdge > next_step_at(
                index_t id, index_t vertex,
                const OrientedPolygonEdge& step ) const;

        public:
            const TriangulatedSurface< dimension >& background;
            const VertexSetModifier& modifier;
            std::shared_ptr< VariableAttribute< index_t > > vertex_info;
            std::shared_ptr< VariableAttribute< index_t > > triangle_info;
            std::shared_ptr< VariableAttribute< EdgeInfo > > edge_info;
            std::shared_ptr< VariableAttribute< index_t > > origin_info;
            std::vector< IndexPair > macro_edge_triangles;
            std::vector< IndexPair > macro_edge_ends;
        };
    } // namespace detail
} // namespace morvel
