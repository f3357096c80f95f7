/*
 * Carries out the shared model builder by passing each edit to the ModelCore of the model it was
 * built from. Every call is tagged with a CallSite holding the builder's name and the method, so
 * failures read "[Builder::method] ...". Adding a component pairs a uuid with a fresh mesh of the
 * matching kind. Relationship and unique-vertex edits first resolve uuids or ComponentIDs to
 * record positions in the core, then act on those positions. Copying from another model runs in
 * three stages that must keep this order: components build the uuid mapping, relationships are
 * translated through it, and unique vertices are appended after the existing ones with their ties
 * rebuilt.
 */
#include <lumbra/model/model_builder_base.hpp>

#include <lumbra/mesh/polygonal_surface.hpp>
#include <lumbra/model/internal/model_core.hpp>

namespace morvel
{
    namespace detail
    {
        namespace
        {
            // Any type other than polygonal gets the plain SurfaceMesh factory. Both results come
            // back as the base type, so add_surface can hand either kind to the same Surface
            // component.
            template < index_t dimension >
            std::unique_ptr< SurfaceMesh< dimension > > new_surface_mesh(
                SurfaceMeshType type )
            {
                if( type == SurfaceMeshType::polygonal )
                {
                    return PolygonalSurface< dimension >::create();
                }
                return SurfaceMesh< dimension >::create();
            }

            /// Adds a twin of every component of class C of `other`, with a
            /// new uuid and the mesh made by make_mesh from the original's.
            template < typename C, typename MakeMesh >
            void copy_components_of( ModelCore< C::dim >& core,
                const ModelCore< C::dim >& other, ModelMapping& mapping,
                const MakeMesh& make_mesh, const CallSite& site )
            {
                // The entry is created before the loop, so the mapping holds one for this
                // component type even when `other` has no component of it.
                auto& pairs =
                    mapping.mapping_or_create( C::component_type_static() );
                // Walks other's components of this kind in the order they were added there, so the
                // twins are appended to core in that same order.
                for( const auto* component :
                    other.components( ComponentTraits< C >::kind ) )
                {
                    // The cast relies on every entry listed under ComponentTraits<C>::kind having
                    // been added as a C.
                    const auto& original =
                        static_cast< const C& >( *component );
                    // The uuid returned for the twin is paired with the original's id, giving the
                    // in2out lookup that TwinFinder uses later.
                    pairs.map( original.id(),
                        add_component< C >( core, uuid{},
                            make_mesh( original.mesh() ), site ) );
                }
            }

            template < index_t dimension, typename MakeMesh >
            ModelMapping copy_all_components( ModelCore< dimension >& core,
                const ModelCore< dimension >& other, const MakeMesh& make_mesh,
                const CallSite& site )
            {
                // Copying into itself would add to the very lists being walked, because
                // components() returns a span over the core's per-kind vector, which a push_back
                // may reallocate under the loop. The check runs before the mapping exists, so
                // nothing has changed when it throws.
                if( &core == &other )
                {
                    throw lumbra_exception( "[", site.class_name,
                        "::", site.method,
                        "] Cannot copy a model into itself" );
                }
                ModelMapping mapping;
                // Kinds go in a fixed order: corners, lines, surfaces, then blocks. The new
                // records therefore appear grouped by kind in core, however they were interleaved
                // in other.
                copy_components_of< Corner< dimension > >(
                    core, other, mapping, make_mesh, site );
                copy_components_of< Line< dimension > >(
                    core, other, mapping, make_mesh, site );
                copy_components_of< Surface< dimension > >(
                    core, other, mapping, make_mesh, site );
                // if constexpr keeps Block from being instantiated for the 2D builder at all.
                if constexpr( dimension == 3 )
                {
                    copy_components_of< Block< dimension > >(
                        core, other, mapping, make_mesh, site );
                }
                return mapping;
            }

            /// Positions in `core` of the twins of components of `other`,
            /// looked up once each.
            template < index_t dimension >
            class TwinFinder
            {
            public:
                // twins_ has one slot per record of other, each NO_ID meaning not looked up yet.
                // The finder holds references to both cores and to the mapping, which must outlive
                // it, and keeps its own copy of the call site.
                TwinFinder( const ModelCore< dimension >& core,
                    const ModelCore< dimension >& other,
                    const ModelMapping& mapping, const CallSite& site )
                    : core_( core ),
                      other_( other ),
                      mapping_( mapping ),
                      site_( site ),
                      twins_( other.nb_records(), NO_ID )
                {
                }

                // Translates a record position of other into the position of its twin in core.
                // Other's record gives the kind and uuid, the mapping for the component's type
                // gives the twin's uuid, and core.record_index turns that into a position, failing
                // if the twin is missing or of another kind. The answer is cached: a line bounding
                // four surfaces is resolved once, not four times.
                index_t twin( index_t other_index )
                {
                    auto& twin = twins_[other_index];
                    if( twin == NO_ID )
                    {
                        const auto& record = other_.record( other_index );
                        const auto& component = *record.component;
                        twin = core_.record_index( record.kind,
                            mapping_.at( component.component_type() )
                                .in2out( component.id() ),
                            site_ );
                    }
                    return twin;
                }

            private:
                const ModelCore< dimension >& core_;
                const ModelCore< dimension >& other_;
                const ModelMapping& mapping_;
                CallSite site_;
                std::vector< index_t > twins_;
            };

            // Every relationship is translated before any is added. A lookup that throws therefore
            // leaves core without a relationship from this call, and the walk over
            // other.relationships() ends before core's own relationship list grows.
            template < index_t dimension >
            void copy_all_relationships( ModelCore< dimension >& core,
                const ModelCore< dimension >& other,
                const ModelMapping& mapping, const CallSite& site )
            {
                TwinFinder< dimension > finder{ core, other, mapping, site };
                std::vector< Relationship > translated;
                translated.reserve( other.relationships().size() );
                for( const auto& relationship : other.relationships() )
                {
                    translated.push_back(
                        { relationship.kind, finder.twin( relationship.from ),
                            finder.twin( relationship.to ) } );
                }
                for( const auto& relationship : translated )
                {
                    // The position form of add_relationship skips pairs already related, so
                    // copying into a model that holds some of them adds only the missing ones, in
                    // other's order.
                    core.add_relationship(
                        relationship.kind, relationship.from, relationship.to );
                }
            }
        } // namespace

        // core() returns this reference, so every builder method edits the model's core in place
        // rather than a copy.
        template < index_t dimension >
        struct ModelBuilderBase< dimension >::Impl
        {
            ModelCore< dimension >& core;
        };

        template < index_t dimension >
        ModelBuilderBase< dimension >::ModelBuilderBase(
            ModelBase< dimension >& model )
            : impl_{ new Impl{ *model.core_ } }
        {
        }

        // Defaulted here, where Impl is complete, because std::unique_ptr<Impl> needs the full
        // type to delete it.
        template < index_t dimension >
        ModelBuilderBase< dimension >::~ModelBuilderBase() = default;

        template < index_t dimension >
        ModelCore< dimension >& ModelBuilderBase< dimension >::core()
        {
            return impl_->core;
        }

        template < index_t dimension >
        uuid ModelBuilderBase< dimension >::add_corner()
        {
            return add_corner( uuid{} );
        }

        template < index_t dimension >
        uuid ModelBuilderBase< dimension >::add_corner( const uuid& id )
        {
            // The corner starts with an empty PointSet. The CallSite only names this method in any
            // failure message from add_component.
            return add_component< Corner< dimension > >( core(), id,
                PointSet< dimension >::create(),
                { core().builder_name(), "add_corner" } );
        }

        template < index_t dimension >
        uuid ModelBuilderBase< dimension >::add_line()
        {
            return add_line( uuid{} );
        }

        template < index_t dimension >
        uuid ModelBuilderBase< dimension >::add_line( const uuid& id )
        {
            return add_component< Line< dimension > >( core(), id,
                EdgedCurve< dimension >::create(),
                { core().builder_name(), "add_line" } );
        }

        template < index_t dimension >
        uuid ModelBuilderBase< dimension >::add_surface( SurfaceMeshType type )
        {
            return add_surface( uuid{}, type );
        }

        template < index_t dimension >
        uuid ModelBuilderBase< dimension >::add_surface(
            const uuid& id, SurfaceMeshType type )
        {
            // The mesh kind follows `type` through new_surface_mesh, polygonal or otherwise.
            return add_component< Surface< dimension > >( core(), id,
                new_surface_mesh< dimension >( type ),
                { core().builder_name(), "add_surface" } );
        }

        template < index_t dimension >
        void
        ModelBuilderBase< dimension >::add_corner_line_boundary_relationship(
            const uuid& corner, const uuid& line )
        {
            // For a boundary, the corner is stored among the line's boundaries and the line among
            // the corner's incidences. Each uuid is checked against its expected kind, so passing
            // a corner's uuid as `line` fails with "(it is a Corner)".
            core().add_relationship( RelationKind::boundary,
                ComponentKind::corner, corner, ComponentKind::line, line,
                { core().builder_name(),
                    "add_corner_line_boundary_relationship" } );
        }

        template < index_t dimension >
        void
        ModelBuilderBase< dimension >::add_line_surface_boundary_relationship(
            const uuid& line, const uuid& surface )
        {
            core().add_relationship( RelationKind::boundary,
                ComponentKind::line, line, ComponentKind::surface, surface,
                { core().builder_name(),
                    "add_line_surface_boundary_relationship" } );
        }

        template < index_t dimension >
        void
        ModelBuilderBase< dimension >::add_corner_surface_internal_relationship(
            const uuid& corner, const uuid& surface )
        {
            // For an internal relationship, the corner goes into the surface's internals and the
            // surface into the corner's embeddings, each list kept per kind of the other side.
            core().add_relationship( RelationKind::internal,
                ComponentKind::corner, corner, ComponentKind::surface, surface,
                { core().builder_name(),
                    "add_corner_surface_internal_relationship" } );
        }

        template < index_t dimension >
        void
        ModelBuilderBase< dimension >::add_line_surface_internal_relationship(
            const uuid& line, const uuid& surface )
        {
            core().add_relationship( RelationKind::internal,
                ComponentKind::line, line, ComponentKind::surface, surface,
                { core().builder_name(),
                    "add_line_surface_internal_relationship" } );
        }

        template < index_t dimension >
        std::unique_ptr< PointSetBuilder< dimension > >
        ModelBuilderBase< dimension >::corner_mesh_builder( const uuid& id )
        {
            // The CallSite tags failures of the uuid lookup with this method's name, like the
            // other mesh accessors below.
            return mesh_builder< Corner< dimension > >(
                core(), id, { core().builder_name(), "corner_mesh_builder" } );
        }

        template < index_t dimension >
        std::unique_ptr< EdgedCurveBuilder< dimension > >
        ModelBuilderBase< dimension >::line_mesh_builder( const uuid& id )
        {
            return mesh_builder< Line< dimension > >(
                core(), id, { core().builder_name(), "line_mesh_builder" } );
        }

        template < index_t dimension >
        std::unique_ptr< SurfaceMeshBuilder< dimension > >
        ModelBuilderBase< dimension >::surface_mesh_builder( const uuid& id )
        {
            return mesh_builder< Surface< dimension > >(
                core(), id, { core().builder_name(), "surface_mesh_builder" } );
        }

        template < index_t dimension >
        PointSet< dimension >&
        ModelBuilderBase< dimension >::modifiable_corner_mesh( const uuid& id )
        {
            return modifiable_mesh< Corner< dimension > >( core(), id,
                { core().builder_name(), "modifiable_corner_mesh" } );
        }

        template < index_t dimension >
        EdgedCurve< dimension >&
        ModelBuilderBase< dimension >::modifiable_line_mesh( const uuid& id )
        {
            return modifiable_mesh< Line< dimension > >(
                core(), id, { core().builder_name(), "modifiable_line_mesh" } );
        }

        template < index_t dimension >
        SurfaceMesh< dimension >&
        ModelBuilderBase< dimension >::modifiable_surface_mesh( const uuid& id )
        {
            return modifiable_mesh< Surface< dimension > >( core(), id,
                { core().builder_name(), "modifiable_surface_mesh" } );
        }

        template < index_t dimension >
        void ModelBuilderBase< dimension >::update_corner_mesh(
            const uuid& id, std::unique_ptr< PointSet< dimension > > mesh )
        {
            update_mesh< Corner< dimension > >( core(), id, std::move( mesh ),
                { core().builder_name(), "update_corner_mesh" } );
        }

        template < index_t dimension >
        void ModelBuilderBase< dimension >::update_line_mesh(
            const uuid& id, std::unique_ptr< EdgedCurve< dimension > > mesh )
        {
            update_mesh< Line< dimension > >( core(), id, std::move( mesh ),
                { core().builder_name(), "update_line_mesh" } );
        }

        template < index_t dimension >
        void ModelBuilderBase< dimension >::update_surface_mesh(
            const uuid& id, std::unique_ptr< SurfaceMesh< dimension > > mesh )
        {
            update_mesh< Surface< dimension > >( core(), id, std::move( mesh ),
                { core().builder_name(), "update_surface_mesh" } );
        }

        template < index_t dimension >
        index_t ModelBuilderBase< dimension >::create_unique_vertices(
            index_t nb )
        {
            // New numbers are appended after the current count: with 10 existing and nb = 3, this
            // returns 10 and creates 10, 11 and 12.
            return core().create_unique_vertices( nb );
        }

        template < index_t dimension >
        index_t ModelBuilderBase< dimension >::create_unique_vertex()
        {
            // The first of one new vertex is that vertex, so its number is returned.
            return core().create_unique_vertices( 1 );
        }

        template < index_t dimension >
        void ModelBuilderBase< dimension >::set_unique_vertex(
            const ComponentMeshVertex& component_vertex, index_t unique_vertex )
        {
            const CallSite site{ core().builder_name(), "set_unique_vertex" };
            // The record position is an argument, so it is resolved before the call. An unknown
            // type or a uuid of another kind fails first, then a missing unique vertex, then a
            // vertex past the end of the mesh.
            core().set_unique_vertex(
                core().record_index( component_vertex.component_id, site ),
                component_vertex.vertex, unique_vertex, site );
        }

        template < index_t dimension >
        void ModelBuilderBase< dimension >::unset_unique_vertex(
            const ComponentMeshVertex& component_vertex )
        {
            const CallSite site{ core().builder_name(), "unset_unique_vertex" };
            // No unique-vertex check is needed here, because the previous tie, if any, is found
            // from the vertex itself.
            core().unset_unique_vertex(
                core().record_index( component_vertex.component_id, site ),
                component_vertex.vertex, site );
        }

        template < index_t dimension >
        void ModelBuilderBase< dimension >::update_unique_vertices(
            const ComponentID& component, std::span< const index_t > old2new )
        {
            const CallSite site{ core().builder_name(),
                "update_unique_vertices" };
            core().update_unique_vertices(
                core().record_index( component, site ), old2new, site );
        }

        template < index_t dimension >
        ModelMapping ModelBuilderBase< dimension >::copy_components_from(
            const ModelBase< dimension >& other )
        {
            // The lambda is generic because copy_components_of calls it with each component
            // class's own mesh type.
            return copy_all_components( core(), *other.core_,
                []( const auto& mesh ) { return empty_mesh_like( mesh ); },
                { core().builder_name(), "copy_components" } );
        }

        template < index_t dimension >
        void ModelBuilderBase< dimension >::copy_relationships_from(
            const ModelBase< dimension >& other, const ModelMapping& mapping )
        {
            copy_all_relationships( core(), *other.core_, mapping,
                { core().builder_name(), "copy_relationships" } );
        }

        template < index_t dimension >
        ModelMapping ModelBuilderBase< dimension >::copy_from(
            const ModelBase< dimension >& other )
        {
            const CallSite site{ core().builder_name(), "copy" };
            const auto& source = *other.core_;
            // Meshes are cloned, so each twin's vertex numbers match its original's and the ties
            // below can reuse tie.vertex unchanged.
            auto mapping = copy_all_components(
                core(), source, []( const auto& mesh ) { return mesh.clone(); },
                site );
            copy_all_relationships( core(), source, mapping, site );
            // Source's unique vertices are appended after core's own: with 5 already in core and 3
            // in source, offset is 5 and source's vertex 2 becomes 7.
            const auto offset =
                core().create_unique_vertices( source.nb_unique_vertices() );
            // This is a fresh finder, since the one built inside copy_all_relationships is gone.
            // Components are looked up again, each at most once.
            TwinFinder< dimension > finder{ core(), source, mapping, site };
            for( index_t u = 0; u < source.nb_unique_vertices(); u++ )
            {
                // Ties are rebuilt from source's per-unique-vertex lists. Each tie's record
                // position in source is translated to its twin's, and set_unique_vertex checks the
                // vertex against the clone, which has the same vertex count.
                for( const auto& tie : source.tied_vertices( u, site ) )
                {
                    core().set_unique_vertex( finder.twin( tie.component ),
                        tie.vertex, offset + u, site );
                }
            }
            return mapping;
        }

        // Only dimensions 2 and 3 are instantiated, since the template is defined in this file.
        template class ModelBuilderBase< 2 >;
        template class ModelBuilderBase< 3 >;
    } // namespace detail
} // namespace morvel
