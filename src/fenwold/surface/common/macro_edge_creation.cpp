/*
 * Gets a macro edge from vertex from to vertex to over the background surface, or a vertex at
 * which to split the attempt. find_or_create_macro_edge drives the steps. It first reuses a macro
 * edge that already joins the two vertices the other way. Otherwise it propagates paths and turns
 * them into cuts, dropping cut sets that invalid_cuts or has_crowded_cuts reject. With no refined
 * cuts it cuts the whole chain through the background with cut_macro_edge. Otherwise
 * choose_split_point picks one cut as a split point, which is returned as a vertex (inserted first
 * when it lies inside an edge). Every failure comes back as an empty optional, leaving the macro
 * edge graph as it was.
 */
#include <fenwold/surface/common/internal/frontal_impl.hpp>

#include <array>
#include <limits>

#include <calvex/cutter_surface/cut_along_path.hpp>
#include <calvex/modifier_common/snapping_detection.hpp>
#include <fenwold/surface/common/cut_snapping.hpp>
#include <lumbra/geometry/distance.hpp>

namespace morvel
{
    namespace detail
    {
        // Only looks the edge up. Unlike find_or_create_macro_edge, it neither turns down a
        // same-direction edge nor creates one, so a missing reverse edge is simply an empty
        // result.
        template < index_t dimension >
        auto FrontalRemesher< dimension >::Impl::reuse_macro_edge(
            index_t from, index_t to ) const -> std::optional< MacroEdgesInfo >
        {
            // Both sides of an internal line join the same two vertices, in
            // opposite directions.
            const auto shared =
                graph.macro_edge_from_oriented_vertices( to, from );
            if( !shared )
            {
                return std::nullopt;
            }
            return macro_edges_info( from, to, *shared );
        }

        template < index_t dimension >
        auto FrontalRemesher< dimension >::Impl::find_new_macro_edge_path(
            const Edge& edge, index_t from, index_t to, double tolerance ) const
            -> NewMacroEdgePathInfo
        {
            // A failed propagation and a rejected cut set both give a default
            // NewMacroEdgePathInfo, whose cuts are empty. find_or_create_macro_edge tests for that
            // and nothing else.
            const auto paths = remesher.propagate_along_path( edge, from, to );
            if( !paths )
            {
                return {};
            }
            return compute_new_macro_edge_path( from, to, *paths, tolerance );
        }

        template < index_t dimension >
        auto FrontalRemesher< dimension >::Impl::compute_new_macro_edge_path(
            index_t from, index_t to, std::span< const SurfacePath > paths,
            double tolerance ) const -> NewMacroEdgePathInfo
        {
            auto cuts = remesher.find_cuts( from, to, paths );
            // One bad cut discards the whole set; no partial path is kept.
            if( invalid_cuts( from, to, cuts )
                || has_crowded_cuts( background, from, to, cuts ) )
            {
                return {};
            }
            NewMacroEdgePathInfo result;
            // refined_cuts reads cuts, so it has to run before the move on the next line leaves
            // cuts empty.
            result.refined = remesher.refined_cuts( from, to, cuts, tolerance );
            result.cuts = std::move( cuts );
            return result;
        }

        template < index_t dimension >
        bool FrontalRemesher< dimension >::Impl::invalid_cuts( index_t from,
            index_t to,
            std::span< const GeometricSurfacePath< dimension > > cuts ) const
        {
            for( const auto& cut : cuts )
            {
                // A cut strictly inside an edge can still lie close enough to a corner to snap. In
                // that case it is judged as that corner's vertex below.
                auto vertex = cut.vertex;
                if( vertex == NO_ID )
                {
                    const auto corner = snapping_detection(
                        background, cut.edge.polygon, cut.point );
                    if( !corner )
                    {
                        // Crossing a line inside the surface would split it.
                        if( is_edge_on_internal_line( cut.edge ) )
                        {
                            return true;
                        }
                        continue;
                    }
                    vertex = background.polygon_vertex(
                        PolygonVertex{ cut.edge.polygon, *corner } );
                }
                // The two ends are allowed. Any other macro vertex, or a vertex on an internal
                // line, crossed by the cut makes the set invalid.
                if( vertex != from && vertex != to
                    && ( graph.is_macro_vertex( vertex )
                         || is_vertex_on_internal_line( vertex ) ) )
                {
                    return true;
                }
            }
            return false;
        }

        template < index_t dimension >
        bool FrontalRemesher< dimension >::Impl::is_cut_beside_macro_edge(
            const Edge& edge, const GeometricSurfacePath< dimension >& cut,
            double bound ) const
        {
            // A split point becomes the apex of the retry: a hair's breadth
            // from a macro edge, it leaves a sliver between that edge and the
            // new sides which no triangle can fill without turning over. A
            // point on an edge of a macro edge is not beside it: the split
            // puts it on the chain, whose halves keep the ids.
            const auto on_point_edge = [&]( index_t start, index_t end ) {
                // A cut at a vertex lies on no single edge, so no macro edge around it is exempt
                // as its own edge.
                if( cut.vertex != NO_ID )
                {
                    return false;
                }
                const auto a = background.polygon_edge_vertex( cut.edge, 0 );
                const auto b = background.polygon_edge_vertex( cut.edge, 1 );
                return ( start == a && end == b ) || ( start == b && end == a );
            };
            const auto triangle_beside = [&]( index_t triangle ) {
                for( const local_index_t e : { 0, 1, 2 } )
                {
                    const PolygonEdge polygon_edge{ triangle, e };
                    const auto id = graph.last_macro_edge_id( polygon_edge );
                    const auto start =
                        background.polygon_edge_vertex( polygon_edge, 0 );
                    const auto end =
                        background.polygon_edge_vertex( polygon_edge, 1 );
                    // Skipped are edges with no macro edge, edges of the macro edge being split,
                    // and the edge the cut point lies on.
                    if( id == NO_ID || id == edge.id
                        || on_point_edge( start, end ) )
                    {
                        continue;
                    }
                    const Segment< dimension > segment{
                        background.point( start ), background.point( end )
                    };
                    // Distance to the whole segment, so a point near either end of a macro edge
                    // counts too. For example, with bound 0.01, a point 0.005 from the segment
                    // returns true.
                    if( point_segment_distance( cut.point, segment ) < bound )
                    {
                        return true;
                    }
                }
                return false;
            };
            // The macro edge may run along the triangles around either end
            // of the point's edge without touching that edge.
            const auto ends =
                cut.vertex != NO_ID
                    ? std::array{ cut.vertex, cut.vertex }
                    : std::array{ background.polygon_edge_vertex( cut.edge, 0 ),
                          background.polygon_edge_vertex( cut.edge, 1 ) };
            // For a vertex cut both entries are that vertex. A point cut checks the triangles
            // around both ends of its edge.
            for( const auto end : ends )
            {
                for( const auto& corner :
                    background.polygons_around_vertex( end ) )
                {
                    if( triangle_beside( corner.polygon ) )
                    {
                        return true;
                    }
                }
            }
            return false;
        }

        // Among the refined cuts, keeps the one closest to the midpoint of from and to that passes
        // every filter, and records its distance in check.
        template < index_t dimension >
        std::optional< index_t >
        FrontalRemesher< dimension >::Impl::choose_split_point(
            const Edge& edge, index_t from, index_t to,
            std::span< const index_t > refined,
            const std::vector< GeometricSurfacePath< dimension > >& cuts,
            double tolerance, ImproveCheck& check ) const
        {
            // The midpoint of the background points of from and to. It is used for ranking, while
            // check.midpoint serves as the gate.
            const auto middle =
                ( background.point( from ) + background.point( to ) ) * 0.5;
            auto best = std::numeric_limits< double >::max();
            std::optional< index_t > chosen;
            for( const auto index : refined )
            {
                // at() throws std::out_of_range for a refined index past the end of cuts.
                const auto& cut = cuts.at( index );
                const bool on_border =
                    cut.vertex != NO_ID
                        ? graph.is_vertex_on_macro_edge( cut.vertex )
                              || is_vertex_on_internal_line( cut.vertex )
                        : background.is_edge_on_border( cut.edge )
                              || is_edge_on_internal_line( cut.edge );
                // The gate is strict. If check.best_distance is 0.4, a cut exactly 0.4 from
                // check.midpoint is skipped, so each accepted choice must beat every earlier one
                // made with the same check.
                if( on_border
                    || point_point_distance( cut.point, check.midpoint )
                           >= check.best_distance
                    || point_point_distance( cut.point, edge.point0 )
                           < tolerance
                    || point_point_distance( cut.point, edge.point1 )
                           < tolerance
                    || is_cut_beside_macro_edge( edge, cut, tolerance ) )
                {
                    continue;
                }
                const auto distance = point_point_distance( cut.point, middle );
                // Strict less-than, so on equal distances the first refined index wins.
                if( distance < best )
                {
                    chosen = index;
                    best = distance;
                }
            }
            if( chosen )
            {
                // Narrows the gate for later calls sharing check. When nothing is chosen, check is
                // left untouched.
                check.best_distance =
                    point_point_distance( cuts[*chosen].point, check.midpoint );
            }
            return chosen;
        }

        // The order matters. A reverse edge is reused, and a same-direction edge refuses.
        // Otherwise the code looks for a path and then either cuts it or splits it. A refused or
        // failed step returns an empty optional.
        template < index_t dimension >
        auto FrontalRemesher< dimension >::Impl::find_or_create_macro_edge(
            index_t from, index_t to, index_t new_id, double tolerance,
            ImproveCheck& check, const Edge& edge )
            -> std::optional< MacroEdgesInfo >
        {
            if( const auto shared =
                    graph.macro_edge_from_oriented_vertices( to, from ) )
            {
                // A chain that cannot be walked fails this attempt only: a
                // new side beside it would join the vertices twice.
                return macro_edges_info( from, to, *shared );
            }
            // A macro edge already running from to to would be duplicated by a new one.
            if( graph.macro_edge_from_oriented_vertices( from, to ) )
            {
                return std::nullopt;
            }
            const auto path =
                find_new_macro_edge_path( edge, from, to, tolerance );
            if( !path.cuts )
            {
                return std::nullopt;
            }
            // No refined cut means the path is accepted whole and cut at once under new_id.
            if( path.refined.empty() )
            {
                return cut_macro_edge( from, to, new_id, *path.cuts );
            }
            const auto chosen = choose_split_point(
                edge, from, to, path.refined, *path.cuts, tolerance, check );
            // Every refined cut was filtered out; this attempt fails.
            if( !chosen )
            {
                return std::nullopt;
            }
            const auto& split = ( *path.cuts )[*chosen];
            // The split point already is a background vertex, so nothing is inserted and no macro
            // edge is made here.
            if( split.vertex != NO_ID )
            {
                return MacroEdgesInfo{ split.vertex };
            }
            const auto inserted =
                modifier.insert_point_on_edge( split.edge, split.point );
            // Each side touched by the insertion has its halves and its other edges passed to the
            // graph, so its edge info matches the triangles after the split.
            for( const auto& side : inserted.sides )
            {
                graph.update_polygon_edge_info( side.halves );
                graph.update_polygon_edge_info( side.others );
            }
            return MacroEdgesInfo{ inserted.vertex };
        }

        template < index_t dimension >
        auto FrontalRemesher< dimension >::Impl::cut_macro_edge( index_t from,
            index_t to, index_t new_id,
            std::span< const GeometricSurfacePath< dimension > > cuts )
            -> std::optional< MacroEdgesInfo >
        {
            // A cut the cutter refuses fails this attempt only, with the
            // background as it was.
            // Edges earlier cuts made inside one background triangle, which
            // no macro edge uses, are crossed without a split.
            const auto origin = [this]( index_t triangle ) {
                return graph.origin_triangle( triangle );
            };
            const auto may_remove = [this]( const PolygonEdge& edge ) {
                return graph.is_free_inner_edge( edge );
            };
            // On success the background has been cut and rebuilt along the path. Only edges that
            // origin and may_remove allow are taken out.
            const auto attempt =
                try_cut_along_path( background, background_builder, from, to,
                    cuts, CutEdgeRemoval{ origin, may_remove } );
            if( !attempt.was_cut() )
            {
                return std::nullopt;
            }
            const auto& cut = attempt.info;
            // A vertex made by the cut takes the output vertex of its sources, skipping NO_ID
            // ones. With several valid sources, the last one written wins.
            for( const auto& mapping : cut.vertices )
            {
                for( const auto source : mapping.sources )
                {
                    if( source != NO_ID )
                    {
                        graph.set_output_vertex(
                            mapping.key, graph.output_vertex( source ) );
                    }
                }
            }
            // The ends are read through modifier.updated_vertex after the cut rather than taken as
            // they were passed in.
            MacroEdgesInfo info{ new_id, modifier.updated_vertex( from ),
                modifier.updated_vertex( to ) };
            info.created = true;
            // update_edges_info splits the cut's edges into the border edges and the edges along
            // the path. Both groups get new_id on the following lines.
            auto [border_edges, path_edges] = graph.update_edges_info( cut );
            info.edges = std::move( path_edges );
            info.border_edges = std::move( border_edges );
            graph.update_macro_edge( info.edges, new_id );
            graph.update_macro_edge( info.border_edges, new_id );
            return info;
        }

        // The members above, for both dimensions.
#define MORVEL_MACRO_EDGE_CREATION( d )                                        \
    template auto FrontalRemesher< d >::Impl::reuse_macro_edge(                \
        index_t, index_t ) const->std::optional< MacroEdgesInfo >;             \
    template auto FrontalRemesher< d >::Impl::find_new_macro_edge_path(        \
        const Edge&, index_t, index_t, double ) const->NewMacroEdgePathInfo;   \
    template auto FrontalRemesher< d >::Impl::compute_new_macro_edge_path(     \
        index_t, index_t, std::span< const SurfacePath >, double )             \
        const->NewMacroEdgePathInfo;                                           \
    template bool FrontalRemesher< d >::Impl::invalid_cuts( index_t, index_t,  \
        std::span< const GeometricSurfacePath< d > > ) const;                  \
    template bool FrontalRemesher< d >::Impl::is_cut_beside_macro_edge(        \
        const Edge&, const GeometricSurfacePath< d >&, double ) const;         \
    template std::optional< index_t >                                          \
    FrontalRemesher< d >::Impl::choose_split_point( const Edge&, index_t,      \
        index_t, std::span< const index_t >,                                   \
        const std::vector< GeometricSurfacePath< d > >&, double,               \
        ImproveCheck& ) const;                                                 \
    template auto FrontalRemesher< d >::Impl::find_or_create_macro_edge(       \
        index_t, index_t, index_t, double, ImproveCheck&, const Edge& )        \
        ->std::optional< MacroEdgesInfo >;                                     \
    template auto FrontalRemesher< d >::Impl::cut_macro_edge( index_t,         \
        index_t, index_t, std::span< const GeometricSurfacePath< d > > )       \
        ->std::optional< MacroEdgesInfo >

        // Explicit instantiations, so the templates defined here link for two- and
        // three-dimensional remeshers.
        MORVEL_MACRO_EDGE_CREATION( 2 );
        MORVEL_MACRO_EDGE_CREATION( 3 );
#undef MORVEL_MACRO_EDGE_CREATION
    } // namespace detail
} // namespace morvel
