/*
 * Carries out split and collapse plans on a model through the model builder it owns, and also
 * moves vertices and swaps surface edges. A split creates one new unique vertex, then splits the
 * planned line edge, surface edges and (in 3D) block edges at the point. Each new mesh vertex is
 * tied to that unique vertex and recorded per component. A collapse replays the plan's operations
 * in order: joined ends are merged by the component mesh's own collapse, unjoined ties are moved
 * and retied, and the plan's leftover kept-side vertices are moved to the point.
 */
#include <calvex/modifier_model/internal/model_operations.hpp>

#include <calvex/modifier_edged_curve/edged_curve_modifier.hpp>
#include <calvex/modifier_model/internal/model_queries.hpp>
#include <calvex/modifier_model/internal/solid_edits.hpp>
#include <lumbra/mesh/tetrahedral_solid_builder.hpp>

namespace morvel::detail
{
    template < index_t dimension >
    ModelOperations< dimension >::ModelOperations(
        Model& model, std::string_view name )
        : model_( model ), builder_( model ), name_( name )
    {
    }

    template < index_t dimension >
    auto ModelOperations< dimension >::split(
        const SplitPlan< dimension >& plan, const Point< dimension >& point )
        -> SplitInfo
    {
        SplitInfo info;
        // Created before any mesh edit, so each split vertex can be tied to it as soon as it
        // exists.
        info.unique_vertex = builder_.create_unique_vertex();
        if( plan.line )
        {
            const auto& line = *plan.line;
            // The line is split through a fresh EdgedCurveBuilder on its modifiable mesh.
            EdgedCurveBuilder< dimension > builder{
                builder_.modifiable_line_mesh( line.id() )
            };
            const auto split =
                split_edge( line.mesh(), builder, plan.line_edge, point );
            builder_.set_unique_vertex(
                { line.component_id(), split.vertex }, info.unique_vertex );
            info.lines[line.id()].push_back( split.vertex );
        }
        for( const auto& [surface, edges] : plan.surfaces )
        {
            const auto& mesh = triangulated( *surface );
            auto builder = builder_.surface_mesh_builder( surface->id() );
            auto& records = info.surfaces[surface->id()];
            for( const auto& planned : edges )
            {
                auto edge = std::optional< PolygonEdge >{ planned.edge };
                // If the planned polygon is no longer active, for instance replaced by an earlier
                // split on this surface, the edge is looked up again by its two vertices. It is
                // skipped if no active polygon joins them any more.
                if( !mesh.is_polygon_active( edge->polygon ) )
                {
                    edge = polygon_edge_between(
                        mesh, planned.vertex0, planned.vertex1 );
                    if( !edge )
                    {
                        continue;
                    }
                }
                auto record =
                    split_polygon_edge( mesh, *builder, *edge, point );
                builder_.set_unique_vertex(
                    { surface->component_id(), record.vertex },
                    info.unique_vertex );
                records.push_back( std::move( record ) );
            }
        }
        if constexpr( dimension == 3 )
        {
            for( const auto& [block, edges] : plan.blocks )
            {
                const auto& mesh = tetrahedral( *block );
                auto solid_builder = builder_.block_mesh_builder( block->id() );
                // A reference dynamic_cast throws std::bad_cast if the block's builder is not a
                // TetrahedralSolidBuilder.
                auto& builder = dynamic_cast< TetrahedralSolidBuilder< 3 >& >(
                    *solid_builder );
                auto& records = info.blocks[block->id()];
                for( const auto& [vertex0, vertex1] : edges )
                {
                    auto record = split_tetrahedron_edge(
                        mesh, builder, vertex0, vertex1, point );
                    // A vertex of NO_ID means no active tetrahedron holds the edge; nothing is
                    // tied or recorded.
                    if( record.vertex == NO_ID )
                    {
                        continue;
                    }
                    builder_.set_unique_vertex(
                        { block->component_id(), record.vertex },
                        info.unique_vertex );
                    records.push_back( std::move( record ) );
                }
            }
        }
        return info;
    }

    template < index_t dimension >
    ModelCollapseEdgeInfo< dimension > ModelOperations< dimension >::collapse(
        const CollapsePlan& plan, const Point< dimension >& point )
    {
        ModelCollapseEdgeInfo< dimension > info;
        // NO_ID when the plan's two ends were not tied to two distinct unique vertices.
        info.unique_vertex = plan.kept_unique_vertex;
        for( const auto& operation : plan.operations )
        {
            const auto& component = operation.component;
            const auto& id = component.id();
            auto& records = info.components[id];
            // Unjoined: the component holds the removed unique vertex but has no edge to a
            // kept-side vertex. Its vertex is moved to the point and retied to the kept unique
            // vertex, and the record pairs the vertex with itself.
            if( !operation.joined )
            {
                set_point( { component, operation.removed }, point );
                builder_.set_unique_vertex(
                    { component, operation.removed }, plan.kept_unique_vertex );
                records.push_back( { operation.removed, operation.removed } );
                continue;
            }
            if( component.type() == line_type() )
            {
                const auto& mesh = model_.line( id ).mesh();
                auto builder = builder_.line_mesh_builder( id );
                // kept_end is the local end (0 or 1) of line_edge that holds the kept vertex. For
                // example, edge vertices (4, 9) with kept 9 give 1.
                const local_index_t kept_end =
                    mesh.edge_vertex( { operation.line_edge, 0 } )
                            == operation.kept
                        ? 0
                        : 1;
                collapse_edge(
                    mesh, *builder, operation.line_edge, kept_end, point );
            }
            else if( component.type() == surface_type() )
            {
                auto builder = builder_.surface_mesh_builder( id );
                collapse_polygon_edge( triangulated( model_.surface( id ) ),
                    *builder, operation.kept, operation.removed, point );
            }
            else if constexpr( dimension == 3 )
            {
                auto solid_builder = builder_.block_mesh_builder( id );
                collapse_tetrahedron_edge( tetrahedral( model_.block( id ) ),
                    dynamic_cast< TetrahedralSolidBuilder< 3 >& >(
                        *solid_builder ),
                    operation.kept, operation.removed, point );
            }
            // The removed vertex was merged into the kept one, so its unique vertex tie is
            // dropped. An untied plan has no tie to drop.
            if( plan.kept_unique_vertex != NO_ID )
            {
                builder_.unset_unique_vertex(
                    { component, operation.removed } );
            }
            // The record pairs the surviving vertex with the one merged into it.
            records.push_back( { operation.kept, operation.removed } );
        }
        // Kept-side vertices not touched by a joined collapse are moved here; joined ones were
        // moved by their own collapse.
        for( const auto& cmv : plan.moved )
        {
            set_point( cmv, point );
            info.components[cmv.component_id.id()].push_back(
                { cmv.vertex, cmv.vertex } );
        }
        return info;
    }

    template < index_t dimension >
    void ModelOperations< dimension >::move_point(
        index_t unique_vertex, const Point< dimension >& point )
    {
        // Moves every mesh vertex tied to the unique vertex, so all the components sharing it stay
        // on one point.
        for( const auto& cmv : model_.component_mesh_vertices( unique_vertex ) )
        {
            set_point( cmv, point );
        }
    }

    template < index_t dimension >
    void ModelOperations< dimension >::set_point(
        const ComponentMeshVertex& vertex, const Point< dimension >& point )
    {
        const auto& id = vertex.component_id.id();
        const auto& type = vertex.component_id.type();
        // In 3D, any type other than corner, line or surface is treated as a block; in 2D such a
        // vertex is left unmoved.
        if( type == corner_type() )
        {
            builder_.corner_mesh_builder( id )->set_point(
                vertex.vertex, point );
        }
        else if( type == line_type() )
        {
            builder_.line_mesh_builder( id )->set_point( vertex.vertex, point );
        }
        else if( type == surface_type() )
        {
            builder_.surface_mesh_builder( id )->set_point(
                vertex.vertex, point );
        }
        else if constexpr( dimension == 3 )
        {
            builder_.block_mesh_builder( id )->set_point(
                vertex.vertex, point );
        }
    }

    template < index_t dimension >
    SwapEdgeInfo ModelOperations< dimension >::swap(
        const Surface< dimension >& surface, const PolygonEdge& edge )
    {
        auto builder = builder_.surface_mesh_builder( surface.id() );
        return swap_polygon_edge( triangulated( surface ), *builder, edge );
    }

// Explicit instantiations for sections (2) and BReps (3).
#define MORVEL_INSTANTIATE_MODEL_EDITS( d )                                    \
    template ModelOperations< d >::ModelOperations(                            \
        ModelOf< d >&, std::string_view );                                     \
    template auto ModelOperations< d >::split(                                 \
        const SplitPlan< d >&, const Point< d >& )                             \
        ->SplitInfo;                                                           \
    template ModelCollapseEdgeInfo< d > ModelOperations< d >::collapse(        \
        const CollapsePlan&, const Point< d >& );                              \
    template void ModelOperations< d >::move_point(                            \
        index_t, const Point< d >& );                                          \
    template SwapEdgeInfo ModelOperations< d >::swap(                          \
        const Surface< d >&, const PolygonEdge& )

    MORVEL_INSTANTIATE_MODEL_EDITS( 2 );
    MORVEL_INSTANTIATE_MODEL_EDITS( 3 );
#undef MORVEL_INSTANTIATE_MODEL_EDITS
} // namespace morvel::detail
