/*
 * Turns what a FrontalRemesher left uncovered into results once the front stops.
 * macro_edges_cycles links the open macro edges (those with an output triangle on one side only)
 * into chains and splits the chains into cycles. For each cycle, compute_remaining floods the
 * uncovered, active background triangles beside it into a fresh surface. When that finds nothing,
 * close_covered_cycle fills the cycle's polygon with output triangles instead. side_of_vertex and
 * the two create_remaining helpers decide which vertex and triangle copies a fresh surface holds,
 * and flooded triangles are marked in the graph with REMAINING_MARK.
 */
#include <fenwold/surface/common/internal/frontal_impl.hpp>

#include <algorithm>
#include <deque>

#include <fenwold/surface/common/internal/polygon_fill.hpp>
#include <fenwold/surface/common/internal/sort_unique.hpp>

namespace morvel
{
    namespace detail
    {
        namespace
        {
            /// "triangle info" of a background triangle copied into a
            /// remaining surface: covered for every later cycle.
            constexpr index_t REMAINING_MARK = NO_ID - 1;
        } // namespace

        // Regions are gathered and fills are made before common_output moves the output surface
        // out, so every triangle close_covered_cycle adds is already in the surface handed over.
        template < index_t dimension >
        RemeshedSurface< dimension >
        FrontalRemesher< dimension >::Impl::get_result()
        {
            std::vector< RemainingSurface< dimension > > regions;
            bool closed{ false };
            // Each cycle either yields a remaining surface, is closed with output triangles, or is
            // left as it is when neither applies.
            for( const auto& cycle : macro_edges_cycles() )
            {
                if( auto remaining = compute_remaining( cycle ) )
                {
                    regions.push_back( std::move( *remaining ) );
                }
                else if( close_covered_cycle( cycle ) )
                {
                    closed = true;
                }
            }
            if( closed )
            {
                // Computed once for all the triangles the fills added, not once per closed cycle.
                remesher.remeshed_builder().compute_polygon_adjacencies();
            }
            auto result = remesher.common_output();
            for( auto& region : regions )
            {
                result.remaining.push_back( std::move( region ) );
            }
            return result;
        }

        template < index_t dimension >
        bool FrontalRemesher< dimension >::Impl::close_covered_cycle(
            std::span< const index_t > cycle )
        {
            // Each macro edge must end where the next one starts, with the last wrapping round to
            // the first. Its start must have an output vertex, and it and each of its background
            // edges must lie off the surface border. Example: a cycle a→b, b→c, c→d, d→a whose
            // starts have output vertices 7, 3, 9, 5 gives the polygon 7, 3, 9, 5, and
            // polygon_fill's local indices 0..3 are mapped back through corners. Every failing
            // test returns false before anything is created.
            std::vector< index_t > corners;
            corners.reserve( cycle.size() );
            for( index_t k = 0; k < cycle.size(); k++ )
            {
                const auto [start, end] = graph.macro_edge_vertices( cycle[k] );
                const auto next = graph.macro_edge_vertices(
                    cycle[( k + 1 ) % cycle.size()] );
                const auto corner = graph.output_vertex( start );
                if( end != next.first || corner == NO_ID
                    || graph.is_macro_edge_on_boder( cycle[k] ) )
                {
                    return false;
                }
                // Along the surface's border there is no gap to close.
                for( const auto& step :
                    graph.macro_edge_path( end, start, cycle[k] ) )
                {
                    if( !background.polygon_adjacent( step.edge ) )
                    {
                        return false;
                    }
                }
                corners.push_back( corner );
            }
            auto distinct = corners;
            sort_unique( distinct );
            // A repeated output vertex would make the polygon touch itself, and fewer than three
            // distinct vertices make no triangle.
            if( distinct.size() < 3 || distinct.size() != corners.size() )
            {
                return false;
            }
            const auto& output = remesher.remeshed();
            std::vector< Point< dimension > > points;
            points.reserve( corners.size() );
            for( const auto corner : corners )
            {
                points.push_back( output.point( corner ) );
            }
            // The polygon runs along each macro edge from start to end, the
            // way the triangle on its open side does.
            for( const auto& triangle : polygon_fill< dimension >( points ) )
            {
                remesher.remeshed_builder().create_triangle(
                    { corners[triangle[0]], corners[triangle[1]],
                        corners[triangle[2]] } );
            }
            return true;
        }

        template < index_t dimension >
        auto FrontalRemesher< dimension >::Impl::macro_edges_cycles() const
            -> Cycles
        {
            // Open macro edges are those whose second output triangle is NO_ID. successors lists
            // them by start vertex, so a chain can step from one edge's end to the next edge
            // leaving that vertex.
            const auto nb_edges = graph.nb_macro_edges();
            // Ids are visited ascending, so each list is ascending too.
            absl::flat_hash_map< index_t, absl::InlinedVector< index_t, 1 > >
                successors;
            std::vector< index_t > open;
            for( index_t id = 0; id < nb_edges; id++ )
            {
                if( graph.output_triangles( id ).second == NO_ID )
                {
                    open.push_back( id );
                    successors[graph.macro_edge_vertices( id ).first].push_back(
                        id );
                }
            }
            Cycles cycles;
            std::vector< bool > visited( nb_edges, false );
            // Chains start from the lowest unvisited open id, and every open macro edge lands in
            // exactly one chain.
            for( const auto first : open )
            {
                if( visited[first] )
                {
                    continue;
                }
                std::vector< index_t > chain;
                auto current = first;
                for( index_t budget = MAX_CYCLE_LENGTH;; )
                {
                    visited[current] = true;
                    chain.push_back( current );
                    const auto current_ends =
                        graph.macro_edge_vertices( current );
                    const auto back = current_ends.first;
                    // An end vertex that starts no open macro edge (a
                    // border stretch cut by the chain limit of the initial
                    // front) ends the chain like a visited successor does.
                    const auto next = successors.find( current_ends.second );
                    if( next == successors.end() )
                    {
                        break;
                    }
                    const auto& candidates = next->second;
                    // Where a side of a line inside the surface leaves the
                    // vertex, the chain takes it rather than an open macro
                    // edge beyond the line, which bounds the other side's
                    // region; it goes back the way it came only when
                    // nothing else leaves the vertex.
                    const bool beside_line = std::any_of( candidates.begin(),
                        candidates.end(), [this]( index_t id ) {
                            return is_internal_macro_edge( id );
                        } );
                    // With no internal candidate, every rank is 0 and the lowest unvisited id
                    // wins. Otherwise the ranks are: internal and not going back 0, non-internal
                    // and not going back 1, internal going back to `back` 2, non-internal going
                    // back 3. Only a strictly lower rank replaces the choice, so ties go to the
                    // lower id.
                    const auto rank = [&]( index_t id ) {
                        if( !beside_line )
                        {
                            return 0;
                        }
                        return ( graph.macro_edge_vertices( id ).second == back
                                       ? 2
                                       : 0 )
                               + ( is_internal_macro_edge( id ) ? 0 : 1 );
                    };
                    auto unvisited = candidates.end();
                    int best_rank{ 0 };
                    for( auto it = candidates.begin(); it != candidates.end();
                         ++it )
                    {
                        if( visited[*it] )
                        {
                            continue;
                        }
                        const auto it_rank = rank( *it );
                        if( unvisited == candidates.end()
                            || it_rank < best_rank )
                        {
                            unvisited = it;
                            best_rank = it_rank;
                        }
                    }
                    if( unvisited == candidates.end() )
                    {
                        break;
                    }
                    // budget drops once per edge followed after the first, so a chain holds at
                    // most MAX_CYCLE_LENGTH edges, and the edges past the cap start a later chain.
                    if( --budget == 0 )
                    {
                        warn_bound_reached( surface,
                            "[FrontalRemesher::macro_edges_cycles]",
                            "a chain of open macro edges reached ",
                            MAX_CYCLE_LENGTH,
                            "; the next ones start chains of their own" );
                        break;
                    }
                    current = *unvisited;
                }

                // Split off every loop that closes at a vertex the chain has
                // already passed, in the order they close.
                absl::flat_hash_map< index_t, index_t > position;
                // Example: the chain a→b, b→c, c→d, d→b, b→a meets start b again at index 4, so
                // edges 1..3 (b→c, c→d, d→b) become a cycle and their starts leave position. The
                // rest, a→b and b→a, becomes the last cycle.
                std::vector< bool > used( chain.size(), false );
                for( index_t i = 0; i < chain.size(); i++ )
                {
                    const auto start =
                        graph.macro_edge_vertices( chain[i] ).first;
                    const auto seen = position.find( start );
                    if( seen != position.end() )
                    {
                        std::vector< index_t > cycle;
                        for( auto k = seen->second; k < i; k++ )
                        {
                            if( used[k] )
                            {
                                continue;
                            }
                            position.erase(
                                graph.macro_edge_vertices( chain[k] ).first );
                            cycle.push_back( chain[k] );
                            used[k] = true;
                        }
                        cycles.push_back( std::move( cycle ) );
                    }
                    position.try_emplace( start, i );
                }
                std::vector< index_t > rest;
                for( index_t i = 0; i < chain.size(); i++ )
                {
                    if( !used[i] )
                    {
                        rest.push_back( chain[i] );
                    }
                }
                // The edges no loop took form the last cycle. It can be an open stretch, or empty
                // when every edge went into a loop; an empty cycle yields no region and closes
                // nothing.
                cycles.push_back( std::move( rest ) );
            }
            return cycles;
        }

        // Names the side of the internal lines through `vertex` on which `triangle` lies. It turns
        // round the vertex both ways from `triangle`, stopping at the border, at an edge on an
        // internal line, or on coming back to `triangle`, and returns the smallest triangle id it
        // met, so every triangle of that sector gets the same answer. NO_ID when no triangle is
        // given or the vertex is on no internal line, so such a vertex has one key only.
        template < index_t dimension >
        index_t FrontalRemesher< dimension >::Impl::side_of_vertex(
            index_t triangle, index_t vertex ) const
        {
            if( triangle == NO_ID || !is_vertex_on_internal_line( vertex ) )
            {
                return NO_ID;
            }
            // Local index of `vertex` in the polygon; 0 if it is not a corner.
            const auto corner_of = [&]( index_t polygon ) {
                for( const local_index_t v : { 0, 1, 2 } )
                {
                    if( background.polygon_vertex( { polygon, v } ) == vertex )
                    {
                        return v;
                    }
                }
                return local_index_t{ 0 };
            };
            auto smallest = triangle;
            // Turning across the edges leaving the vertex, then across those
            // entering it; no fan holds more triangles than the background.
            for( const bool leaving : { true, false } )
            {
                auto current = triangle;
                for( index_t step = 0; step < background.nb_polygons(); step++ )
                {
                    const auto corner = corner_of( current );
                    // Edge `corner` runs from the vertex to the next corner, and edge (corner + 2)
                    // % 3 runs from the previous corner into it. Example: with the vertex at
                    // corner 1, the edges are 1 leaving and 0 entering.
                    const PolygonEdge crossed{ current,
                        static_cast< local_index_t >(
                            leaving ? corner : ( corner + 2 ) % 3 ) };
                    const auto across =
                        background.polygon_adjacent_edge( crossed );
                    if( !across || across->polygon == triangle
                        || is_edge_on_internal_line( crossed ) )
                    {
                        break;
                    }
                    current = across->polygon;
                    smallest = std::min( smallest, current );
                }
            }
            return smallest;
        }

        template < index_t dimension >
        index_t FrontalRemesher< dimension >::Impl::create_remaining_vertex(
            TriangulatedSurfaceBuilder< dimension >& builder,
            VertexCopies& vertices, index_t vertex, index_t triangle ) const
        {
            // Copies are keyed by (vertex, side) and numbered in creation order, the same order in
            // which the builder creates points. In the fresh surface compute_remaining builds, a
            // copy's number is therefore its vertex index. Example: the first key gets 0 and the
            // next new key 1, while a key met again returns its number and creates no point.
            const auto [entry, inserted] = vertices.try_emplace(
                std::pair{ vertex, side_of_vertex( triangle, vertex ) },
                static_cast< index_t >( vertices.size() ) );
            if( inserted )
            {
                builder.create_point( background.point( vertex ) );
            }
            return entry->second;
        }

        template < index_t dimension >
        index_t FrontalRemesher< dimension >::Impl::create_remaining_triangle(
            TriangulatedSurfaceBuilder< dimension >& builder,
            IndexMap& triangles, VertexCopies& vertices,
            index_t triangle ) const
        {
            // Triangle copies are numbered the same way, so the number is the triangle's index in
            // the builder. Corners keep the background order, so local edge e of a copy matches
            // edge e of the background triangle, and each corner's side is taken from this
            // triangle.
            const auto [entry, inserted] = triangles.try_emplace(
                triangle, static_cast< index_t >( triangles.size() ) );
            if( inserted )
            {
                std::array< index_t, 3 > copies;
                const auto corners = background.triangle_vertices( triangle );
                for( const local_index_t v : { 0, 1, 2 } )
                {
                    copies[v] = create_remaining_vertex(
                        builder, vertices, corners[v], triangle );
                }
                builder.create_triangle( copies );
            }
            return entry->second;
        }

        template < index_t dimension >
        std::optional< RemainingSurface< dimension > >
        FrontalRemesher< dimension >::Impl::compute_remaining(
            std::span< const index_t > cycle )
        {
            RemainingSurface< dimension > result;
            result.mesh = TriangulatedSurface< dimension >::create();
            auto builder =
                TriangulatedSurfaceBuilder< dimension >::create( *result.mesh );
            VertexCopies vertices;
            IndexMap triangles;
            // Vertices of the cycle where the region touches covered
            // triangles.
            std::vector< index_t > context;
            std::deque< index_t > stack;
            const auto is_covered = [this]( index_t triangle ) {
                return graph.is_macro_triangle( triangle );
            };

            // cycle_vertices gets one list per macro edge: the copy of `end`, then the far vertex
            // of each background step walked from `end` to `start`.
            result.cycle_vertices.reserve( cycle.size() );
            for( const auto id : cycle )
            {
                const auto [start, end] = graph.macro_edge_vertices( id );
                auto& path = result.cycle_vertices.emplace_back();
                const auto own_side = is_internal_macro_edge( id );
                for( const auto& step :
                    graph.macro_edge_path( end, start, id ) )
                {
                    const std::array< index_t, 2 > ends{
                        background.polygon_edge_vertex( step.edge, 0 ),
                        background.polygon_edge_vertex( step.edge, 1 )
                    };
                    // The triangle facing the region: the step's own triangle for an internal
                    // macro edge, otherwise the triangle across the step edge, or the own triangle
                    // when the step edge is on the border.
                    const auto outer =
                        own_side ? step.edge.polygon
                                 : background.polygon_adjacent( step.edge )
                                       .value_or( step.edge.polygon );
                    if( path.empty() )
                    {
                        path.push_back( create_remaining_vertex(
                            *builder, vertices, end, outer ) );
                    }
                    std::array< index_t, 2 > copies;
                    for( const local_index_t v : { 0, 1 } )
                    {
                        copies[v] = create_remaining_vertex(
                            *builder, vertices, ends[v], outer );
                    }
                    // The far vertex of the step, as graph.far_vertex
                    // reads it.
                    path.push_back( copies[step.opposite ? 1 : 0] );
                    // Covered outer triangles record both step-edge vertices as contact points,
                    // and uncovered ones seed the flood.
                    if( is_covered( outer ) )
                    {
                        context.insert(
                            context.end(), ends.begin(), ends.end() );
                    }
                    else
                    {
                        stack.push_back( outer );
                    }
                }
                // A macro edge with no background step still contributes its end vertex, with no
                // side.
                if( path.empty() )
                {
                    path.push_back( create_remaining_vertex(
                        *builder, vertices, end, NO_ID ) );
                }
            }

            // Depth-first flood, taking from the back of the deque; covered and inactive triangles
            // are dropped when popped.
            while( !stack.empty() )
            {
                const auto triangle = stack.back();
                stack.pop_back();
                if( is_covered( triangle )
                    || !modifier.is_triangle_active( triangle ) )
                {
                    continue;
                }
                // Marking a triangle before its neighbours are looked at lets a neighbour copied
                // later see it as REMAINING_MARK and link to it instead of pushing it again.
                graph.set_output_triangle( triangle, REMAINING_MARK );
                const auto copy = create_remaining_triangle(
                    *builder, triangles, vertices, triangle );
                for( const local_index_t e : { 0, 1, 2 } )
                {
                    const PolygonEdge edge{ triangle, e };
                    // The flood never crosses a background edge that carries a macro edge, so the
                    // region is bounded by macro edges and the border.
                    if( graph.last_macro_edge_id( edge ) != NO_ID )
                    {
                        continue;
                    }
                    const auto across =
                        background.polygon_adjacent_edge( edge );
                    if( !across )
                    {
                        continue;
                    }
                    const auto info = graph.output_triangle( across->polygon );
                    if( info == REMAINING_MARK )
                    {
                        // Both triangles are copied in this flood, so their copies are linked both
                        // ways with the background's local edge indices.
                        const auto other = triangles.at( across->polygon );
                        builder->set_polygon_adjacent( { copy, e }, other );
                        builder->set_polygon_adjacent(
                            { other, across->edge }, copy );
                    }
                    else if( info == NO_ID )
                    {
                        // Only triangles with no output triangle are pushed; triangles with
                        // another output triangle are covered and stay out.
                        stack.push_back( across->polygon );
                    }
                }
            }
            if( result.mesh->nb_polygons() == 0 )
            {
                // Nothing uncovered and active was reached, so the vertex copies made above go
                // away with the mesh, and get_result may close the cycle instead.
                return std::nullopt;
            }

            // Sorted, so that the copies do not depend on hash order.
            sort_unique( context );
            // Every background triangle round a contact vertex that is not yet in the region,
            // covered ones included, is copied and listed by its copy index as an outer triangle.
            // These triangles get no mark in the graph.
            for( const auto vertex : context )
            {
                for( const auto& corner :
                    background.polygons_around_vertex( vertex ) )
                {
                    if( !triangles.contains( corner.polygon ) )
                    {
                        result.outer_triangles.push_back(
                            create_remaining_triangle( *builder, triangles,
                                vertices, corner.polygon ) );
                    }
                }
            }

            result.remeshed_vertices.assign( vertices.size(), NO_ID );
            result.background_vertices.assign( vertices.size(), NO_ID );
            // For each copy: its background vertex, and that vertex's output vertex (NO_ID when it
            // has none). Both side copies of one vertex on an internal line map to the same
            // values.
            for( const auto& [key, copy] : vertices )
            {
                result.background_vertices[copy] = key.first;
                result.remeshed_vertices[copy] =
                    graph.output_vertex( key.first );
            }
            // Run after the outer triangles are added, since the flood's own links do not cover
            // them.
            builder->compute_polygon_adjacencies();
            return result;
        }

        // The members above, for both dimensions.
#define MORVEL_REMAINING_SURFACES( d )                                         \
    template RemeshedSurface< d > FrontalRemesher< d >::Impl::get_result();    \
    template bool FrontalRemesher< d >::Impl::close_covered_cycle(             \
        std::span< const index_t > );                                          \
    template auto FrontalRemesher< d >::Impl::macro_edges_cycles()             \
        const->Cycles;                                                         \
    template std::optional< RemainingSurface< d > >                            \
        FrontalRemesher< d >::Impl::compute_remaining(                         \
            std::span< const index_t > );                                      \
    template index_t FrontalRemesher< d >::Impl::side_of_vertex(               \
        index_t, index_t ) const;                                              \
    template index_t FrontalRemesher< d >::Impl::create_remaining_vertex(      \
        TriangulatedSurfaceBuilder< d >&, VertexCopies&, index_t, index_t )    \
        const;                                                                 \
    template index_t FrontalRemesher< d >::Impl::create_remaining_triangle(    \
        TriangulatedSurfaceBuilder< d >&, IndexMap&, VertexCopies&, index_t )  \
        const

        // Explicit instantiations for both dimensions, so the template definitions can stay in
        // this file.
        MORVEL_REMAINING_SURFACES( 2 );
        MORVEL_REMAINING_SURFACES( 3 );
#undef MORVEL_REMAINING_SURFACES
    } // namespace detail
} // namespace morvel
