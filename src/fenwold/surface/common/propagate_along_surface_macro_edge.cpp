/*
 * Searches the background surface for a path from vertex from to vertex to that follows the
 * straight segment between them, as SurfacePath elements: vertices reached and edges crossed.
 * along_segment first looks for an existing edge between the two. Otherwise it builds starting
 * candidates, first by crossing the edge after from's own edge in each non-macro polygon around
 * from, then by walking along macro edges at from, and hands them to process_possible_cuts. That
 * depth-first search grows each candidate across ordinary edges, branches into
 * propagate_on_macro_edge walks where a crossing lands on a macro edge, and stops when
 * stop_propagation reports arrival. Geometric tests, from, to and surface come from the
 * SurfaceSegmentFinder base; macro-edge queries go through the remesher held in Impl.
 */
#include <fenwold/surface/common/propagate_along_surface_macro_edge.hpp>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <utility>

#include <fenwold/surface/common/figure_walk.hpp>
#include <fenwold/surface/common/internal/front_caps.hpp>

namespace morvel
{
    namespace detail
    {
        namespace
        {
            /// Rounds of one depth-first search per background half-edge,
            /// on top of the walk bound: a search never legitimately visits
            /// an element more than a few times over all its candidates.
            constexpr std::size_t SEARCH_ROUNDS_PER_HALF_EDGE = 4;

            /// x matches y: same vertex when x has one, else same edge.
            bool matches( const SurfacePath& x, const SurfacePath& y )
            {
                // Only x decides which field is compared: an edge crossing in x matches any y on
                // the same edge, whether or not y also names a vertex.
                if( x.has_vertex() )
                {
                    return x.vertex == y.vertex;
                }
                return x.edge == y.edge;
            }

            bool revisits(
                const std::vector< SurfacePath >& path, const SurfacePath& y )
            {
                // This is a linear scan of the path. extend_by calls it on each step so that a
                // candidate never returns to a vertex or edge it already holds.
                return std::any_of( path.begin(), path.end(),
                    [&y]( const SurfacePath& x ) { return matches( x, y ); } );
            }
        } // namespace

        template < index_t dimension >
        class PropagateAlongSurfaceMacroEdge< dimension >::Impl
        {
        public:
            // Only a reference is kept, so the remesher must outlive this finder.
            explicit Impl( const FrontalRemesher< dimension >& remesher_in )
                : remesher( remesher_in )
            {
            }

            const FrontalRemesher< dimension >& remesher;
        };

        // The base class is built on the remesher's background mesh, so every search here runs on
        // that surface.
        template < index_t dimension >
        PropagateAlongSurfaceMacroEdge< dimension >::
            PropagateAlongSurfaceMacroEdge(
                const FrontalRemesher< dimension >& remesher, index_t from,
                index_t to )
            : SurfaceSegmentFinder< dimension >(
                remesher.background_mesh(), from, to ),
              impl_( std::make_unique< Impl >( remesher ) )
        {
        }

        // Defaulted here, where Impl is a complete type, as the std::unique_ptr deleter requires.
        template < index_t dimension >
        PropagateAlongSurfaceMacroEdge<
            dimension >::~PropagateAlongSurfaceMacroEdge() = default;

        template < index_t dimension >
        const FrontalRemesher< dimension >&
        PropagateAlongSurfaceMacroEdge< dimension >::remesher() const
        {
            return impl_->remesher;
        }

        template < index_t dimension >
        auto PropagateAlongSurfaceMacroEdge< dimension >::along_segment() const
            -> std::optional< Path >
        {
            const auto from = this->from();
            const auto to = this->to();
            // Every returned path starts with the from vertex; equal ends give that single
            // element.
            Path path{ SurfacePath{ from } };
            if( to == from )
            {
                return path;
            }
            // An existing edge between the ends needs no search: the path becomes from followed by
            // to.
            if( !edge_exist() )
            {
                // Crossing-based candidates are tried first; the macro-edge walks are built only
                // if that search fails.
                auto candidates = find_first_path_simple( path );
                auto result = process_possible_cuts( candidates );
                if( !result )
                {
                    candidates = find_first_path_complex( path );
                    result = process_possible_cuts( candidates );
                }
                if( !result )
                {
                    return std::nullopt;
                }
                path = std::move( *result );
            }
            // A search can end on a crossing whose far corner is to, or on to itself; to is
            // appended only in the first case.
            if( path.back().vertex != to )
            {
                path.emplace_back( to );
            }
            return path;
        }

        template < index_t dimension >
        std::optional< PolygonEdge >
        PropagateAlongSurfaceMacroEdge< dimension >::edge_exist() const
        {
            const auto& surface = this->surface();
            // Edges are looked up by ordered vertex pair, so both orders are tried and the first
            // found is returned.
            if( auto edge = surface.polygon_edge_from_vertices(
                    this->from(), this->to() ) )
            {
                return edge;
            }
            return surface.polygon_edge_from_vertices(
                this->to(), this->from() );
        }

        template < index_t dimension >
        SurfacePath
        PropagateAlongSurfaceMacroEdge< dimension >::next_vertex_intersection(
            const SurfacePath& /*step*/, index_t /*vertex*/ ) const
        {
            return SurfacePath{};
        }

        template < index_t dimension >
        bool PropagateAlongSurfaceMacroEdge< dimension >::stop_propagation(
            const SurfacePath& element ) const
        {
            // Reaching to itself ends the search.
            if( element.has_vertex() && element.vertex == this->to() )
            {
                return true;
            }
            // Elements with no polygon, or on a macro edge, are left to process_possible_cuts,
            // which abandons or branches on them.
            if( element.edge.polygon == NO_ID
                || remesher().is_edge_on_macro_edge( element.edge ) )
            {
                return false;
            }
            // A border edge without macro edge has nothing across it: the
            // candidate is abandoned by the caller rather than failing the
            // whole search.
            const auto& surface = this->surface();
            const auto twin = surface.polygon_adjacent_edge( element.edge );
            if( !twin )
            {
                return false;
            }
            // This is the vertex before the twin's start in its polygon. For a triangle it is the
            // corner opposite the crossed edge, so a match means to is one step away.
            const auto corner =
                surface.previous_polygon_vertex( PolygonVertex{ *twin } );
            // A far corner inside a macro triangle does not count as arrival.
            if( remesher().is_macro_triangle( corner.polygon ) )
            {
                return false;
            }
            return surface.polygon_vertex( corner ) == this->to();
        }

        template < index_t dimension >
        auto
        PropagateAlongSurfaceMacroEdge< dimension >::find_first_path_simple(
            const Path& path ) const -> Candidates
        {
            Candidates candidates;
            const auto& surface = this->surface();
            // Candidates follow the order of polygons_around_vertex; each one kept is path plus
            // one crossing element.
            for( const auto& corner :
                surface.polygons_around_vertex( this->from() ) )
            {
                if( remesher().is_macro_triangle( corner.polygon ) )
                {
                    continue;
                }
                // The edge after from's own edge in the polygon; in a triangle, the side facing
                // from.
                const auto edge =
                    surface.next_polygon_edge( PolygonEdge{ corner } );
                const auto segment = this->edge_segment( edge );
                const auto& ends = segment.vertices();
                // Both the orientation and a single crossing of the segment are required; an edge
                // that is touched or missed gives no candidate.
                if( !this->is_edge_orientation_ok( ends[0], ends[1] ) )
                {
                    continue;
                }
                const auto position = this->segment_intersects( segment );
                if( !is_single_crossing( position ) )
                {
                    continue;
                }
                auto& candidate = candidates.emplace_back( path );
                candidate.emplace_back( surface, edge, position );
            }
            return candidates;
        }

        template < index_t dimension >
        auto
        PropagateAlongSurfaceMacroEdge< dimension >::find_first_path_complex(
            const Path& path ) const -> Candidates
        {
            Candidates candidates;
            const auto& surface = this->surface();
            // Each polygon around from offers both of its edges at from. The edge leaving from is
            // tagged opposite, so the walk heads to its end vertex. The edge arriving at from is
            // untagged, so the walk heads to its start vertex. Each edge gives at most one
            // candidate.
            for( const auto& corner :
                surface.polygons_around_vertex( this->from() ) )
            {
                const PolygonEdge leaving{ corner };
                if( auto found = find_path_complex( leaving, true, path ) )
                {
                    candidates.push_back( std::move( *found ) );
                }
                const auto arriving = surface.previous_polygon_edge( leaving );
                if( auto found = find_path_complex( arriving, false, path ) )
                {
                    candidates.push_back( std::move( *found ) );
                }
            }
            return candidates;
        }

        template < index_t dimension >
        auto PropagateAlongSurfaceMacroEdge< dimension >::find_path_complex(
            const PolygonEdge& edge, bool opposite, const Path& path ) const
            -> std::optional< Path >
        {
            // Macro edges are tried in the order returned, and the first successful walk wins; the
            // later ones are not explored.
            for( const auto id : remesher().active_macro_edges( edge ) )
            {
                if( auto found = propagate_on_macro_edge(
                        OrientedPolygonEdge{ edge, opposite }, id, path ) )
                {
                    return found;
                }
            }
            return std::nullopt;
        }

        template < index_t dimension >
        auto
        PropagateAlongSurfaceMacroEdge< dimension >::propagate_on_macro_edge(
            const OrientedPolygonEdge& start, index_t id,
            const Path& path ) const -> std::optional< Path >
        {
            const auto& surface = this->surface();
            const auto from = this->from();
            const auto to = this->to();
            // far_vertex is the end the step walks toward and near_vertex the end it leaves
            // behind; opposite flips which edge end is which.
            const auto far_vertex = [&surface](
                                        const OrientedPolygonEdge& step ) {
                return surface.polygon_edge_vertex(
                    step.edge, step.opposite ? 1 : 0 );
            };
            const auto near_vertex = [&surface](
                                         const OrientedPolygonEdge& step ) {
                return surface.polygon_edge_vertex(
                    step.edge, step.opposite ? 0 : 1 );
            };
            // Returning to from, or meeting a macro vertex, ends the walk without a path.
            const auto is_dead_end = [&]( index_t vertex ) {
                return vertex == from || remesher().is_macro_vertex( vertex );
            };

            auto result = path;
            auto current = start;
            // The start edge's own far end is checked before any step, so a macro edge running
            // from from straight to to succeeds at once.
            auto reached = far_vertex( current );
            if( reached == to )
            {
                result.emplace_back( reached );
                return result;
            }
            if( is_dead_end( reached ) )
            {
                return std::nullopt;
            }
            result.emplace_back( reached );
            // Each round moves one background edge along macro edge id and appends the vertex
            // reached. The walk ends when to is reached, when it dies, or when the segment is
            // found to cross the current edge.
            for( index_t round = 0; round < MAX_MACRO_EDGE_STEPS; round++ )
            {
                const auto next =
                    remesher().find_next_edge_on_macro_edge( current, id );
                if( !next )
                {
                    return std::nullopt;
                }
                current = *next;
                reached = far_vertex( current );
                if( reached == to )
                {
                    result.emplace_back( reached );
                    return result;
                }
                if( is_dead_end( reached ) )
                {
                    return std::nullopt;
                }
                // An edge shared with another open macro edge is never an
                // exit: the walk would leave both at once.
                if( remesher().all_macro_edges( current.edge ).size() <= 1 )
                {
                    // A single crossing means the segment leaves the macro edge here, so the walk
                    // stops and hands the crossing back to the triangle-by-triangle search.
                    auto position = this->segment_intersects(
                        this->edge_segment( current.edge ) );
                    if( is_single_crossing( position ) )
                    {
                        const auto left = near_vertex( current );
                        // A crossing with the wrong orientation fails the whole walk rather than
                        // letting it continue along the macro edge.
                        if( !this->is_edge_intersection_ok(
                                surface.point( reached ),
                                surface.point( left ) ) )
                        {
                            return std::nullopt;
                        }
                        auto exit = current.edge;
                        // The crossing is recorded on the side that is not a macro triangle; if
                        // that side is a border, there is nowhere to go.
                        if( remesher().is_macro_triangle( exit.polygon ) )
                        {
                            const auto twin =
                                surface.polygon_adjacent_edge( exit );
                            if( !twin )
                            {
                                return std::nullopt;
                            }
                            exit = *twin;
                            // The crossing was placed on the edge's own
                            // vertex order.
                            position = reversed_position( position );
                        }
                        auto& element =
                            result.emplace_back( surface, exit, position );
                        // Setting across to false makes process_possible_cuts extend from this
                        // edge into its polygon instead of branching on the macro edge again.
                        element.across = false;
                        return result;
                    }
                }
                // No exit here: the reached vertex joins the path and the walk goes on.
                result.emplace_back( reached );
            }
            // Running out of MAX_MACRO_EDGE_STEPS rounds is reported and treated as failure.
            warn_bound_reached( remesher().surface_id(),
                "[PropagateAlongSurfaceMacroEdge::propagate_on_macro_edge]",
                "the walk along macro edge ", id, " gave up after ",
                MAX_MACRO_EDGE_STEPS, " background edges" );
            return std::nullopt;
        }

        template < index_t dimension >
        auto PropagateAlongSurfaceMacroEdge< dimension >::find_next_paths(
            const PolygonEdge& edge, const Path& path ) const
            -> std::optional< Candidates >
        {
            // Branching follows the last macro edge recorded on the crossed edge.
            const auto id = remesher().last_macro_edge_id( edge );
            Candidates candidates;
            const auto add = [&]( const OrientedPolygonEdge& start ) {
                if( auto found = propagate_on_macro_edge( start, id, path ) )
                {
                    candidates.push_back( std::move( *found ) );
                }
            };
            // From a crossing inside the edge, the walk can go either way along it. From a vertex,
            // it starts from every edge of that macro edge around the vertex.
            if( !path.back().has_vertex() )
            {
                add( OrientedPolygonEdge{ edge, true } );
                add( OrientedPolygonEdge{ edge, false } );
            }
            else
            {
                for( const auto& start :
                    remesher().find_edges_around_vertex_on_macro_edge(
                        id, path.back().vertex ) )
                {
                    add( start );
                }
            }
            // nullopt means no walk succeeded, which process_possible_cuts treats as abandoning
            // the candidate.
            if( candidates.empty() )
            {
                return std::nullopt;
            }
            return candidates;
        }

        template < index_t dimension >
        auto PropagateAlongSurfaceMacroEdge< dimension >::process_possible_cuts(
            Candidates& candidates ) const -> std::optional< Path >
        {
            // The depth-first search runs on an explicit stack so that its
            // depth (one level per macro edge left) cannot exhaust the
            // thread's stack; a deque keeps the levels' addresses.
            struct Level
            {
                // Points either to the caller's list or to an entry of deeper.
                Candidates* candidates;
                // Index of the next candidate to try at this level.
                std::size_t next;
            };
            // Holds one candidate list per level below the root; push_back and pop_back at the
            // ends keep references to the other entries valid.
            std::deque< Candidates > deeper;
            std::vector< Level > stack{ Level{ &candidates, 0 } };
            const auto& surface = this->surface();
            // One budget is shared by the whole search. With 100 polygons it is 4 × 3 × 100 = 1200
            // rounds plus MAX_MACRO_EDGE_STEPS; running out returns nullopt even with candidates
            // untried.
            auto rounds_left =
                SEARCH_ROUNDS_PER_HALF_EDGE * 3
                    * static_cast< std::size_t >( surface.nb_polygons() )
                + MAX_MACRO_EDGE_STEPS;

            // Steps across entry to the next element the segment meets. A step back onto an
            // element already in the candidate drops the candidate instead.
            const auto extend_by = [this]( Path& candidate,
                                       const PolygonEdge& entry ) {
                auto next = this->next_edge_intersection( entry );
                if( revisits( candidate, next ) )
                {
                    return false;
                }
                candidate.push_back( std::move( next ) );
                return true;
            };

            while( !stack.empty() )
            {
                auto& level = stack.back();
                if( level.next == level.candidates->size() )
                {
                    // An exhausted level is dropped; for any level but the root, its list is the
                    // last entry in deeper, so that entry goes too.
                    stack.pop_back();
                    if( !stack.empty() )
                    {
                        deeper.pop_back();
                    }
                    continue;
                }
                // Candidates are grown in place, so the caller's list is changed as well.
                auto& candidate = ( *level.candidates )[level.next];
                std::optional< Candidates > branch;
                bool abandoned{ false };
                while( !abandoned && !branch )
                {
                    if( rounds_left == 0 )
                    {
                        return std::nullopt;
                    }
                    rounds_left--;
                    const auto& last = candidate.back();
                    // The first candidate to reach to is returned as it stands; along_segment
                    // appends to when needed.
                    if( stop_propagation( last ) )
                    {
                        return candidate;
                    }
                    // An element without a polygon has nothing beyond it.
                    if( last.edge.polygon == NO_ID )
                    {
                        abandoned = true;
                    }
                    else if( !remesher().is_edge_on_macro_edge( last.edge ) )
                    {
                        // An ordinary edge is crossed into its twin's polygon; a border edge or a
                        // revisit abandons the candidate.
                        const auto twin =
                            surface.polygon_adjacent_edge( last.edge );
                        abandoned = !twin || !extend_by( candidate, *twin );
                    }
                    else if( last.across )
                    {
                        // A crossing onto a macro edge turns into walks along it, and their
                        // results become a new level below this one.
                        branch = find_next_paths( last.edge, candidate );
                        abandoned = !branch;
                    }
                    else
                    {
                        // An exit left by propagate_on_macro_edge is extended from its own edge,
                        // which is already set on the side to enter.
                        const auto entry = last.edge;
                        abandoned = !extend_by( candidate, entry );
                    }
                }
                // Advanced before the push, so returning to this level resumes at the next
                // candidate.
                level.next++;
                if( branch )
                {
                    deeper.push_back( std::move( *branch ) );
                    stack.push_back( Level{ &deeper.back(), 0 } );
                }
            }
            return std::nullopt;
        }

        // Only the 2D and 3D versions are built.
        template class PropagateAlongSurfaceMacroEdge< 2 >;
        template class PropagateAlongSurfaceMacroEdge< 3 >;
    } // namespace detail
} // namespace morvel
