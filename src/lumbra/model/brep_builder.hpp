#pragma once
// Edits of a BRep: the shared edits of model_builder_base.hpp, blocks and
// their relationships, and copies from another BRep.

#include <lumbra/mesh/solid_mesh_builder.hpp>
#include <lumbra/model/brep.hpp>
#include <lumbra/model/model_builder_base.hpp>

namespace morvel
{
    class BRepBuilder : public detail::ModelBuilderBase< 3 >
    {
    public:
        explicit BRepBuilder( BRep& brep );

        uuid add_block();
        uuid add_block( const uuid& id );

        void add_surface_block_boundary_relationship(
            const uuid& surface, const uuid& block );
        void add_corner_block_internal_relationship(
            const uuid& corner, const uuid& block );
        void add_line_block_internal_relationship(
            const uuid& line, const uuid& block );
        void add_surface_block_internal_relationship(
            const uuid& surface, const uuid& block );

        [[nodiscard]] std::unique_ptr< SolidMeshBuilder3D > block_mesh_builder(
            const uuid& id );
        [[nodiscard]] SolidMesh3D& modifiable_block_mesh( const uuid& id );
        void update_block_mesh(
            const uuid& id, std::unique_ptr< SolidMesh3D > mesh );

        /// Adds a twin of every component of `other`, with a new uuid and an
        /// empty mesh of the same kind; returns, per component type ("Corner",
        /// "Line", "Surface", "Block", each present), the mapping from the
        /// uuids of `other` to those of the twins. Reads no mesh data of
        /// `other`: its meshes may be edited meanwhile, as long as its
        /// components and relationships are not.
        ModelMapping copy_components( const BRep& other );
        /// Adds the relationships of `other`, translated through `mapping`
        /// (as returned by copy_components); std::out_of_range, before
        /// anything is added, when a related component has no entry.
        void copy_relationships(
            const BRep& other, const ModelMapping& mapping );
        /// A full copy: copy_components with copies of the meshes,
        /// copy_relationships, and the unique vertices of `other` with their
        /// ties, numbered nb_unique_vertices() + u for unique vertex u of
        /// `other` (the same numbers when this model has none).
        ModelMapping copy( const BRep& other );
    };
} // namespace morvel
