/*
 * Fills a BRep with blocks and block relationships by forwarding each call to the shared model
 * core or its typed helpers. Each call passes a CallSite with the builder and method names, which
 * error messages cite. Components are looked up by kind and uuid, so a uuid of the wrong kind
 * fails at look-up. Copies are handed to the base builder.
 */
#include <lumbra/model/brep_builder.hpp>

#include <lumbra/model/internal/model_core.hpp>

namespace morvel
{
    BRepBuilder::BRepBuilder( BRep& brep ) : ModelBuilderBase( brep ) {}

    uuid BRepBuilder::add_block()
    {
        // Delegates with a default-constructed uuid and returns the id that the other overload
        // registers, which callers need in order to address the block later.
        return add_block( uuid{} );
    }

    uuid BRepBuilder::add_block( const uuid& id )
    {
        // Each block starts with a fresh SolidMesh3D, whose ties add_component resets; the uuid
        // must be new to the model.
        return detail::add_component< Block3D >(
            core(), id, SolidMesh3D::create(), { "BRepBuilder", "add_block" } );
    }

    void BRepBuilder::add_surface_block_boundary_relationship(
        const uuid& surface, const uuid& block )
    {
        // The surface is the `from` side and the block the `to` side of the boundary relation;
        // adding an existing relationship again changes nothing.
        core().add_relationship( detail::RelationKind::boundary,
            detail::ComponentKind::surface, surface,
            detail::ComponentKind::block, block,
            { "BRepBuilder", "add_surface_block_boundary_relationship" } );
    }

    void BRepBuilder::add_corner_block_internal_relationship(
        const uuid& corner, const uuid& block )
    {
        core().add_relationship( detail::RelationKind::internal,
            detail::ComponentKind::corner, corner, detail::ComponentKind::block,
            block,
            { "BRepBuilder", "add_corner_block_internal_relationship" } );
    }

    void BRepBuilder::add_line_block_internal_relationship(
        const uuid& line, const uuid& block )
    {
        core().add_relationship( detail::RelationKind::internal,
            detail::ComponentKind::line, line, detail::ComponentKind::block,
            block, { "BRepBuilder", "add_line_block_internal_relationship" } );
    }

    void BRepBuilder::add_surface_block_internal_relationship(
        const uuid& surface, const uuid& block )
    {
        core().add_relationship( detail::RelationKind::internal,
            detail::ComponentKind::surface, surface,
            detail::ComponentKind::block, block,
            { "BRepBuilder", "add_surface_block_internal_relationship" } );
    }

    std::unique_ptr< SolidMeshBuilder3D > BRepBuilder::block_mesh_builder(
        const uuid& id )
    {
        return detail::mesh_builder< Block3D >(
            core(), id, { "BRepBuilder", "block_mesh_builder" } );
    }

    SolidMesh3D& BRepBuilder::modifiable_block_mesh( const uuid& id )
    {
        return detail::modifiable_mesh< Block3D >(
            core(), id, { "BRepBuilder", "modifiable_block_mesh" } );
    }

    void BRepBuilder::update_block_mesh(
        const uuid& id, std::unique_ptr< SolidMesh3D > mesh )
    {
        // update_mesh throws on a null mesh and unties every vertex of the old mesh before the
        // swap. The new mesh gets a fresh tie attribute with every vertex untied, so its
        // unique-vertex ties must be set again.
        detail::update_mesh< Block3D >( core(), id, std::move( mesh ),
            { "BRepBuilder", "update_block_mesh" } );
    }

    ModelMapping BRepBuilder::copy_components( const BRep& other )
    {
        return copy_components_from( other );
    }

    void BRepBuilder::copy_relationships(
        const BRep& other, const ModelMapping& mapping )
    {
        copy_relationships_from( other, mapping );
    }

    ModelMapping BRepBuilder::copy( const BRep& other )
    {
        return copy_from( other );
    }
} // namespace morvel
