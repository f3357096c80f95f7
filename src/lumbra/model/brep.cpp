/*
 * Implements the BRep queries over the model core. Each query returns a ComponentRange typed to
 * the expected component kind. The range wraps a list from the core (blocks by kind) or from the
 * ModelBase helpers for boundary, incidence, internal and embedding relations. Each helper call
 * passes the component, a type selector where one is needed, and the query's own name as a string.
 */
#include <lumbra/model/brep.hpp>

#include <lumbra/model/internal/model_core.hpp>

namespace morvel
{
    // ModelBase is given this model's name and its builder's name.
    BRep::BRep() : ModelBase( "BRep", "BRepBuilder" ) {}

    index_t BRep::nb_blocks() const
    {
        // Derived from blocks(), so the count always agrees with the range.
        return blocks().size();
    }

    ComponentRange< Block3D > BRep::blocks() const
    {
        // Blocks are listed by component kind from the core, not through a relation.
        return ComponentRange< Block3D >{ core().components(
            detail::ComponentKind::block ) };
    }

    const Block3D& BRep::block( const uuid& id ) const
    {
        // The id is looked up as a Block3D; the pair passes the model and query names with it.
        return core().component< Block3D >( id, { "BRep", "block" } );
    }

    ComponentRange< Surface3D > BRep::boundaries( const Block3D& block ) const
    {
        // Boundaries go from a block to its surfaces; incidences, below, is the opposite
        // direction.
        return ComponentRange< Surface3D >{ boundary_list(
            block, "boundaries" ) };
    }

    ComponentRange< Block3D > BRep::incidences( const Surface3D& surface ) const
    {
        return ComponentRange< Block3D >{ incidence_list(
            surface, "incidences" ) };
    }

    ComponentRange< Corner3D > BRep::internal_corners(
        const Block3D& block ) const
    {
        // internal_list selects by component type; the three internal_* queries differ only in
        // that type and their name.
        return ComponentRange< Corner3D >{ internal_list(
            block, Corner3D::component_type_static(), "internal_corners" ) };
    }

    ComponentRange< Line3D > BRep::internal_lines( const Block3D& block ) const
    {
        return ComponentRange< Line3D >{ internal_list(
            block, Line3D::component_type_static(), "internal_lines" ) };
    }

    ComponentRange< Surface3D > BRep::internal_surfaces(
        const Block3D& block ) const
    {
        return ComponentRange< Surface3D >{ internal_list(
            block, Surface3D::component_type_static(), "internal_surfaces" ) };
    }

    ComponentRange< Block3D > BRep::embedding_blocks(
        const Corner3D& corner ) const
    {
        // The three embedding_blocks overloads, for corner, line and surface, all ask
        // embedding_list for Block3D embeddings.
        return ComponentRange< Block3D >{ embedding_list(
            corner, Block3D::component_type_static(), "embedding_blocks" ) };
    }

    ComponentRange< Block3D > BRep::embedding_blocks( const Line3D& line ) const
    {
        return ComponentRange< Block3D >{ embedding_list(
            line, Block3D::component_type_static(), "embedding_blocks" ) };
    }

    ComponentRange< Block3D > BRep::embedding_blocks(
        const Surface3D& surface ) const
    {
        return ComponentRange< Block3D >{ embedding_list(
            surface, Block3D::component_type_static(), "embedding_blocks" ) };
    }
} // namespace morvel
