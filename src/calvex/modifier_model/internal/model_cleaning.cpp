/*
 * Removes inactive elements, and then isolated vertices, from the component meshes of a 2D or 3D
 * model. clean_lines, clean_surfaces and clean_blocks each scan a mesh for an inactive element and
 * only then ask that component's builder to delete them. clean_components runs these per-component
 * checks and deletions in parallel. clean_isolated_vertices walks lines, surfaces and (in 3D)
 * blocks in turn. It passes each builder's old-to-new vertex map to the model builder's unique
 * vertex update, but only when some vertex index changed.
 */
#include <calvex/modifier_model/internal/model_operations.hpp>

#include <task/async/parallel.hpp>

#include <calvex/modifier_surface/surface_edits.hpp>

namespace
{
    using namespace morvel;

    /// Whether one of the nb elements is inactive.
    template < typename IsActive >
    bool has_inactive( index_t nb, const IsActive& is_active )
    {
        // Stops at the first inactive element. An empty mesh (nb 0) gives false, so it is never
        // handed to the cleaner.
        for( index_t e = 0; e < nb; e++ )
        {
            if( !is_active( e ) )
            {
                return true;
            }
        }
        return false;
    }

    /// Cleans, through `clean`, every component of the range for which
    /// `needs_cleaning` holds. Each cleaning edits its own mesh only (never
    /// the unique vertices), so they run in parallel; the result does not
    /// depend on their order.
    template < typename Range, typename NeedsCleaning, typename Clean >
    void clean_components( const Range& components,
        const NeedsCleaning& needs_cleaning, const Clean& clean )
    {
        // One task per component index over [0, components.size()), so the range must offer size()
        // and indexing with components[i].
        async::parallel_for< index_t >( 0, components.size(),
            [&components, &needs_cleaning, &clean]( index_t i ) {
                if( needs_cleaning( components[i] ) )
                {
                    clean( components[i] );
                }
            } );
    }
} // namespace

namespace morvel::detail
{
    template < index_t dimension >
    void ModelOperations< dimension >::clean_lines()
    {
        clean_components(
            model_.lines(),
            []( const Line< dimension >& line ) {
                const auto& mesh = line.mesh();
                // Only a line with at least one inactive edge reaches its builder; untouched lines
                // cost one scan and no builder call.
                return has_inactive( mesh.nb_edges(),
                    [&mesh]( index_t e ) { return mesh.is_edge_active( e ); } );
            },
            [this]( const Line< dimension >& line ) {
                // Lines and blocks use the builder's own delete_inactive_elements.
                builder_.line_mesh_builder( line.id() )
                    ->delete_inactive_elements();
            } );
    }

    template < index_t dimension >
    void ModelOperations< dimension >::clean_surfaces()
    {
        clean_components(
            model_.surfaces(),
            []( const Surface< dimension >& surface ) {
                const auto& mesh = surface.mesh();
                return has_inactive( mesh.nb_polygons(), [&mesh]( index_t p ) {
                    return mesh.is_polygon_active( p );
                } );
            },
            [this]( const Surface< dimension >& surface ) {
                // Surfaces go instead through remove_inactive_polygons, which is given both the
                // mesh and its builder.
                remove_inactive_polygons( surface.mesh(),
                    *builder_.surface_mesh_builder( surface.id() ) );
            } );
    }

    template < index_t dimension >
    void ModelOperations< dimension >::clean_blocks()
    {
        // The 2D instantiation has no blocks, so it does nothing.
        if constexpr( dimension == 3 )
        {
            clean_components(
                model_.blocks(),
                []( const Block3D& block ) {
                    const auto& mesh = block.mesh();
                    return has_inactive(
                        mesh.nb_polyhedra(), [&mesh]( index_t p ) {
                            return mesh.is_polyhedron_active( p );
                        } );
                },
                [this]( const Block3D& block ) {
                    builder_.block_mesh_builder( block.id() )
                        ->delete_inactive_elements();
                } );
        }
    }

    template < index_t dimension >
    void ModelOperations< dimension >::clean_isolated_vertices()
    {
        // old2new maps each old vertex index to its new one. An identity map means nothing moved
        // and the unique vertex links are left alone. For example, {0, 1, 3} differs at v = 2 and
        // triggers one update.
        const auto update = [this]( const ComponentID& component,
                                const std::vector< index_t >& old2new ) {
            for( index_t v = 0; v < old2new.size(); v++ )
            {
                if( old2new[v] != v )
                {
                    // A single call with the whole map covers every vertex, so the scan returns at
                    // the first difference.
                    builder_.update_unique_vertices( component, old2new );
                    return;
                }
            }
        };
        // Components are handled one after another, each update going through the one shared
        // builder_.
        for( const auto& line : model_.lines() )
        {
            update(
                line.component_id(), builder_.line_mesh_builder( line.id() )
                                         ->delete_isolated_vertices() );
        }
        for( const auto& surface : model_.surfaces() )
        {
            update( surface.component_id(),
                builder_.surface_mesh_builder( surface.id() )
                    ->delete_isolated_vertices() );
        }
        if constexpr( dimension == 3 )
        {
            for( const auto& block : model_.blocks() )
            {
                update( block.component_id(),
                    builder_.block_mesh_builder( block.id() )
                        ->delete_isolated_vertices() );
            }
        }
    }

// Explicit instantiations for dimensions 2 and 3, since these member templates are defined only in
// this source.
#define MORVEL_INSTANTIATE_MODEL_CLEANING( d )                                 \
    template void ModelOperations< d >::clean_lines();                         \
    template void ModelOperations< d >::clean_surfaces();                      \
    template void ModelOperations< d >::clean_blocks();                        \
    template void ModelOperations< d >::clean_isolated_vertices()

    MORVEL_INSTANTIATE_MODEL_CLEANING( 2 );
    MORVEL_INSTANTIATE_MODEL_CLEANING( 3 );
#undef MORVEL_INSTANTIATE_MODEL_CLEANING
} // namespace morvel::detail
