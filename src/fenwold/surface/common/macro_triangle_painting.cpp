/*
 * Finds, for FrontalRemesher::Impl, the macro vertices near a proposed apex and the background
 * triangles that a new macro triangle covers. close_points floods triangles outward from the apex
 * triangle, stopping at other macro edges and at edges far from the apex and both sides, and
 * collects macro vertices within the radii. paint_macro_triangle walks the triangle's three macro
 * edges into a PaintingBoundary, where an edge walked twice cancels. It then seeds from the inner
 * side of the remaining outline and floods without crossing any edge that carries a macro edge id.
 * The scratch containers in close_search_ and painting_ are reused and cleared at each call.
 */
#include <fenwold/surface/common/internal/frontal_impl.hpp>

#include <algorithm>

#include <fenwold/surface/common/internal/sort_unique.hpp>
#include <fenwold/surface/common/near_ratio.hpp>
#include <lumbra/geometry/distance.hpp>

namespace morvel
{
    namespace detail
    {
        namespace
        {
            /// Candidates near the apex: within this factor of the edge's
            /// height of the apex point.
            constexpr double APEX_RADIUS_FACTOR = NEAR_RATIO;
            /// Candidates near a side: within this factor of the side's
            /// length of it (0.433 / 1.41).
            constexpr double SIDE_RADIUS_FACTOR = 0.3070921985815603;
            /// A vertex this close (squared distance) to an end point of the
            /// queue edge stands at that end point.
            constexpr double COINCIDENT_SQUARED_DISTANCE = 1e-12;
        } // namespace

        // Keeps a parity per vertex pair. The first toggle appends the edge and indexes it, the
        // second flags that entry removed and drops the index, and a third appends a fresh entry.
        // Example: toggling A, B, A leaves B; toggling A, B, A, A leaves B, then the second copy
        // of A. Entries stay in insertion order, which edges() follows.
        template < index_t dimension >
        void FrontalRemesher< dimension >::Impl::PaintingBoundary::toggle(
            MacroPolygonEdge edge )
        {
            const auto [found, inserted] = position_.try_emplace(
                edge.vertices, static_cast< index_t >( inserted_.size() ) );
            if( inserted )
            {
                inserted_.push_back( std::move( edge ) );
                removed_.push_back( false );
                return;
            }
            removed_[found->second] = true;
            position_.erase( found );
        }

        // Live edges in insertion order. position_ holds exactly the live ones, so its size
        // matches the result.
        template < index_t dimension >
        auto FrontalRemesher< dimension >::Impl::PaintingBoundary::edges() const
            -> std::vector< MacroPolygonEdge >
        {
            std::vector< MacroPolygonEdge > result;
            result.reserve( position_.size() );
            for( std::size_t e = 0; e < inserted_.size(); e++ )
            {
                if( !removed_[e] )
                {
                    result.push_back( inserted_[e] );
                }
            }
            return result;
        }

        // Counts live edges; removed entries still held in inserted_ are not counted.
        template < index_t dimension >
        index_t
        FrontalRemesher< dimension >::Impl::PaintingBoundary::size() const
        {
            return static_cast< index_t >( position_.size() );
        }

        // Forgets removed entries too, so indices restart at 0.
        template < index_t dimension >
        void FrontalRemesher< dimension >::Impl::PaintingBoundary::clear()
        {
            inserted_.clear();
            removed_.clear();
            position_.clear();
        }

        // Depth-first walk over background triangles, starting at the apex triangle. Each macro
        // vertex met, other than one standing at an end point of the queue edge, is kept once for
        // each test it passes: within apex_radius of the apex, or within a side's radius of that
        // side. Each entry carries the distance that test measured. apex_radius is NEAR_RATIO
        // times the edge height; the side radii scale with each side's length.
        template < index_t dimension >
        auto FrontalRemesher< dimension >::Impl::close_points(
            const Edge& edge, const Apex< dimension >& apex ) const
            -> std::vector< PotentialPoint >
        {
            const auto& a = apex.point;
            const Segment< dimension > side0{ a, edge.point0 };
            const Segment< dimension > side1{ a, edge.point1 };
            const auto apex_radius = APEX_RADIUS_FACTOR * edge.height;
            const auto radius0 = SIDE_RADIUS_FACTOR * side0.length();
            const auto radius1 = SIDE_RADIUS_FACTOR * side1.length();
            // Compares positions, not ids: with a squared tolerance of 1e-12, a vertex within 1e-6
            // of an end point counts as that end point.
            const auto at_end_point = [&]( index_t vertex ) {
                const auto& point = background.point( vertex );
                return point_point_distance_squared( point, edge.point0 )
                           <= COINCIDENT_SQUARED_DISTANCE
                       || point_point_distance_squared( point, edge.point1 )
                              <= COINCIDENT_SQUARED_DISTANCE;
            };
            const auto distance_to_apex = [&]( index_t vertex ) {
                return point_point_distance( a, background.point( vertex ) );
            };

            std::vector< PotentialPoint > result;
            auto& visited_triangles = close_search_.visited_triangles;
            auto& visited_vertices = close_search_.visited_vertices;
            auto& stack = close_search_.stack;
            visited_triangles.clear();
            visited_vertices.clear();
            // The reused stack is reset to the apex triangle alone, which is marked visited before
            // the walk starts.
            stack.assign( 1, apex.triangle );
            visited_triangles.insert( apex.triangle );
            while( !stack.empty() )
            {
                const auto triangle = stack.back();
                stack.pop_back();
                for( const auto vertex :
                    background.polygon_vertices( triangle ) )
                {
                    // A vertex is tested only the first time it is met, across all triangles of
                    // the walk.
                    if( !visited_vertices.insert( vertex ).second
                        || !graph.is_macro_vertex( vertex )
                        || at_end_point( vertex ) )
                    {
                        continue;
                    }
                    const auto& point = background.point( vertex );
                    const auto to_apex = point_point_distance( a, point );
                    if( to_apex < apex_radius )
                    {
                        result.emplace_back( vertex, to_apex );
                    }
                    const auto to_side0 =
                        point_segment_distance( point, side0 );
                    if( to_side0 < radius0 )
                    {
                        result.emplace_back( vertex, to_side0 );
                    }
                    const auto to_side1 =
                        point_segment_distance( point, side1 );
                    if( to_side1 < radius1 )
                    {
                        result.emplace_back( vertex, to_side1 );
                    }
                }
                for( const local_index_t e : { 0, 1, 2 } )
                {
                    const PolygonEdge polygon_edge{ triangle, e };
                    // The largest id on this half or, if this half lists none, on its twin.
                    const auto carried =
                        graph.last_macro_edge_id( polygon_edge );
                    if( carried != NO_ID && carried != edge.id )
                    {
                        // Another macro edge stops the walk; its ends are
                        // candidates when its straight segment passes near
                        // the apex. An id not registered yet has no ends.
                        if( carried < graph.nb_macro_edges() )
                        {
                            const auto [p, q] =
                                graph.macro_edge_vertices( carried );
                            const Segment< dimension > straight{
                                background.point( p ), background.point( q )
                            };
                            if( point_segment_distance( a, straight )
                                <= apex_radius )
                            {
                                for( const auto end : { p, q } )
                                {
                                    if( !at_end_point( end ) )
                                    {
                                        result.emplace_back(
                                            end, distance_to_apex( end ) );
                                    }
                                }
                            }
                        }
                        continue;
                    }
                    // The queue edge's own macro edge on this half stops the walk without adding
                    // candidates.
                    if( graph.is_edge_on_macro_edge( edge.id, polygon_edge ) )
                    {
                        continue;
                    }
                    // No triangle across: the edge is on the border.
                    const auto next =
                        background.polygon_adjacent( polygon_edge );
                    // Triangles already visited, or already inside a macro triangle, are not
                    // entered.
                    if( !next || !visited_triangles.insert( *next ).second
                        || graph.is_macro_triangle( *next ) )
                    {
                        continue;
                    }
                    const auto crossed = background.segment( polygon_edge );
                    // The walk crosses into the next triangle only when the crossed edge passes
                    // within apex_radius of the apex, or within a side's radius of that side,
                    // which keeps it near the proposed triangle.
                    if( point_segment_distance( a, crossed ) < apex_radius
                        || std::get< 0 >(
                               segment_segment_distance( crossed, side0 ) )
                               < radius0
                        || std::get< 0 >(
                               segment_segment_distance( crossed, side1 ) )
                               < radius1 )
                    {
                        stack.push_back( *next );
                    }
                }
            }
            // The ends of the apex's own macro edge are candidates whatever their distance. The
            // queue edge's own vertices are excluded, compared here by id rather than by position.
            if( apex.macro_edge && *apex.macro_edge != NO_ID )
            {
                const auto [p, q] =
                    graph.macro_edge_vertices( *apex.macro_edge );
                for( const auto end : { p, q } )
                {
                    if( end != edge.vertex0 && end != edge.vertex1 )
                    {
                        result.emplace_back( end, distance_to_apex( end ) );
                    }
                }
            }
            // Sorted, with equal entries merged.
            sort_unique( result );
            return result;
        }

        // The outline is first, then second, then the queue edge walked from vertex1 back to
        // vertex0; background edges walked twice cancel in the boundary. Triangles inside the
        // outline are seeded by init_stack and then flooded. The result lists the seeds first,
        // then the other triangles in discovery order.
        template < index_t dimension >
        auto FrontalRemesher< dimension >::Impl::paint_macro_triangle(
            const MacroEdgesInfo& first, const MacroEdgesInfo& second,
            const Edge& edge ) const -> std::vector< index_t >
        {
            auto& boundary = painting_.boundary;
            boundary.clear();
            add_macro_edges( first.vertex0, first.vertex1, first.id, boundary );
            add_macro_edges(
                second.vertex0, second.vertex1, second.id, boundary );
            add_macro_edges( edge.vertex1, edge.vertex0, edge.id, boundary );

            auto& visited = painting_.visited;
            visited.clear();
            visited.reserve( boundary.size() );
            std::vector< index_t > triangles;
            triangles.reserve( boundary.size() );
            auto& stack = painting_.stack;
            stack.clear();
            // Boundary edges are seeded in outline order. A triangle already marked as outside by
            // an earlier boundary edge is never seeded as inside later.
            for( const auto& boundary_edge : boundary.edges() )
            {
                init_stack( visited, triangles, stack, boundary_edge );
            }
            while( !stack.empty() )
            {
                const auto triangle = stack.back();
                stack.pop_back();
                for( const local_index_t e : { 0, 1, 2 } )
                {
                    const PolygonEdge polygon_edge{ triangle, e };
                    // Any macro edge id on either half stops the flood, so it cannot cross the
                    // outline.
                    if( graph.last_macro_edge_id( polygon_edge ) != NO_ID )
                    {
                        continue;
                    }
                    const auto next =
                        background.polygon_adjacent( polygon_edge );
                    // Border edges, triangles of other macro triangles and already visited
                    // triangles are not entered.
                    if( !next || graph.is_macro_triangle( *next )
                        || !visited.insert( *next ).second )
                    {
                        continue;
                    }
                    stack.push_back( *next );
                    triangles.push_back( *next );
                }
            }
            return triangles;
        }

        // Throws, from macro_edge_path, when chain id does not lead from from to to.
        template < index_t dimension >
        void FrontalRemesher< dimension >::Impl::add_macro_edges( index_t from,
            index_t to, index_t id, PaintingBoundary& boundary ) const
        {
            for( const auto& step : graph.macro_edge_path( from, to, id ) )
            {
                boundary.toggle( MacroPolygonEdge{ step, background } );
            }
        }

        // Marks the triangle across a boundary edge as visited so the flood never enters it. Then
        // seeds the edge's own triangle, unless it is already visited or already covered.
        template < index_t dimension >
        void FrontalRemesher< dimension >::Impl::init_stack(
            absl::flat_hash_set< index_t >& visited,
            std::vector< index_t >& triangles, std::vector< index_t >& stack,
            const MacroPolygonEdge& boundary_edge ) const
        {
            if( boundary_edge.border )
            {
                // The inside lies beyond the surface border: the edge's own
                // triangle is outside.
                visited.insert( boundary_edge.edge.polygon );
                return;
            }
            if( const auto outside =
                    background.polygon_adjacent( boundary_edge.edge ) )
            {
                visited.insert( *outside );
            }
            const auto inside = boundary_edge.edge.polygon;
            // A covered triangle already belongs to another macro triangle:
            // painting it again would cover it twice.
            if( !visited.insert( inside ).second
                || graph.is_macro_triangle( inside ) )
            {
                return;
            }
            triangles.push_back( inside );
            stack.push_back( inside );
        }

        // Collects from the painted triangles every macro vertex other than the two queue edge
        // ends and the apex.
        template < index_t dimension >
        std::vector< index_t >
        FrontalRemesher< dimension >::Impl::macro_triangle_internal_corners(
            std::span< const index_t > triangles, const Edge& edge ) const
        {
            std::vector< index_t > corners;
            for( const auto triangle : triangles )
            {
                for( const auto vertex :
                    background.polygon_vertices( triangle ) )
                {
                    if( graph.is_macro_vertex( vertex )
                        && vertex != edge.vertex0 && vertex != edge.vertex1
                        && vertex != edge.apex )
                    {
                        corners.push_back( vertex );
                    }
                }
            }
            // Sorted, so that the retries do not depend on hashing.
            sort_unique( corners );
            return corners;
        }

        // The members above, for both dimensions.
#define MORVEL_MACRO_TRIANGLE_PAINTING( d )                                    \
    template void FrontalRemesher< d >::Impl::PaintingBoundary::toggle(        \
        MacroPolygonEdge );                                                    \
    template auto FrontalRemesher< d >::Impl::PaintingBoundary::edges()        \
        const->std::vector< MacroPolygonEdge >;                                \
    template index_t FrontalRemesher< d >::Impl::PaintingBoundary::size()      \
        const;                                                                 \
    template void FrontalRemesher< d >::Impl::PaintingBoundary::clear();       \
    template auto FrontalRemesher< d >::Impl::close_points(                    \
        const Edge&, const Apex< d >& ) const->std::vector< PotentialPoint >;  \
    template auto FrontalRemesher< d >::Impl::paint_macro_triangle(            \
        const MacroEdgesInfo&, const MacroEdgesInfo&, const Edge& )            \
        const->std::vector< index_t >;                                         \
    template void FrontalRemesher< d >::Impl::add_macro_edges(                 \
        index_t, index_t, index_t, PaintingBoundary& ) const;                  \
    template void FrontalRemesher< d >::Impl::init_stack(                      \
        absl::flat_hash_set< index_t >&, std::vector< index_t >&,              \
        std::vector< index_t >&, const MacroPolygonEdge& ) const;              \
    template std::vector< index_t >                                            \
    FrontalRemesher< d >::Impl::macro_triangle_internal_corners(               \
        std::span< const index_t >, const Edge& ) const

        MORVEL_MACRO_TRIANGLE_PAINTING( 2 );
        MORVEL_MACRO_TRIANGLE_PAINTING( 3 );
#undef MORVEL_MACRO_TRIANGLE_PAINTING
    } // namespace detail
} // namespace morvel
