#include <fenwold/surface/3d/detail_remesh.hpp>

#include <array>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/algorithm/container.h>
#include <absl/container/flat_hash_map.h>

#include <calvex/modifier_common/geometric_validity.hpp>
#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/geometry/normal.hpp>
#include <lumbra/geometry/triangle.hpp>
#include <lumbra/geometry/vector.hpp>
#include <lumbra/mesh/attribute_manager.hpp>
#include <lumbra/mesh/triangulated_surface_builder.hpp>
#include <lumbra/mesh/variable_attribute.hpp>
#include <quillet/surface/lscm_parameterization.hpp>
#include <quillet/surface/surface_conversion.hpp>

#include <fenwold/metric/constant_metric.hpp>
#include <fenwold/surface/2d/remesh_surface.hpp>

namespace morvel
{
    namespace detail
    {
        namespace
        {
            constexpr std::string_view LSCM_ATTRIBUTE = "lscm";
            constexpr std::string_view POSITION_3D_ATTRIBUTE = "3d";
            // A fan triangle must turn counter-clockwise with at least this
            // area, relative to the squared length of the path's chord.
            constexpr double FAN_MIN_RELATIVE_AREA = 1e-6;
            // Lifted into space, a fan triangle leans at most 60 degrees from
            // the region's triangle on its path edge.
            constexpr double FAN_MIN_LEAN_COSINE = 0.5;

            /// A copy of `from`'s triangles (inactive ones stay inactive)
            /// and adjacencies over vertices already created in `builder`'s
            /// mesh with the same ids.
            template < index_t from_dimension, index_t to_dimension >
            void copy_triangles(
                const TriangulatedSurface< from_dimension >& from,
                TriangulatedSurfaceBuilder< to_dimension >& builder )
            {
                for( index_t t = 0; t < from.nb_polygons(); t++ )
                {
                    builder.create_triangle( from.triangle_vertices( t ) );
                }
                for( index_t t = 0; t < from.nb_polygons(); t++ )
                {
                    if( !from.is_polygon_active( t ) )
                    {
                        builder.deactivate_polygon( t );
                        continue;
                    }
                    for( const local_index_t e : { 0, 1, 2 } )
                    {
                        if( const auto adjacent =
                                from.polygon_adjacent( { t, e } ) )
                        {
                            builder.set_polygon_adjacent( { t, e }, *adjacent );
                        }
                    }
                }
            }

            /// The output vertex each vertex of `remeshed`, a result made
            /// from `region`, would get, before any is created: a locked
            /// vertex its region vertex's, through `region_map`; the others
            /// ids from `nb_output_vertices` on, which no output polygon
            /// uses.
            std::vector< index_t > planned_vertex_map(
                const RemainingSurface< 3 >& region,
                const RemeshedSurface< 3 >& remeshed,
                std::span< const index_t > region_map,
                index_t nb_output_vertices )
            {
                std::vector< index_t > planned;
                planned.reserve( remeshed.origins.size() );
                for( index_t v = 0; v < remeshed.origins.size(); v++ )
                {
                    const auto& origin = remeshed.origins[v];
                    if( !origin.locked )
                    {
                        planned.push_back( nb_output_vertices + v );
                        continue;
                    }
                    // A vertex outside the maps fails the transfer that
                    // follows; here it matches no output edge.
                    const auto earlier =
                        region.remeshed_vertices.at( origin.vertex );
                    planned.push_back( earlier < region_map.size()
                                           ? region_map[earlier]
                                           : NO_ID );
                }
                return planned;
            }

            /// A region for the fill: the active triangles of `mesh` but the
            /// context ones, over the vertices they use, each at
            /// point_of(vertex) and standing for output_of(vertex). Context
            /// triangles are covered already: a fill over them lies over
            /// what covers them, and a vertex only they use would become a
            /// lone output vertex.
            template < index_t dimension, typename PointOf, typename OutputOf >
            RemainingSurface< 3 > region_without_context(
                const TriangulatedSurface< dimension >& mesh,
                std::span< const index_t > context_triangles,
                const PointOf& point_of, const OutputOf& output_of )
            {
                std::vector< bool > context( mesh.nb_polygons(), false );
                for( const auto polygon : context_triangles )
                {
                    context.at( polygon ) = true;
                }
                RemainingSurface< 3 > region;
                region.mesh = TriangulatedSurface< 3 >::create();
                auto region_builder =
                    TriangulatedSurfaceBuilder< 3 >::create( *region.mesh );
                std::vector< index_t > copies( mesh.nb_vertices(), NO_ID );
                for( index_t t = 0; t < mesh.nb_polygons(); t++ )
                {
                    if( context[t] || !mesh.is_polygon_active( t ) )
                    {
                        continue;
                    }
                    auto vertices = mesh.triangle_vertices( t );
                    for( auto& vertex : vertices )
                    {
                        if( copies[vertex] == NO_ID )
                        {
                            copies[vertex] = region_builder->create_point(
                                point_of( vertex ) );
                            region.remeshed_vertices.push_back(
                                output_of( vertex ) );
                        }
                        vertex = copies[vertex];
                    }
                    region_builder->create_triangle( vertices );
                }
                region_builder->compute_polygon_adjacencies();
                return region;
            }

            /// The result of a region a tier cannot finish: nothing placed,
            /// one vertex per lock vertex of `algo`, and the whole region
            /// (the triangles of `mesh` but the context ones) left to the
            /// fill.
            RemeshedSurface< 3 > whole_region_left( RemeshAlgo< 3 >& algo,
                const TriangulatedSurface< 3 >& mesh,
                std::span< const index_t > context_triangles )
            {
                const auto locks = algo.lock_vertices();
                auto& builder = algo.remeshed_builder();
                std::vector< VertexOrigin > origins;
                origins.reserve( locks.size() );
                std::vector< index_t > lock_of( mesh.nb_vertices(), NO_ID );
                for( index_t k = 0; k < locks.size(); k++ )
                {
                    builder.create_point( mesh.point( locks[k] ) );
                    origins.push_back( { locks[k], true } );
                    lock_of.at( locks[k] ) = k;
                }
                algo.set_mapping( std::move( origins ) );
                auto result = algo.common_output();

                result.remaining.push_back( region_without_context(
                    mesh, context_triangles,
                    [&mesh]( index_t vertex ) { return mesh.point( vertex ); },
                    [&lock_of](
                        index_t vertex ) { return lock_of[vertex]; } ) );
                return result;
            }
        } // namespace

        class LSCMRemesher::Impl
        {
        public:
            Impl( LSCMRemesher& algo_in,
                const TriangulatedSurface< 3 >& mesh_in,
                std::span< const index_t > polygons_to_delete_in,
                std::vector< std::vector< index_t > > border_paths_in,
                SurfacePass< 2 > flat_pass_in )
                : algo( algo_in ),
                  mesh( mesh_in ),
                  polygons_to_delete( polygons_to_delete_in ),
                  border_paths( std::move( border_paths_in ) ),
                  flat_pass( std::move( flat_pass_in ) )
            {
            }

            std::unique_ptr< TriangulatedSurface< 2 > >
            compute_parameterized_mesh()
            {
                compute_LSCM_parameterization( mesh, LSCM_ATTRIBUTE );
                auto flat = convert_surface3d_into_2d( mesh, LSCM_ATTRIBUTE );
                position_3d =
                    flat->vertex_attribute_manager()
                        .find_or_create_attribute< VariableAttribute, Point3D >(
                            POSITION_3D_ATTRIBUTE, Point3D{},
                            AttributeProperties{ false, true } );
                for( index_t v = 0; v < mesh.nb_vertices(); v++ )
                {
                    position_3d->set_value( v, mesh.point( v ) );
                }
                return flat;
            }

            RemeshedSurface< 2 > remesh_in_2d()
            {
                auto flat = compute_parameterized_mesh();
                auto builder = TriangulatedSurfaceBuilder< 2 >::create( *flat );
                std::vector< bool > to_delete( flat->nb_polygons(), false );
                for( const auto polygon : polygons_to_delete )
                {
                    to_delete.at( polygon ) = true;
                }
                builder->delete_polygons( to_delete );
                for( const auto& path : border_paths )
                {
                    close_border_path( *flat, *builder, path );
                }
                builder->compute_polygon_adjacencies();
                const ConstantMetric< 2 > size{ algo.metric().metric(
                    mesh.point( 0 ) ) };
                return flat_pass( *flat, *builder, size, algo.lock_vertices() );
            }

            RemeshedSurface< 3 > remesh()
            {
                auto flat_result = remesh_in_2d();
                drop_reversed_copies( *flat_result.mesh );
                name_locks_by_order(
                    flat_result.origins, algo.lock_vertices() );
                if( folds_when_lifted( flat_result ) )
                {
                    return unfinished_region();
                }
                const auto& flat_mesh = *flat_result.mesh;
                auto& builder = algo.remeshed_builder();
                for( index_t v = 0; v < flat_mesh.nb_vertices(); v++ )
                {
                    builder.create_point(
                        position_of( flat_result.origins.at( v ).vertex ) );
                }
                copy_triangles( flat_mesh, builder );
                algo.set_mapping( std::move( flat_result.origins ) );
                auto result = algo.common_output();
                for( const auto& flat_region : flat_result.remaining )
                {
                    result.remaining.push_back( region_without_context(
                        *flat_region.mesh, flat_region.outer_triangles,
                        [&]( index_t vertex ) {
                            return position_of(
                                flat_region.background_vertices.at( vertex ) );
                        },
                        [&]( index_t vertex ) {
                            return flat_region.remeshed_vertices.at( vertex );
                        } ) );
                }
                return result;
            }

        private:
            /// Of a triangle and its copy turned the other way, the one that
            /// turns clockwise in the plane goes. Around a cycle that runs
            /// out to a corner and back, the flat pass can close what it
            /// leaves by such a pair: it covers its place twice, once the
            /// wrong way, and would otherwise send the whole region to the
            /// fill as folded.
            static void drop_reversed_copies( TriangulatedSurface< 2 >& flat )
            {
                absl::flat_hash_map< std::array< index_t, 3 >, index_t > seen;
                std::vector< index_t > dropped;
                for( index_t t = 0; t < flat.nb_polygons(); t++ )
                {
                    if( !flat.is_polygon_active( t ) )
                    {
                        continue;
                    }
                    const auto vertices = flat.triangle_vertices( t );
                    auto key = vertices;
                    absl::c_sort( key );
                    const auto [found, inserted] = seen.emplace( key, t );
                    if( inserted )
                    {
                        continue;
                    }
                    const auto other = found->second;
                    if( !is_reversed(
                            flat.triangle_vertices( other ), vertices ) )
                    {
                        continue;
                    }
                    dropped.push_back(
                        triangle_signed_area( flat.triangle( t ) ) > 0 ? other
                                                                       : t );
                }
                if( dropped.empty() )
                {
                    return;
                }
                auto builder = TriangulatedSurfaceBuilder< 2 >::create( flat );
                for( const auto t : dropped )
                {
                    builder->deactivate_polygon( t );
                }
                builder->compute_polygon_adjacencies();
            }

            [[nodiscard]] static bool is_reversed(
                const std::array< index_t, 3 >& first,
                const std::array< index_t, 3 >& second )
            {
                for( const local_index_t shift : { 0, 1, 2 } )
                {
                    if( first[0] == second[shift]
                        && first[1] == second[( shift + 2 ) % 3]
                        && first[2] == second[( shift + 1 ) % 3] )
                    {
                        return true;
                    }
                }
                return false;
            }

            /// Whether the flat result has two adjacent triangles that face
            /// opposite sides once lifted back into space: flat triangles
            /// over a thin part of a rough region can turn over there
            /// though they turn the right way in the plane.
            bool folds_when_lifted(
                const RemeshedSurface< 2 >& flat_result ) const
            {
                const auto& flat = *flat_result.mesh;
                std::vector< std::optional< Vector3D > > normals(
                    flat.nb_polygons() );
                for( index_t t = 0; t < flat.nb_polygons(); t++ )
                {
                    if( !flat.is_polygon_active( t ) )
                    {
                        continue;
                    }
                    const auto vertices = flat.triangle_vertices( t );
                    const auto lifted = [&]( local_index_t v ) {
                        return position_of(
                            flat_result.origins.at( vertices[v] ).vertex );
                    };
                    const Triangle3D triangle{ lifted( 0 ), lifted( 1 ),
                        lifted( 2 ) };
                    // Corners on one line in space, which the flattening
                    // spread apart a little: the triangle faces no side.
                    if( is_triangle_flattened( triangle ) )
                    {
                        return true;
                    }
                    normals[t] = triangle_normal( triangle );
                }
                for( index_t t = 0; t < flat.nb_polygons(); t++ )
                {
                    if( !normals[t] )
                    {
                        continue;
                    }
                    for( const local_index_t e : { 0, 1, 2 } )
                    {
                        const auto adjacent = flat.polygon_adjacent( { t, e } );
                        if( adjacent && *adjacent > t && normals.at( *adjacent )
                            && normals[t]->dot( *normals[*adjacent] ) < 0 )
                        {
                            return true;
                        }
                    }
                }
                return false;
            }

            /// The result of a region this tier cannot finish: nothing
            /// placed, one vertex per lock vertex, and the whole region (its
            /// own triangles, without the context ones) left to the fill.
            RemeshedSurface< 3 > unfinished_region()
            {
                return whole_region_left( algo, mesh, polygons_to_delete );
            }

            /// A fan from the midpoint of the path's two ends to each of its
            /// edges, when it closes the gap between the path and its chord
            /// outside the region: every fan triangle turns
            /// counter-clockwise. A path along its chord would get triangles
            /// without area, and one bulging out of the region triangles
            /// lying over the region: the border stays as it is then.
            void close_border_path( const TriangulatedSurface< 2 >& flat,
                TriangulatedSurfaceBuilder< 2 >& builder,
                const std::vector< index_t >& path )
            {
                if( path.size() <= 2 )
                {
                    return;
                }
                const auto front = path.front();
                const auto back = path.back();
                const auto midpoint =
                    ( flat.point( back ) + flat.point( front ) ) * 0.5;
                const auto min_area =
                    FAN_MIN_RELATIVE_AREA
                    * Vector2D{ flat.point( front ), flat.point( back ) }
                          .length2();
                const auto midpoint_3d =
                    ( mesh.point( back ) + mesh.point( front ) ) * 0.5;
                for( std::size_t i = 1; i < path.size(); i++ )
                {
                    const Triangle2D fan_triangle{ midpoint,
                        flat.point( path[i - 1] ), flat.point( path[i] ) };
                    if( !( triangle_signed_area( fan_triangle ) > min_area )
                        || !faces_region_in_space(
                            midpoint_3d, path[i - 1], path[i] ) )
                    {
                        return;
                    }
                }
                const auto centre = builder.create_point( midpoint );
                position_3d->set_value( centre, midpoint_3d );
                for( std::size_t i = 1; i < path.size(); i++ )
                {
                    builder.create_triangle( { centre, path[i - 1], path[i] } );
                }
            }

            /// Whether the fan triangle over the path edge from `from` to
            /// `to`, lifted into space, leans at most 60 degrees from the
            /// region's triangle on that edge (the one running from `to` to
            /// `from`; the context triangle on the other side is still in
            /// the 3D mesh). Over a path that bends little in the plane but
            /// sags in space, the centre lies on the chord below the surface
            /// and the lifted fan stands across it, or turns over: the
            /// orientation tests of the fill of what the front leaves there
            /// then refuse every way to take the centre off the border.
            [[nodiscard]] bool faces_region_in_space(
                const Point3D& centre, index_t from, index_t to ) const
            {
                const auto region_edge =
                    mesh.polygon_edge_from_vertices( to, from );
                if( !region_edge )
                {
                    return false;
                }
                const auto fan_normal = triangle_normal( Triangle3D{
                    centre, mesh.point( from ), mesh.point( to ) } );
                const auto region_normal =
                    triangle_normal( mesh.triangle( region_edge->polygon ) );
                return fan_normal && region_normal
                       && fan_normal->dot( *region_normal )
                              > FAN_MIN_LEAN_COSINE;
            }

            Point3D position_of( index_t flat_vertex ) const
            {
                if( flat_vertex >= position_3d->nb_elements() )
                {
                    throw std::out_of_range{ absl::StrCat(
                        "[LSCMRemesher::remesh] Vertex ", flat_vertex,
                        " is not a vertex of the flat region" ) };
                }
                return position_3d->value( flat_vertex );
            }

            LSCMRemesher& algo;
            const TriangulatedSurface< 3 >& mesh;
            std::shared_ptr< VariableAttribute< Point3D > > position_3d;
            std::span< const index_t > polygons_to_delete;
            std::vector< std::vector< index_t > > border_paths;
            SurfacePass< 2 > flat_pass;
        };

        LSCMRemesher::LSCMRemesher( const TriangulatedSurface< 3 >& mesh,
            const Metric< 3 >& metric, std::span< const index_t > lock_vertices,
            std::span< const index_t > polygons_to_delete,
            std::vector< std::vector< index_t > > border_paths,
            SurfacePass< 2 > flat_pass )
            : RemeshAlgo< 3 >( metric, lock_vertices ),
              impl_( std::make_unique< Impl >( *this, mesh, polygons_to_delete,
                  std::move( border_paths ), std::move( flat_pass ) ) )
        {
        }

        LSCMRemesher::~LSCMRemesher() = default;

        std::unique_ptr< TriangulatedSurface< 2 > >
        LSCMRemesher::compute_parameterized_mesh()
        {
            return impl_->compute_parameterized_mesh();
        }

        RemeshedSurface< 2 > LSCMRemesher::remesh_in_2d()
        {
            return impl_->remesh_in_2d();
        }

        RemeshedSurface< 3 > LSCMRemesher::remesh()
        {
            return impl_->remesh();
        }

        RemeshedSurface< 3 > remesh_surface_using_parameterization(
            const TriangulatedSurface< 3 >& mesh, const Metric< 3 >& metric,
            std::span< const index_t > lock_vertices,
            std::span< const index_t > polygons_to_delete,
            std::vector< std::vector< index_t > > border_paths,
            const SurfacePass< 2 >& flat_pass )
        {
            LSCMRemesher remesher{ mesh, metric, lock_vertices,
                polygons_to_delete, std::move( border_paths ), flat_pass };
            return remesher.remesh();
        }

        RemeshedSurface< 3 > remesh_surface_using_parameterization(
            const TriangulatedSurface< 3 >& mesh, const Metric< 3 >& metric,
            std::span< const index_t > lock_vertices,
            std::span< const index_t > polygons_to_delete,
            std::vector< std::vector< index_t > > border_paths )
        {
            return remesh_surface_using_parameterization( mesh, metric,
                lock_vertices, polygons_to_delete, std::move( border_paths ),
                remesh_surface );
        }

        void remesh_in_tiers( SurfaceRemesher< BRepRemeshingData >& worker,
            const SurfacePass< 3 >& plane_pass, const RegionPass& region_pass )
        {
            auto first = plane_pass( worker.background_mesh(),
                worker.background_builder(), worker.metric(),
                worker.lock_vertices() );
            const auto first_map = worker.transfer_remeshed( first );
            std::vector< index_t > locked;
            for( auto& region : first.remaining )
            {
                locked.clear();
                for( index_t v = 0; v < region.remeshed_vertices.size(); v++ )
                {
                    if( region.remeshed_vertices[v] != NO_ID )
                    {
                        locked.push_back( v );
                    }
                }
                const auto outline = worker.region_outline( region, first_map );
                auto second = region_pass( *region.mesh, worker.metric(),
                    locked, region.outer_triangles, region.cycle_vertices );
                // A flattened result that lies over the triangles already
                // made would leave both there: the whole region goes to the
                // fill instead, as when the result turns over once lifted.
                const bool given_up = worker.folds_over_result(
                    *second.mesh, planned_vertex_map( region, second, first_map,
                                      worker.remeshed().nb_vertices() ) );
                if( given_up )
                {
                    RemeshAlgo< 3 > left{ worker.metric(), locked };
                    second = whole_region_left(
                        left, *region.mesh, region.outer_triangles );
                }
                const auto second_map =
                    worker.transfer_remeshed( region, second, first_map );
                worker.transfer_remeshed_polygons( *second.mesh, second_map );
                for( auto& left : second.remaining )
                {
                    const auto fill_map =
                        worker.fill_remaining( left, second_map );
                    // The fill of such a region can lie over those
                    // triangles too: it is dropped, and closing the region
                    // fills its outline instead.
                    if( !given_up
                        || !worker.folds_over_result( *left.mesh, fill_map ) )
                    {
                        worker.transfer_remeshed_polygons(
                            *left.mesh, fill_map );
                    }
                }
                worker.close_region( outline );
            }
            if( !first.remaining.empty() )
            {
                worker.compute_remaining_adjacencies();
            }
        }
    } // namespace detail
} // namespace morvel
