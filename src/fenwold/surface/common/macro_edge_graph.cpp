/*
 * Tracks macro edges over a background triangulated surface: chains of background edges that join
 * macro vertices. Per-element state lives in surface attributes: an output vertex per vertex, an
 * output triangle and an origin triangle per triangle, and, per triangle, a list of macro edge ids
 * for each of its three edges. Two vectors indexed by macro edge id hold the recorded ends and the
 * two output triangles. The constructor creates the vertex attribute; the triangle attributes are
 * set only by create_polygon_attributes, which must run before they are read. Path queries walk
 * fan by fan from one end of a chain to the other, and the update methods carry id lists across
 * polygon edge remappings.
 */
#include <fenwold/surface/common/internal/macro_edge_graph.hpp>

#include <algorithm>
#include <span>
#include <utility>

#include <calvex/modifier_surface/surface_edits.hpp>
#include <fenwold/core/origin_triangle.hpp>
#include <fenwold/surface/common/internal/sort_unique.hpp>
#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/mesh/attribute_manager.hpp>

namespace morvel
{
    namespace detail
    {
        namespace
        {
            // Linear scan; no order is assumed in ids.
            bool contains( std::span< const index_t > ids, index_t id )
            {
                return std::find( ids.begin(), ids.end(), id ) != ids.end();
            }

            // Precondition: ids is not empty, since dereferencing the end iterator is undefined.
            // register_macro_edge hands out ids in increasing order, so the largest id is the most
            // recently created macro edge in the list.
            index_t largest( std::span< const index_t > ids )
            {
                return *std::max_element( ids.begin(), ids.end() );
            }
        } // namespace

        // Every vertex starts with NO_ID as its output vertex, which is_macro_vertex reads as not
        // a macro vertex. An attribute already on the surface under that name is reused as it
        // stands.
        template < index_t dimension >
        MacroEdgeGraph< dimension >::MacroEdgeGraph(
            const TriangulatedSurface< dimension >& background_in,
            const VertexSetModifier& modifier_in )
            : background( background_in ),
              modifier( modifier_in ),
              vertex_info(
                  background.vertex_attribute_manager()
                      .template find_or_create_attribute< VariableAttribute,
                          index_t >( VERTEX_INFO_ATTRIBUTE, NO_ID,
                          AttributeProperties{ true, false } ) )
        {
        }

        // Finds or creates the three per-triangle attributes and stores their handles; every
        // triangle-level query in this class reads these handles.
        template < index_t dimension >
        void MacroEdgeGraph< dimension >::create_polygon_attributes()
        {
            auto& manager = background.polygon_attribute_manager();
            // NO_ID marks a triangle not yet assigned to an output triangle.
            triangle_info =
                manager.template find_or_create_attribute< VariableAttribute,
                    index_t >( TRIANGLE_INFO_ATTRIBUTE, NO_ID,
                    AttributeProperties{ true, false } );
            // A default EdgeInfo is the value of every triangle that has no macro edge on any of
            // its edges.
            const EdgeInfo no_macro_edge;
            edge_info =
                manager.template find_or_create_attribute< VariableAttribute,
                    EdgeInfo >( EDGE_INFO_ATTRIBUTE, no_macro_edge,
                    AttributeProperties{ false, false } );
            // Checked before the find-or-create, since afterwards the attribute always exists.
            // Only a freshly created origin attribute gets seeded; one already on the surface
            // keeps its values.
            const bool marked =
                manager.attribute_exists( ORIGIN_TRIANGLE_ATTRIBUTE );
            origin_info =
                manager.template find_or_create_attribute< VariableAttribute,
                    index_t >( ORIGIN_TRIANGLE_ATTRIBUTE, NO_ID,
                    AttributeProperties{ true, false } );
            if( !marked )
            {
                // Each triangle starts as its own origin: triangle 7 gets 7.
                for( index_t triangle = 0; triangle < background.nb_polygons();
                     triangle++ )
                {
                    origin_info->set_value( triangle, triangle );
                }
            }
        }

        // Removes all four attributes from the surface. A later construction followed by
        // create_polygon_attributes therefore starts from defaults again, with the origin
        // attribute reseeded.
        template < index_t dimension >
        void MacroEdgeGraph< dimension >::delete_attributes()
        {
            background.vertex_attribute_manager().delete_attribute(
                VERTEX_INFO_ATTRIBUTE );
            auto& polygons = background.polygon_attribute_manager();
            polygons.delete_attribute( EDGE_INFO_ATTRIBUTE );
            polygons.delete_attribute( TRIANGLE_INFO_ATTRIBUTE );
            polygons.delete_attribute( ORIGIN_TRIANGLE_ATTRIBUTE );
        }

        // NO_ID when the vertex is not a macro vertex.
        template < index_t dimension >
        index_t MacroEdgeGraph< dimension >::output_vertex(
            index_t vertex ) const
        {
            return vertex_info->value( vertex );
        }

        template < index_t dimension >
        void MacroEdgeGraph< dimension >::set_output_vertex(
            index_t vertex, index_t output )
        {
            vertex_info->set_value( vertex, output );
        }

        // NO_ID when the triangle belongs to no output triangle.
        template < index_t dimension >
        index_t MacroEdgeGraph< dimension >::output_triangle(
            index_t triangle ) const
        {
            return triangle_info->value( triangle );
        }

        template < index_t dimension >
        void MacroEdgeGraph< dimension >::set_output_triangle(
            index_t triangle, index_t output )
        {
            triangle_info->set_value( triangle, output );
        }

        // Reads the origin attribute, which was seeded with each triangle's own index when it was
        // first created.
        template < index_t dimension >
        index_t MacroEdgeGraph< dimension >::origin_triangle(
            index_t triangle ) const
        {
            return origin_info->value( triangle );
        }

        // True only for an interior edge (a twin exists) with no macro edge id on either half,
        // whose two triangles share an output triangle. Two triangles that are both at NO_ID count
        // as sharing one.
        template < index_t dimension >
        bool MacroEdgeGraph< dimension >::is_free_inner_edge(
            const PolygonEdge& edge ) const
        {
            const auto across = twin( edge );
            return across && macro_edges( edge ).empty()
                   && macro_edges( *across ).empty()
                   && output_triangle( edge.polygon )
                          == output_triangle( across->polygon );
        }

        template < index_t dimension >
        bool MacroEdgeGraph< dimension >::is_macro_vertex(
            index_t vertex ) const
        {
            return output_vertex( vertex ) != NO_ID;
        }

        template < index_t dimension >
        bool MacroEdgeGraph< dimension >::is_macro_triangle(
            index_t triangle ) const
        {
            return output_triangle( triangle ) != NO_ID;
        }

        // Decided from triangles, not from edge lists. A vertex counts as on a macro edge when any
        // incident triangle is already in a macro triangle, or when the vertex lies on the surface
        // border.
        template < index_t dimension >
        bool MacroEdgeGraph< dimension >::is_vertex_on_macro_edge(
            index_t vertex ) const
        {
            for( const auto& corner :
                background.polygons_around_vertex( vertex ) )
            {
                if( is_macro_triangle( corner.polygon ) )
                {
                    return true;
                }
            }
            return background.is_vertex_on_border( vertex );
        }

        // Counts registered macro edges only. The id of a macro edge still being built, before
        // register_macro_edge, equals this count.
        template < index_t dimension >
        index_t MacroEdgeGraph< dimension >::nb_macro_edges() const
        {
            return static_cast< index_t >( macro_edge_ends.size() );
        }

        // Ids are dense and increasing: with 3 macro edges registered, the new one gets id 3. The
        // second output triangle starts at NO_ID, which active_macro_edges and
        // last_active_macro_edge_id read as a macro edge still open on one side, until
        // set_second_triangle fills it.
        template < index_t dimension >
        index_t MacroEdgeGraph< dimension >::register_macro_edge(
            index_t vertex0, index_t vertex1, index_t first_triangle )
        {
            const auto id = nb_macro_edges();
            macro_edge_ends.emplace_back( vertex0, vertex1 );
            macro_edge_triangles.emplace_back( first_triangle, NO_ID );
            return id;
        }

        // at() throws std::out_of_range for an id that is not registered yet.
        template < index_t dimension >
        auto MacroEdgeGraph< dimension >::output_triangles( index_t id ) const
            -> const IndexPair&
        {
            return macro_edge_triangles.at( id );
        }

        template < index_t dimension >
        void MacroEdgeGraph< dimension >::set_second_triangle(
            index_t id, index_t triangle )
        {
            macro_edge_triangles.at( id ).second = triangle;
        }

        // The recorded ends pass through the modifier on every read, so they follow vertex
        // renumbering without the stored pair being rewritten.
        template < index_t dimension >
        auto MacroEdgeGraph< dimension >::macro_edge_vertices(
            index_t id ) const -> IndexPair
        {
            const auto& ends = macro_edge_ends.at( id );
            const auto start = modifier.updated_vertex( ends.first );
            return { start, modifier.updated_vertex( ends.second ) };
        }

        // A macro edge registered without a first triangle (NO_ID) lies on the border.
        template < index_t dimension >
        bool MacroEdgeGraph< dimension >::is_macro_edge_on_boder(
            index_t id ) const
        {
            return output_triangles( id ).first == NO_ID;
        }

        // std::nullopt for an edge on the surface border.
        template < index_t dimension >
        std::optional< PolygonEdge > MacroEdgeGraph< dimension >::twin(
            const PolygonEdge& edge ) const
        {
            return background.polygon_adjacent_edge( edge );
        }

        // Ids listed on this half-edge only, not on its twin.
        template < index_t dimension >
        auto MacroEdgeGraph< dimension >::macro_edges(
            const PolygonEdge& edge ) const -> MacroEdgeIds
        {
            return edge_info->value( edge.polygon )[edge.edge];
        }

        // Like macro_edges, looks at this half-edge only.
        template < index_t dimension >
        bool MacroEdgeGraph< dimension >::is_edge_on_macro_edge(
            index_t id, const PolygonEdge& edge ) const
        {
            return edge_info->value( edge.polygon ).contains( edge.edge, id );
        }

        // Looks at this half first, and at its twin only when this half lists nothing, then takes
        // the largest (newest) id. Example: own list {2, 5} gives 5; own list empty and twin {3}
        // gives 3; both empty gives NO_ID.
        template < index_t dimension >
        index_t MacroEdgeGraph< dimension >::last_macro_edge_id(
            const PolygonEdge& edge ) const
        {
            const auto& own = macro_edges( edge );
            if( !own.empty() )
            {
                return largest( own );
            }
            // A triangle across that carries no id on any edge answers
            // without the search for its twin edge.
            const auto adjacent = background.polygon_adjacent( edge );
            if( !adjacent || edge_info->value( *adjacent ).empty() )
            {
                return NO_ID;
            }
            const auto across = twin( edge );
            if( !across )
            {
                return NO_ID;
            }
            const auto& other = macro_edges( *across );
            return other.empty() ? NO_ID : largest( other );
        }

        // Same search as last_macro_edge_id, with NO_ID turned into std::nullopt.
        template < index_t dimension >
        std::optional< index_t >
        MacroEdgeGraph< dimension >::is_edge_on_macro_edge(
            const PolygonEdge& edge ) const
        {
            const auto id = last_macro_edge_id( edge );
            if( id == NO_ID )
            {
                return std::nullopt;
            }
            return id;
        }

        // Keeps ids on this half whose second output triangle is not set yet. The id equal to the
        // registered count belongs to the macro edge under construction; the equality test runs
        // first so that at() is never called on it. Example: with 4 registered, id 4 is kept
        // unchecked, and id 2 is kept only if its second triangle is NO_ID.
        template < index_t dimension >
        std::vector< index_t > MacroEdgeGraph< dimension >::active_macro_edges(
            const PolygonEdge& edge ) const
        {
            std::vector< index_t > result;
            const auto under_construction =
                static_cast< index_t >( macro_edge_triangles.size() );
            for( const auto id : macro_edges( edge ) )
            {
                if( id == under_construction
                    || macro_edge_triangles.at( id ).second == NO_ID )
                {
                    result.push_back( id );
                }
            }
            return result;
        }

        // Open ids from both halves, merged, sorted and without duplicates; a border edge
        // contributes its own half only.
        template < index_t dimension >
        std::vector< index_t > MacroEdgeGraph< dimension >::all_macro_edges(
            const PolygonEdge& edge ) const
        {
            auto result = active_macro_edges( edge );
            if( const auto across = twin( edge ) )
            {
                const auto others = active_macro_edges( *across );
                result.insert( result.end(), others.begin(), others.end() );
            }
            sort_unique( result );
            return result;
        }

        // Collects the ids of both halves, drops id and every macro edge whose second triangle is
        // set, and answers only when exactly one remains. Example: halves listing {1, 4, 6}, with
        // id 4 and macro edge 1 closed, give 6; if 1 were open too, two would remain and the
        // result is std::nullopt. Every listed id other than id must be registered, or at()
        // throws.
        template < index_t dimension >
        std::optional< index_t >
        MacroEdgeGraph< dimension >::last_active_macro_edge_id(
            const PolygonEdge& edge, index_t id ) const
        {
            const auto& own = macro_edges( edge );
            std::vector< index_t > ids( own.begin(), own.end() );
            if( const auto across = twin( edge ) )
            {
                const auto& other = macro_edges( *across );
                ids.insert( ids.end(), other.begin(), other.end() );
            }
            sort_unique( ids );
            std::optional< index_t > result;
            index_t nb_remaining{ 0 };
            for( const auto candidate : ids )
            {
                if( candidate == id
                    || macro_edge_triangles.at( candidate ).second != NO_ID )
                {
                    continue;
                }
                result = candidate;
                nb_remaining++;
            }
            if( nb_remaining != 1 )
            {
                return std::nullopt;
            }
            return result;
        }

        // Visits the ids on the two half-edges that meet at the vertex in every triangle around
        // it: the one leaving at the corner's local index and the one entering at the previous
        // index. An id lying along several edges of the fan is visited more than once. Returns
        // true as soon as visit does, and false once everything has been visited.
        template < index_t dimension >
        bool MacroEdgeGraph< dimension >::visit_macro_edges_around_vertex(
            index_t vertex, absl::FunctionRef< bool( index_t ) > visit ) const
        {
            // Every fan: where the background pinches, a macro edge ending
            // at the vertex may lie in another fan than the seed's.
            for( const auto& corner : vertex_corners( background, vertex ) )
            {
                // Both half-edges at the corner lie in one triangle: its
                // lists are read once.
                const auto& lists = edge_info->value( corner.polygon );
                for( const auto id : lists[corner.vertex] )
                {
                    if( visit( id ) )
                    {
                        return true;
                    }
                }
                // Previous local edge: corner 0 gives edge 2, corner 1 gives edge 0, corner 2
                // gives edge 1.
                const auto entering =
                    static_cast< local_index_t >( ( corner.vertex + 2 ) % 3 );
                for( const auto id : lists[entering] )
                {
                    if( visit( id ) )
                    {
                        return true;
                    }
                }
            }
            return false;
        }

        // Unsorted, and may hold an id several times.
        template < index_t dimension >
        std::vector< index_t >
        MacroEdgeGraph< dimension >::macro_edges_around_vertex(
            index_t vertex ) const
        {
            std::vector< index_t > result;
            visit_macro_edges_around_vertex( vertex, [&result]( index_t id ) {
                result.push_back( id );
                return false;
            } );
            return result;
        }

        // True when id appears on any half-edge that meets at vertex.
        template < index_t dimension >
        bool MacroEdgeGraph< dimension >::is_macro_edge_around_vertex(
            index_t id, index_t vertex ) const
        {
            return visit_macro_edges_around_vertex(
                vertex, [id]( index_t other ) { return other == id; } );
        }

        // Gathers all ids around a, then stops at the first id around b that is also among them.
        // With several shared ids, the one met first in b's fan order wins. The order of the two
        // ends does not matter here.
        template < index_t dimension >
        std::optional< index_t >
        MacroEdgeGraph< dimension >::macro_edge_from_vertices(
            index_t a, index_t b ) const
        {
            // Few ids lie around a vertex: they stay inline.
            absl::InlinedVector< index_t, 16 > around_a;
            visit_macro_edges_around_vertex( a, [&around_a]( index_t id ) {
                around_a.push_back( id );
                return false;
            } );
            std::optional< index_t > found;
            visit_macro_edges_around_vertex( b, [&]( index_t id ) {
                if( !contains( around_a, id ) )
                {
                    return false;
                }
                found = id;
                return true;
            } );
            return found;
        }

        // Unlike macro_edge_from_vertices, matches only a macro edge whose updated ends are (a, b)
        // in this order; (b, a) is not a match.
        template < index_t dimension >
        std::optional< index_t >
        MacroEdgeGraph< dimension >::macro_edge_from_oriented_vertices(
            index_t a, index_t b ) const
        {
            const IndexPair oriented{ a, b };
            std::optional< index_t > found;
            visit_macro_edges_around_vertex( b, [&]( index_t id ) {
                // The recorded ends rule out nearly every id without a walk
                // around a. An id not registered yet has none: it is looked
                // for around a first, and reading its ends then fails.
                const auto registered = id < nb_macro_edges();
                if( registered && macro_edge_vertices( id ) != oriented )
                {
                    return false;
                }
                if( !is_macro_edge_around_vertex( id, a ) )
                {
                    return false;
                }
                if( !registered && macro_edge_vertices( id ) != oriented )
                {
                    return false;
                }
                found = id;
                return true;
            } );
            return found;
        }

        // With own_side set, checks the given triangles' own half-edges for id. Otherwise checks
        // each twin half, falling back to the own half on the border where no twin exists. Returns
        // true at the first match.
        template < index_t dimension >
        bool MacroEdgeGraph< dimension >::is_macro_triangle_on_macro_edge(
            std::span< const index_t > triangles, index_t id,
            bool own_side ) const
        {
            for( const auto triangle : triangles )
            {
                for( const local_index_t e : { 0, 1, 2 } )
                {
                    const PolygonEdge edge{ triangle, e };
                    const auto across = own_side ? std::nullopt : twin( edge );
                    if( is_edge_on_macro_edge( id, across ? *across : edge ) )
                    {
                        return true;
                    }
                }
            }
            return false;
        }

        // Reports each half-edge at the vertex that carries id as a step. The leaving half is
        // flagged opposite and the entering one is not, so far_vertex of every reported step is
        // its end away from vertex and near_vertex is vertex itself. Stops once visit returns
        // true.
        template < index_t dimension >
        void MacroEdgeGraph< dimension >::visit_steps_around_vertex( index_t id,
            index_t vertex,
            absl::FunctionRef< bool( const OrientedPolygonEdge& ) > visit )
            const
        {
            // A chain may pass through a vertex where the background pinches
            // (a remaining region touching itself): the step leaving it can
            // lie in another fan than the step arriving.
            for( const auto& corner : vertex_corners( background, vertex ) )
            {
                // Both half-edges at the corner lie in one triangle: its
                // lists are read once.
                const auto& lists = edge_info->value( corner.polygon );
                const PolygonEdge leaving{ corner };
                if( lists.contains( leaving.edge, id )
                    && visit( { leaving, true } ) )
                {
                    return;
                }
                // Local index of the half-edge that ends at the corner, as in
                // visit_macro_edges_around_vertex.
                const PolygonEdge entering{ corner.polygon,
                    static_cast< index_t >( ( corner.vertex + 2 ) % 3 ) };
                if( lists.contains( entering.edge, id )
                    && visit( { entering, false } ) )
                {
                    return;
                }
            }
        }

        // All steps on id at vertex, in fan order; empty when id does not reach vertex.
        template < index_t dimension >
        auto
        MacroEdgeGraph< dimension >::find_edges_around_vertex_on_macro_edge(
            index_t id, index_t vertex ) const -> Steps
        {
            Steps result;
            visit_steps_around_vertex(
                id, vertex, [&result]( const OrientedPolygonEdge& step ) {
                    result.push_back( step );
                    return false;
                } );
            return result;
        }

        // The step arrives at vertex, so its near vertex is where the walk came from. Example:
        // with candidates [back, forward], back is stored as first, visiting continues, and
        // forward ends up as last; with [forward, back], the walk stops at forward. Returns
        // std::nullopt only when no step touches vertex.
        template < index_t dimension >
        std::optional< OrientedPolygonEdge >
        MacroEdgeGraph< dimension >::next_step_at(
            index_t id, index_t vertex, const OrientedPolygonEdge& step ) const
        {
            // The first step wins unless it leads back; then the last does,
            // and every step must be read.
            const auto back = near_vertex( step );
            std::optional< OrientedPolygonEdge > first;
            std::optional< OrientedPolygonEdge > last;
            visit_steps_around_vertex(
                id, vertex, [&]( const OrientedPolygonEdge& candidate ) {
                    last = candidate;
                    if( first )
                    {
                        return false;
                    }
                    first = candidate;
                    return far_vertex( candidate ) != back;
                } );
            return last;
        }

        // Throws when id has no step at vertex.
        template < index_t dimension >
        OrientedPolygonEdge MacroEdgeGraph< dimension >::find_first_edge(
            index_t id, index_t vertex ) const
        {
            // The const at() fails with the dependency's bounds message.
            const auto steps =
                find_edges_around_vertex_on_macro_edge( id, vertex );
            return steps.at( 0 );
        }

        // The end the step heads to: end 1 of the half-edge when opposite is set, end 0 otherwise.
        template < index_t dimension >
        index_t MacroEdgeGraph< dimension >::far_vertex(
            const OrientedPolygonEdge& step ) const
        {
            return background.polygon_edge_vertex(
                step.edge, step.opposite ? 1 : 0 );
        }

        // The end the step comes from, the mirror of far_vertex.
        template < index_t dimension >
        index_t MacroEdgeGraph< dimension >::near_vertex(
            const OrientedPolygonEdge& step ) const
        {
            return background.polygon_edge_vertex(
                step.edge, step.opposite ? 0 : 1 );
        }

        // Returns std::nullopt once the step has reached a recorded end of the macro edge, which
        // ends the walk. Otherwise returns the steps at the reached vertex, possibly none.
        template < index_t dimension >
        std::optional< typename MacroEdgeGraph< dimension >::Steps >
        MacroEdgeGraph< dimension >::steps_after(
            const OrientedPolygonEdge& step, index_t id ) const
        {
            const auto reached = far_vertex( step );
            // Sides under construction are walked before they are
            // registered: they have no recorded ends yet.
            if( id < nb_macro_edges() )
            {
                const auto ends = macro_edge_vertices( id );
                if( reached == ends.first || reached == ends.second )
                {
                    return std::nullopt;
                }
            }
            return find_edges_around_vertex_on_macro_edge( id, reached );
        }

        // Same choice as next_step_at, made over a full list: the first step, unless its far end
        // is the vertex the current step came from, in which case the last one. Throws on an empty
        // list.
        template < index_t dimension >
        OrientedPolygonEdge MacroEdgeGraph< dimension >::pick_next_step(
            const OrientedPolygonEdge& step, const Steps& steps ) const
        {
            // The const at() fails with the dependency's bounds message.
            const auto& first = steps.at( 0 );
            if( far_vertex( first ) == near_vertex( step ) )
            {
                return steps.back();
            }
            return first;
        }

        // Returns std::nullopt at an end of the macro edge; throws when no step leaves the reached
        // vertex.
        template < index_t dimension >
        std::optional< OrientedPolygonEdge >
        MacroEdgeGraph< dimension >::find_next_edge_on_macro_edge(
            const OrientedPolygonEdge& step, index_t id ) const
        {
            const auto steps = steps_after( step, id );
            if( !steps )
            {
                return std::nullopt;
            }
            return pick_next_step( step, *steps );
        }

        // Tries each step leaving from, in fan order, and follows it with next_step_at until it
        // reaches to. The bound is three half-edges per triangle, for example 300 steps on a
        // surface of 100 triangles.
        template < index_t dimension >
        std::optional< std::vector< OrientedPolygonEdge > >
        MacroEdgeGraph< dimension >::find_macro_edge_path(
            index_t from, index_t to, index_t id ) const
        {
            // A chain uses each background edge once: a longer walk turns in
            // a loop that does not pass through `to`.
            const auto max_steps =
                static_cast< std::size_t >( background.nb_polygons() ) * 3;
            // The first way out of `from` that reaches `to` wins: a closed
            // macro edge leaves its vertex both ways, and a way that stops
            // short (a dead end, an end other than `to`) leaves the others.
            // The walk edits nothing: the ends that stop it (none for a side
            // under construction) are read once, not at every step.
            std::optional< IndexPair > ends;
            if( id < nb_macro_edges() )
            {
                ends = macro_edge_vertices( id );
            }
            for( const auto& first :
                find_edges_around_vertex_on_macro_edge( id, from ) )
            {
                std::vector< OrientedPolygonEdge > path{ first };
                auto reached = far_vertex( first );
                // The size test lets a path grow to max_steps + 1 steps before this way out is
                // given up.
                while( reached != to && path.size() <= max_steps )
                {
                    // Reached a recorded end that is not to, since the loop condition has already
                    // ruled out to. This way out stops and the next one is tried.
                    if( ends
                        && ( reached == ends->first
                             || reached == ends->second ) )
                    {
                        break;
                    }
                    const auto next = next_step_at( id, reached, path.back() );
                    // No step continues at the reached vertex: a dead end.
                    if( !next )
                    {
                        break;
                    }
                    path.push_back( *next );
                    reached = far_vertex( *next );
                }
                // A way that stopped short leaves reached different from to and falls through to
                // the next way out.
                if( reached == to )
                {
                    return path;
                }
            }
            return std::nullopt;
        }

        // Returns the first way out found by find_macro_edge_path. When none reaches to, it throws
        // rather than returning an empty path.
        template < index_t dimension >
        std::vector< OrientedPolygonEdge >
        MacroEdgeGraph< dimension >::macro_edge_path(
            index_t from, index_t to, index_t id ) const
        {
            if( auto found = find_macro_edge_path( from, to, id ) )
            {
                return std::move( *found );
            }
            // No way out reaches `to`: the first way is walked once more so
            // that it fails as a walk of one way does, out of range where no
            // step leaves `from` or a vertex on the way, a bad optional
            // access at an end of the macro edge other than `to`.
            const auto max_steps =
                static_cast< std::size_t >( background.nb_polygons() ) * 3;
            std::vector< OrientedPolygonEdge > path{ find_first_edge(
                id, from ) };
            while( far_vertex( path.back() ) != to )
            {
                // Same bound as the search: more steps than half-edges means the walk is looping.
                if( path.size() > max_steps )
                {
                    throw lumbra_exception(
                        "[FrontalRemesher::macro_edge_path] Macro edge ", id,
                        " does not reach vertex ", to );
                }
                path.push_back(
                    find_next_edge_on_macro_edge( path.back(), id ).value() );
            }
            return path;
        }

        template < index_t dimension >
        void MacroEdgeGraph< dimension >::update_polygon_edge_info(
            const PolygonEdge& destination, const PolygonEdge& source )
        {
            // NO_ID marks a destination with no source, and a half-edge mapped onto itself has
            // nothing to inherit.
            if( source.polygon == NO_ID || source == destination )
            {
                return;
            }
            // A copy: both lists may live in the same triangle's value,
            // which a write may move to the heap.
            const auto listed = macro_edges( source );
            const absl::InlinedVector< index_t, 4 > inherited(
                listed.begin(), listed.end() );
            // A source listing no id leaves the destination's value untouched, with no write at
            // all.
            if( inherited.empty() )
            {
                return;
            }
            edge_info->modify_value(
                destination.polygon, [&]( EdgeInfo& info ) {
                    auto ids = info[destination.edge];
                    ids.insert( ids.end(), inherited.begin(), inherited.end() );
                } );
        }

        // Each mapping pairs a destination (first) with its source (second); mappings are handled
        // in the order given.
        template < index_t dimension >
        void MacroEdgeGraph< dimension >::update_polygon_edge_info(
            std::span< const Mapping< PolygonEdge > > mappings )
        {
            for( const auto& mapping : mappings )
            {
                update_polygon_edge_info( mapping.first, mapping.second );
            }
        }

        // Plural-named entry point for one-to-one mappings, forwarding to the overload above.
        template < index_t dimension >
        void MacroEdgeGraph< dimension >::update_polygon_edges_info(
            std::span< const Mapping< PolygonEdge > > mappings )
        {
            update_polygon_edge_info( mappings );
        }

        // Each source of the key is handled as a one-to-one mapping onto the key, in the order
        // listed.
        template < index_t dimension >
        void MacroEdgeGraph< dimension >::update_polygon_edge_info(
            const MultiMapping< PolygonEdge >& mapping )
        {
            for( const auto& source : mapping.sources )
            {
                update_polygon_edge_info( mapping.key, source );
            }
        }

        // One-to-many counterpart of the span overload above.
        template < index_t dimension >
        void MacroEdgeGraph< dimension >::update_polygon_edges_info(
            std::span< const MultiMapping< PolygonEdge > > mappings )
        {
            for( const auto& mapping : mappings )
            {
                update_polygon_edge_info( mapping );
            }
        }

        // Before any update, records the keys of the right path mappings, and those keys of the
        // left path mappings that lie on the surface border. Then updates the lists for the left
        // path, the right path and the other cut edges, in that order. Returns the border edges
        // first and the right path edges second.
        template < index_t dimension >
        std::pair< std::vector< PolygonEdge >, std::vector< PolygonEdge > >
        MacroEdgeGraph< dimension >::update_edges_info(
            const SurfaceCutPathInfo< dimension >& cut )
        {
            std::vector< PolygonEdge > path_edges;
            path_edges.reserve( cut.right_path_edges.size() );
            for( const auto& mapping : cut.right_path_edges )
            {
                path_edges.push_back( mapping.key );
            }
            std::vector< PolygonEdge > border_edges;
            for( const auto& mapping : cut.left_path_edges )
            {
                if( background.is_edge_on_border( mapping.key ) )
                {
                    border_edges.push_back( mapping.key );
                }
            }
            update_polygon_edges_info( cut.left_path_edges );
            update_polygon_edges_info( cut.right_path_edges );
            update_polygon_edges_info( cut.edges );
            return { std::move( border_edges ), std::move( path_edges ) };
        }

        // Pushes id without checking for it, so tagging one half twice lists id twice there.
        template < index_t dimension >
        void MacroEdgeGraph< dimension >::add_macro_edge_info(
            const PolygonEdge& edge, index_t id )
        {
            edge_info->modify_value( edge.polygon,
                [&]( EdgeInfo& info ) { info[edge.edge].push_back( id ); } );
        }

        // Tags only the given halves; their twins keep their own lists.
        template < index_t dimension >
        void MacroEdgeGraph< dimension >::update_macro_edge(
            std::span< const PolygonEdge > edges, index_t id )
        {
            for( const auto& edge : edges )
            {
                add_macro_edge_info( edge, id );
            }
        }

        template < index_t dimension >
        void MacroEdgeGraph< dimension >::remove_macro_edge_info(
            const PolygonEdge& edge, index_t id )
        {
            edge_info->modify_value( edge.polygon, [&]( EdgeInfo& info ) {
                auto ids = info[edge.edge];
                // Only the first occurrence of id is looked for.
                const auto found = std::find( ids.begin(), ids.end(), id );
                if( found != ids.end() )
                {
                    ids.erase( found );
                }
            } );
        }

        // Gives every copy the output vertex of vertex. When vertex is not a macro vertex, the
        // copies are left as they are rather than reset to NO_ID.
        template < index_t dimension >
        void MacroEdgeGraph< dimension >::update_vertex(
            index_t vertex, std::span< const index_t > vertices )
        {
            const auto output = output_vertex( vertex );
            if( output == NO_ID )
            {
                return;
            }
            for( const auto copy : vertices )
            {
                set_output_vertex( copy, output );
            }
        }

        // The definitions live in this file, so both surface dimensions are instantiated here.
        template class MacroEdgeGraph< 2 >;
        template class MacroEdgeGraph< 3 >;
    } // namespace detail
} // namespace morvel
