#pragma once
// The relaxer of one surface of a remeshed model: edge swaps, collapses
// around vertices of valence 3, 4 and 5 and of edges too short for the
// metric, and smoothing of vertices in a flat picture of their ring, all in
// place through the model's geometric modifier, so that every edit keeps
// the model conformal.
//
// Work is driven by two first-in first-out queues, of polygons (swap phase)
// and of vertices (vertex phase); each element carries a stamp, and queueing
// it again makes its older entries stale (skipped when popped). relax()
// drains the polygon queue, then the vertex queue, and alternates until
// both are empty (or until the polygon queue is empty with the vertex phase
// off).
//
// - Swap phase: the first inner edge of a popped triangle (local order 0, 1,
//   2) whose swap passes the duplicate test, the model's validity test,
//   convexity (angle sums at both ends not above pi), a strict gain of the
//   worse of the two qualities and the dimension's own check is swapped.
// - Vertex phase: a popped vertex that is current and not "fixed" collapses
//   away when it has valence 3 (first ring edge only), 4 (first valid ring
//   edge) or 5 (first valid edge towards a neighbour of valence 5); else,
//   with a metric, its first ring edge shorter than 0.433 times the metric
//   at the vertex collapses onto its other end (the triangles around the
//   survivor go back to the swap phase); else it is smoothed halfway
//   towards the mean of the apices of equilateral triangles on its
//   opposite edges, when that raises the worst quality of its ring
//   strictly, passes the model's test and moves at least 1 % of its mean
//   ring distance.
//
// Conventions: 2D pictures are counter-clockwise for consistently oriented
// meshes (a Section's triangles; in 3D the local picture looks down the
// vertex normal). The apex on an opposite edge (a, b) stands at
// perpendicular( a - b ), the platform's clockwise quarter turn of b - a
// reversed: on the left of a -> b, the vertex's side, as the side tests
// count left positive.
//
// Collapses and smoothing moves are valid when the model's test passes
// and, in 3D, no two triangles left adjacent by the edit face opposite
// sides (normals more than a quarter turn apart) unless they did so before
// it. In 3D a swap, collapse or move is also refused when it sharpens the
// model (calvex/modifier_model/sharp_angle_detection.hpp): a triangle it
// creates or moves meets a triangle of another surface along a line at
// less than 30 degrees, sharper than the two surfaces met there before; or,
// for a collapse or move, a tetrahedron of a block mesh gets a dihedral
// angle out of [10, 170] degrees beyond those of the tetrahedra around the
// edited vertices before.
//
// Collapses: the modifier gives the collapsed surface a new remaining
// vertex; the relaxer copies the target's "fixed" value onto it, then marks
// both ends of the edge done. The remaining vertex therefore keeps being
// smoothed and collapsed unless it stands for a fixed vertex.
//
// Safety cap: one relax() makes at most 64 edits (swaps, collapses, moves)
// per vertex of the surface at its start; past it the queues are dropped
// and a warning is logged. Every edit strictly improves a local quality,
// so the cap only guards against rounding cycles.
//
// Temporary attributes on the surface mesh, found or created by name at
// construction and deleted by name when the relaxer ends: vertex "stamp"
// and polygon "stamp" (unsigned, 0), polygon "quality" (double, NaN),
// vertex "fixed" (bool, false). An attribute of one of these names with
// another value type is replaced when nobody holds it, otherwise the
// construction fails with the attribute manager's message; attributes
// already created are then removed again.
//
// Failures: coincident points in the convexity angles, the ring picture or
// the optimal point throw LumbraException "[Point::operator/] Cannot
// divide Point by something close to zero"; it leaves relax() with the
// edits already made in the model (the collapsed elements are inactive
// until the modifier cleans).
//
// One thread uses a relaxer, its model and its modifier.

#include <array>
#include <deque>
#include <memory>
#include <optional>

#include <absl/container/inlined_vector.h>

#include <lumbra/basic/types.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/geometry/triangle.hpp>
#include <lumbra/mesh/mesh_element.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <lumbra/model/surface.hpp>

#include <fenwold/metric/metric.hpp>
#include <lumbra/model/model_traits.hpp>

namespace morvel
{
    template < typename Model, typename Modifier >
    class SurfaceRelaxer
    {
    public:
        static constexpr index_t dimension =
            detail::ModelTraits< Model >::dimension;

        /// The triangles around a vertex, as polygons_around_vertex gives
        /// them.
        using Ring = absl::InlinedVector< PolygonVertex, 10 >;

        /// A queue entry: the element and its stamp when it was queued.
        struct ElementStamp
        {
            index_t element{ NO_ID };
            index_t stamp{ 0 };
        };

        /// A candidate swap of the edge E = A -> B of triangle t = (A, B,
        /// C), whose twin B -> A lies in t' = (B, A, D).
        struct SwapingData
        {
            /// One polygon edge seen from its polygon.
            struct EdgeInfo
            {
                PolygonEdge edge;
                /// Where the edge starts.
                index_t vertex{ NO_ID };
                Point< dimension > point;
                /// Across the edge; empty on the border.
                std::optional< index_t > adjacent;
            };

            /// C -> A, B -> C, then E.
            std::array< EdgeInfo, 3 > polygon_edges;
            /// D -> B, A -> D, then the twin of E.
            std::array< EdgeInfo, 3 > adjacent_edges;
            /// Qualities of (C, A, D) and (D, B, C).
            std::array< double, 2 > new_qualities{};
        };

        virtual ~SurfaceRelaxer();
        SurfaceRelaxer( const SurfaceRelaxer& ) = delete;
        SurfaceRelaxer& operator=( const SurfaceRelaxer& ) = delete;

        /// Both phases are on after construction; switch them before
        /// relax().
        void set_swap_phase( bool on );
        void set_vertex_phase( bool on );

        /// Queues every polygon (refreshing its quality), then every vertex
        /// tied to no corner and no line, in index order; marks the others
        /// "fixed".
        void initialize_data();
        /// The whole relaxation; nothing at all on a mesh without polygons.
        void relax();
        /// Drains the polygon queue.
        void process_polygons();
        /// Drains the vertex queue.
        void process_vertices();

        void add_vertex( index_t vertex );
        /// Also refreshes the polygon's quality.
        void add_polygon( index_t polygon );
        /// For each triangle around the vertex: the next vertex, then the
        /// triangle. Not the vertex itself.
        void add_one_ring( index_t vertex );

        /// Collapses the edge onto the point of `target` and queues the
        /// remaining vertex and its ring.
        void local_collapse( const PolygonEdge& edge, index_t target );
        /// Collapses the first ring edge shorter than 0.433 times the metric
        /// at the vertex that may be collapsed onto its other end.
        bool metric_process( const Ring& ring, index_t vertex );
        /// Moves the vertex halfway to its optimal point when that is an
        /// improvement.
        void smooth_vertex( index_t vertex, const Ring& ring );

        /// Mean of the apices of equilateral triangles on the ring's
        /// opposite edges, in the current picture; triangles of NaN quality
        /// add nothing but still count in the mean.
        [[nodiscard]] Point< 2 > optimal_point( const Ring& ring ) const;
        /// The point to move to, lifted onto the ring triangle holding
        /// `target`, or nothing.
        [[nodiscard]] std::optional< Point< dimension > > check_smoothing(
            index_t vertex, const Point< 2 >& target, const Ring& ring,
            double average ) const;

        /// 4 s0 s1 s2 / (s0 + s1 + s2), s_k the sine of angle k: 1 for an
        /// equilateral triangle, 0 for a flat one, NaN when two corners are
        /// closer than 1e-30.
        [[nodiscard]] double compute_quality(
            const Triangle< dimension >& triangle ) const;
        /// The angle at the apex, in radians; LumbraException when a point
        /// is on the apex.
        [[nodiscard]] static double compute_angle(
            const Point< dimension >& apex, const Point< dimension >& a,
            const Point< dimension >& b );

        /// Read access for callers and tests.
        [[nodiscard]] const TriangulatedSurface< dimension >& mesh() const;
        [[nodiscard]] const std::deque< ElementStamp >& vertex_queue() const;
        [[nodiscard]] const std::deque< ElementStamp >& polygon_queue() const;
        [[nodiscard]] bool is_fixed( index_t vertex ) const;
        void set_fixed( index_t vertex, bool fixed );
        [[nodiscard]] double quality( index_t polygon ) const;

    protected:
        /// A null metric switches the metric collapse off.
        SurfaceRelaxer( const Model& model, Modifier& modifier,
            const Surface< dimension >& surface,
            const Metric< dimension >* metric );

        /// Prepares point2d for the vertex and its ring; false when the
        /// vertex cannot be smoothed now.
        virtual bool compute_parameterization(
            index_t vertex, const Ring& ring ) = 0;
        [[nodiscard]] virtual const Point< 2 >& point2d(
            index_t vertex ) const = 0;
        /// The last test before a swap.
        [[nodiscard]] virtual bool custom_swaping_check(
            const SwapingData& data ) const = 0;

        [[nodiscard]] const Model& model() const;
        [[nodiscard]] const Surface< dimension >& surface() const;

    private:
        /// The qualities of the ring's triangles, in ring order.
        using RingQualities = absl::InlinedVector< double, 10 >;

        /// check_smoothing of the vertex and its unique vertex, also giving
        /// the qualities of the ring's triangles with the vertex at the
        /// point found.
        [[nodiscard]] std::optional< Point< dimension > > find_smoothing(
            index_t vertex, index_t unique, const Point< 2 >& target,
            const Ring& ring, double average, RingQualities& qualities ) const;
        /// add_polygon with the quality already known.
        void queue_polygon( index_t polygon, double quality );

        struct Impl;
        std::unique_ptr< Impl > impl_;
    };
} // namespace morvel
