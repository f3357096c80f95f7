/*
 * Copies the remeshing of one background surface into the output surface that the data maps it to,
 * sharing with the output the vertices tied to lines and corners. The Impl constructor refuses an
 * output surface that already has vertices. remesh first locks line and corner vertices, so they
 * become the first output points. It then runs the derived do_remesh, which moves its results in
 * through the transfer, fill and close calls, and finally drops duplicated triangles and pads the
 * unique vertex table. All these steps share the lock map, the unique vertex table and a lazily
 * kept polygon index.
 */
#include <fenwold/surface/common/remesher.hpp>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include <lumbra/basic/component_mesh_vertex.hpp>
#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/mesh/attribute_manager.hpp>
#include <lumbra/model/corner.hpp>
#include <lumbra/model/line.hpp>

#include <fenwold/line/common/remeshed_line_attribute.hpp>
#include <fenwold/surface/common/fill_remaining.hpp>
#include <fenwold/surface/common/internal/polygon_fill.hpp>

namespace morvel
{
    namespace detail
    {
        namespace
        {
            /// A triangle's three vertices whatever their order: the
            /// smallest first, then the other two in increasing order.
            using VertexCycle = std::array< index_t, 3 >;

            /// The key of the triangle and whether its vertices run in the
            /// key's order (one orientation) or against it (the other).
            std::pair< VertexCycle, bool > vertex_cycle(
                const PolygonVertices& vertices )
            {
                // Only the first three vertices count, so a longer polygon is keyed by its first
                // three corners; smallest is the position, 0 to 2, of the least of them.
                const auto smallest = static_cast< index_t >( std::distance(
                    vertices.begin(), std::min_element( vertices.begin(),
                                          vertices.begin() + 3 ) ) );
                const auto first = vertices[smallest];
                const auto second = vertices[( smallest + 1 ) % 3];
                const auto third = vertices[( smallest + 2 ) % 3];
                // Worked: {7,3,5} gives smallest 1, first 3, second 5, third 7, so {3,5,7} with
                // true; {7,5,3} gives smallest 2, second 7, third 5, so {3,5,7} with false, the
                // same key in the other orientation.
                if( second < third )
                {
                    return { { first, second, third }, true };
                }
                return { { first, third, second }, false };
            }

            /// The active polygons of an output surface mesh around each of
            /// its vertices, in increasing polygon order, for the checks that
            /// look at the whole output around a few new polygons. Output
            /// polygons are only appended while a surface is remeshed, so
            /// the lists follow them by taking in those created since the
            /// last update; readers filter out polygons deactivated since.
            /// When the mesh has fewer polygons than were taken in, the
            /// lists start again.
            template < index_t dimension >
            class OutputPolygonIndex
            {
            public:
                // The mesh is held by reference and read at each update, so it must outlive the
                // index; nothing is listed until the first update.
                explicit OutputPolygonIndex(
                    const SurfaceMesh< dimension >& mesh )
                    : mesh_( mesh )
                {
                }

                /// Takes in the polygons created since the last update.
                void update()
                {
                    // Fewer polygons than were taken in means polygons were removed and the rest
                    // renumbered, so every list is stale and is rebuilt from polygon 0.
                    if( mesh_.nb_polygons() < indexed_ )
                    {
                        around_.clear();
                        indexed_ = 0;
                    }
                    // Vertices created since the last update get empty lists; resize keeps the
                    // lists already built.
                    around_.resize( mesh_.nb_vertices() );
                    // Each polygon is looked at once: one inactive when taken in is never listed,
                    // and later deactivations stay in the lists, which is why every reader tests
                    // is_polygon_active.
                    for( ; indexed_ < mesh_.nb_polygons(); indexed_++ )
                    {
                        const auto p = indexed_;
                        if( !mesh_.is_polygon_active( p ) )
                        {
                            continue;
                        }
                        for( const auto vertex : mesh_.polygon_vertices( p ) )
                        {
                            // A polygon through a vertex twice is listed once.
                            auto& polygons = around_[vertex];
                            // Polygons are taken in increasing order, so a polygon already listed
                            // at this vertex can only be the last entry; comparing with back() is
                            // enough.
                            if( polygons.empty() || polygons.back() != p )
                            {
                                polygons.push_back( p );
                            }
                        }
                    }
                }

                [[nodiscard]] std::span< const index_t > polygons_around(
                    index_t vertex ) const
                {
                    // A vertex created after the last update, or beyond the mesh, yields an empty
                    // span rather than an out-of-range access.
                    return vertex < around_.size()
                               ? std::span< const index_t >{ around_[vertex] }
                               : std::span< const index_t >{};
                }

            private:
                const SurfaceMesh< dimension >& mesh_;
                index_t indexed_{ 0 };
                std::vector< absl::InlinedVector< index_t, 6 > > around_;
            };

            /// The value at `index`, checked: a table too short for the ids
            /// that reach it is a broken invariant of the algorithms.
            index_t checked( std::span< const index_t > table, index_t index,
                std::string_view what )
            {
                // Example: index 5 in a table of 5 entries throws std::out_of_range naming what
                // and both numbers, so a broken origin list or vertex map stops the run instead of
                // reading past the table.
                if( index >= table.size() )
                {
                    throw std::out_of_range{ absl::StrCat( "[SurfaceRemesher] ",
                        std::string{ what }, ": index ", index, " beyond the ",
                        table.size(), " entries" ) };
                }
                return table[index];
            }
        } // namespace

        // Rewrites the vertex of the first locks.size() origins to locks[k], but only when the
        // list starts with exactly that many locked entries. Fewer origins than locks, a locked
        // entry at position locks.size(), or an unlocked entry among the first ones leaves the
        // list untouched. Example: locks {40,12} with origins locked, locked, unlocked gives
        // vertices 40 and 12; locked, locked, locked or locked, unlocked changes nothing.
        void name_locks_by_order( std::vector< VertexOrigin >& origins,
            std::span< const index_t > locks )
        {
            if( origins.size() < locks.size()
                || ( origins.size() > locks.size()
                     && origins[locks.size()].locked ) )
            {
                return;
            }
            // Every check runs before any write, so the list is either fully renamed or left as it
            // was.
            for( index_t k = 0; k < locks.size(); k++ )
            {
                if( !origins[k].locked )
                {
                    return;
                }
            }
            for( index_t k = 0; k < locks.size(); k++ )
            {
                origins[k].vertex = locks[k];
            }
        }

        template < typename Data >
        class SurfaceRemesher< Data >::Impl
        {
        public:
            // Members are initialised in declaration order: output_surface_id is declared before
            // remeshed and remeshed_builder, which read it, so reordering those fields would read
            // it before it is set. Each reference dynamic_cast throws std::bad_cast when the
            // background mesh or its modifiable mesh is not a triangulated surface.
            Impl( Data& data_in, const Surface< dimension >& surface )
                : data( data_in ),
                  output_surface_id(
                      Surface< dimension >::component_type_static(),
                      data_in.output_id( surface.component_id() ) ),
                  background_surface( surface ),
                  background_mesh(
                      dynamic_cast< const TriangulatedSurface< dimension >& >(
                          surface.mesh() ) ),
                  background_builder(
                      TriangulatedSurfaceBuilder< dimension >::create(
                          dynamic_cast< TriangulatedSurface< dimension >& >(
                              data_in.background_builder()
                                  .modifiable_surface_mesh(
                                      surface.id() ) ) ) ),
                  remeshed( data_in.output()
                                .surface( output_surface_id.id() )
                                .mesh() ),
                  remeshed_builder(
                      data_in.output_builder().surface_mesh_builder(
                          output_surface_id.id() ) ),
                  remeshed_cmv{ output_surface_id, {} }
            {
                // Lock vertex k must be output vertex k, and a second run
                // would lay a second surface over the first.
                if( remeshed.nb_vertices() != 0 )
                {
                    // An output surface that already has vertices stops the construction, so no
                    // remesher object exists for it.
                    throw lumbra_exception( "[SurfaceRemesher] Output Surface ",
                        output_surface_id.id().string(), " of Surface ",
                        surface.id().string(),
                        " already has a mesh: a context remeshes its surfaces "
                        "once" );
                }
            }

            // The order of the three passes fixes which output vertex each lock gets, since output
            // points are created in the order the vertices are first locked: boundaries, then
            // internal lines, then internal corners.
            void prepare_background_surface()
            {
                const auto& model = data.background();
                for( const auto& line : model.boundaries( background_surface ) )
                {
                    process_line( line );
                }
                for( const auto& line :
                    model.internal_lines( background_surface ) )
                {
                    process_line( line );
                    // Only internal lines add pairs to internal_edges, and remesh recomputes
                    // adjacencies only when that list is not empty.
                    record_internal_edges( line );
                }
                for( const auto& corner :
                    model.internal_corners( background_surface ) )
                {
                    process_internal_corner( corner );
                }
            }

            // Returns the output vertex of a background vertex, creating it at the background
            // point on the first call. A background vertex reached from two lines, or from a line
            // and a corner, gets one output point only. Each new point appends its background
            // vertex to lock_vertices, so while the output holds only lock points,
            // lock_vertices[k] is the background vertex of output vertex k.
            index_t add_remeshed_point( index_t vertex )
            {
                if( const auto found = lock_map.find( vertex );
                    found != lock_map.end() )
                {
                    return found->second;
                }
                const auto output_vertex = remeshed_builder->create_point(
                    background_mesh.point( vertex ) );
                lock_map.emplace( vertex, output_vertex );
                lock_vertices.push_back( vertex );
                return output_vertex;
            }

            // Lets background vertices made or merged by the algorithm inherit a lock: each
            // mapping key takes the output vertex of its first source found in lock_map. Sources
            // that are NO_ID or the key itself are skipped, and a key already in lock_map keeps
            // its entry. The key joins lock_map only, not lock_vertices, yet is_locked reports it
            // afterwards.
            void update_vertices(
                std::span< const MultiMapping< index_t > > mappings )
            {
                for( const auto& mapping : mappings )
                {
                    for( const auto source : mapping.sources )
                    {
                        if( source == NO_ID || source == mapping.key )
                        {
                            continue;
                        }
                        const auto found = lock_map.find( source );
                        if( found != lock_map.end() )
                        {
                            // try_emplace keeps an entry the key has.
                            lock_map.try_emplace( mapping.key, found->second );
                        }
                    }
                }
            }

            // Gives each vertex of the algorithm's result its output vertex: a locked origin
            // reuses the point made for its background vertex, any other gets a new output point
            // at its position, and then the polygons follow. origins.at and lock_map.at throw
            // std::out_of_range when the origins are too short or a locked vertex was never locked
            // here.
            VertexMap transfer_remeshed(
                const RemeshedSurface< dimension >& remeshed_surface )
            {
                const auto& mesh = *remeshed_surface.mesh;
                VertexMap result( mesh.nb_vertices() );
                for( index_t v = 0; v < mesh.nb_vertices(); v++ )
                {
                    const auto& origin = remeshed_surface.origins.at( v );
                    result[v] = origin.locked ? lock_map.at( origin.vertex )
                                              : remeshed_builder->create_point(
                                                  mesh.point( v ) );
                }
                transfer_remeshed_polygons( mesh, result );
                return result;
            }

            // For a result remeshed from a remaining region, a locked origin names a vertex of the
            // region mesh; remaining.remeshed_vertices turns it into a vertex of the earlier
            // result, and remaining_map turns that into an output vertex. Unlike the other
            // overload it creates no polygon: the caller transfers them with the returned map.
            VertexMap transfer_remeshed(
                const RemainingSurface< dimension >& remaining,
                const RemeshedSurface< dimension >& remeshed_surface,
                std::span< const index_t > remaining_map )
            {
                const auto& mesh = *remeshed_surface.mesh;
                VertexMap result( mesh.nb_vertices() );
                for( index_t v = 0; v < mesh.nb_vertices(); v++ )
                {
                    const auto& origin = remeshed_surface.origins.at( v );
                    if( !origin.locked )
                    {
                        result[v] =
                            remeshed_builder->create_point( mesh.point( v ) );
                        continue;
                    }
                    // Both lookups are checked: origin.vertex must index the region's table and
                    // the earlier vertex it gives must index remaining_map, else
                    // std::out_of_range.
                    const auto earlier = checked( remaining.remeshed_vertices,
                        origin.vertex, "Locked vertex outside the region" );
                    result[v] = checked( remaining_map, earlier,
                        "Region vertex outside the earlier result" );
                }
                return result;
            }

            // FillRemaining returns, per region vertex, the vertex of the earlier result it
            // reuses, or NO_ID for a vertex of its own. Reused vertices are mapped through
            // remaining_map and the others get new output points. No polygon is created here;
            // filled.at throws when the filler returns fewer entries than the region mesh has
            // vertices.
            VertexMap fill_remaining( RemainingSurface< dimension >& remaining,
                std::span< const index_t > remaining_map )
            {
                FillRemaining< dimension > filler{ remaining };
                const auto filled = filler.fill();
                const auto& mesh = *remaining.mesh;
                VertexMap result( mesh.nb_vertices() );
                for( index_t v = 0; v < mesh.nb_vertices(); v++ )
                {
                    const auto earlier = filled.at( v );
                    result[v] =
                        earlier == NO_ID
                            ? remeshed_builder->create_point( mesh.point( v ) )
                            : checked( remaining_map, earlier,
                                "Filled vertex outside the earlier result" );
                }
                return result;
            }

            // Copies the active polygons of mesh into the output through vertex_map in two passes:
            // the first creates every polygon and records its output id, the second sets
            // adjacencies, which need the ids on both sides. Edge e of an output polygon is edge e
            // of its source, since the vertices keep their order. An edge next to an inactive
            // polygon, or to none, gets no adjacency here.
            void transfer_remeshed_polygons(
                const SurfaceMesh< dimension >& mesh,
                std::span< const index_t > vertex_map )
            {
                // Inactive polygons are leftovers of the algorithm's own
                // edits, not part of its result.
                VertexMap created( mesh.nb_polygons(), NO_ID );
                PolygonVertices vertices;
                // created[p] stays NO_ID for an inactive polygon, and the second pass uses that to
                // skip it both as a polygon and as a neighbour.
                for( index_t p = 0; p < mesh.nb_polygons(); p++ )
                {
                    if( !mesh.is_polygon_active( p ) )
                    {
                        continue;
                    }
                    vertices.clear();
                    for( local_index_t j = 0; j < mesh.nb_polygon_vertices( p );
                         j++ )
                    {
                        vertices.push_back( checked( vertex_map,
                            mesh.polygon_vertex( { p, j } ),
                            "Polygon vertex outside the vertex map" ) );
                    }
                    created[p] = remeshed_builder->create_polygon( vertices );
                }
                for( index_t p = 0; p < mesh.nb_polygons(); p++ )
                {
                    if( created[p] == NO_ID )
                    {
                        continue;
                    }
                    for( local_index_t e = 0; e < mesh.nb_polygon_edges( p );
                         e++ )
                    {
                        const auto adjacent = mesh.polygon_adjacent( { p, e } );
                        if( adjacent && created[*adjacent] != NO_ID )
                        {
                            remeshed_builder->set_polygon_adjacent(
                                { created[p], e }, created[*adjacent] );
                        }
                    }
                }
            }

            // Tells whether placing mesh into the output through vertex_map would lay a half-edge
            // over one that an output polygon already runs along. An exact copy of an output
            // triangle in the same orientation is let through, since it is later dropped as a
            // duplicate. Example: with output triangle (2,5,9), a mapped (5,9,2) passes, (9,5,7)
            // passes because (9,5) is unused, and (5,9,7) folds on (5,9).
            bool folds_over_result( const SurfaceMesh< dimension >& mesh,
                std::span< const index_t > vertex_map ) const
            {
                // Brings the index up to the polygons created since the last check; limit then
                // bounds every look to the polygons present now.
                output_index.update();
                const auto limit = remeshed.nb_polygons();
                // An output triangle with these vertices in this orientation.
                const auto placed = [&]( const PolygonVertices& vertices ) {
                    const auto key = vertex_cycle( vertices );
                    for( const auto q :
                        output_index.polygons_around( key.first[0] ) )
                    {
                        // Only triangles can match, and the key carries the orientation: a
                        // reversed copy is not placed and goes on to the edge check, where its
                        // reversed half-edges meet no output half-edge.
                        if( q < limit && remeshed.is_polygon_active( q )
                            && remeshed.nb_polygon_vertices( q ) == 3
                            && vertex_cycle( remeshed.polygon_vertices( q ) )
                                   == key )
                        {
                            return true;
                        }
                    }
                    return false;
                };
                // Any active output polygon before limit counts here, duplicates included.
                const auto used = [&]( const HalfEdge& edge ) {
                    for( const auto q :
                        output_index.polygons_around( edge.first ) )
                    {
                        if( q < limit && remeshed.is_polygon_active( q )
                            && half_edge_count( q, edge ) > 0 )
                        {
                            return true;
                        }
                    }
                    return false;
                };
                PolygonVertices vertices;
                for( index_t p = 0; p < mesh.nb_polygons(); p++ )
                {
                    if( !mesh.is_polygon_active( p ) )
                    {
                        continue;
                    }
                    vertices.clear();
                    for( const auto vertex : mesh.polygon_vertices( p ) )
                    {
                        vertices.push_back( checked( vertex_map, vertex,
                            "Polygon vertex outside the vertex map" ) );
                    }
                    // A copy of an output polygon in its orientation goes as
                    // a duplicate.
                    if( vertices.size() == 3 && placed( vertices ) )
                    {
                        continue;
                    }
                    for( std::size_t e = 0; e < vertices.size(); e++ )
                    {
                        const HalfEdge edge{ vertices[e],
                            vertices[( e + 1 ) % vertices.size()] };
                        // An edge collapsed by the map onto one vertex is no half-edge and is not
                        // checked.
                        if( edge.first != edge.second && used( edge ) )
                        {
                            return true;
                        }
                    }
                }
                return false;
            }

            // Turns the region's bounding cycle into output vertex pairs, start then end, one per
            // macro edge. path.back() is the start and path.front() the end, each mapped through
            // remaining.remeshed_vertices and then remaining_map. Empty paths and paths with an
            // end inside the region (NO_ID) are skipped. first_polygon records the output polygon
            // count, so the outline must be taken before the region's polygons are transferred.
            RegionOutline region_outline(
                const RemainingSurface< dimension >& remaining,
                std::span< const index_t > remaining_map ) const
            {
                RegionOutline outline;
                outline.first_polygon = remeshed.nb_polygons();
                outline.cycle.reserve( remaining.cycle_vertices.size() );
                for( const auto& path : remaining.cycle_vertices )
                {
                    if( path.empty() )
                    {
                        continue;
                    }
                    const auto start = checked( remaining.remeshed_vertices,
                        path.back(), "Cycle vertex outside the region" );
                    const auto end = checked( remaining.remeshed_vertices,
                        path.front(), "Cycle vertex outside the region" );
                    if( start == NO_ID || end == NO_ID )
                    {
                        continue;
                    }
                    outline.cycle.push_back( { checked( remaining_map, start,
                                                   "Cycle vertex outside the "
                                                   "earlier result" ),
                        checked( remaining_map, end,
                            "Cycle vertex outside the earlier result" ) } );
                }
                return outline;
            }

            // After a region's polygons are placed, closes with triangles the gaps they leave
            // against the cycle and the earlier result. A first count skips no polygon; the second
            // skips duplicates among the polygons present now. Gaps are filled only when the
            // region's polygons sit alone on their half-edges.
            void close_region( const RegionOutline& outline )
            {
                const auto keep_all = []( index_t ) { return false; };
                auto open = open_half_edges( outline, keep_all );
                // An open half-edge runs along the cycle when it is the end-to-start edge counted
                // for a cycle pair, which no region polygon matched.
                const auto along_cycle = [&outline]( const HalfEdge& edge ) {
                    return std::any_of( outline.cycle.begin(),
                        outline.cycle.end(), [&edge]( const auto& cycle_edge ) {
                            return cycle_edge[0] == edge.second
                                   && cycle_edge[1] == edge.first;
                        } );
                };
                // Three open edges away from the cycle are a one-triangle
                // hole among the passes' polygons: the fill of what a pass
                // left can drop a sliver between them.
                if( open.size() < 3
                    && std::none_of( open.begin(), open.end(), along_cycle ) )
                {
                    return;
                }
                // The duplicates that go afterwards (copies of the triangles
                // around a region, pillows) cover nothing. Every look below
                // is at the polygons present now, not at the loops' fills.
                output_index.update();
                const auto limit = remeshed.nb_polygons();
                const auto duplicated = [this, limit]( index_t polygon ) {
                    return is_duplicated( polygon, limit );
                };
                // Recounted without the duplicates, whose half-edges would otherwise seem to match
                // or open edges.
                open = open_half_edges( outline, duplicated );
                // Where the region's polygons fold over their neighbours, or
                // a loop's triangles would run along an edge the way a
                // polygon already does, the open edges are no gap: they stay
                // as they are.
                if( !region_runs_alone( outline.first_polygon, limit ) )
                {
                    return;
                }
                // used is shared by both passes, so an open half-edge joins at most one loop; a
                // loop that fails to close releases its edges.
                std::vector< bool > used( open.size(), false );
                // The loops along the cycle first, then the holes of three
                // edges among what is left.
                for( const bool along : { true, false } )
                {
                    for( index_t first = 0; first < open.size(); first++ )
                    {
                        if( used[first] || along_cycle( open[first] ) != along )
                        {
                            continue;
                        }
                        const auto loop =
                            open_loop( open, used, first, along_cycle );
                        // Loops along the cycle are filled whatever their size, other loops only
                        // when they have three edges, and no loop is filled when a polygon already
                        // runs along one of its edges in the fill's direction.
                        if( loop && ( along || loop->size() == 3 )
                            && !is_loop_covered( *loop, limit ) )
                        {
                            fill_loop( *loop );
                        }
                    }
                }
            }

            /// Whether a polygon before `limit` already runs along one of
            /// the loop's edges the way the loop's triangles would.
            [[nodiscard]] bool is_loop_covered(
                std::span< const index_t > loop, index_t limit ) const
            {
                // Tests each edge reversed, (loop[i+1], loop[i]), the direction fill_loop's
                // triangles take because it reverses the loop; below equals limit, so every
                // polygon present before the fill counts.
                const auto size = loop.size();
                for( std::size_t i = 0; i < size; i++ )
                {
                    if( is_in_use( HalfEdge{ loop[( i + 1 ) % size], loop[i] },
                            limit, limit ) )
                    {
                        return true;
                    }
                }
                return false;
            }

            void compute_remaining_adjacencies()
            {
                // Recomputes the adjacencies of the whole output surface, not only of the polygons
                // made since some point.
                remeshed_builder->compute_polygon_adjacencies();
            }

            /// Per polygon, whether it goes as a duplicate: copies of one
            /// triangle in both orientations close a pillow, all go;
            /// copies in one orientation only are the same triangle placed
            /// twice (by two transfers), and deleting them all would open a
            /// hole, so the first one stays. Nothing when no polygon is
            /// duplicated.
            [[nodiscard]] std::optional< std::vector< bool > >
            duplicated_polygons() const
            {
                // limit is the polygon count at the call; polygons created later are neither
                // judged nor counted as copies.
                output_index.update();
                const auto limit = remeshed.nb_polygons();
                std::vector< bool > to_delete( limit, false );
                bool any{ false };
                for( index_t p = 0; p < limit; p++ )
                {
                    if( remeshed.is_polygon_active( p )
                        && is_duplicated( p, limit ) )
                    {
                        to_delete[p] = true;
                        any = true;
                    }
                }
                if( !any )
                {
                    return std::nullopt;
                }
                return to_delete;
            }

            // Deletes the duplicates, then the vertices they leave isolated, and moves each unique
            // vertex entry to its vertex's new index. Example: old2new {0, NO_ID, 1} with entries
            // u0, u1, u2 gives u0, u2. The loop runs over unique_vertices, which may be shorter
            // than the old vertex count; old2new.at throws if old2new is shorter than the table.
            void remove_duplicated_triangles()
            {
                const auto duplicated = duplicated_polygons();
                if( !duplicated )
                {
                    return;
                }
                const auto& to_delete = *duplicated;
                remeshed_builder->delete_polygons( to_delete );
                const auto old2new =
                    remeshed_builder->delete_isolated_vertices();
                // Entry i of unique_vertices belongs to output vertex i:
                // the entries follow their vertices.
                auto& unique_vertices = remeshed_cmv.unique_vertices;
                std::vector< index_t > renumbered(
                    remeshed.nb_vertices(), NO_ID );
                for( index_t v = 0; v < unique_vertices.size(); v++ )
                {
                    const auto to = old2new.at( v );
                    if( to != NO_ID )
                    {
                        renumbered.at( to ) = unique_vertices[v];
                    }
                }
                unique_vertices = std::move( renumbered );
                remeshed_builder->compute_polygon_adjacencies();
            }

            void update_vertex_identifier()
            {
                // Pads the table to one entry per output vertex, NO_ID for every vertex not tied
                // to a line or corner; it runs after remove_duplicated_triangles, which changes
                // the vertex count.
                remeshed_cmv.unique_vertices.resize(
                    remeshed.nb_vertices(), NO_ID );
            }

        private:
            using HalfEdge = std::pair< index_t, index_t >;

            /// The half-edges, sorted, that the polygons made since the
            /// outline (but the skipped ones) and the cycle counted on the
            /// side the earlier result covers leave without a twin.
            template < typename Skip >
            std::vector< HalfEdge > open_half_edges(
                const RegionOutline& outline, const Skip& skip ) const
            {
                // Example: counts (a,b) 2 and (b,a) 1 give (a,b) once and nothing for (b,a). A
                // polygon half-edge with equal ends is its own twin and is never open, and cycle
                // pairs with equal ends are not counted.
                absl::flat_hash_map< HalfEdge, index_t > counts;
                for( const auto& [start, end] : outline.cycle )
                {
                    if( start != end )
                    {
                        counts[{ end, start }]++;
                    }
                }
                for_each_half_edge( outline.first_polygon, skip,
                    [&counts]( index_t, const HalfEdge& edge ) {
                        counts[edge]++;
                        return true;
                    } );
                std::vector< HalfEdge > open;
                for( const auto& [edge, count] : counts )
                {
                    const auto twin =
                        counts.find( HalfEdge{ edge.second, edge.first } );
                    const auto matched = twin == counts.end()
                                             ? index_t{ 0 }
                                             : std::min( count, twin->second );
                    // A half-edge is listed as many times as its count exceeds its twin's, so the
                    // same open edge may appear more than once.
                    open.insert( open.end(), count - matched, edge );
                }
                // Sorted, so that the loops do not depend on hash order.
                std::sort( open.begin(), open.end() );
                return open;
            }

            /// Whether the polygon goes as a duplicate among the active
            /// polygons before `limit`, by the rule of
            /// duplicated_polygons: its copies are the polygons with the
            /// same vertex cycle. The index must cover them.
            [[nodiscard]] bool is_duplicated(
                index_t polygon, index_t limit ) const
            {
                // Copies are looked for only among polygons around cycle[0], the smallest vertex,
                // which every polygon with the same key passes through, in increasing order, so
                // copies.front() is the earliest. Example: triangles 4 (1,2,3) and 9 (2,3,1) share
                // one orientation, so 9 goes and 4 stays; 4 (1,2,3) and 9 (1,3,2) close a pillow
                // and both go.
                absl::InlinedVector< index_t, 4 > copies;
                const auto cycle =
                    vertex_cycle( remeshed.polygon_vertices( polygon ) ).first;
                // Most polygons around the vertex leave the cycle at one of
                // their first three corners: they are told apart before any
                // vertex list is built.
                const auto same_cycle = [&]( index_t q ) {
                    // The polygon itself is taken as a copy without a check, so two copies mean at
                    // least one other polygon with its key.
                    if( q == polygon )
                    {
                        return true;
                    }
                    // A corner outside the key among the first three rules q out at once;
                    // vertex_cycle below also looks only at the first three vertices.
                    if( remeshed.nb_polygon_vertices( q ) >= 3 )
                    {
                        for( local_index_t k = 0; k < 3; k++ )
                        {
                            const auto vertex =
                                remeshed.polygon_vertex( { q, k } );
                            if( vertex != cycle[0] && vertex != cycle[1]
                                && vertex != cycle[2] )
                            {
                                return false;
                            }
                        }
                    }
                    return vertex_cycle( remeshed.polygon_vertices( q ) ).first
                           == cycle;
                };
                for( const auto q : output_index.polygons_around( cycle[0] ) )
                {
                    if( q < limit && remeshed.is_polygon_active( q )
                        && same_cycle( q ) )
                    {
                        copies.push_back( q );
                    }
                }
                if( copies.size() < 2 )
                {
                    return false;
                }
                const auto orientation = [this]( index_t q ) {
                    return vertex_cycle( remeshed.polygon_vertices( q ) )
                        .second;
                };
                const auto first = orientation( copies.front() );
                const bool one_orientation = std::all_of( copies.begin(),
                    copies.end(),
                    [&]( index_t q ) { return orientation( q ) == first; } );
                return !one_orientation || polygon != copies.front();
            }

            /// Whether an active polygon before `below` (and before `limit`)
            /// that is no duplicate runs along the half-edge.
            [[nodiscard]] bool is_in_use(
                const HalfEdge& edge, index_t limit, index_t below ) const
            {
                // In region_runs_alone below is the polygon being checked, so only polygons made
                // before it count, while duplicates are still judged against limit.
                const auto end = std::min( limit, below );
                for( const auto q : output_index.polygons_around( edge.first ) )
                {
                    if( q < end && remeshed.is_polygon_active( q )
                        && half_edge_count( q, edge ) > 0
                        && !is_duplicated( q, limit ) )
                    {
                        return true;
                    }
                }
                return false;
            }

            /// How many times the polygon runs along the half-edge.
            [[nodiscard]] index_t half_edge_count(
                index_t polygon, const HalfEdge& edge ) const
            {
                // Every edge is tested, the last one closing back to vertex 0; a polygon that runs
                // twice along the same half-edge gives 2.
                const auto nb = remeshed.nb_polygon_vertices( polygon );
                index_t count{ 0 };
                for( local_index_t e = 0; e < nb; e++ )
                {
                    if( remeshed.polygon_vertex( { polygon, e } ) == edge.first
                        && remeshed.polygon_vertex(
                               { polygon, static_cast< local_index_t >(
                                              ( e + 1 ) % nb ) } )
                               == edge.second )
                    {
                        count++;
                    }
                }
                return count;
            }

            /// Whether no polygon made since `first_polygon` (the duplicates
            /// among the polygons before `limit` aside) runs along a
            /// half-edge the way an earlier polygon or one of its own other
            /// edges does: else the region's polygons are folded over their
            /// neighbours.
            [[nodiscard]] bool region_runs_alone(
                index_t first_polygon, index_t limit ) const
            {
                // Each non-duplicate region polygon must run its half-edges alone: no earlier
                // non-duplicate polygon, of the region or before it, along the same half-edge, and
                // no second use within itself. Two region polygons sharing a half-edge are caught
                // at the later one.
                return for_each_half_edge(
                    first_polygon,
                    [this, limit](
                        index_t p ) { return is_duplicated( p, limit ); },
                    [&]( index_t p, const HalfEdge& edge ) {
                        return !is_in_use( edge, limit, p )
                               && half_edge_count( p, edge ) < 2;
                    } );
            }

            /// visit(polygon, half-edge) for every half-edge of the active
            /// polygons from `first` for which skip(polygon) is false, in
            /// order; stops and returns false at the first visit that
            /// returns false.
            template < typename Skip, typename Visit >
            bool for_each_half_edge(
                index_t first, const Skip& skip, const Visit& visit ) const
            {
                // The polygon count is read at every step; the visits passed in this file create
                // no polygon, so the range is the polygons present at the call.
                for( index_t p = first; p < remeshed.nb_polygons(); p++ )
                {
                    if( !remeshed.is_polygon_active( p ) || skip( p ) )
                    {
                        continue;
                    }
                    const auto nb = remeshed.nb_polygon_vertices( p );
                    for( local_index_t e = 0; e < nb; e++ )
                    {
                        if( !visit( p,
                                HalfEdge{ remeshed.polygon_vertex( { p, e } ),
                                    remeshed.polygon_vertex(
                                        { p, static_cast< local_index_t >(
                                                 ( e + 1 ) % nb ) } ) } ) )
                        {
                            return false;
                        }
                    }
                }
                return true;
            }

            /// The loop of open half-edges that starts with open[first],
            /// each the first unused one leaving the vertex the previous one
            /// reaches, one off the cycle before one along it, marked used;
            /// nothing (and nothing marked) when it does not close or passes
            /// twice through a vertex.
            template < typename AlongCycle >
            static std::optional< std::vector< index_t > > open_loop(
                std::span< const HalfEdge > open, std::vector< bool >& used,
                index_t first, const AlongCycle& along_cycle )
            {
                // Walks from open[first], taking at each reached vertex an unused half-edge
                // leaving it, one off the cycle before one along it, until it returns to its first
                // vertex, and returns the vertex where each member starts. Example: open
                // (1,2),(2,3),(3,1) from 0 gives 1,2,3. Passing a vertex twice, finding no unused
                // edge, or taking more steps than open has edges gives up and unmarks the members.
                std::vector< index_t > members{ first };
                std::vector< index_t > loop{ open[first].first };
                used[first] = true;
                const auto give_up =
                    [&]() -> std::optional< std::vector< index_t > > {
                    for( const auto member : members )
                    {
                        used[member] = false;
                    }
                    return std::nullopt;
                };
                for( index_t step = 0; step < open.size(); step++ )
                {
                    const auto reached = open[members.back()].second;
                    if( reached == loop.front() )
                    {
                        return loop;
                    }
                    // A loop through a vertex twice is not returned, and its edges stay free for
                    // other loops.
                    if( std::find( loop.begin(), loop.end(), reached )
                        != loop.end() )
                    {
                        return give_up();
                    }
                    // Where a polygon of the passes and the cycle both leave
                    // the vertex, the cycle goes around that polygon: the
                    // loop that follows the polygon's edge leaves it out.
                    const auto from =
                        static_cast< index_t >( std::distance( open.begin(),
                            std::lower_bound( open.begin(), open.end(),
                                HalfEdge{ reached, 0 } ) ) );
                    // open is sorted, so the half-edges leaving reached lie together; the scan
                    // starts at lower_bound and stops at the first edge leaving another vertex.
                    auto next = NO_ID;
                    for( auto k = from;
                         k < open.size() && open[k].first == reached; k++ )
                    {
                        if( used[k] )
                        {
                            continue;
                        }
                        if( !along_cycle( open[k] ) )
                        {
                            next = k;
                            break;
                        }
                        if( next == NO_ID )
                        {
                            next = k;
                        }
                    }
                    if( next == NO_ID )
                    {
                        return give_up();
                    }
                    used[next] = true;
                    members.push_back( next );
                    loop.push_back( reached );
                }
                return give_up();
            }

            /// Triangles over the loop's vertices that run against it, so
            /// along the polygons around it.
            void fill_loop( std::vector< index_t > loop )
            {
                // Reversal makes the triangles run against the loop: loop 1,2,3 becomes 3,2,1, and
                // a fill triangle (0,1,2) becomes (3,2,1), whose half-edges (3,2), (2,1), (1,3)
                // twin the open ones.
                std::reverse( loop.begin(), loop.end() );
                std::vector< Point< dimension > > points;
                points.reserve( loop.size() );
                for( const auto vertex : loop )
                {
                    points.push_back( remeshed.point( vertex ) );
                }
                // polygon_fill gives triangles as positions in points, turned back into output
                // vertices through loop.
                for( const auto& triangle :
                    polygon_fill< dimension >( points ) )
                {
                    remeshed_builder->create_polygon(
                        PolygonVertices{ loop[triangle[0]], loop[triangle[1]],
                            loop[triangle[2]] } );
                }
            }

            // Locks the surface vertices of each line vertex that the line's remeshing tied to an
            // output unique vertex, read from remeshed_line_attribute on the line mesh; NO_ID
            // means the line vertex has no output counterpart.
            void process_line( const Line< dimension >& line )
            {
                const auto& model = data.background();
                const auto& mesh = line.mesh();
                const auto attribute = mesh.vertex_attribute_manager()
                                           .template find_attribute< index_t >(
                                               remeshed_line_attribute );
                for( index_t v = 0; v < mesh.nb_vertices(); v++ )
                {
                    const auto output_unique_vertex = attribute->value( v );
                    if( output_unique_vertex == NO_ID )
                    {
                        continue;
                    }
                    // A line vertex that no unique vertex ties to anything
                    // has no surface vertex to lock.
                    const auto unique_vertex =
                        model.unique_vertex( { line.component_id(), v } );
                    if( unique_vertex == NO_ID )
                    {
                        continue;
                    }
                    lock_unique_vertex( unique_vertex, output_unique_vertex );
                }
            }

            /// Every pair of surface vertices tied to the two ends of a line
            /// edge.
            void record_internal_edges( const Line< dimension >& line )
            {
                // Example: a line edge whose ends each have two vertices in this surface mesh
                // gives four pairs; an end with none gives no pair.
                const auto& model = data.background();
                const auto& mesh = line.mesh();
                const auto surface_id = background_surface.id();
                for( index_t e = 0; e < mesh.nb_edges(); e++ )
                {
                    const auto ends = mesh.edge_vertices( e );
                    const auto u0 =
                        model.unique_vertex( { line.component_id(), ends[0] } );
                    const auto u1 =
                        model.unique_vertex( { line.component_id(), ends[1] } );
                    if( u0 == NO_ID || u1 == NO_ID )
                    {
                        continue;
                    }
                    const auto ends1 =
                        model.component_mesh_vertices( u1, surface_id );
                    for( const auto v0 :
                        model.component_mesh_vertices( u0, surface_id ) )
                    {
                        for( const auto v1 : ends1 )
                        {
                            internal_edges.push_back( { v0, v1 } );
                        }
                    }
                }
            }

            // Locks the surface vertices of the corner's vertex 0 to the output corner's unique
            // vertex; a corner without vertex or unique vertex is skipped, and an output corner
            // without vertex throws, because corners must be remeshed first.
            void process_internal_corner( const Corner< dimension >& corner )
            {
                const auto& model = data.background();
                if( corner.mesh().nb_vertices() == 0 )
                {
                    return;
                }
                const auto unique_vertex =
                    model.unique_vertex( { corner.component_id(), 0 } );
                if( unique_vertex == NO_ID )
                {
                    return;
                }
                const ComponentID output_corner{
                    Corner< dimension >::component_type_static(),
                    data.output_id( corner.component_id() )
                };
                const auto& output = data.output();
                if( output.corner( output_corner.id() ).mesh().nb_vertices()
                    == 0 )
                {
                    throw lumbra_exception( "[SurfaceRemesher] Output Corner ",
                        output_corner.id().string(),
                        " has no vertex: remesh the corners before the "
                        "surfaces" );
                }
                lock_unique_vertex( unique_vertex,
                    output.unique_vertex( { output_corner, 0 } ) );
            }

            // Every surface mesh vertex of the unique vertex gets, or reuses, an output point, and
            // that point's unique vertex is set.
            void lock_unique_vertex(
                index_t unique_vertex, index_t output_unique_vertex )
            {
                for( const auto vertex :
                    data.background().component_mesh_vertices(
                        unique_vertex, background_surface.id() ) )
                {
                    add_unique_vertex(
                        add_remeshed_point( vertex ), output_unique_vertex );
                }
            }

            void add_unique_vertex(
                index_t output_vertex, index_t output_unique_vertex )
            {
                auto& unique_vertices = remeshed_cmv.unique_vertices;
                // The table grows with NO_ID up to output_vertex; a later lock of the same output
                // vertex overwrites its entry.
                if( unique_vertices.size() <= output_vertex )
                {
                    unique_vertices.resize( output_vertex + 1, NO_ID );
                }
                unique_vertices[output_vertex] = output_unique_vertex;
            }

        public:
            Data& data;
            ComponentID output_surface_id;
            const Surface< dimension >& background_surface;
            const TriangulatedSurface< dimension >& background_mesh;
            // A builder over the background surface's modifiable mesh, handed to the algorithm
            // through background_builder.
            std::unique_ptr< TriangulatedSurfaceBuilder< dimension > >
                background_builder;
            // The mesh of output surface output_surface_id; points and polygons are added through
            // remeshed_builder, and the polygon index reads this mesh.
            const SurfaceMesh< dimension >& remeshed;
            std::unique_ptr< SurfaceMeshBuilder< dimension > > remeshed_builder;
            // Background vertices in the order add_remeshed_point created their output points.
            std::vector< index_t > lock_vertices;
            // Background vertex to output vertex, for each locked vertex and each key
            // update_vertices tied to one.
            absl::flat_hash_map< index_t, index_t > lock_map;
            // Pairs of background surface vertices at the ends of internal line edges, every
            // combination of the end vertices' copies.
            std::vector< std::array< index_t, 2 > > internal_edges;
            // Per output vertex its output unique vertex, NO_ID when none, under
            // output_surface_id; remesh returns it.
            RemeshedCMV remeshed_cmv;
            // Filled at the first check that needs it, then kept up.
            mutable OutputPolygonIndex< dimension > output_index{ remeshed };
        };

        // If the Impl constructor throws, for an output surface already filled or a mesh that is
        // not triangulated, no remesher is built.
        template < typename Data >
        SurfaceRemesher< Data >::SurfaceRemesher(
            Data& data, const Surface< dimension >& surface )
            : impl_( std::make_unique< Impl >( data, surface ) )
        {
        }

        template < typename Data >
        SurfaceRemesher< Data >::~SurfaceRemesher() = default;

        template < typename Data >
        RemeshedCMV SurfaceRemesher< Data >::remesh()
        {
            // Locks come first, so lock points are the first output vertices, before do_remesh
            // creates any.
            impl_->prepare_background_surface();
            do_remesh();
            // The front leaves the two sides of a line inside the surface
            // apart.
            if( !impl_->internal_edges.empty() )
            {
                impl_->compute_remaining_adjacencies();
            }
            // Duplicates are removed after every transfer and before the padding, because deleting
            // vertices renumbers them.
            impl_->remove_duplicated_triangles();
            impl_->update_vertex_identifier();
            return std::move( impl_->remeshed_cmv );
        }

        template < typename Data >
        auto SurfaceRemesher< Data >::background_surface() const
            -> const Surface< dimension >&
        {
            return impl_->background_surface;
        }

        template < typename Data >
        auto SurfaceRemesher< Data >::background_mesh() const
            -> const TriangulatedSurface< dimension >&
        {
            return impl_->background_mesh;
        }

        template < typename Data >
        auto SurfaceRemesher< Data >::background_builder()
            -> TriangulatedSurfaceBuilder< dimension >&
        {
            return *impl_->background_builder;
        }

        template < typename Data >
        auto SurfaceRemesher< Data >::remeshed() const
            -> const SurfaceMesh< dimension >&
        {
            return impl_->remeshed;
        }

        template < typename Data >
        auto SurfaceRemesher< Data >::remeshed_builder()
            -> SurfaceMeshBuilder< dimension >&
        {
            return *impl_->remeshed_builder;
        }

        template < typename Data >
        auto SurfaceRemesher< Data >::metric() const
            -> const Metric< dimension >&
        {
            // The metric comes from the data, not from the surface.
            return impl_->data.metric();
        }

        template < typename Data >
        const std::vector< index_t >&
        SurfaceRemesher< Data >::lock_vertices() const
        {
            return impl_->lock_vertices;
        }

        template < typename Data >
        auto SurfaceRemesher< Data >::internal_line_edges() const
            -> std::span< const std::array< index_t, 2 > >
        {
            return impl_->internal_edges;
        }

        template < typename Data >
        bool SurfaceRemesher< Data >::is_locked( index_t vertex ) const
        {
            // True for lock vertices and for keys that update_vertices tied to a lock.
            return impl_->lock_map.contains( vertex );
        }

        template < typename Data >
        index_t SurfaceRemesher< Data >::add_remeshed_point( index_t vertex )
        {
            return impl_->add_remeshed_point( vertex );
        }

        template < typename Data >
        void SurfaceRemesher< Data >::update_vertices(
            std::span< const MultiMapping< index_t > > mappings )
        {
            impl_->update_vertices( mappings );
        }

        template < typename Data >
        auto SurfaceRemesher< Data >::transfer_remeshed(
            const RemeshedSurface< dimension >& remeshed ) -> VertexMap
        {
            return impl_->transfer_remeshed( remeshed );
        }

        template < typename Data >
        auto SurfaceRemesher< Data >::transfer_remeshed(
            const RemainingSurface< dimension >& remaining,
            const RemeshedSurface< dimension >& remeshed,
            std::span< const index_t > remaining_map ) -> VertexMap
        {
            return impl_->transfer_remeshed(
                remaining, remeshed, remaining_map );
        }

        template < typename Data >
        auto SurfaceRemesher< Data >::fill_remaining(
            RemainingSurface< dimension >& remaining,
            std::span< const index_t > remaining_map ) -> VertexMap
        {
            return impl_->fill_remaining( remaining, remaining_map );
        }

        template < typename Data >
        void SurfaceRemesher< Data >::transfer_remeshed_polygons(
            const SurfaceMesh< dimension >& mesh,
            std::span< const index_t > vertex_map )
        {
            impl_->transfer_remeshed_polygons( mesh, vertex_map );
        }

        template < typename Data >
        bool SurfaceRemesher< Data >::folds_over_result(
            const SurfaceMesh< dimension >& mesh,
            std::span< const index_t > vertex_map ) const
        {
            return impl_->folds_over_result( mesh, vertex_map );
        }

        template < typename Data >
        RegionOutline SurfaceRemesher< Data >::region_outline(
            const RemainingSurface< dimension >& remaining,
            std::span< const index_t > remaining_map ) const
        {
            return impl_->region_outline( remaining, remaining_map );
        }

        template < typename Data >
        void SurfaceRemesher< Data >::close_region(
            const RegionOutline& outline )
        {
            impl_->close_region( outline );
        }

        template < typename Data >
        void SurfaceRemesher< Data >::compute_remaining_adjacencies()
        {
            impl_->compute_remaining_adjacencies();
        }

        // The member definitions live in this file, so only these two data types can be used;
        // another Data type needs its own instantiation here.
        template class SurfaceRemesher<
            RemeshingData< BRep, BRepGeometricModifier > >;
        template class SurfaceRemesher<
            RemeshingData< Section, SectionGeometricModifier > >;
    } // namespace detail
} // namespace morvel
