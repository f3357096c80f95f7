#pragma once
// The state of one model (BRep or Section) and the operations on it, shared
// by the model classes and by their builders: the components and their
// look-up, the relationships, and the unique vertices with their reverse
// table.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include <lumbra/basic/component_mesh_vertex.hpp>
#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/mesh/variable_attribute.hpp>
#include <lumbra/mesh/vertex_set.hpp>
#include <lumbra/model/internal/component_access.hpp>

namespace morvel
{
    namespace detail
    {
        /// Who is asking, for error messages: "[class_name::method] ...".
        struct CallSite
        {
            std::string_view class_name;
            std::string_view method;
        };

        /// One tie of the reverse table: vertex of the mesh of the component
        /// at that position in the model's component records.
        struct TiedVertex
        {
            [[nodiscard]] bool operator==( const TiedVertex& ) const = default;

            index_t component;
            index_t vertex;
        };
        using TiedVertices = absl::InlinedVector< TiedVertex, 2 >;

        enum class RelationKind : local_index_t
        {
            boundary,
            internal
        };

        /// `from` is a boundary of, or internal to, `to` (record positions).
        struct Relationship
        {
            RelationKind kind;
            index_t from;
            index_t to;
        };

        template < index_t dimension >
        struct ComponentRecord
        {
            using Components = std::vector< Component< dimension >* >;

            ComponentKind kind;
            std::unique_ptr< Component< dimension > > component;
            const VertexSet* mesh{ nullptr };
            std::shared_ptr< VariableAttribute< index_t > > ties;
            // The ties as the reverse table holds them, indexed by vertex in
            // the numbering the reverse table knows: after a mesh cleaning it
            // is the old numbering until update_unique_vertices, which is how
            // the ties of removed vertices are found again.
            std::vector< index_t > known_ties;
            std::mutex known_ties_mutex;
            Components boundaries;
            Components incidences;
            std::array< Components, NB_COMPONENT_KINDS > internals;
            std::array< Components, NB_COMPONENT_KINDS > embeddings;
        };

        template < index_t dimension >
        class ModelCore
        {
        public:
            using Components =
                typename ComponentRecord< dimension >::Components;

            ModelCore(
                std::string_view model_name, std::string_view builder_name );
            ~ModelCore();
            ModelCore( const ModelCore& ) = delete;
            ModelCore& operator=( const ModelCore& ) = delete;

            [[nodiscard]] const uuid& id() const;
            [[nodiscard]] std::string_view model_name() const;
            [[nodiscard]] std::string_view builder_name() const;

            // Components

            /// Components of the kind, in insertion order.
            [[nodiscard]] std::span< Component< dimension >* const > components(
                ComponentKind kind ) const;
            [[nodiscard]] index_t record_index(
                const uuid& id, const CallSite& site ) const;
            [[nodiscard]] index_t record_index( ComponentKind kind,
                const uuid& id, const CallSite& site ) const;
            /// The type of `id` must be the component's.
            [[nodiscard]] index_t record_index(
                const ComponentID& id, const CallSite& site ) const;
            /// Number of components of every kind.
            [[nodiscard]] index_t nb_records() const;
            [[nodiscard]] const ComponentRecord< dimension >& record(
                index_t index ) const;
            [[nodiscard]] ComponentRecord< dimension >& record( index_t index );
            [[nodiscard]] const ComponentRecord< dimension >& record(
                const uuid& id, const CallSite& site ) const
            {
                return record( record_index( id, site ) );
            }
            /// The type of `id` must be the component's.
            [[nodiscard]] const ComponentRecord< dimension >& record(
                const ComponentID& id, const CallSite& site ) const
            {
                return record( record_index( id, site ) );
            }

            template < typename C >
            [[nodiscard]] const C& component(
                const uuid& id, const CallSite& site ) const
            {
                return static_cast< const C& >( *record(
                    record_index( ComponentTraits< C >::kind, id, site ) )
                                                     .component );
            }

            /// Registers the component; its uuid must be new to the model.
            /// `mesh` is the component's mesh, whose ties are reset.
            index_t add_component( ComponentKind kind,
                std::unique_ptr< Component< dimension > > component,
                const VertexSet& mesh, const CallSite& site );

            /// The component now owns `mesh`: its tie attribute is created
            /// afresh (all untied). The ties of the former mesh must have been
            /// removed (untie_all).
            void attach_mesh( index_t index, const VertexSet& mesh );

            // Relationships

            /// Nothing happens when the relationship exists already.
            void add_relationship(
                RelationKind kind, index_t from, index_t to );
            /// The same between components looked up by kind and uuid.
            void add_relationship( RelationKind kind, ComponentKind from_kind,
                const uuid& from, ComponentKind to_kind, const uuid& to,
                const CallSite& site );
            [[nodiscard]] bool has_relationship(
                RelationKind kind, index_t from, index_t to ) const;
            /// Every relationship, in the order they were added.
            [[nodiscard]] const std::vector< Relationship >&
            relationships() const;

            // Unique vertices

            [[nodiscard]] index_t nb_unique_vertices() const;
            /// Returns the first new index.
            index_t create_unique_vertices( index_t nb );
            [[nodiscard]] index_t unique_vertex(
                const ComponentMeshVertex& cmv, const CallSite& site ) const;
            [[nodiscard]] index_t unique_vertex(
                index_t index, index_t vertex, const CallSite& site ) const;
            void set_unique_vertex( index_t index, index_t vertex,
                index_t unique_vertex, const CallSite& site );
            void unset_unique_vertex(
                index_t index, index_t vertex, const CallSite& site );
            /// Removes every tie of the component from the reverse table.
            void untie_all( index_t index );
            void update_unique_vertices( index_t index,
                std::span< const index_t > old2new, const CallSite& site );
            /// The ties of the unique vertex in the order they were made.
            [[nodiscard]] const TiedVertices& tied_vertices(
                index_t unique_vertex, const CallSite& site ) const;
            [[nodiscard]] ComponentMeshVertex component_mesh_vertex(
                const TiedVertex& tie ) const;

        private:
            /// The record position of the uuid, NO_ID when absent.
            [[nodiscard]] index_t find_record( const uuid& id ) const;
            void check_unique_vertex(
                index_t unique_vertex, const CallSite& site ) const;
            void check_vertex( const ComponentRecord< dimension >& record,
                index_t vertex, const CallSite& site ) const;
            void erase_tie( index_t unique_vertex, const TiedVertex& tie );
            /// Ties (or, with NO_ID, unties) a checked vertex.
            void retie( index_t index, index_t vertex, index_t unique_vertex );

        private:
            uuid id_;
            // Names this model among every model of the process, for the
            // per-thread memory of the last component looked up.
            std::uint64_t serial_;
            std::string_view model_name_;
            std::string_view builder_name_;
            std::vector< std::unique_ptr< ComponentRecord< dimension > > >
                records_;
            absl::flat_hash_map< uuid, index_t > record_of_;
            std::array< Components, NB_COMPONENT_KINDS > ordered_;
            std::vector< Relationship > relationships_;
            [[nodiscard]] TiedVertices& ties_of( index_t unique_vertex );
            [[nodiscard]] const TiedVertices& ties_of(
                index_t unique_vertex ) const;

            // One list per unique vertex, each touched only by the ties of
            // its own unique vertex, so that distinct unique vertices can be
            // tied from several threads. The lists live in fixed-size blocks
            // that never move once allocated: creating unique vertices
            // neither relocates the existing lists nor invalidates references
            // to them.
            std::vector< std::unique_ptr< TiedVertices[] > >
                unique_vertex_blocks_;
            index_t nb_unique_vertices_{ 0 };
        };

        /// The kind named by the type, empty for a type that names none.
        [[nodiscard]] std::optional< ComponentKind > component_kind(
            const ComponentType& type );

        // Typed operations of the builders.

        template < typename C >
        uuid add_component( ModelCore< C::dim >& core, const uuid& id,
            std::unique_ptr< typename C::MeshType > mesh, const CallSite& site )
        {
            auto component =
                ComponentAccess::create< C >( id, std::move( mesh ) );
            const auto& component_mesh = component->mesh();
            core.add_component( ComponentTraits< C >::kind,
                std::move( component ), component_mesh, site );
            return id;
        }

        template < typename C >
        [[nodiscard]] typename C::MeshType& modifiable_mesh(
            ModelCore< C::dim >& core, const uuid& id, const CallSite& site )
        {
            auto& record = core.record(
                core.record_index( ComponentTraits< C >::kind, id, site ) );
            return ComponentAccess::modifiable_mesh(
                static_cast< C& >( *record.component ) );
        }

        template < typename C >
        [[nodiscard]] std::unique_ptr< typename ComponentTraits< C >::Builder >
        mesh_builder(
            ModelCore< C::dim >& core, const uuid& id, const CallSite& site )
        {
            return ComponentTraits< C >::Builder::create(
                modifiable_mesh< C >( core, id, site ) );
        }

        template < typename C >
        void update_mesh( ModelCore< C::dim >& core, const uuid& id,
            std::unique_ptr< typename C::MeshType > mesh, const CallSite& site )
        {
            if( !mesh )
            {
                throw lumbra_exception( "[", site.class_name, "::", site.method,
                    "] No mesh given for ", C::component_type_static().get(),
                    " ", id.string() );
            }
            const auto index =
                core.record_index( ComponentTraits< C >::kind, id, site );
            auto& component =
                static_cast< C& >( *core.record( index ).component );
            core.untie_all( index );
            const auto replaced =
                ComponentAccess::replace_mesh( component, std::move( mesh ) );
            core.attach_mesh( index, component.mesh() );
        }
    } // namespace detail
} // namespace morvel
