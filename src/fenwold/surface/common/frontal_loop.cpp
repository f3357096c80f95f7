#include <fenwold/surface/common/internal/frontal_impl.hpp>

#include <algorithm>
#include <cmath>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/geometry/distance.hpp>

#include <fenwold/surface/common/cut_snapping.hpp>

namespace morvel
{
    namespace detail
    {
        namespace
        {
            /// Every tolerance of a macro-edge search is this share of a
            /// reference length.
            constexpr double TOLERANCE_FACTOR = 0.05;

            /// Below this share of the edge's height, an apex stopped by
            /// another border macro edge is searched again from its foot.
            constexpr double BORDER_APEX_RATIO = 0.1;

            /// How many retries (at split vertices and internal corners) one
            /// attempt may chain; a deeper retry fails.
            constexpr index_t MAX_RETRY_DEPTH = 16;
        } // namespace

        template < index_t dimension >
        RemeshedSurface< dimension > FrontalRemesher< dimension >::remesh()
        {
            return impl_->remesh();
        }

        template < index_t dimension >
        RemeshedSurface< dimension >
        FrontalRemesher< dimension >::Impl::remesh()
        {
            // The run's attributes exist once a run has started: a second
            // run would edit the background again, then fail.
            if( graph.triangle_info )
            {
                throw lumbra_exception(
                    "[FrontalRemesher::remesh] The remesher has already run" );
            }
            prepare_background_surface();
            initialize_attributes();
            initialize_queue();
            process_queue();
            return get_result();
        }

        template < index_t dimension >
        void FrontalRemesher< dimension >::Impl::process_queue()
        {
            // Every built triangle covers at least one background triangle
            // and queues at most two elements, so a sound run pops far fewer
            // elements than this; the cap only guards against a fault that
            // would keep feeding the queue. Reaching it leaves the open macro
            // edges to the remaining surfaces.
            // Fixed at the start: cuts add background triangles as the run
            // goes, which must not raise the cap.
            const auto bound = max_pops.value_or(
                queue.size()
                + MAX_POPS_PER_TRIANGLE
                      * std::size_t{ background.nb_polygons() }
                + EXTRA_POPS );
            std::size_t popped{ 0 };
            while( !queue.empty() && popped++ < bound )
            {
                auto edge = pop_queue_element();
                if( skip_queue_element( edge ) )
                {
                    continue;
                }
                edge.update( modifier );
                process_queue_element( edge );
            }
            if( !queue.empty() )
            {
                warn_bound_reached( surface, "[FrontalRemesher::process_queue]",
                    "the front stopped after ", bound, " queue pops with ",
                    queue.size(), " elements left" );
            }
        }

        template < index_t dimension >
        bool FrontalRemesher< dimension >::Impl::process_queue_element(
            Edge& edge )
        {
            const auto apex = remesher.compute_new_apex(
                edge, ( edge.point0 + edge.point1 ) * 0.5 );
            if( !apex )
            {
                return false;
            }
            if( apex->macro_edge )
            {
                const auto other = *apex->macro_edge;
                if( other == edge.id )
                {
                    return false;
                }
                // An apex snapped next to no macro edge carries NO_ID: it
                // lies on no border macro edge. A zero height gives an
                // infinite or NaN ratio, which is not below the bound.
                if( other != NO_ID
                    && apex->distance / edge.height < BORDER_APEX_RATIO
                    && graph.is_macro_edge_on_boder( edge.id )
                    && graph.is_macro_edge_on_boder( other ) )
                {
                    edge.height =
                        std::abs( apex->distance - apex->foot_distance ) * 0.5;
                    const auto from_foot =
                        remesher.compute_new_apex( edge, apex->foot );
                    if( from_foot && from_foot->macro_edge != edge.id )
                    {
                        return process_point( edge, *from_foot );
                    }
                }
            }
            return process_point( edge, *apex );
        }

        template < index_t dimension >
        bool FrontalRemesher< dimension >::Impl::process_point(
            Edge& edge, const Apex< dimension >& apex )
        {
            const auto candidates = close_points( edge, apex );
            ImproveCheck check{ ( edge.point0 + edge.point1 ) * 0.5 };
            RetryState retries;
            const auto insert_apex = [&] {
                if( const auto vertex = vertex_at_apex( edge, apex ) )
                {
                    edge.apex = *vertex;
                }
                // The apex is interpolated from the walk's crossings and may
                // land beyond the surface's border: no triangle there.
                else if( !modifier.can_insert_point_in_triangle(
                             apex.triangle, apex.point ) )
                {
                    return false;
                }
                else
                {
                    edge.apex = insert_point( apex );
                }
                edge.update( modifier );
                // An apex that landed on a line inside the surface would
                // split it; it stays a plain background vertex.
                if( is_vertex_on_internal_line( edge.apex ) )
                {
                    return false;
                }
                return process_macro_triangle(
                    edge, TOLERANCE_FACTOR * edge.target, check, retries );
            };
            if( candidates.empty() )
            {
                return insert_apex();
            }
            for( const auto& candidate : candidates )
            {
                // Earlier attempts may have renumbered the background.
                const auto vertex = modifier.updated_vertex( candidate.vertex );
                const auto reference = has_border_border_edge( edge, vertex )
                                           ? apex.distance
                                           : edge.target;
                edge.apex = vertex;
                if( process_macro_triangle(
                        edge, TOLERANCE_FACTOR * reference, check, retries ) )
                {
                    return true;
                }
            }
            if( !modifier.is_triangle_active( apex.triangle ) || apex.macro_edge
                || is_apex_beside_macro_edge( edge, apex ) )
            {
                return false;
            }
            return insert_apex();
        }

        template < index_t dimension >
        std::optional< index_t >
        FrontalRemesher< dimension >::Impl::vertex_at_apex(
            const Edge& edge, const Apex< dimension >& apex ) const
        {
            const auto reference =
                std::max( point_point_distance( apex.point, edge.point0 ),
                    point_point_distance( apex.point, edge.point1 ) );
            auto nearest = CUT_VERTEX_SNAP_RATIO * reference;
            std::optional< index_t > result;
            for( const auto vertex :
                background.polygon_vertices( apex.triangle ) )
            {
                const auto distance = point_point_distance(
                    apex.point, background.point( vertex ) );
                if( distance > nearest || graph.is_macro_vertex( vertex )
                    || graph.is_vertex_on_macro_edge( vertex )
                    || is_vertex_on_internal_line( vertex ) )
                {
                    continue;
                }
                nearest = distance;
                result = vertex;
            }
            return result;
        }

        template < index_t dimension >
        bool FrontalRemesher< dimension >::Impl::is_apex_beside_macro_edge(
            const Edge& edge, const Apex< dimension >& apex ) const
        {
            // The new side towards such an apex would run along that macro
            // edge at a hair's breadth: the sliver between them can take no
            // triangle, and the output would keep a vertex on the edge of a
            // neighbouring triangle.
            for( const local_index_t e : { 0, 1, 2 } )
            {
                const auto id =
                    graph.last_macro_edge_id( { apex.triangle, e } );
                if( id == NO_ID || id == edge.id )
                {
                    continue;
                }
                const auto [start, end] = graph.macro_edge_vertices( id );
                const Segment< dimension > side{ background.point( start ),
                    background.point( end ) };
                if( point_segment_distance( apex.point, side )
                    < TOLERANCE_FACTOR * edge.target )
                {
                    return true;
                }
            }
            return false;
        }

        template < index_t dimension >
        bool FrontalRemesher< dimension >::Impl::process_macro_triangle(
            Edge& edge, double tolerance, ImproveCheck& check,
            RetryState& retries )
        {
            // Retries the whole triangle with the apex moved to the vertex,
            // unless the retries are exhausted or the vertex was tried.
            const auto retry = [&]( index_t vertex, double retry_tolerance ) {
                vertex = modifier.updated_vertex( vertex );
                if( retries.depth >= MAX_RETRY_DEPTH
                    || !retries.retried.insert( vertex ).second )
                {
                    return false;
                }
                edge.apex = vertex;
                retries.depth++;
                const auto built = process_macro_triangle(
                    edge, retry_tolerance, check, retries );
                retries.depth--;
                return built;
            };
            // A triangle on its own edge would be flat.
            if( edge.apex == edge.vertex0 || edge.apex == edge.vertex1 )
            {
                return false;
            }
            const auto next = graph.nb_macro_edges();
            auto first = find_or_create_macro_edge(
                edge.vertex0, edge.apex, next, tolerance, check, edge );
            edge.update( modifier );
            if( !first )
            {
                return false;
            }
            if( first->vertex )
            {
                return retry( *first->vertex, TOLERANCE_FACTOR * edge.target );
            }
            auto second = find_or_create_macro_edge( edge.apex, edge.vertex1,
                first->created ? next + 1 : next, tolerance, check, edge );
            edge.update( modifier );
            first->update( modifier );
            if( !second || second->vertex )
            {
                if( first->created )
                {
                    remove_macro_edge( *first );
                }
                return second
                       && retry(
                           *second->vertex, TOLERANCE_FACTOR * edge.target );
            }
            const auto triangles =
                paint_macro_triangle( *first, *second, edge );
            // A side of a line inside the surface holds its own half-edges.
            if( !graph.is_macro_triangle_on_macro_edge(
                    triangles, edge.id, is_internal_macro_edge( edge.id ) ) )
            {
                remove_macro_triangle( *first, *second );
                return false;
            }
            const auto corners =
                macro_triangle_internal_corners( triangles, edge );
            if( !corners.empty() )
            {
                remove_macro_triangle( *first, *second );
                for( const auto corner : corners )
                {
                    if( retry( corner, tolerance ) )
                    {
                        return true;
                    }
                }
                return false;
            }
            create_macro_triangle( edge, *first, *second, triangles );
            return true;
        }

        // The members above, for both dimensions.
#define MORVEL_FRONTAL_LOOP( d )                                               \
    template RemeshedSurface< d > FrontalRemesher< d >::remesh();              \
    template RemeshedSurface< d > FrontalRemesher< d >::Impl::remesh();        \
    template void FrontalRemesher< d >::Impl::process_queue();                 \
    template bool FrontalRemesher< d >::Impl::process_queue_element( Edge& );  \
    template bool FrontalRemesher< d >::Impl::process_point(                   \
        Edge&, const Apex< d >& );                                             \
    template bool FrontalRemesher< d >::Impl::process_macro_triangle(          \
        Edge&, double, ImproveCheck&, RetryState& )

        MORVEL_FRONTAL_LOOP( 2 );
        MORVEL_FRONTAL_LOOP( 3 );
#undef MORVEL_FRONTAL_LOOP
    } // namespace detail
} // namespace morvel
