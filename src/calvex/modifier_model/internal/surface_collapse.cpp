#include <calvex/modifier_model/internal/model_operations.hpp>

#include <calvex/modifier_surface/surface_edits.hpp>
#include <lumbra/mesh/surface_mesh_builder.hpp>

namespace morvel::detail
{
    // Callers that tombstone both ends of a collapsed edge (a relaxer that
    // marks them done) would otherwise freeze the merged vertex, which
    // carries one of the two indices; a new index keeps it free for later
    // work. Only the collapsed surface renumbers: lines and blocks keep the
    // vertex chosen by the plan.
    template < index_t dimension >
    void ModelOperations< dimension >::renew_surface_survivor(
        const Surface< dimension >& surface,
        ModelCollapseEdgeInfo< dimension >& info )
    {
        auto& records = info.components[surface.id()];
        if( records.empty() )
        {
            return;
        }
        auto& asked = records.front();
        const auto kept = asked[0];
        const auto& mesh = surface.mesh();
        const ComponentMeshVertex kept_vertex{ surface.component_id(), kept };
        const auto unique_vertex = model_.unique_vertex( kept_vertex );
        auto builder = builder_.surface_mesh_builder( surface.id() );
        const auto fresh = builder->create_point( mesh.point( kept ) );
        mesh.vertex_attribute_manager().assign_value( kept, fresh );
        // Pieces of the surface that touch at the vertex each keep a fan of
        // it: every one moves, or those left on the old index lose its tie.
        const auto corners = vertex_corners( mesh, kept );
        if( corners.size() > mesh.polygons_around_vertex( kept ).size() )
        {
            for( const auto& corner : corners )
            {
                builder->set_polygon_vertex( corner, fresh );
            }
        }
        else
        {
            builder->replace_vertex( kept, fresh );
        }
        if( unique_vertex != NO_ID )
        {
            builder_.unset_unique_vertex( kept_vertex );
            builder_.set_unique_vertex(
                { surface.component_id(), fresh }, unique_vertex );
        }
        asked[0] = fresh;
    }

    template void ModelOperations< 2 >::renew_surface_survivor(
        const Surface< 2 >&, ModelCollapseEdgeInfo< 2 >& );
    template void ModelOperations< 3 >::renew_surface_survivor(
        const Surface< 3 >&, ModelCollapseEdgeInfo< 3 >& );
} // namespace morvel::detail
