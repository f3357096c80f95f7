/*
 * Sets up and keeps the books of the advancing front on a background triangulated surface. Front
 * elements (macro edges) sit in a heap ordered by MacroEdge::operator<. The queue is seeded from
 * border chains, then from kept internal lines, or, when both give nothing, from one seed
 * triangle. As the front advances, output vertices and triangles are created and their adjacency
 * is set. Macro edges are recorded on the background half-edges they cover through the graph, and
 * each background vertex gets at most one output vertex. Most public FrontalRemesher methods
 * forward to Impl or its graph.
 */
#include <fenwold/surface/common/internal/frontal_impl.hpp>

#include <algorithm>
#include <array>
#include <cmath>

#include <calvex/modifier_common/snapping_detection.hpp>
#include <fenwold/surface/common/expected_elements.hpp>
#include <lumbra/basic/tolerances.hpp>
#include <lumbra/geometry/distance.hpp>

namespace morvel
{
    namespace detail
    {
        namespace
        {
            /// How much the background may grow while the front advances,
            /// as a factor of its size at the start.
            constexpr index_t BACKGROUND_GROWTH = 10;

            /// Background vertices and triangles a run adds per unit of
            /// area over the squared size: about 13 and 50 on spheres and
            /// boxes of 5k to 500k output triangles, rounded up so that the
            /// reservation covers the run's end.
            constexpr double BACKGROUND_VERTICES_PER_UNIT = 15;
            // Used by reserve_background: with 2,000 units, a background of 1,000 vertices and
            // 2,000 triangles reserves 1,000 + 15 × 2,000 = 31,000 vertices and 2,000 + 56 × 2,000
            // = 114,000 triangles.
            constexpr double BACKGROUND_TRIANGLES_PER_UNIT = 56;

            /// Caps of the reservation from that estimate, so that a metric
            /// far smaller at the samples than between them reserves at
            /// most about 1.0 GB of address space (41 bytes per triangle, 40
            /// per vertex), which costs no memory until written. A larger
            /// background grows by doubling past them.
            constexpr double MAX_RESERVED_VERTICES = 1U << 23;
            // 1U << 23 is 8,388,608 vertices and 1U << 24 is 16,777,216 triangles; at 40 and 41
            // bytes each that is about 0.34 GB plus 0.69 GB.
            constexpr double MAX_RESERVED_TRIANGLES = 1U << 24;

            /// a < b, with NaN above everything.
            bool is_shorter( double a, double b )
            {
                // `a` is tested first, so two NaNs are each not shorter than the other and a NaN
                // is never shorter than a number; the order stays strict weak, as the heap
                // functions need.
                if( std::isnan( a ) )
                {
                    return false;
                }
                if( std::isnan( b ) )
                {
                    return true;
                }
                return a < b;
            }
        } // namespace

        // The sides are the target, bounded to at most twice the length and at least half the
        // length plus a quarter of the target. Example: length 1, target 1 gives sides 1 and
        // height sqrt(0.75) ≈ 0.866; length 1, target 3 gives sides 2 and height sqrt(3.75) ≈
        // 1.94; length 2, target 1 gives sides 1.25 and height 0.75.
        double macro_edge_height( double length, double target )
        {
            const auto side =
                target > length
                    ? std::min( target, 2 * length )
                    : std::max( target, 0.5 * length + 0.25 * target );
            // For a non-negative target, `side` is at least half of `length` in both branches, so
            // the root is never taken of a negative number; length 0 gives height 0.
            return std::sqrt( side * side - 0.25 * length * length );
        }

        template < index_t dimension >
        MacroEdge< dimension >::MacroEdge(
            const FrontalRemesher< dimension >& remesher, index_t vertex0_in,
            index_t vertex1_in, BorderType type_in )
            : vertex0( vertex0_in ),
              vertex1( vertex1_in ),
              point0( remesher.background_mesh().point( vertex0_in ) ),
              point1( remesher.background_mesh().point( vertex1_in ) ),
              length( point_point_distance( point0, point1 ) ),
              target( remesher.metric().metric( ( point0 + point1 ) * 0.5 ) ),
              height( macro_edge_height( length, target ) ),
              type( type_in ),
              id( remesher.impl().graph.nb_macro_edges() )
        {
        }

        template < index_t dimension >
        bool MacroEdge< dimension >::operator<( const MacroEdge& other ) const
        {
            // Across types this returns true only when this record is inner and the other is
            // border, so std::push_heap, which keeps the greatest at the front, puts border
            // records first.
            if( type != other.type )
            {
                return type != BorderType::border;
            }
            // Arguments are swapped on purpose: a record of length 2 is "less" than one of length
            // 1, so the shortest edge of a type is popped first.
            return is_shorter( other.length, length );
        }

        template < index_t dimension >
        FrontalRemesher< dimension >::FrontalRemesher(
            const TriangulatedSurface< dimension >& background,
            TriangulatedSurfaceBuilder< dimension >& builder,
            const Metric< dimension >& metric,
            std::span< const index_t > lock_vertices )
            : RemeshAlgo< dimension >( metric, lock_vertices ),
              impl_( std::make_unique< Impl >( *this, background, builder ) )
        {
        }

        // The graph's attributes live on the background, which outlives the remesher, so they are
        // deleted here explicitly.
        template < index_t dimension >
        FrontalRemesher< dimension >::~FrontalRemesher()
        {
            impl_->graph.delete_attributes();
        }

        template < index_t dimension >
        auto FrontalRemesher< dimension >::impl() -> Impl&
        {
            return *impl_;
        }

        template < index_t dimension >
        auto FrontalRemesher< dimension >::impl() const -> const Impl&
        {
            return *impl_;
        }

        template < index_t dimension >
        const TriangulatedSurface< dimension >&
        FrontalRemesher< dimension >::background_mesh() const
        {
            return impl_->background;
        }

        // These queries, down to find_macro_edge_path, forward to the macro edge graph; only
        // is_edge_on_internal_side goes through Impl, which first checks whether any internal line
        // was queued.
        template < index_t dimension >
        bool FrontalRemesher< dimension >::is_macro_vertex(
            index_t vertex ) const
        {
            return impl_->graph.is_macro_vertex( vertex );
        }

        template < index_t dimension >
        bool FrontalRemesher< dimension >::is_macro_triangle(
            index_t triangle ) const
        {
            return impl_->graph.is_macro_triangle( triangle );
        }

        template < index_t dimension >
        bool FrontalRemesher< dimension >::is_edge_on_internal_side(
            const PolygonEdge& edge ) const
        {
            return impl_->is_edge_on_internal_side( edge );
        }

        template < index_t dimension >
        std::optional< index_t >
        FrontalRemesher< dimension >::is_edge_on_macro_edge(
            const PolygonEdge& edge ) const
        {
            return impl_->graph.is_edge_on_macro_edge( edge );
        }

        template < index_t dimension >
        index_t FrontalRemesher< dimension >::last_macro_edge_id(
            const PolygonEdge& edge ) const
        {
            return impl_->graph.last_macro_edge_id( edge );
        }

        template < index_t dimension >
        std::optional< index_t >
        FrontalRemesher< dimension >::last_active_macro_edge_id(
            const PolygonEdge& edge, index_t id ) const
        {
            return impl_->graph.last_active_macro_edge_id( edge, id );
        }

        template < index_t dimension >
        std::vector< index_t > FrontalRemesher< dimension >::active_macro_edges(
            const PolygonEdge& edge ) const
        {
            return impl_->graph.active_macro_edges( edge );
        }

        template < index_t dimension >
        std::vector< index_t > FrontalRemesher< dimension >::all_macro_edges(
            const PolygonEdge& edge ) const
        {
            return impl_->graph.all_macro_edges( edge );
        }

        template < index_t dimension >
        auto
        FrontalRemesher< dimension >::find_edges_around_vertex_on_macro_edge(
            index_t id, index_t vertex ) const -> Steps
        {
            return impl_->graph.find_edges_around_vertex_on_macro_edge(
                id, vertex );
        }

        template < index_t dimension >
        std::optional< OrientedPolygonEdge >
        FrontalRemesher< dimension >::find_next_edge_on_macro_edge(
            const OrientedPolygonEdge& step, index_t id ) const
        {
            return impl_->graph.find_next_edge_on_macro_edge( step, id );
        }

        template < index_t dimension >
        std::vector< OrientedPolygonEdge >
        FrontalRemesher< dimension >::macro_edge_path(
            index_t from, index_t to, index_t id ) const
        {
            return impl_->graph.macro_edge_path( from, to, id );
        }

        template < index_t dimension >
        std::optional< std::vector< OrientedPolygonEdge > >
        FrontalRemesher< dimension >::find_macro_edge_path(
            index_t from, index_t to, index_t id ) const
        {
            return impl_->graph.find_macro_edge_path( from, to, id );
        }

        // Point on segment p0–p1 lying at `distance` from `reference`, found by linear
        // interpolation of the distances to the two ends.
        template < index_t dimension >
        Point< dimension > FrontalRemesher< dimension >::target_point(
            const Point< dimension >& p0, const Point< dimension >& p1,
            const Point< dimension >& reference, double distance )
        {
            // Degenerate segment: there is nothing to interpolate, so the end is returned.
            if( point_point_distance( p0, p1 ) < POINT_TOLERANCE )
            {
                return p1;
            }
            const auto d0 = point_point_distance( reference, p0 );
            const auto d1 = point_point_distance( reference, p1 );
            // A distance that grows by less than a point's size does not grow.
            if( d1 - d0 < POINT_TOLERANCE )
            {
                return p1;
            }
            // Example: d0 = 1, d1 = 3 and distance 2 give t = 0.5, the midpoint of p0 and p1.
            const auto t = ( distance - d0 ) / ( d1 - d0 );
            return p0 + ( p1 - p0 ) * t;
        }

        template < index_t dimension >
        std::optional< std::pair< index_t, Point< dimension > > >
        FrontalRemesher< dimension >::should_snap_on_macro_edge(
            index_t triangle, const Point< dimension >& point ) const
        {
            return impl_->should_snap_on_macro_edge( triangle, point );
        }

        // `modifier` edits the background through the builder; `graph` reads the background and
        // follows the modifier's edits.
        template < index_t dimension >
        FrontalRemesher< dimension >::Impl::Impl(
            FrontalRemesher< dimension >& owner,
            const TriangulatedSurface< dimension >& background_in,
            TriangulatedSurfaceBuilder< dimension >& builder )
            : remesher( owner ),
              background( background_in ),
              background_builder( builder ),
              modifier( background_in, builder ),
              graph( background_in, modifier )
        {
        }

        // Must run before the queue is built, since the graph's polygon attributes hold macro edge
        // information and output triangles.
        template < index_t dimension >
        void FrontalRemesher< dimension >::Impl::initialize_attributes()
        {
            // Room for the background to grow to BACKGROUND_GROWTH (10) times its vertex and
            // polygon counts before an attribute has to reallocate.
            background.vertex_attribute_manager().reserve(
                BACKGROUND_GROWTH * background.nb_vertices() );
            background.polygon_attribute_manager().reserve(
                BACKGROUND_GROWTH * background.nb_polygons() );
            graph.create_polygon_attributes();
            reserve_background();
        }

        template < index_t dimension >
        void FrontalRemesher< dimension >::Impl::reserve_background()
        {
            // Output triangles to come, in units of area over the squared
            // size (about two triangles each).
            const auto units =
                expected_elements( background, remesher.metric() );
            // Adds the estimate to what already exists and clamps it to the cap before the
            // conversion, so a huge unit count cannot overflow index_t.
            const auto estimate = [&units]( index_t now, double per_unit,
                                      double cap ) {
                return static_cast< index_t >(
                    std::min( now + per_unit * units, cap ) );
            };
            background_builder.reserve(
                estimate( background.nb_vertices(),
                    BACKGROUND_VERTICES_PER_UNIT, MAX_RESERVED_VERTICES ),
                estimate( background.nb_polygons(),
                    BACKGROUND_TRIANGLES_PER_UNIT, MAX_RESERVED_TRIANGLES ) );
        }

        // Gives one group of corners around `vertex` a new background vertex at the same place and
        // returns it; the other corners stay on `vertex`.
        template < index_t dimension >
        index_t FrontalRemesher< dimension >::Impl::process_component(
            index_t vertex, std::span< const PolygonVertex > component,
            std::span< const PolygonVertex > all )
        {
            const auto created =
                background_builder.create_point( background.point( vertex ) );
            // The copy stands where the vertex stands: it keeps its values,
            // or points later inserted beside it would be pulled towards the
            // default value.
            copy_vertex_values( vertex, created );
            // After the replacement, `vertex` is re-associated with the first corner of `all` that
            // is not in `component`, so it still refers to a corner it keeps; when every corner is
            // in the component, no association is made.
            background_builder.replace_vertex( vertex, created );
            for( const auto& corner : all )
            {
                if( std::find( component.begin(), component.end(), corner )
                    == component.end() )
                {
                    background_builder.associate_polygon_vertex_to_vertex(
                        corner, vertex );
                    break;
                }
            }
            return created;
        }

        // Gives `to` the attribute values of `from` in two ways: a plain assignment, then an
        // interpolation from `from` alone with weight 1.
        template < index_t dimension >
        void FrontalRemesher< dimension >::Impl::copy_vertex_values(
            index_t from, index_t to )
        {
            auto& attributes = background.vertex_attribute_manager();
            attributes.assign_value( from, to );
            const std::array< index_t, 1 > itself{ from };
            const std::array< double, 1 > whole{ 1. };
            attributes.interpolate_value( to, itself, whole );
        }

        // Queues, in order: one border macro edge per border chain between macro vertices, then
        // the chains along kept internal lines, and only when both give nothing, the three sides
        // of one seed triangle.
        template < index_t dimension >
        void FrontalRemesher< dimension >::Impl::initialize_queue()
        {
            for_each_edge_from_macro_vertex( [&]( const PolygonEdge& edge,
                                                 index_t start ) {
                if( !background.is_edge_on_border( edge ) )
                {
                    return;
                }
                // The id the next registered macro edge will get; add_queue_element registers
                // exactly one, so this id, written on every edge of the chain, is the one that
                // edge gets.
                const auto id = graph.nb_macro_edges();
                auto current = edge;
                index_t end{ NO_ID };
                // Walks the border from a macro vertex until the next macro vertex, for at most
                // MAX_BORDER_CHAIN_EDGES edges.
                for( index_t step = 0; step < MAX_BORDER_CHAIN_EDGES; step++ )
                {
                    graph.add_macro_edge_info( current, id );
                    current = background.next_on_border( current );
                    end = background.polygon_vertex( PolygonVertex{ current } );
                    if( graph.is_macro_vertex( end ) )
                    {
                        break;
                    }
                }
                // The bound was hit: the chain ends at a vertex that is not a macro vertex;
                // add_queue_element then registers it as the end of a macro edge.
                if( !graph.is_macro_vertex( end ) )
                {
                    warn_bound_reached( surface,
                        "[FrontalRemesher::initialize_queue]",
                        "a border chain reached ", MAX_BORDER_CHAIN_EDGES,
                        " edges; its end vertex ", end,
                        " becomes a macro vertex" );
                }
                add_queue_element( start, end, NO_ID, BorderType::border );
            } );
            queue_internal_chains();
            // A non-empty queue means the front already has a start; the seed below is only for a
            // surface with neither border chains nor kept internal lines.
            if( !queue.empty() )
            {
                return;
            }
            const auto nb_triangles = background.nb_polygons();
            for( index_t triangle = 0; triangle < nb_triangles; triangle++ )
            {
                if( !modifier.is_triangle_active( triangle ) )
                {
                    continue;
                }
                // The first active triangle becomes the seed; its three output vertices are
                // created unlocked.
                const auto vertices = background.triangle_vertices( triangle );
                std::array< index_t, 3 > outputs;
                for( const local_index_t v : { 0, 1, 2 } )
                {
                    outputs[v] = add_remeshed_point( vertices[v], false );
                }
                const auto seed =
                    remesher.remeshed_builder().create_triangle( outputs );
                graph.set_output_triangle( triangle, seed );
                // Each side runs against the seed's own orientation, so
                // that the region still to fill lies on its left.
                typename MacroEdgeGraph< dimension >::EdgeInfo seed_info;
                // Local edge e runs from vertex e to vertex e + 1, so seed_info[e] holds the id of
                // the macro edge running over it the other way.
                seed_info[0].push_back( add_queue_element(
                    vertices[1], vertices[0], seed, BorderType::inner ) );
                seed_info[1].push_back( add_queue_element(
                    vertices[2], vertices[1], seed, BorderType::inner ) );
                seed_info[2].push_back( add_queue_element(
                    vertices[0], vertices[2], seed, BorderType::inner ) );
                graph.edge_info->set_value( triangle, std::move( seed_info ) );
                // Only one seed: the loop stops after the first active triangle. With no active
                // triangle the queue stays empty.
                return;
            }
        }

        // Calls `visit` on each half-edge of each active triangle whose start vertex is a macro
        // vertex; the triangle count is read once, so triangles added during the visits are not
        // seen.
        template < index_t dimension >
        template < typename Visit >
        void
        FrontalRemesher< dimension >::Impl::for_each_edge_from_macro_vertex(
            const Visit& visit )
        {
            const auto nb_triangles = background.nb_polygons();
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
                        background.polygon_vertex( PolygonVertex{ edge } );
                    if( graph.is_macro_vertex( start ) )
                    {
                        visit( edge, start );
                    }
                }
            }
        }

        // Queues one macro edge per half-edge chain along a kept internal line. The ids they get
        // form the range [first_internal_id, end_internal_id), by which later queries recognise
        // internal lines.
        template < index_t dimension >
        void FrontalRemesher< dimension >::Impl::queue_internal_chains()
        {
            // An empty range means no internal line, and every internal query answers false.
            first_internal_id = graph.nb_macro_edges();
            end_internal_id = first_internal_id;
            if( internal_edges.empty() )
            {
                return;
            }
            // Renumbered through the collapses of the preparation.
            absl::flat_hash_set< std::pair< index_t, index_t > > internal;
            // Each kept edge is stored in both orientations, so a line is found whichever way a
            // half-edge runs along it.
            internal.reserve( 2 * internal_edges.size() );
            for( const auto& [a, b] : internal_edges )
            {
                const auto u = modifier.updated_vertex( a );
                const auto v = modifier.updated_vertex( b );
                // Both ends collapsed into one vertex: the edge no longer exists and is dropped.
                if( u != v )
                {
                    internal.emplace( u, v );
                    internal.emplace( v, u );
                }
            }
            // A line between macro vertices A and B is found once from each end, along opposite
            // half-edges, so each side of it gets its own macro edge.
            for_each_edge_from_macro_vertex(
                [&]( const PolygonEdge& edge, index_t start ) {
                    if( background.is_edge_on_border( edge ) )
                    {
                        return;
                    }
                    const auto chain = internal_chain( edge, internal );
                    if( chain.empty() )
                    {
                        return;
                    }
                    const auto id = graph.nb_macro_edges();
                    for( const auto& step : chain )
                    {
                        graph.add_macro_edge_info( step, id );
                    }
                    // End vertex of the chain: the start of the half-edge that follows the chain's
                    // last half-edge in its triangle.
                    const auto end = background.polygon_vertex( PolygonVertex{
                        background.next_polygon_edge( chain.back() ) } );
                    // Queued as border type, so internal lines rank with the surface border, ahead
                    // of inner macro edges.
                    add_queue_element( start, end, NO_ID, BorderType::border );
                } );
            end_internal_id = graph.nb_macro_edges();
        }

        // Half-edges along a kept internal line from `first` to the next macro vertex; empty when
        // the line stops, turns back or reaches the border before that, or runs past
        // MAX_BORDER_CHAIN_EDGES.
        template < index_t dimension >
        std::vector< PolygonEdge >
        FrontalRemesher< dimension >::Impl::internal_chain(
            const PolygonEdge& first,
            const absl::flat_hash_set< std::pair< index_t, index_t > >&
                internal ) const
        {
            const auto vertex_at = [this]( const PolygonEdge& edge ) {
                return background.polygon_vertex( PolygonVertex{ edge } );
            };
            std::vector< PolygonEdge > chain;
            auto current = first;
            auto previous = NO_ID;
            for( index_t step = 0; step < MAX_BORDER_CHAIN_EDGES; step++ )
            {
                const auto start = vertex_at( current );
                const auto end =
                    vertex_at( background.next_polygon_edge( current ) );
                // Fails on a half-edge not on the line, on a step that ends where the previous
                // step started, or on a border half-edge.
                if( !internal.contains( { start, end } ) || end == previous
                    || background.is_edge_on_border( current ) )
                {
                    return {};
                }
                chain.push_back( current );
                // Reaching any macro vertex closes the chain, even when the line goes on past it.
                if( graph.is_macro_vertex( end ) )
                {
                    return chain;
                }
                // The half-edge leaving `end` in the same direction lies on
                // the same side of the line.
                std::optional< PolygonEdge > next;
                // Among the half-edges leaving `end`, the first one that stays on the line and
                // does not go back to `start` is taken; where the line branches, which branch is
                // followed depends on the order of the corners.
                for( const auto& corner :
                    background.polygons_around_vertex( end ) )
                {
                    const PolygonEdge leaving{ corner };
                    const auto to =
                        vertex_at( background.next_polygon_edge( leaving ) );
                    if( to != start && internal.contains( { end, to } ) )
                    {
                        next = leaving;
                        break;
                    }
                }
                if( !next )
                {
                    return {};
                }
                previous = start;
                current = *next;
            }
            // Bound reached with no macro vertex: the chain is dropped, and the warning names the
            // surface when its id was set.
            warn_bound_reached( surface, "[FrontalRemesher::internal_chain]",
                "a chain along an internal line reached ",
                MAX_BORDER_CHAIN_EDGES,
                " edges without a macro vertex; the line is not kept there" );
            return {};
        }

        // True only for ids queued by queue_internal_chains.
        template < index_t dimension >
        bool FrontalRemesher< dimension >::Impl::is_internal_macro_edge(
            index_t id ) const
        {
            return id >= first_internal_id && id < end_internal_id;
        }

        template < index_t dimension >
        bool FrontalRemesher< dimension >::Impl::is_edge_on_internal_side(
            const PolygonEdge& edge ) const
        {
            // Shortcut when no internal line was queued, skipping the graph lookup.
            if( first_internal_id == end_internal_id )
            {
                return false;
            }
            const auto& ids = graph.macro_edges( edge );
            return std::any_of( ids.begin(), ids.end(),
                [this]( index_t id ) { return is_internal_macro_edge( id ); } );
        }

        // True when either side of the edge carries an internal macro edge; a border edge has no
        // twin, so only its own side is checked.
        template < index_t dimension >
        bool FrontalRemesher< dimension >::Impl::is_edge_on_internal_line(
            const PolygonEdge& edge ) const
        {
            if( is_edge_on_internal_side( edge ) )
            {
                return true;
            }
            const auto twin = background.polygon_adjacent_edge( edge );
            return twin && is_edge_on_internal_side( *twin );
        }

        template < index_t dimension >
        bool FrontalRemesher< dimension >::Impl::is_vertex_on_internal_line(
            index_t vertex ) const
        {
            if( first_internal_id == end_internal_id )
            {
                return false;
            }
            // The visitor returns true for an internal id; the answer is whatever
            // visit_macro_edges_around_vertex makes of that.
            return graph.visit_macro_edges_around_vertex( vertex,
                [this]( index_t id ) { return is_internal_macro_edge( id ); } );
        }

        // Makes sure both ends have output vertices, pushes the record on the heap and registers
        // the macro edge with `triangle` as its first output triangle (NO_ID for border edges).
        // Returns the new id.
        template < index_t dimension >
        index_t FrontalRemesher< dimension >::Impl::add_queue_element(
            index_t vertex0, index_t vertex1, index_t triangle,
            BorderType type )
        {
            add_remeshed_point( vertex0, false );
            add_remeshed_point( vertex1, false );
            // The record takes its id from the graph's current count, so it must be built before
            // register_macro_edge raises that count.
            queue.emplace_back( remesher, vertex0, vertex1, type );
            std::push_heap( queue.begin(), queue.end() );
            return graph.register_macro_edge( vertex0, vertex1, triangle );
        }

        // A macro edge whose second output triangle is set already has triangles on both sides and
        // needs no apex.
        template < index_t dimension >
        bool FrontalRemesher< dimension >::Impl::skip_queue_element(
            const Edge& edge ) const
        {
            return graph.output_triangles( edge.id ).second != NO_ID;
        }

        // std::pop_heap moves the greatest record, by operator<, to the back, where it is taken.
        template < index_t dimension >
        auto FrontalRemesher< dimension >::Impl::pop_queue_element() -> Edge
        {
            std::pop_heap( queue.begin(), queue.end() );
            auto top = std::move( queue.back() );
            queue.pop_back();
            return top;
        }

        // Builds the output triangle (vertex0, vertex1, apex) on `edge`, marks `triangles` as
        // covered by it, then closes or queues its two other sides: `first` runs vertex0 → apex
        // and `second` runs apex → vertex1.
        template < index_t dimension >
        void FrontalRemesher< dimension >::Impl::create_macro_triangle(
            const Edge& edge, const MacroEdgesInfo& first,
            const MacroEdgesInfo& second, std::span< const index_t > triangles )
        {
            const auto triangle = add_remeshed_triangle( edge );
            update_macro_triangle_info( triangles, triangle );
            update_macro_edge_info( first, triangle, edge.vertex0, edge.apex );
            update_macro_edge_info( second, triangle, edge.apex, edge.vertex1 );
        }

        // The new triangle becomes the second output triangle of `edge`, and it is linked to the
        // first one across vertex0–vertex1.
        template < index_t dimension >
        index_t FrontalRemesher< dimension >::Impl::add_remeshed_triangle(
            const Edge& edge )
        {
            add_remeshed_point( edge.apex, false );
            const auto triangle = remesher.remeshed_builder().create_triangle(
                { graph.output_vertex( edge.vertex0 ),
                    graph.output_vertex( edge.vertex1 ),
                    graph.output_vertex( edge.apex ) } );
            graph.set_second_triangle( edge.id, triangle );
            set_macro_edge_adjacency(
                edge.vertex1, edge.vertex0, triangle, edge.id );
            return triangle;
        }

        template < index_t dimension >
        void FrontalRemesher< dimension >::Impl::update_macro_triangle_info(
            std::span< const index_t > triangles, index_t triangle )
        {
            for( const auto covered : triangles )
            {
                graph.set_output_triangle( covered, triangle );
            }
        }

        // A side created for this triangle is queued as a new inner macro edge with this triangle
        // as its first one; a side that was already a macro edge gets this triangle as its second
        // and is linked.
        template < index_t dimension >
        void FrontalRemesher< dimension >::Impl::update_macro_edge_info(
            const MacroEdgesInfo& info, index_t triangle, index_t a, index_t b )
        {
            if( info.created )
            {
                add_queue_element( a, b, triangle, BorderType::inner );
                return;
            }
            graph.set_second_triangle( info.id, triangle );
            set_macro_edge_adjacency( a, b, triangle, info.id );
        }

        // Sets adjacency both ways between `triangle`, which holds the half-edge b → a, and the
        // macro edge's first triangle, which holds a → b. With no first triangle, as on border
        // macro edges, nothing is linked.
        template < index_t dimension >
        void FrontalRemesher< dimension >::Impl::set_macro_edge_adjacency(
            index_t a, index_t b, index_t triangle, index_t id )
        {
            const auto first = graph.output_triangles( id ).first;
            if( first == NO_ID )
            {
                return;
            }
            const auto output_a = graph.output_vertex( a );
            const auto output_b = graph.output_vertex( b );
            const auto& output = remesher.remeshed();
            auto& builder = remesher.remeshed_builder();
            // Looks up the half-edge from `start` to `end` in `from_triangle` and sets `across` as
            // its neighbour; when no such half-edge exists, nothing is set.
            const auto link = [&]( index_t from_triangle, index_t start,
                                  index_t end, index_t across ) {
                for( const local_index_t e : { 0, 1, 2 } )
                {
                    const PolygonEdge edge{ from_triangle, e };
                    if( output.polygon_edge_vertex( edge, 0 ) == start
                        && output.polygon_edge_vertex( edge, 1 ) == end )
                    {
                        builder.set_polygon_adjacent( edge, across );
                        return;
                    }
                }
            };
            // In add_remeshed_triangle a = vertex1 and b = vertex0, so the new triangle's
            // half-edge vertex0 → vertex1 is linked.
            link( triangle, output_b, output_a, first );
            link( first, output_a, output_b, triangle );
        }

        // True when `vertex` and at least one end of `edge` are on the background border.
        template < index_t dimension >
        bool FrontalRemesher< dimension >::Impl::has_border_border_edge(
            const Edge& edge, index_t vertex ) const
        {
            return background.is_vertex_on_border( vertex )
                   && ( background.is_vertex_on_border( edge.vertex0 )
                        || background.is_vertex_on_border( edge.vertex1 ) );
        }

        // Takes the id off every background half-edge on the macro edge's path, undoing
        // add_macro_edge_info.
        template < index_t dimension >
        void FrontalRemesher< dimension >::Impl::remove_macro_edge(
            const MacroEdgesInfo& info )
        {
            const auto path =
                graph.macro_edge_path( info.vertex0, info.vertex1, info.id );
            for( const auto& step : path )
            {
                graph.remove_macro_edge_info( step.edge, info.id );
            }
        }

        // Only sides that were created for the candidate are removed; existing macro edges are
        // kept.
        template < index_t dimension >
        void FrontalRemesher< dimension >::Impl::remove_macro_triangle(
            const MacroEdgesInfo& first, const MacroEdgesInfo& second )
        {
            if( first.created )
            {
                remove_macro_edge( first );
            }
            if( second.created )
            {
                remove_macro_edge( second );
            }
        }

        // Path of macro edge `id` from `from` to `to`, or nothing when the graph finds none.
        template < index_t dimension >
        auto FrontalRemesher< dimension >::Impl::macro_edges_info( index_t from,
            index_t to, index_t id ) const -> std::optional< MacroEdgesInfo >
        {
            const auto path = graph.find_macro_edge_path( from, to, id );
            if( !path )
            {
                return std::nullopt;
            }
            MacroEdgesInfo info{ id, from, to };
            for( const auto& step : *path )
            {
                const auto across =
                    background.polygon_adjacent_edge( step.edge );
                // Each half-edge is replaced by its twin across the path; a border half-edge has
                // none and is kept as it is.
                info.edges.push_back( across ? *across : step.edge );
            }
            return info;
        }

        template < index_t dimension >
        FrontalRemesher< dimension >::Impl::MacroPolygonEdge::MacroPolygonEdge(
            const OrientedPolygonEdge& step,
            const SurfaceMesh< dimension >& mesh )
            : edge( step.edge ),
              vertices{ mesh.polygon_edge_vertex( step.edge, 0 ),
                  mesh.polygon_edge_vertex( step.edge, 1 ) }
        {
            // Sorted, so the two orientations of one edge give the same vertex pair.
            std::sort( vertices.begin(), vertices.end() );
            // When `opposite` is set the twin is used; a border half-edge has no twin and keeps
            // its own edge, marked as border.
            if( step.opposite )
            {
                if( const auto across =
                        mesh.polygon_adjacent_edge( step.edge ) )
                {
                    edge = *across;
                }
                else
                {
                    border = true;
                }
            }
        }

        template < index_t dimension >
        std::optional< std::pair< index_t, Point< dimension > > >
        FrontalRemesher< dimension >::Impl::should_snap_on_macro_edge(
            index_t triangle, const Point< dimension >& point ) const
        {
            // `corner` is the triangle corner snapping_detection finds close to `point`, if any.
            const auto corner =
                snapping_detection( background, triangle, point );
            if( !corner )
            {
                return std::nullopt;
            }
            const auto vertex =
                background.polygon_vertex( PolygonVertex{ triangle, *corner } );
            // Returns the macro edge found by snap_on_vertex, which can be NO_ID, together with
            // the position of the corner's vertex.
            return std::pair{ snap_on_vertex( triangle, *corner ),
                background.point( vertex ) };
        }

        // Last macro edge on one of the two triangle edges at `corner`. Example: corner 0 checks
        // edge 0 (vertex 0 → 1) and edge 2 (vertex 2 → 0). For each edge the twin is tried before
        // the edge itself; the first id found is returned.
        template < index_t dimension >
        index_t FrontalRemesher< dimension >::Impl::snap_on_vertex(
            index_t triangle, local_index_t corner ) const
        {
            const std::array< PolygonEdge, 2 > edges{ PolygonEdge{
                                                          triangle, corner },
                PolygonEdge{ triangle,
                    static_cast< local_index_t >( ( corner + 2 ) % 3 ) } };
            for( const auto& edge : edges )
            {
                if( const auto across =
                        background.polygon_adjacent_edge( edge ) )
                {
                    const auto id = graph.last_macro_edge_id( *across );
                    if( id != NO_ID )
                    {
                        return id;
                    }
                }
                const auto id = graph.last_macro_edge_id( edge );
                if( id != NO_ID )
                {
                    return id;
                }
            }
            return NO_ID;
        }

        // Splits background triangle `apex.triangle` at `apex.point` and returns the new
        // background vertex.
        template < index_t dimension >
        index_t FrontalRemesher< dimension >::Impl::insert_point(
            const Apex< dimension >& apex )
        {
            const auto inserted =
                modifier.insert_point_in_triangle( apex.triangle, apex.point );
            // The record's last list first, then the halves of a split edge.
            graph.update_polygon_edges_info( inserted.edges );
            graph.update_polygon_edges_info( inserted.split_edges );
            return inserted.vertex;
        }

        template < index_t dimension >
        index_t FrontalRemesher< dimension >::Impl::add_remeshed_point(
            index_t vertex, bool locked )
        {
            return add_output_vertex( vertex, locked, vertex );
        }

        template < index_t dimension >
        index_t FrontalRemesher< dimension >::Impl::add_lock_point(
            index_t vertex, index_t lock )
        {
            return add_output_vertex( vertex, true, lock );
        }

        // Output vertex of background vertex `vertex`, created once; `name` and `locked` are
        // passed to add_mapping only on that creation.
        template < index_t dimension >
        index_t FrontalRemesher< dimension >::Impl::add_output_vertex(
            index_t vertex, bool locked, index_t name )
        {
            // A later call on the same vertex, even through add_lock_point, returns the existing
            // output vertex and changes neither its name nor its lock.
            if( graph.output_vertex( vertex ) == NO_ID )
            {
                const auto output = remesher.remeshed_builder().create_point(
                    background.point( vertex ) );
                graph.set_output_vertex( vertex, output );
                // add_mapping runs once per output vertex created here, right after the vertex is
                // created.
                remesher.add_mapping( name, locked );
            }
            return graph.output_vertex( vertex );
        }

        // The id is passed to warn_bound_reached in the warnings of initialize_queue and
        // internal_chain.
        template < index_t dimension >
        void FrontalRemesher< dimension >::set_surface_id( const uuid& surface )
        {
            impl_->surface = surface;
        }

        template < index_t dimension >
        const std::optional< uuid >&
        FrontalRemesher< dimension >::surface_id() const
        {
            return impl_->surface;
        }

        // The edges are renumbered and read only by queue_internal_chains, so they count only when
        // set before the queue is built.
        template < index_t dimension >
        void FrontalRemesher< dimension >::keep_internal_lines(
            std::span< const std::array< index_t, 2 > > edges )
        {
            impl_->internal_edges.assign( edges.begin(), edges.end() );
        }

        // Defined only in this file, so these members are instantiated here for dimensions 2 and
        // 3.
        template bool FrontalRemesher< 2 >::Impl::is_edge_on_internal_side(
            const PolygonEdge& ) const;
        template bool FrontalRemesher< 3 >::Impl::is_edge_on_internal_side(
            const PolygonEdge& ) const;
        template bool FrontalRemesher< 2 >::Impl::is_edge_on_internal_line(
            const PolygonEdge& ) const;
        template bool FrontalRemesher< 3 >::Impl::is_edge_on_internal_line(
            const PolygonEdge& ) const;
        template bool FrontalRemesher< 2 >::Impl::is_vertex_on_internal_line(
            index_t ) const;
        template bool FrontalRemesher< 3 >::Impl::is_vertex_on_internal_line(
            index_t ) const;
        template struct MacroEdge< 2 >;
        template struct MacroEdge< 3 >;
        template class FrontalRemesher< 2 >;
        template class FrontalRemesher< 3 >;
    } // namespace detail
} // namespace morvel
