/*
 * Repairs remeshed output lines that run too close to one another by splitting their edges at
 * points taken from the matching background line, so each output edge follows its background curve
 * more closely. The engine first gathers, in parallel, the candidate neighbours of every
 * background line and one search tree per output line. repair_lines then splits output lines that
 * are single edges sharing their two unique vertices, and runs rounds over flagged background
 * lines. In each round, a flagged line is compared with its candidates: close edge pairs are
 * detected through the trees, and every detected edge is split at the background point farthest
 * from it. That point is also put on the background line and recorded in the remeshed line
 * attribute. Trees are dropped when their mesh changes and rebuilt on their next use, and a line
 * whose output twin was split is flagged again.
 */
#include <fenwold/line/common/repair_model_lines.hpp>

#include <algorithm>
#include <limits>
#include <optional>
#include <tuple>

#include <absl/container/inlined_vector.h>

#include <lumbra/basic/component_mesh_vertex.hpp>
#include <lumbra/basic/progress_logger.hpp>
#include <lumbra/geometry/aabb.hpp>
#include <lumbra/geometry/bounding_box.hpp>
#include <lumbra/geometry/distance.hpp>
#include <lumbra/geometry/segment.hpp>
#include <lumbra/mesh/edged_curve.hpp>
#include <task/async/parallel.hpp>
#include <task/async/task.hpp>

#include <calvex/modifier_common/snapping_detection.hpp>
#include <fenwold/core/component_proximity.hpp>
#include <fenwold/line/common/context_types.hpp>
#include <fenwold/line/common/internal/background_point.hpp>
#include <fenwold/line/common/internal/line_trees.hpp>
#include <fenwold/line/common/internal/repair_loops.hpp>
#include <fenwold/line/common/remeshed_line_attribute.hpp>
#include <lumbra/basic/tolerances.hpp>

namespace
{
    using morvel::index_t;

    // A closest point nearer than this to a segment end is a contact at that
    // end (a shared corner or vertex), which never calls for a repair: the
    // distance within which the model edits take a point for a vertex.
    constexpr double END_CONTACT_DISTANCE = morvel::POINT_TOLERANCE;
    // Edges shorter than this share of the detection threshold are too
    // short to be worth a split of their own.
    constexpr double SHORT_EDGE_RATIO = 0.05;
    // A repair point must be farther than this share of the detected
    // distance from both ends of the repaired edge.
    constexpr double END_POINT_RATIO = 0.05;
    // Squared distance under which a point stands on a vertex.
    constexpr double SAME_POINT_SQUARED_DISTANCE =
        morvel::POINT_TOLERANCE * morvel::POINT_TOLERANCE;

    // Builds the half-size of the box query in detect_edges: every coordinate equals `value`, so
    // adding and subtracting it grows a box by `value` along each axis.
    template < index_t dimension >
    morvel::Point< dimension > filled_point( double value )
    {
        morvel::Point< dimension > point;
        for( index_t c = 0; c < dimension; c++ )
        {
            point.set_value( c, value );
        }
        return point;
    }

    // Both comparisons are strict, so a point at exactly `distance` from an end does not count as
    // farther.
    template < index_t dimension >
    bool is_farther_than( const morvel::Point< dimension >& point,
        const morvel::Segment< dimension >& segment, double distance )
    {
        return morvel::point_point_distance( point, segment.vertices()[0] )
                   > distance
               && morvel::point_point_distance( point, segment.vertices()[1] )
                      > distance;
    }

    /// The box-query action of one edge of the examined line against the
    /// edges of the other line.
    template < index_t dimension >
    class SegmentSegmentDistance
    {
    public:
        // The action keeps references to the segment and the other mesh, so it must not outlive
        // either. The minimum starts at the threshold, so once something is found it never exceeds
        // the threshold.
        SegmentSegmentDistance( const morvel::Segment< dimension >& segment,
            const morvel::EdgedCurve< dimension >& other_mesh,
            double distance_threshold )
            : segment_( segment ),
              other_mesh_( other_mesh ),
              distance_threshold_( distance_threshold ),
              length_threshold_( SHORT_EDGE_RATIO * distance_threshold ),
              minimum_distance_( distance_threshold )
        {
        }

        // Every path returns false. The outcome is read afterwards through found(),
        // minimum_distance() and other_edges().
        bool operator()( index_t other_edge )
        {
            const auto other_segment = other_mesh_.segment( other_edge );
            const auto [distance, closest, other_closest] =
                morvel::segment_segment_distance( segment_, other_segment );
            // Pairs farther apart than the threshold are ignored and leave the minimum unchanged.
            if( distance > distance_threshold_ )
            {
                return false;
            }
            // A side qualifies when its segment is longer than 5% of the threshold and the closest
            // point lies off both of its ends. A contact at a shared end is therefore not a
            // crossing to repair.
            const bool segment_qualifies = qualifies( segment_, closest );
            const bool other_qualifies =
                qualifies( other_segment, other_closest );
            // Only a qualifying examined segment sets found_. The other edge is recorded whenever
            // its own side qualifies, even when the examined side does not. detect_edges reports
            // those other edges only if found_ gets set by some edge of the same query.
            if( segment_qualifies )
            {
                found_ = true;
                if( other_qualifies )
                {
                    other_edges_.push_back( other_edge );
                }
            }
            else if( other_qualifies )
            {
                other_edges_.push_back( other_edge );
            }
            else
            {
                // When neither side qualifies, the pair is a contact at ends only and does not
                // lower the minimum distance.
                return false;
            }
            minimum_distance_ = std::min( minimum_distance_, distance );
            return false;
        }

        [[nodiscard]] bool found() const
        {
            return found_;
        }

        [[nodiscard]] double minimum_distance() const
        {
            return minimum_distance_;
        }

        [[nodiscard]] const std::vector< index_t >& other_edges() const
        {
            return other_edges_;
        }

    private:
        // In detect_edges the threshold never exceeds the examined segment's own length, so for
        // that segment the length test passes whenever its length is positive. The test mainly
        // screens out short edges of the other line. For example, with a threshold of 0.4, an
        // other edge of length 0.015 is under 0.02 and never qualifies.
        [[nodiscard]] bool qualifies(
            const morvel::Segment< dimension >& segment,
            const morvel::Point< dimension >& closest ) const
        {
            return segment.length() > length_threshold_
                   && is_farther_than( closest, segment, END_CONTACT_DISTANCE );
        }

    private:
        const morvel::Segment< dimension >& segment_;
        const morvel::EdgedCurve< dimension >& other_mesh_;
        const double distance_threshold_;
        const double length_threshold_;
        double minimum_distance_;
        std::vector< index_t > other_edges_;
        bool found_{ false };
    };

} // namespace

namespace morvel::detail
{
    // Holds the state shared by every repair step: the two models, lazily rebuilt search trees,
    // cached remeshed attributes, candidate neighbours and the per-line repair flags.
    template < typename Model, typename Modifier >
    struct RepairModelLines< Model, Modifier >::Impl
    {
        using LineType = Line< dimension >;
        using Mesh = EdgedCurve< dimension >;
        using Tree = AABBTree< dimension >;
        using Path = std::vector< index_t >;

        // The progress total is the number of output lines. repair_line adds one step per
        // processed line, and the round callback adds steps for lines flagged again.
        explicit Impl( Data& context )
            : data( context ),
              background( context.background() ),
              output( context.output() ),
              progress( "Repairing line intersections", output.nb_lines() )
        {
            // The two tasks fill disjoint members (flags and candidates, and the two tree maps),
            // and both only read the models.
            async::parallel_invoke(
                [this] { find_candidates(); }, [this] { prepare_trees(); } );
        }

        // Output trees are built at once, because detect_edges queries them for every pair.
        // Background trees start empty and are built only when repair_edge first needs them for
        // that output line.
        void prepare_trees()
        {
            background_trees.reserve( background.nb_lines() );
            output_trees.reserve( background.nb_lines() );
            for( const auto& line : output.lines() )
            {
                // Creates an empty background-tree slot keyed by output line id. repair_edge and
                // the cleanup call at() on this key, so the slot must exist.
                background_trees.try_emplace( line.id() );
                // The contains check keeps the tree from being built at all when the key is
                // already present, since emplace would evaluate its argument first.
                if( !output_trees.contains( line.id() ) )
                {
                    output_trees.emplace(
                        line.id(), create_aabb_tree( line.mesh() ) );
                }
            }
        }

        void find_candidates()
        {
            lines_to_repair.reserve( background.nb_lines() );
            for( const auto& line : background.lines() )
            {
                // Every background line starts flagged, so the first round examines each one.
                lines_to_repair.try_emplace( line.id(), true );
            }
            // The map that repair_line reads: for each background line id, the ids it must be
            // compared with. A line that is missing from it or has an empty list is only counted
            // as done.
            candidates = detail::components_within_metric< dimension >(
                background.lines(), data.metric() );
        }

        [[nodiscard]] const LineType& output_line(
            const LineType& background_line ) const
        {
            return output.line(
                data.output_id( background_line.component_id() ) );
        }

        [[nodiscard]] const LineType& background_line(
            const LineType& output_line ) const
        {
            return background.line(
                data.from_output_id( output_line.component_id() ) );
        }

        // Caches one attribute per background line id. The attribute is held through a shared
        // pointer, so the returned reference stays valid when later insertions rehash the map. The
        // map is mutable so that const callers can fill it.
        [[nodiscard]] VariableAttribute< index_t >& remeshed_attribute(
            const LineType& line ) const
        {
            const auto found = attributes.find( line.id() );
            if( found != attributes.end() )
            {
                return *found->second;
            }
            auto attribute =
                find_or_create_remeshed_line_attribute( line.mesh() );
            auto& result = *attribute;
            attributes.emplace( line.id(), std::move( attribute ) );
            return result;
        }

        // Duplicated single-edge lines go first, so later rounds see the split twins. Both models
        // are cleaned only once, after every split.
        void repair_lines()
        {
            repair_duplicated_lines();
            // The first callback is one round: it tries each background line and reports whether
            // any split happened. The second callback adds the count of lines still flagged to the
            // progress steps.
            run_line_repair_rounds(
                [this] {
                    bool round_repaired{ false };
                    for( const auto& line : background.lines() )
                    {
                        if( repair_line( line ) )
                        {
                            round_repaired = true;
                        }
                    }
                    return round_repaired;
                },
                [this] {
                    const auto flagged = std::count_if( lines_to_repair.begin(),
                        lines_to_repair.end(),
                        []( const auto& entry ) { return entry.second; } );
                    progress.increment_nb_steps(
                        static_cast< index_t >( flagged ) );
                } );
            data.background_modifier().clean();
            data.output_modifier().clean();
        }

        /// The unique-vertex pair of the one edge of an output line.
        [[nodiscard]] std::array< index_t, 2 > edge_unique_vertices(
            const LineType& line ) const
        {
            // Reads only edge 0, so the twin must have at least one edge. Callers use it only on
            // lines with exactly one.
            std::array< index_t, 2 > result{ NO_ID, NO_ID };
            for( const local_index_t v : { 0, 1 } )
            {
                result[v] = output.unique_vertex( { line.component_id(),
                    line.mesh().edge_vertex( { 0, v } ) } );
            }
            return result;
        }

        /// The background lines whose output line is a single edge shared
        /// with another such line, in model order.
        [[nodiscard]] std::vector< uuid > duplicated_single_edge_lines() const
        {
            std::vector< uuid > collected;
            std::vector< std::array< index_t, 2 > > ends;
            for( const auto& line : background.lines() )
            {
                const auto& twin = output_line( line );
                if( twin.mesh().nb_edges() == 1 )
                {
                    collected.push_back( line.id() );
                    ends.push_back( edge_unique_vertices( twin ) );
                }
            }
            // With fewer than two single-edge twins there is nothing to compare.
            if( collected.size() < 2 )
            {
                return {};
            }
            // The comparison ignores order: ends {3, 7} match both {3, 7} and {7, 3}.
            const auto duplicates = [&ends]( std::size_t i, std::size_t j ) {
                return ( ends[i][0] == ends[j][0] && ends[i][1] == ends[j][1] )
                       || ( ends[i][0] == ends[j][1]
                            && ends[i][1] == ends[j][0] );
            };
            // Here true means no duplicate has been found yet. Both members of a matching pair are
            // cleared, and the cleared entries are the ones returned.
            std::vector< bool > marked( collected.size(), true );
            // The matching ends are an equality of pairs, so they are transitive. Once i is
            // cleared, its duplicates have already been cleared by an earlier index, and skipping
            // it loses nothing. Example: A {3,7}, B {3,8}, C {7,3} returns A and C.
            for( std::size_t i = 0; i + 1 < collected.size(); i++ )
            {
                if( !marked[i] )
                {
                    continue;
                }
                for( std::size_t j = i + 1; j < collected.size(); j++ )
                {
                    if( duplicates( i, j ) )
                    {
                        marked[i] = false;
                        marked[j] = false;
                    }
                }
            }
            std::vector< uuid > kept;
            for( std::size_t i = 0; i < collected.size(); i++ )
            {
                if( !marked[i] )
                {
                    kept.push_back( collected[i] );
                }
            }
            return kept;
        }

        // Each duplicated twin is split at one vertex of its own background line, so two twins
        // that shared both ends now differ in their middle point.
        void repair_duplicated_lines()
        {
            bool split{ false };
            for( const auto& id : duplicated_single_edge_lines() )
            {
                const auto& line = background.line( id );
                const auto& mesh = line.mesh();
                // A background line of one edge has only its two end vertices, and they stand at
                // the twin's ends, so there is no point to split at.
                if( mesh.nb_edges() == 1 )
                {
                    continue;
                }
                const auto& twin = output_line( line );
                const auto edge = twin.mesh().segment( 0 );
                // Starting at 0 with a strict comparison means a vertex lying on the edge is never
                // chosen, and the first vertex wins on ties. Vertices within POINT_TOLERANCE of
                // either edge end are excluded.
                double best_distance{ 0. };
                index_t chosen{ NO_ID };
                for( index_t v = 0; v < mesh.nb_vertices(); v++ )
                {
                    const auto& point = mesh.point( v );
                    const auto distance = point_segment_distance( point, edge );
                    if( distance > best_distance
                        && point_point_distance_squared(
                               point, edge.vertices()[0] )
                               > SAME_POINT_SQUARED_DISTANCE
                        && point_point_distance_squared(
                               point, edge.vertices()[1] )
                               > SAME_POINT_SQUARED_DISTANCE )
                    {
                        best_distance = distance;
                        chosen = v;
                    }
                }
                if( chosen == NO_ID )
                {
                    continue;
                }
                // The point is an existing background vertex, so the attribute is set on it
                // directly instead of through put_on_background_line.
                const auto info = data.output_modifier().split_edge(
                    twin, 0, mesh.point( chosen ) );
                remeshed_attribute( line ).set_value(
                    chosen, info.unique_vertex );
                // Drops the twin's tree so that detect_edges rebuilds it from the split mesh.
                output_trees.at( twin.id() ).reset();
                split = true;
            }
            // Edges are cleaned once, after every duplicated line has been handled.
            if( split )
            {
                data.output_modifier().clean_edges_lines();
            }
        }

        // Clears the line's flag before comparing, so a split of its twin during this call can set
        // the flag again for a later round. Returns whether any pair with a candidate was
        // repaired.
        bool repair_line( const LineType& line )
        {
            auto& flagged = lines_to_repair[line.id()];
            if( !flagged )
            {
                return false;
            }
            flagged = false;
            const auto found = candidates.find( line.id() );
            // A line without candidates still counts as one progress step.
            if( found == candidates.end() || found->second.empty() )
            {
                progress.increment();
                return false;
            }
            const auto& twin = output_line( line );
            bool line_repaired{ false };
            for( const auto& candidate : found->second )
            {
                // Skips the line itself, in case the candidate list contains it.
                if( candidate == line.id() )
                {
                    continue;
                }
                const auto& other = background.line( candidate );
                const auto& other_twin = output_line( other );
                // The passes helper reruns repair_pair_pass for the same pair, and its result
                // marks the line as repaired.
                if( run_line_repair_passes( [&] {
                        return repair_pair_pass(
                            line.id(), twin, other.id(), other_twin );
                    } ) )
                {
                    line_repaired = true;
                }
            }
            progress.increment();
            return line_repaired;
        }

        /// One pass over the pair of output lines (twin of background line
        /// `id`, twin of background line `other_id`); returns whether it
        /// split something.
        bool repair_pair_pass( const uuid& id, const LineType& twin,
            const uuid& other_id, const LineType& other_twin )
        {
            // Detection runs from `twin`'s side: its edges come with the edges of other_twin that
            // qualify against them.
            const auto detected = detect_edges( twin, other_twin );
            if( detected.line_edges.empty() && detected.other_edges.empty() )
            {
                return false;
            }
            // Both record lists are applied before the single clean_edges_lines call. Edge indices
            // of the second list therefore still refer to the detected edges, and repair_edge
            // skips any edge already made inactive.
            bool repaired{ false };
            if( repair_edges( twin, detected.line_edges ) )
            {
                lines_to_repair[id] = true;
                output_trees.at( twin.id() ).reset();
                repaired = true;
            }
            if( repair_edges( other_twin, detected.other_edges ) )
            {
                lines_to_repair[other_id] = true;
                output_trees.at( other_twin.id() ).reset();
                repaired = true;
            }
            if( repaired )
            {
                data.output_modifier().clean_edges_lines();
            }
            return repaired;
        }

        /// Tries every record, also after a success.
        template < typename Records >
        bool repair_edges( const LineType& line, const Records& records )
        {
            bool repaired{ false };
            for( const auto& record : records )
            {
                if( repair_edge( line, record ) )
                {
                    repaired = true;
                }
            }
            return repaired;
        }

        DetectedEdges detect_edges(
            const LineType& line, const LineType& other_line )
        {
            DetectedEdges result;
            const auto& mesh = line.mesh();
            const auto& other_mesh = other_line.mesh();
            // The tree may have been reset after an earlier split of this line, and it is rebuilt
            // here on demand.
            auto& other_tree = output_trees.at( other_line.id() );
            if( !other_tree )
            {
                other_tree.emplace( create_aabb_tree( other_mesh ) );
            }
            const auto nb_edges = mesh.nb_edges();
            for( index_t e = 0; e < nb_edges; e++ )
            {
                // Edges made inactive by an earlier split are left out until the edges are
                // cleaned.
                if( !mesh.is_edge_active( e ) )
                {
                    continue;
                }
                const auto segment = mesh.segment( e );
                // The threshold is the metric at the edge's middle, capped by the edge length. For
                // example, an edge from (0,0) to (2,0) with metric 0.5 gets 0.5, and a box of
                // [-0.5,2.5]×[-0.5,0.5].
                const auto threshold =
                    std::min( data.metric().metric( segment.barycenter() ),
                        segment.length() );
                BoundingBox< dimension > query;
                const auto offset = filled_point< dimension >( threshold );
                for( const auto& point : segment.vertices() )
                {
                    query.add_point( point - offset );
                    query.add_point( point + offset );
                }
                SegmentSegmentDistance< dimension > action{ segment, other_mesh,
                    threshold };
                // Querying an empty tree is skipped.
                if( other_tree->nb_bboxes() > 0 )
                {
                    other_tree->compute_bbox_element_bbox_intersections(
                        query, action );
                }
                if( !action.found() )
                {
                    continue;
                }
                // The recorded distance is the smallest qualifying distance from this edge's
                // query. Every other edge found in the same query gets that same value, not its
                // own distance.
                result.line_edges.push_back( { e, action.minimum_distance() } );
                for( const auto other_edge : action.other_edges() )
                {
                    result.other_edges.insert(
                        { other_edge, action.minimum_distance() } );
                }
            }
            return result;
        }

        /// The background vertex standing at an end of the repaired edge:
        /// an end of the background edge closest to the point.
        [[nodiscard]] static std::optional< index_t > background_vertex_at(
            const Tree& tree, const Mesh& mesh,
            const Point< dimension >& point )
        {
            // Returns nothing only when no edge is found, for example when the tree is empty.
            // Otherwise it takes the edge's first end if the point lies within POINT_TOLERANCE of
            // it, and its second end in every other case.
            const auto closest = std::get< 0 >( tree.closest_element_box(
                point, DistanceToEdge< dimension >{ mesh } ) );
            if( closest == NO_ID )
            {
                return std::nullopt;
            }
            const auto vertex0 = mesh.edge_vertex( { closest, 0 } );
            if( point_point_distance_squared( point, mesh.point( vertex0 ) )
                <= SAME_POINT_SQUARED_DISTANCE )
            {
                return vertex0;
            }
            return mesh.edge_vertex( { closest, 1 } );
        }

        /// The vertices of the background line tied to the unique vertex of
        /// `vertex` (only the vertex itself when it is not tied).
        [[nodiscard]] std::vector< index_t > vertices_at_same_place(
            const LineType& line, index_t vertex ) const
        {
            // A vertex tied to a unique vertex may have twins on the same line, such as both ends
            // of a closed line at a corner. Each twin is a possible start or end of the walk.
            const auto unique_vertex =
                background.unique_vertex( { line.component_id(), vertex } );
            if( unique_vertex == NO_ID )
            {
                return { vertex };
            }
            return background.component_mesh_vertices(
                unique_vertex, line.id() );
        }

        /// The shortest walk along the background line from a vertex of
        /// `starts` to one of `ends` that meets no vertex already standing
        /// for an output vertex on the way.
        [[nodiscard]] static std::optional< Path > shortest_background_path(
            const Mesh& mesh, const std::vector< index_t >& starts,
            const std::vector< index_t >& ends,
            const VariableAttribute< index_t >& remeshed )
        {
            // Linear search, since the end set usually holds one or two vertices.
            const auto is_end = [&ends]( index_t vertex ) {
                return std::find( ends.begin(), ends.end(), vertex )
                       != ends.end();
            };
            // Every edge around each start begins one walk. The walks that reach an end are kept,
            // which is usually two per start, one in each direction.
            absl::InlinedVector< Path, 2 > paths;
            for( const auto start : starts )
            {
                for( const auto& first : mesh.edges_around_vertex( start ) )
                {
                    Path path;
                    path.reserve( mesh.nb_edges() );
                    path.push_back( first.edge );
                    // The walk steps to the far end of the current edge before any test, so the
                    // start itself is never checked as an end.
                    auto position = first.opposite();
                    while( true )
                    {
                        const auto vertex = mesh.edge_vertex( position );
                        // Reaching an end is tested before the attribute, so the end vertices,
                        // which already stand for output vertices, still finish a path.
                        if( is_end( vertex ) )
                        {
                            paths.push_back( std::move( path ) );
                            break;
                        }
                        // A vertex already tied to an output vertex lies between two other output
                        // vertices, so a walk through it does not belong to the repaired edge. The
                        // walk is abandoned.
                        if( remeshed.value( vertex ) != NO_ID )
                        {
                            break;
                        }
                        // The next edge is the first edge-vertex at this vertex that is not the
                        // one the walk arrived through. At a vertex with two edges, that is the
                        // other edge.
                        const auto around = mesh.edges_around_vertex( vertex );
                        const auto next = std::find_if( around.begin(),
                            around.end(), [&position]( const EdgeVertex& end ) {
                                return end != position;
                            } );
                        // A free end, or a walk longer than the line (an
                        // inconsistent attribute on a loop), gives no path.
                        if( next == around.end()
                            || path.size() >= mesh.nb_edges() )
                        {
                            break;
                        }
                        path.push_back( next->edge );
                        position = next->opposite();
                    }
                }
            }
            std::optional< Path > shortest;
            double shortest_length = std::numeric_limits< double >::max();
            for( auto& path : paths )
            {
                double length{ 0. };
                for( const auto edge : path )
                {
                    length += mesh.edge_length( edge );
                }
                // Strict less-than keeps the first shortest path on ties. Returns nullopt when no
                // walk reached an end.
                if( length < shortest_length )
                {
                    shortest_length = length;
                    shortest = std::move( path );
                }
            }
            return shortest;
        }

        // A candidate split point: its distance to the repaired edge, the background edge it lies
        // on, and the point itself.
        struct RepairPoint
        {
            double distance{ 0. };
            index_t edge{ NO_ID };
            Point< dimension > point;
        };

        /// The repair point along the path: for each edge, in path order, its
        /// point closest to the repaired edge, else its first end, else its
        /// second end, among the points farther than `tolerance` from both
        /// ends of the repaired edge; the largest distance to the repaired
        /// edge wins, the first one on ties.
        [[nodiscard]] static RepairPoint farthest_path_point( const Mesh& mesh,
            const Path& path, const Segment< dimension >& repaired,
            double tolerance )
        {
            RepairPoint best;
            for( const auto edge : path )
            {
                const auto segment = mesh.segment( edge );
                const auto& [start, end] = segment.vertices();
                // The distance is between the whole segments, so a path edge touching the repaired
                // edge gives 0 and falls through to its end points. Example: repaired (0,0)–(1,0),
                // path (0,0)–(0.5,0.3)–(1,0), tolerance 0.05. Both edges touch it, and the first
                // edge's end (0.5,0.3) wins with 0.3.
                const auto [distance, on_repaired, closest] =
                    segment_segment_distance( repaired, segment );
                if( distance > best.distance
                    && is_farther_than( closest, repaired, tolerance ) )
                {
                    best = { distance, edge, closest };
                    continue;
                }
                // The end points are tried only when the closest point is not taken. The second
                // end is tried only when the first lies within tolerance of an end of the repaired
                // edge.
                const auto take_if_farther =
                    [&]( const Point< dimension >& end_point ) {
                        const auto distance_to_repaired =
                            point_segment_distance( end_point, repaired );
                        if( distance_to_repaired > best.distance )
                        {
                            best = { distance_to_repaired, edge, end_point };
                        }
                    };
                if( is_farther_than( start, repaired, tolerance ) )
                {
                    take_if_farther( start );
                }
                else if( is_farther_than( end, repaired, tolerance ) )
                {
                    take_if_farther( end );
                }
            }
            return best;
        }

        bool repair_edge( const LineType& line, const DetectedEdge& detected )
        {
            auto& output_modifier = data.output_modifier();
            // The edge may already have been split earlier in the same record list.
            if( !output_modifier.is_edge_active( line, detected.edge ) )
            {
                return false;
            }
            const auto& source = background_line( line );
            const auto& source_mesh = source.mesh();
            // Keyed by the output line, so the lazily built tree of its background line is shared
            // across calls until a background split resets it.
            auto& tree = background_trees.at( line.id() );
            if( !tree )
            {
                tree.emplace( create_aabb_tree( source_mesh ) );
            }
            const auto& mesh = line.mesh();
            const auto& p0 =
                mesh.point( mesh.edge_vertex( { detected.edge, 0 } ) );
            const auto& p1 =
                mesh.point( mesh.edge_vertex( { detected.edge, 1 } ) );
            const auto q0 = background_vertex_at( *tree, source_mesh, p0 );
            const auto q1 = background_vertex_at( *tree, source_mesh, p1 );
            // Without a background vertex at each end, there is no stretch of background to take a
            // point from.
            if( !q0 || !q1 )
            {
                return false;
            }
            const Segment< dimension > repaired{ p0, p1 };
            // Crossing edges are detected at distance 0: without a floor,
            // rounding would let a background point on the edge itself
            // (2.8e-17 off a straight line) count as leaving it, and the
            // split there would not move the line away.
            const auto tolerance = std::max(
                END_POINT_RATIO * detected.distance, POINT_TOLERANCE );
            // Lets the walk stop at vertices that already stand for output vertices, and receives
            // the unique vertex of the new point.
            auto& remeshed = remeshed_attribute( source );
            const auto path = shortest_background_path( source_mesh,
                vertices_at_same_place( source, *q0 ),
                vertices_at_same_place( source, *q1 ), remeshed );
            if( !path )
            {
                return false;
            }
            const auto chosen =
                farthest_path_point( source_mesh, *path, repaired, tolerance );
            // The negated comparison also rejects a NaN distance, and a point that is not clearly
            // off the edge would not move the line away.
            if( !( chosen.distance > tolerance ) )
            {
                return false;
            }
            const auto unique_vertex =
                output_modifier.split_edge( line, detected.edge, chosen.point )
                    .unique_vertex;
            // Puts the chosen point on the background line at chosen.edge. A vertex already tied
            // to an output vertex cannot take it, and the new output split's unique vertex is what
            // gets recorded in the attribute.
            const auto placed = put_on_background_line(
                data, background_line( line ), remeshed, chosen.edge,
                chosen.point,
                [&remeshed]( index_t vertex ) {
                    return remeshed.value( vertex ) != NO_ID;
                },
                [unique_vertex]( index_t, bool ) { return unique_vertex; } );
            // The tree is reset only when the background mesh changed. The output edge was split
            // in every case, so the call reports a repair either way.
            if( placed.split )
            {
                data.background_modifier().clean_edges_lines();
                background_trees.at( line.id() ).reset();
            }
            return true;
        }

        // References to the context and its two models, which must outlive the engine.
        Data& data;
        const Model& background;
        const Model& output;
        ProgressLogger progress;
        // Keyed by output line: the tree of its background line.
        absl::flat_hash_map< uuid, std::optional< Tree > > background_trees;
        // Keyed by output line: its own tree.
        absl::flat_hash_map< uuid, std::optional< Tree > > output_trees;
        // Keyed by background line from here on.
        mutable absl::flat_hash_map< uuid,
            std::shared_ptr< VariableAttribute< index_t > > >
            attributes;
        // Background line id to the ids of lines to compare it with. It is filled once and only
        // read afterwards.
        absl::flat_hash_map< uuid, std::vector< uuid > > candidates;
        // Background line id to whether its twin must be checked again. Pair passes set the flag
        // and repair_line clears it.
        absl::flat_hash_map< uuid, bool > lines_to_repair;
    };

    // Builds the whole engine at construction, including the parallel gathering of candidates and
    // trees. Every public method forwards to it.
    template < typename Model, typename Modifier >
    RepairModelLines< Model, Modifier >::RepairModelLines( Data& data )
        : impl_( std::make_unique< Impl >( data ) )
    {
    }

    template < typename Model, typename Modifier >
    RepairModelLines< Model, Modifier >::~RepairModelLines() = default;

    template < typename Model, typename Modifier >
    void RepairModelLines< Model, Modifier >::repair_lines()
    {
        impl_->repair_lines();
    }

    template < typename Model, typename Modifier >
    void RepairModelLines< Model, Modifier >::repair_duplicated_lines()
    {
        impl_->repair_duplicated_lines();
    }

    template < typename Model, typename Modifier >
    bool RepairModelLines< Model, Modifier >::repair_line(
        const Line< dimension >& background_line )
    {
        return impl_->repair_line( background_line );
    }

    template < typename Model, typename Modifier >
    DetectedEdges RepairModelLines< Model, Modifier >::detect_edges(
        const Line< dimension >& output_line,
        const Line< dimension >& other_output_line )
    {
        return impl_->detect_edges( output_line, other_output_line );
    }

    template < typename Model, typename Modifier >
    bool RepairModelLines< Model, Modifier >::repair_edge(
        const Line< dimension >& output_line, const DetectedEdge& edge )
    {
        return impl_->repair_edge( output_line, edge );
    }

    template < typename Model, typename Modifier >
    VariableAttribute< index_t >&
    RepairModelLines< Model, Modifier >::remeshed_attribute(
        const Line< dimension >& background_line ) const
    {
        return impl_->remeshed_attribute( background_line );
    }

    template < typename Model, typename Modifier >
    const absl::flat_hash_map< uuid, std::vector< uuid > >&
    RepairModelLines< Model, Modifier >::candidates() const
    {
        return impl_->candidates;
    }

    // Unknown ids read as not flagged.
    template < typename Model, typename Modifier >
    bool RepairModelLines< Model, Modifier >::is_line_to_repair(
        const uuid& background_line ) const
    {
        const auto found = impl_->lines_to_repair.find( background_line );
        return found != impl_->lines_to_repair.end() && found->second;
    }

    // Runs the full repair for a context with a temporary engine. Both models are cleaned before
    // it returns.
    template < typename Data >
    void repair_lines( Data& data )
    {
        RepairModelLines< typename ContextTypes< Data >::Model,
            typename ContextTypes< Data >::Modifier >
            repair{ data };
        repair.repair_lines();
    }

    // Instantiated for the BRep context and for the Section context only.
    template class RepairModelLines< BRep, BRepGeometricModifier >;
    template class RepairModelLines< Section, SectionGeometricModifier >;
    template void repair_lines( RemeshingData< BRep, BRepGeometricModifier >& );
    template void repair_lines(
        RemeshingData< Section, SectionGeometricModifier >& );
} // namespace morvel::detail
