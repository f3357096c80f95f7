#include <fenwold/surface/common/fill_remaining.hpp>

#include <stdexcept>
#include <string_view>

#include <calvex/modifier_common/collapse_validity.hpp>
#include <calvex/modifier_surface/triangulated_surface_modifier.hpp>
#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/mesh/attribute_manager.hpp>
#include <lumbra/mesh/triangulated_surface_builder.hpp>

namespace morvel
{
    namespace detail
    {
        namespace
        {
            constexpr std::string_view LOCKS_ATTRIBUTE = "locks";
        } // namespace

        template < index_t dimension >
        class FillRemaining< dimension >::Impl
        {
        public:
            explicit Impl( RemainingSurface< dimension >& surface_in )
                : surface( surface_in ),
                  mesh( *surface_in.mesh ),
                  builder( TriangulatedSurfaceBuilder< dimension >::create( mesh ) ),
                  modifier( mesh, *builder ),
                  locks( mesh.vertex_attribute_manager()
                             .template find_or_create_attribute<
                                 VariableAttribute, index_t >( LOCKS_ATTRIBUTE,
                                 NO_ID, AttributeProperties{ true, false } ) )
            {
                if( surface.remeshed_vertices.size() < mesh.nb_vertices() )
                {
                    mesh.vertex_attribute_manager().delete_attribute(
                        LOCKS_ATTRIBUTE );
                    throw std::out_of_range{ "[FillRemaining] Fewer remeshed "
                                             "vertices than mesh vertices" };
                }
                for( index_t v = 0; v < mesh.nb_vertices(); v++ )
                {
                    if( surface.remeshed_vertices[v] != NO_ID )
                    {
                        locks->set_value( v, v );
                    }
                }
            }

            ~Impl()
            {
                mesh.vertex_attribute_manager().delete_attribute(
                    LOCKS_ATTRIBUTE );
            }

            VertexMapping fill()
            {
                collapse_surface();
                ensure_conformity();
                return compute_mapping();
            }

        private:
            [[nodiscard]] bool is_locked( index_t vertex ) const
            {
                return locks->value( vertex ) != NO_ID;
            }

            /// The vertex opposite the edge is locked and the edge's
            /// triangle is its last one.
            [[nodiscard]] bool does_collapse_edge_remove_lock_vertex(
                const PolygonEdge& edge ) const
            {
                const auto opposite = mesh.polygon_vertex(
                    mesh.previous_polygon_vertex( PolygonVertex{ edge } ) );
                return is_locked( opposite )
                       && mesh.polygons_around_vertex( opposite ).size() <= 1;
            }

            [[nodiscard]] bool is_collapse_edge_valid(
                const PolygonEdge& edge, const Point< dimension >& point ) const
            {
                if( !morvel::is_collapse_edge_valid( mesh, edge, point )
                    || does_collapse_edge_remove_lock_vertex( edge ) )
                {
                    return false;
                }
                const auto twin = mesh.polygon_adjacent_edge( edge );
                return !twin || !does_collapse_edge_remove_lock_vertex( *twin );
            }

            /// The survivor stands at the point and takes the lock of the
            /// last locked vertex merged into it.
            void collapse_edge(
                const PolygonEdge& edge, const Point< dimension >& point )
            {
                const auto collapse = modifier.collapse_edge( edge, point );
                for( const auto merged : collapse.sources )
                {
                    if( is_locked( merged ) )
                    {
                        locks->set_value( collapse.key, locks->value( merged ) );
                    }
                }
            }

            /// Runs the pass until it makes no collapse.
            template < typename Pass >
            void repeat_passes( const Pass& pass, std::string_view caller )
            {
                // Each pass with a collapse takes a vertex out of use.
                const auto max_passes = mesh.nb_vertices() + 1;
                for( index_t count = 0;; count++ )
                {
                    if( count > max_passes )
                    {
                        throw lumbra_exception(
                            "[FillRemaining::", caller, "] Too many passes" );
                    }
                    if( !pass() )
                    {
                        return;
                    }
                }
            }

            void collapse_surface()
            {
                repeat_passes(
                    [this] { return collapse_pass(); }, "collapse_surface" );
            }

            /// At most one collapse per triangle; true when one was made.
            bool collapse_pass()
            {
                bool collapsed{ false };
                const auto nb_triangles = mesh.nb_polygons();
                for( index_t t = 0; t < nb_triangles; t++ )
                {
                    if( !modifier.is_triangle_active( t ) )
                    {
                        continue;
                    }
                    for( const local_index_t e : { 0, 1, 2 } )
                    {
                        const PolygonEdge edge{ t, e };
                        const auto start = mesh.polygon_edge_vertex( edge, 0 );
                        const auto end = mesh.polygon_edge_vertex( edge, 1 );
                        if( is_locked( start ) && is_locked( end ) )
                        {
                            continue;
                        }
                        // A free end moves onto a locked one; of two free
                        // ends, the start moves onto the end.
                        const auto target =
                            mesh.point( is_locked( start ) ? start : end );
                        if( is_collapse_edge_valid( edge, target ) )
                        {
                            collapse_edge( edge, target );
                            collapsed = true;
                            break;
                        }
                    }
                }
                return collapsed;
            }

            void ensure_conformity()
            {
                // A collapse replaces the triangles around the merged vertex
                // by new ones past the pass's end, which may still hold a
                // free vertex on the border: a triangle hanging on a single
                // vertex once the region pinched.
                repeat_passes(
                    [this] { return conformity_pass(); }, "ensure_conformity" );
                modifier.clean();
            }

            /// At most one forced collapse per triangle; true when one was
            /// made.
            bool conformity_pass()
            {
                bool collapsed{ false };
                const auto nb_triangles = mesh.nb_polygons();
                for( index_t t = 0; t < nb_triangles; t++ )
                {
                    if( !modifier.is_triangle_active( t ) )
                    {
                        continue;
                    }
                    for( const local_index_t e : { 0, 1, 2 } )
                    {
                        const PolygonEdge edge{ t, e };
                        if( !mesh.is_edge_on_border( edge ) )
                        {
                            continue;
                        }
                        const auto start = mesh.polygon_edge_vertex( edge, 0 );
                        const auto end = mesh.polygon_edge_vertex( edge, 1 );
                        if( !is_locked( start ) )
                        {
                            collapse_edge( edge, Point< dimension >{ mesh.point( end ) } );
                            collapsed = true;
                            break;
                        }
                        if( !is_locked( end ) )
                        {
                            collapse_edge( edge, Point< dimension >{ mesh.point( start ) } );
                            collapsed = true;
                            break;
                        }
                    }
                }
                return collapsed;
            }

            VertexMapping compute_mapping() const
            {
                VertexMapping result( mesh.nb_vertices(), NO_ID );
                for( index_t v = 0; v < mesh.nb_vertices(); v++ )
                {
                    if( is_locked( v ) )
                    {
                        result[v] =
                            surface.remeshed_vertices.at( locks->value( v ) );
                    }
                }
                return result;
            }

            RemainingSurface< dimension >& surface;
            TriangulatedSurface< dimension >& mesh;
            std::unique_ptr< TriangulatedSurfaceBuilder< dimension > > builder;
            TriangulatedSurfaceModifier< dimension > modifier;
            std::shared_ptr< VariableAttribute< index_t > > locks;
        };

        template < index_t dimension >
        FillRemaining< dimension >::FillRemaining(
            RemainingSurface< dimension >& surface )
            : impl_( std::make_unique< Impl >( surface ) )
        {
        }

        template < index_t dimension >
        FillRemaining< dimension >::~FillRemaining() = default;

        template < index_t dimension >
        auto FillRemaining< dimension >::fill() -> VertexMapping
        {
            return impl_->fill();
        }

        template class FillRemaining< 2 >;
        template class FillRemaining< 3 >;
    } // namespace detail
} // namespace morvel
