/*
 * Sets up the two models of a remeshing run: the background, whose surfaces are marked with
 * origins and split, and the output, built from the background and mapped back to it. Impl holds a
 * builder and a modifier for each model, the id mapping, the metric and a guard that deletes the
 * origin attribute when Impl is destroyed. One constructor copies components and relationships
 * while splitting every surface alongside; the other copies the whole model, marks and splits the
 * listed surfaces, then empties their output meshes.
 */
#include <fenwold/core/remeshing_data.hpp>

#include <span>
#include <utility>
#include <vector>

#include <lumbra/mesh/edged_curve.hpp>
#include <lumbra/mesh/tetrahedral_solid.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <lumbra/model/block.hpp>
#include <lumbra/model/line.hpp>
#include <lumbra/model/surface.hpp>
#include <task/async/parallel.hpp>

#include <fenwold/core/origin_triangle.hpp>
#include <fenwold/core/splitter.hpp>
#include <lumbra/mesh/attribute_manager.hpp>
#include <lumbra/mesh/variable_attribute.hpp>

namespace
{
    /// Gives every output twin of the listed background components of class
    /// C a new empty mesh made by `make_mesh`.
    template < typename C, typename Builder, typename Update,
        typename MakeMesh >
    void clear_meshes( const morvel::ComponentsToRemesh& components,
        const morvel::ModelMapping& mapping, Builder& builder, Update update,
        MakeMesh make_mesh )
    {
        // Each listed background id is turned into its output twin through the mapping of its
        // type, so the mapping must be filled first; the update is a builder member function
        // pointer, called with a fresh mesh for each component.
        const auto type = C::component_type_static();
        for( const auto& id : components.at( type ) )
        {
            ( builder.*update )( mapping.at( type ).in2out( id ), make_mesh() );
        }
    }

    /// Gives every triangle of the surface its own index as its origin.
    template < typename SurfaceType >
    void mark_origins( const SurfaceType& surface )
    {
        const auto& mesh = surface.mesh();
        // Found or created with NO_ID as default, so marking a surface twice reuses the attribute
        // and overwrites its values.
        auto origin =
            mesh.polygon_attribute_manager()
                .template find_or_create_attribute< morvel::VariableAttribute,
                    morvel::index_t >( morvel::ORIGIN_TRIANGLE_ATTRIBUTE,
                    morvel::NO_ID, morvel::AttributeProperties{ true, false } );
        // Every polygon index, inactive ones included, gets itself as value, so pieces later cut
        // from a triangle can carry its index.
        for( morvel::index_t triangle = 0; triangle < mesh.nb_polygons();
             triangle++ )
        {
            origin->set_value( triangle, triangle );
        }
    }

    /// Deletes the origins from every surface of the model when it ends,
    /// whether the run went through or not.
    template < typename Model >
    class OriginCleaner
    {
    public:
        // Holds only a reference, so the model must outlive the cleaner.
        explicit OriginCleaner( const Model& model ) : model_( model ) {}
        // Copying is deleted so the deletion in the destructor runs once per cleaner.
        OriginCleaner( const OriginCleaner& ) = delete;
        OriginCleaner& operator=( const OriginCleaner& ) = delete;
        ~OriginCleaner()
        {
            // Every surface is cleared, not only the marked ones, which covers the constructor
            // that marks only listed surfaces.
            for( const auto& surface : model_.surfaces() )
            {
                surface.mesh().polygon_attribute_manager().delete_attribute(
                    morvel::ORIGIN_TRIANGLE_ATTRIBUTE );
            }
        }

    private:
        const Model& model_;
    };
} // namespace

namespace morvel
{
    template < typename Model, typename Modifier >
    struct RemeshingData< Model, Modifier >::Impl
    {
        // Members are built in declaration order; origin_cleaner comes last, so it is built last
        // and destroyed first, deleting the origins before the builders and modifiers go.
        Impl( Model& background_model, Model& output_model,
            const Metric< dimension >& metric_field )
            : background( background_model ),
              background_builder( background_model ),
              background_modifier( background_model ),
              output( output_model ),
              output_builder( output_model ),
              output_modifier( output_model ),
              metric( metric_field ),
              origin_cleaner( background_model )
        {
        }

        void copy_components()
        {
            // The mapping is kept: copy_relationships needs it to link the copies, and
            // clear_meshes, output_id and from_output_id read it later.
            mapping = output_builder.copy_components( background );
            output_builder.copy_relationships( background, mapping );
        }

        void split_all_surfaces()
        {
            // Origins are set on every surface before the splitter runs, so the pieces it cuts
            // keep the index of their source triangle.
            for( const auto& surface : background.surfaces() )
            {
                mark_origins( surface );
            }
            detail::Splitter< Model, Modifier > splitter{ background, metric };
            splitter.split();
        }

        void clear_listed_meshes( const ComponentsToRemesh& components )
        {
            clear_meshes< Line< dimension > >( components, mapping,
                output_builder, &Builder::update_line_mesh,
                [] { return EdgedCurve< dimension >::create(); } );
            clear_meshes< Surface< dimension > >( components, mapping,
                output_builder, &Builder::update_surface_mesh, [] {
                    return std::unique_ptr< SurfaceMesh< dimension > >{
                        TriangulatedSurface< dimension >::create()
                    };
                } );
            // if constexpr keeps the block branch out of the two-dimensional instantiation, where
            // Block3D does not apply.
            if constexpr( dimension == 3 )
            {
                clear_meshes< Block3D >( components, mapping, output_builder,
                    &Builder::update_block_mesh, [] {
                        return std::unique_ptr< SolidMesh3D >{
                            TetrahedralSolid3D::create()
                        };
                    } );
            }
        }

        Model& background;
        Builder background_builder;
        Modifier background_modifier;
        Model& output;
        Builder output_builder;
        Modifier output_modifier;
        ModelMapping mapping;
        const Metric< dimension >& metric;
        OriginCleaner< Model > origin_cleaner;
    };

    // If the parallel work throws, impl_ is destroyed with the object under construction, and its
    // cleaner removes the origins already set.
    template < typename Model, typename Modifier >
    RemeshingData< Model, Modifier >::RemeshingData(
        Model& background, Model& output, const Metric< dimension >& metric )
        : impl_( std::make_unique< Impl >( background, output, metric ) )
    {
        // The copy reads no mesh data and the splits change no component
        // nor relationship, so the two may overlap. The splitting runs in
        // this thread, so its exception is the one that wins.
        async::parallel_invoke( [this] { impl_->copy_components(); },
            [this] { impl_->split_all_surfaces(); } );
    }

    template < typename Model, typename Modifier >
    RemeshingData< Model, Modifier >::RemeshingData( Model& background,
        Model& output, const Metric< dimension >& metric,
        const ComponentsToRemesh& components )
        : impl_( std::make_unique< Impl >( background, output, metric ) )
    {
        // The full copy runs before any marking or splitting, so the output takes the background
        // as it was given; it also fills the mapping that clear_listed_meshes reads.
        impl_->mapping = impl_->output_builder.copy( background );
        const auto& surfaces =
            components.at( Surface< dimension >::component_type_static() );
        // Only the listed surfaces are marked, and the splitter is given the same list of ids.
        for( const auto& id : surfaces )
        {
            mark_origins( background.surface( id ) );
        }
        detail::Splitter< Model, Modifier > splitter{ background, metric,
            std::span< const uuid >{ surfaces } };
        splitter.split();
        // The splitter, and its progress report, end after the meshes are
        // emptied.
        impl_->clear_listed_meshes( components );
    }

    template < typename Model, typename Modifier >
    RemeshingData< Model, Modifier >::~RemeshingData() = default;

    template < typename Model, typename Modifier >
    const Model& RemeshingData< Model, Modifier >::background() const
    {
        return impl_->background;
    }

    template < typename Model, typename Modifier >
    auto RemeshingData< Model, Modifier >::background_builder() -> Builder&
    {
        return impl_->background_builder;
    }

    template < typename Model, typename Modifier >
    Modifier& RemeshingData< Model, Modifier >::background_modifier()
    {
        return impl_->background_modifier;
    }

    template < typename Model, typename Modifier >
    const Model& RemeshingData< Model, Modifier >::output() const
    {
        return impl_->output;
    }

    template < typename Model, typename Modifier >
    auto RemeshingData< Model, Modifier >::output_builder() -> Builder&
    {
        return impl_->output_builder;
    }

    template < typename Model, typename Modifier >
    Modifier& RemeshingData< Model, Modifier >::output_modifier()
    {
        return impl_->output_modifier;
    }

    template < typename Model, typename Modifier >
    auto RemeshingData< Model, Modifier >::metric() const
        -> const Metric< dimension >&
    {
        return impl_->metric;
    }

    template < typename Model, typename Modifier >
    ModelMapping& RemeshingData< Model, Modifier >::output_mapping()
    {
        return impl_->mapping;
    }

    template < typename Model, typename Modifier >
    const uuid& RemeshingData< Model, Modifier >::output_id(
        const ComponentID& id ) const
    {
        // Translates a background id to its output id through the mapping of the id's component
        // type; from_output_id does the reverse with out2in.
        return impl_->mapping.at( id.type() ).in2out( id.id() );
    }

    template < typename Model, typename Modifier >
    const uuid& RemeshingData< Model, Modifier >::from_output_id(
        const ComponentID& id ) const
    {
        return impl_->mapping.at( id.type() ).out2in( id.id() );
    }

    // The templates are defined only in this file, so these two explicit instantiations are the
    // only model and modifier pairs that can be used.
    template class RemeshingData< BRep, BRepGeometricModifier >;
    template class RemeshingData< Section, SectionGeometricModifier >;
} // namespace morvel
