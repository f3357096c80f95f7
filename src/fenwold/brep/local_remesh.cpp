/*
 * Remeshes only the chosen blocks of a BRep, together with the surfaces and lines that belong to
 * them alone, into a new model and a mapping from the input. select_components gathers block,
 * surface and line ids. run_local_remesh checks them, then on the output runs lines, surfaces
 * (through the given stage, followed by edge swaps), block meshing, line relaxation and surface
 * relaxation, and cleans once at the end. local_remesh passes the default surface stage.
 */
#include <fenwold/brep/local_remesh.hpp>

#include <utility>

#include <absl/container/flat_hash_set.h>
#include <absl/container/inlined_vector.h>

#include <lumbra/basic/component_id.hpp>
#include <lumbra/model/brep_builder.hpp>

#include <fenwold/brep/internal/pipeline.hpp>
#include <fenwold/brep/internal/swap_post_process.hpp>
#include <fenwold/core/components_to_remesh.hpp>
#include <fenwold/core/element_count.hpp>
#include <fenwold/core/input_check.hpp>
#include <fenwold/line/3d/relax.hpp>
#include <fenwold/line/3d/remesh.hpp>
#include <fenwold/solid/mesh_blocks.hpp>
#include <fenwold/surface/3d/relax.hpp>

namespace
{
    using namespace morvel;

    using OutputIds = absl::InlinedVector< uuid, 16 >;

    // A list in first-seen order; a uuid taken twice (a block given twice,
    // a surface both internal to a chosen block and bounded by chosen blocks
    // only) is kept once, so no stage runs twice on one component.
    class UniqueList
    {
    public:
        void add( const uuid& id )
        {
            // insert reports whether the uuid was new, so the ordered list grows only on its first
            // sight.
            if( seen_.insert( id ).second )
            {
                ids_.push_back( id );
            }
        }
        [[nodiscard]] bool contains( const uuid& id ) const
        {
            return seen_.contains( id );
        }
        // Moves the ordered ids out; this is meant as the last use of the list, after every add.
        [[nodiscard]] std::vector< uuid > take()
        {
            return std::move( ids_ );
        }

    private:
        std::vector< uuid > ids_;
        absl::flat_hash_set< uuid > seen_;
    };

    // Stops at the first component that fails; an empty range gives true, so callers test for zero
    // incidences first.
    template < typename Range, typename Predicate >
    bool all_of_range( const Range& range, const Predicate& predicate )
    {
        for( const auto& component : range )
        {
            if( !predicate( component ) )
            {
                return false;
            }
        }
        return true;
    }

    ComponentsToRemesh select_components( const BRep& model,
        const std::vector< std::reference_wrapper< const Block3D > >& blocks )
    {
        UniqueList block_ids;
        UniqueList surface_ids;
        UniqueList line_ids;
        for( const auto& given : blocks )
        {
            // Fails on a block of another model before anything is edited.
            const auto& block = model.block( given.get().id() );
            block_ids.add( block.id() );
            for( const auto& surface : model.internal_surfaces( block ) )
            {
                surface_ids.add( surface.id() );
            }
            for( const auto& line : model.internal_lines( block ) )
            {
                line_ids.add( line.id() );
            }
        }
        // A surface is taken when every block it bounds is chosen: one between chosen B1 and B2 is
        // taken, one between B1 and an unchosen B3 is not, and one bounding no block is ruled out
        // by the count test.
        for( const auto& surface : model.surfaces() )
        {
            if( model.nb_incidences( surface.id() ) != 0
                && all_of_range(
                    model.incidences( surface ), [&]( const Block3D& block ) {
                        return block_ids.contains( block.id() );
                    } ) )
            {
                surface_ids.add( surface.id() );
            }
        }
        // Lines follow the same rule one level down, against the surface list completed above, so
        // surfaces must be gathered first.
        for( const auto& line : model.lines() )
        {
            if( model.nb_incidences( line.id() ) != 0
                && all_of_range(
                    model.incidences( line ), [&]( const Surface3D& surface ) {
                        return surface_ids.contains( surface.id() );
                    } ) )
            {
                line_ids.add( line.id() );
            }
        }
        ComponentsToRemesh components;
        // All three types get an entry, possibly empty, because later code looks each one up with
        // at().
        components.emplace(
            Block3D::component_type_static(), block_ids.take() );
        components.emplace(
            Surface3D::component_type_static(), surface_ids.take() );
        components.emplace( Line3D::component_type_static(), line_ids.take() );
        return components;
    }

    // Translates the input ids of one component type into their output twins, keeping the order.
    OutputIds output_ids( const detail::BRepRemeshingData& data,
        const ComponentsToRemesh& components, const ComponentType& type )
    {
        OutputIds ids;
        for( const auto& id : components.at( type ) )
        {
            ids.push_back( data.output_id( ComponentID{ type, id } ) );
        }
        return ids;
    }

    // Remeshes the taken surfaces and swaps edges on their output twins;
    // the caller cleans the output model later.
    class LocalModelRemesh
    {
    public:
        LocalModelRemesh( detail::BRepRemeshingData& data,
            const ComponentsToRemesh& components )
            : data_( data ), components_( components )
        {
        }

        // The stage takes input uuids, while the swap works on the output twins, translated after
        // the remeshing.
        void remesh_surfaces( const detail::SurfaceStage& surface_stage )
        {
            const auto type = Surface3D::component_type_static();
            surface_stage.listed_surfaces( data_, components_.at( type ) );
            const auto outputs = output_ids( data_, components_, type );
            detail::swap_surface_edges(
                data_.output(), data_.output_modifier(), outputs );
        }

    private:
        detail::BRepRemeshingData& data_;
        const ComponentsToRemesh& components_;
    };
} // namespace

namespace morvel
{
    namespace detail
    {
        std::tuple< BRep, ModelMapping > run_local_remesh( BRep& model,
            const Metric< 3 >& metric,
            const std::vector< std::reference_wrapper< const Block3D > >&
                blocks,
            const SurfaceStage& surface_stage )
        {
            // With no blocks every list comes out empty: no block is chosen, so no surface passes
            // its test and then no line does.
            const auto components = select_components( model, blocks );
            // The input check is skipped for an empty selection, while the element-count check
            // still runs on the empty lists.
            if( !blocks.empty() )
            {
                check_remeshing_input( model, components, "local_remesh" );
            }
            check_element_counts( model, metric,
                components.at( Line3D::component_type_static() ),
                components.at( Surface3D::component_type_static() ),
                "[local_remesh]" );
            BRep output;
            ModelMapping mapping;
            {
                // The scope ends the remeshing data before output is returned, once the mapping
                // has been moved out of it.
                BRepRemeshingData data{ model, output, metric, components };
                // With no blocks no stage runs; only what the remeshing data set up is returned.
                if( !blocks.empty() )
                {
                    const auto line_type = Line3D::component_type_static();
                    // Order follows the dimension: lines, then surfaces, then blocks, then
                    // relaxation of lines and then surfaces.
                    remesh_lines( data, components.at( line_type ) );
                    LocalModelRemesh{ data, components }.remesh_surfaces(
                        surface_stage );
                    // Blocks are meshed from output ids, which exist only once the surfaces are
                    // remeshed.
                    mesh_blocks( data.output(), data.output_builder(),
                        data.metric(),
                        output_ids( data, components,
                            Block3D::component_type_static() ) );
                    relax_lines( data.output(), data.output_modifier(),
                        data.metric(),
                        output_ids( data, components, line_type ) );
                    relax_surfaces( data.output(), data.output_modifier(),
                        data.metric(),
                        output_ids( data, components,
                            Surface3D::component_type_static() ) );
                    // A single cleaning removes what the swaps and relaxations deactivated; none
                    // of those stages cleans.
                    data.output_modifier().clean();
                }
                // Moved out while the data still exists, before the scope destroys it.
                mapping = std::move( data.output_mapping() );
            }
            return { std::move( output ), std::move( mapping ) };
        }
    } // namespace detail

    std::tuple< BRep, ModelMapping > local_remesh( BRep& model,
        const Metric< 3 >& metric,
        std::vector< std::reference_wrapper< const Block3D > > blocks )
    {
        // The default surface stage; tests call run_local_remesh with a stage of their own.
        return detail::run_local_remesh(
            model, metric, blocks, detail::surface_remeshing_stage() );
    }
} // namespace morvel
