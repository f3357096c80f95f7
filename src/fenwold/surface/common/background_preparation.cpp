#include <fenwold/surface/common/internal/frontal_impl.hpp>

#include <algorithm>

#include <lumbra/basic/lumbra_exception.hpp>

namespace morvel
{
    namespace detail
    {
        template < index_t dimension >
        void FrontalRemesher< dimension >::Impl::prepare_background_surface()
        {
            const auto nb_vertices = background.nb_vertices();
            for( const auto vertex : remesher.lock_vertices() )
            {
                if( vertex >= nb_vertices )
                {
                    throw lumbra_exception(
                        "[FrontalRemesher::prepare_background_surface] Lock "
                        "vertex ",
                        vertex, " is not a background vertex" );
                }
            }
            const auto copies = repair_non_manifold_vertices();
            absl::flat_hash_set< index_t > locks(
                remesher.lock_vertices().begin(),
                remesher.lock_vertices().end() );
            for( const auto& [vertex, split] : copies )
            {
                locks.insert( split.begin(), split.end() );
            }
            // Each collapse drops the triangle it was found in and replaces
            // the others one for one, so the passes end.
            while( collapse_degenerate_edges( locks ) )
            {
            }
            // Each merge drops the triangles along the edge it collapses, so
            // the passes end too.
            while( merge_lock_neighbours() )
            {
            }
            for( const auto vertex : remesher.lock_vertices() )
            {
                // The origin names the lock as the caller gave it: a
                // collapse may have merged it into a vertex the caller does
                // not know as a lock.
                const auto output =
                    add_lock_point( modifier.updated_vertex( vertex ), vertex );
                const auto split = copies.find( vertex );
                if( split == copies.end() )
                {
                    continue;
                }
                for( const auto copy : split->second )
                {
                    // A copy merged away by a collapse is represented by the
                    // vertex it was merged into; an output vertex already
                    // there (another lock merged into it) is kept.
                    const auto current = modifier.updated_vertex( copy );
                    if( graph.output_vertex( current ) == NO_ID )
                    {
                        graph.set_output_vertex( current, output );
                    }
                }
            }
        }

        template < index_t dimension >
        auto FrontalRemesher< dimension >::Impl::repair_non_manifold_vertices()
            -> SplitVertices
        {
            const auto locks = remesher.lock_vertices();
            SplitVertices result;
            result.reserve( locks.size() );
            // The corners of active triangles at each lock vertex, in
            // triangle then corner order; inactive triangles belong to no
            // fan and would make a manifold vertex look split.
            absl::flat_hash_map< index_t, index_t > slots;
            slots.reserve( locks.size() );
            std::vector< PolygonsAroundVertex > incident;
            for( const auto vertex : locks )
            {
                if( slots.try_emplace( vertex, incident.size() ).second )
                {
                    incident.emplace_back();
                }
            }
            const auto nb_triangles = background.nb_polygons();
            for( index_t triangle = 0; triangle < nb_triangles; triangle++ )
            {
                if( !modifier.is_triangle_active( triangle ) )
                {
                    continue;
                }
                for( const local_index_t corner : { 0, 1, 2 } )
                {
                    const PolygonVertex polygon_vertex{ triangle, corner };
                    const auto found = slots.find(
                        background.polygon_vertex( polygon_vertex ) );
                    if( found != slots.end() )
                    {
                        incident[found->second].push_back( polygon_vertex );
                    }
                }
            }
            std::vector< bool > examined( incident.size(), false );
            for( const auto vertex : locks )
            {
                // A lock vertex listed twice is split once: its incident
                // list no longer matches its fans after the first split.
                const auto slot = slots.at( vertex );
                if( examined[slot] )
                {
                    continue;
                }
                examined[slot] = true;
                const auto& all = incident[slot];
                auto fan = background.polygons_around_vertex( vertex );
                std::size_t count = fan.size();
                if( count == all.size() )
                {
                    continue;
                }
                PolygonsAroundVertex processed;
                std::vector< index_t > copies;
                // Every round moves one non-empty fan off the vertex, so the
                // rounds are at most the number of incident corners.
                while( !fan.empty() && count < all.size() )
                {
                    processed.insert( processed.end(), fan.begin(), fan.end() );
                    copies.push_back(
                        process_component( vertex, processed, all ) );
                    fan = background.polygons_around_vertex( vertex );
                    count += fan.size();
                }
                if( !copies.empty() )
                {
                    result.emplace( vertex, std::move( copies ) );
                }
            }
            return result;
        }

        template < index_t dimension >
        template < typename Pick >
        bool FrontalRemesher< dimension >::Impl::collapse_pass(
            const Pick& pick )
        {
            const auto nb_triangles = background.nb_polygons();
            bool changed{ false };
            for( index_t triangle = 0; triangle < nb_triangles; triangle++ )
            {
                if( !modifier.is_triangle_active( triangle ) )
                {
                    continue;
                }
                for( const local_index_t e : { 0, 1, 2 } )
                {
                    const PolygonEdge edge{ triangle, e };
                    const auto start =
                        background.polygon_edge_vertex( edge, 0 );
                    const auto end = background.polygon_edge_vertex( edge, 1 );
                    const auto onto = pick( edge, start, end );
                    if( onto == CollapseOnto::none )
                    {
                        continue;
                    }
                    const bool onto_end = onto == CollapseOnto::end;
                    // A copy: the collapse may move the mesh's points.
                    const auto point =
                        background.point( onto_end ? end : start );
                    // The survivor is the edge's start: where the end's
                    // point is kept, the start takes its values too.
                    if( onto_end )
                    {
                        copy_vertex_values( end, start );
                    }
                    modifier.collapse_edge( edge, point );
                    changed = true;
                    break;
                }
            }
            return changed;
        }

        template < index_t dimension >
        bool FrontalRemesher< dimension >::Impl::collapse_degenerate_edges(
            absl::flat_hash_set< index_t >& locks )
        {
            return collapse_pass( [&]( const PolygonEdge& edge, index_t start,
                                      index_t end ) {
                if( background.edge_length( edge ) > DEGENERATE_EDGE_LENGTH )
                {
                    return CollapseOnto::none;
                }
                // A lock stands where its output vertex will stand (for a
                // flattened region, in the plane and in space): a free
                // vertex a hair's breadth away is merged into it, not the
                // lock moved onto the free vertex, which would bend the
                // border the front builds along.
                if( locks.contains( end ) && !locks.contains( start ) )
                {
                    locks.insert( start );
                    return CollapseOnto::end;
                }
                return CollapseOnto::start;
            } );
        }

        template < index_t dimension >
        bool FrontalRemesher< dimension >::Impl::merge_lock_neighbours()
        {
            // A vertex that is no lock a hair's breadth from a lock vertex
            // (a line point inserted beside a background line vertex) leaves
            // slivers there: every path the front traces from the lock
            // meets that vertex, which on a line inside the surface stops
            // it, and the lock is left out of the result.
            absl::flat_hash_set< index_t > locks;
            for( const auto vertex : remesher.lock_vertices() )
            {
                locks.insert( modifier.updated_vertex( vertex ) );
            }
            // The survivors of the pass; the vertices merged into them are
            // in no triangle the pass has left to look at.
            absl::flat_hash_set< index_t > merged;
            const auto& metric = remesher.metric();
            const auto longest_edge = [this]( index_t triangle ) {
                double longest{ 0 };
                for( const local_index_t e : { 0, 1, 2 } )
                {
                    longest = std::max(
                        longest, background.edge_length( { triangle, e } ) );
                }
                return longest;
            };
            return collapse_pass( [&]( const PolygonEdge& edge, index_t start,
                                      index_t end ) {
                const bool start_locked = locks.contains( start );
                if( start_locked == locks.contains( end )
                    || merged.contains( start ) || merged.contains( end ) )
                {
                    return CollapseOnto::none;
                }
                const auto& lock =
                    background.point( start_locked ? start : end );
                const auto length = background.edge_length( edge );
                if( length > LOCK_NEIGHBOUR_SHARE * longest_edge( edge.polygon )
                    || length > LOCK_NEIGHBOUR_SHARE * metric.metric( lock ) )
                {
                    return CollapseOnto::none;
                }
                merged.insert( start );
                return start_locked ? CollapseOnto::start : CollapseOnto::end;
            } );
        }

        // The members above, for both dimensions.
#define MORVEL_BACKGROUND_PREPARATION( d )                                     \
    template void FrontalRemesher< d >::Impl::prepare_background_surface();    \
    template auto FrontalRemesher< d >::Impl::repair_non_manifold_vertices()   \
        ->SplitVertices;                                                       \
    template bool FrontalRemesher< d >::Impl::collapse_degenerate_edges(       \
        absl::flat_hash_set< index_t >& );                                     \
    template bool FrontalRemesher< d >::Impl::merge_lock_neighbours()

        MORVEL_BACKGROUND_PREPARATION( 2 );
        MORVEL_BACKGROUND_PREPARATION( 3 );
#undef MORVEL_BACKGROUND_PREPARATION
    } // namespace detail
} // namespace morvel
