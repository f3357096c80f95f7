#pragma once
// The edits that BRepBuilder and SectionBuilder share: components,
// relationships, component meshes and unique vertices. BRepBuilder adds
// those about blocks. A builder refers to its model, which must outlive it.
//
// Look-ups fail as in the model ("[BRepBuilder::line_mesh_builder] No Line
// with uuid ... in the BRep"). Unless stated, edits are not to be run while
// anything else uses the model. Two exceptions:
// - mesh builders and modifiable meshes of distinct components may be
//   obtained and used from several threads at once;
// - set_unique_vertex and unset_unique_vertex may run from several threads
//   at once when the calls touch distinct unique vertices (the one given
//   and the one the vertex was tied to before) and distinct component mesh
//   vertices, while other threads only read the model.
//
// After a component mesh is cleaned (its vertices removed or renumbered
// through its mesh builder), call update_unique_vertices with the
// old-to-new vector of that cleaning before any other unique-vertex edit of
// that component.

#include <memory>
#include <span>

#include <lumbra/basic/component_mesh_vertex.hpp>
#include <lumbra/basic/model_mapping.hpp>
#include <lumbra/mesh/edged_curve_builder.hpp>
#include <lumbra/mesh/point_set_builder.hpp>
#include <lumbra/mesh/surface_mesh_builder.hpp>
#include <lumbra/model/model_base.hpp>

namespace morvel
{
    namespace detail
    {
        template < index_t dimension >
        class ModelBuilderBase
        {
        public:
            virtual ~ModelBuilderBase();
            ModelBuilderBase( const ModelBuilderBase& ) = delete;
            ModelBuilderBase& operator=( const ModelBuilderBase& ) = delete;

            // Components. Each comes with an empty mesh; a given uuid that
            // the model already uses fails with LumbraException.

            uuid add_corner();
            uuid add_corner( const uuid& id );
            uuid add_line();
            uuid add_line( const uuid& id );
            uuid add_surface(
                SurfaceMeshType type = SurfaceMeshType::triangulated );
            uuid add_surface( const uuid& id,
                SurfaceMeshType type = SurfaceMeshType::triangulated );

            // Relationships; adding one that exists does nothing.

            void add_corner_line_boundary_relationship(
                const uuid& corner, const uuid& line );
            void add_line_surface_boundary_relationship(
                const uuid& line, const uuid& surface );
            void add_corner_surface_internal_relationship(
                const uuid& corner, const uuid& surface );
            void add_line_surface_internal_relationship(
                const uuid& line, const uuid& surface );

            // Component meshes

            [[nodiscard]] std::unique_ptr< PointSetBuilder< dimension > >
            corner_mesh_builder( const uuid& id );
            [[nodiscard]] std::unique_ptr< EdgedCurveBuilder< dimension > >
            line_mesh_builder( const uuid& id );
            /// The builder of the mesh's own kind.
            [[nodiscard]] std::unique_ptr< SurfaceMeshBuilder< dimension > >
            surface_mesh_builder( const uuid& id );
            [[nodiscard]] PointSet< dimension >& modifiable_corner_mesh(
                const uuid& id );
            [[nodiscard]] EdgedCurve< dimension >& modifiable_line_mesh(
                const uuid& id );
            [[nodiscard]] SurfaceMesh< dimension >& modifiable_surface_mesh(
                const uuid& id );

            /// The component takes the new mesh, whose vertices start untied
            /// (ties it carries are dropped); the vertices of the replaced
            /// mesh are untied, and the replaced mesh is destroyed.
            void update_corner_mesh(
                const uuid& id, std::unique_ptr< PointSet< dimension > > mesh );
            void update_line_mesh( const uuid& id,
                std::unique_ptr< EdgedCurve< dimension > > mesh );
            void update_surface_mesh( const uuid& id,
                std::unique_ptr< SurfaceMesh< dimension > > mesh );

            // Unique vertices

            /// Returns the number of the first of `nb` new unique vertices.
            index_t create_unique_vertices( index_t nb );
            index_t create_unique_vertex();
            /// Ties the component mesh vertex to the unique vertex, replacing
            /// its previous tie. Both must exist.
            void set_unique_vertex( const ComponentMeshVertex& component_vertex,
                index_t unique_vertex );
            /// Nothing happens for a vertex that is not tied.
            void unset_unique_vertex(
                const ComponentMeshVertex& component_vertex );
            /// After a cleaning of the component's mesh: old2new[v] is the new
            /// index of former vertex v, NO_ID when it was removed. Unique
            /// vertex numbers do not change; removed vertices are untied.
            /// Fails with LumbraException, changing nothing, when a tied
            /// vertex has no entry, goes past the mesh or shares its new index
            /// with another tied vertex.
            void update_unique_vertices( const ComponentID& component,
                std::span< const index_t > old2new );

        protected:
            explicit ModelBuilderBase( ModelBase< dimension >& model );

            [[nodiscard]] ModelCore< dimension >& core();

            /// Adds a component of every component of `other`, with a new uuid
            /// and an empty mesh of the same kind, and returns the mapping
            /// from the uuids of `other` to the new ones, with an entry for
            /// every component type of the model. Reads no mesh data of
            /// `other`, so `other`'s meshes may be edited meanwhile.
            ModelMapping copy_components_from(
                const ModelBase< dimension >& other );
            /// Adds the relationships of `other` between the components that
            /// `mapping` pairs with its own, in the order `other` got them.
            /// std::out_of_range, before anything is added, when a component
            /// has no entry in the mapping.
            void copy_relationships_from( const ModelBase< dimension >& other,
                const ModelMapping& mapping );
            /// copy_components_from with copies of the meshes, then
            /// copy_relationships_from, then the unique vertices of `other`
            /// with their ties: unique vertex u of `other` becomes
            /// nb_unique_vertices() + u (the same number in an empty model).
            ModelMapping copy_from( const ModelBase< dimension >& other );

        private:
            struct Impl;
            std::unique_ptr< Impl > impl_;
        };
    } // namespace detail
} // namespace morvel
