#pragma once
// The context of one remeshing run: the background model (the model being
// remeshed) and the output model (which receives the result), a builder and
// a geometric modifier on each, the caller's metric, and the mapping between
// the components of the two models. Every stage reaches the models through
// it.
//
// Both constructors pre-split the background triangles whose longest edge is
// longer than twice the metric at its midpoint (see splitter.hpp):
// - the whole-model constructor gives the output one empty twin of every
//   background component, with the background's relationships, while the
//   calling thread splits every background surface; if both fail, the
//   splitting's exception is the one rethrown;
// - the local constructor makes the output a full copy of the background as
//   it was on entry, splits the background surfaces listed under "Surface",
//   and empties the output meshes of the listed lines, surfaces and (BRep)
//   blocks. The keys "Surface", "Line" and, for BRep, "Block" must be
//   present (std::out_of_range otherwise); other keys are ignored.
// Before splitting, both constructors give every triangle of the surfaces
// they split its own index in the triangle attribute "origin triangle"
// (origin_triangle.hpp), which the splits pass to the pieces. The context
// deletes that attribute from every background surface when it is
// destroyed, or when a constructor fails; nothing else is undone then.
//
// The models and the metric belong to the caller and must outlive the
// context. Accessors and the id look-ups may be called from several threads
// at once while nothing changes the mapping; output_id and from_output_id
// throw std::out_of_range for a type or a uuid the mapping lacks.
//
// Instantiated for (BRep, BRepGeometricModifier) and (Section,
// SectionGeometricModifier).

#include <memory>

#include <lumbra/basic/component_id.hpp>
#include <lumbra/basic/model_mapping.hpp>
#include <lumbra/basic/uuid.hpp>

#include <calvex/modifier_model/brep_geometric_modifier.hpp>
#include <calvex/modifier_model/section_geometric_modifier.hpp>
#include <fenwold/core/components_to_remesh.hpp>
#include <fenwold/metric/metric.hpp>
#include <lumbra/model/model_traits.hpp>

namespace morvel
{
    template < typename Model, typename Modifier >
    class RemeshingData
    {
    public:
        static constexpr index_t dimension =
            detail::ModelTraits< Model >::dimension;
        using Builder = typename detail::ModelTraits< Model >::Builder;

        /// A full run; `output` must be empty.
        RemeshingData( Model& background, Model& output,
            const Metric< dimension >& metric );
        /// A local run over the listed components; `output` must be empty.
        RemeshingData( Model& background, Model& output,
            const Metric< dimension >& metric,
            const ComponentsToRemesh& components );
        ~RemeshingData();
        RemeshingData( const RemeshingData& ) = delete;
        RemeshingData& operator=( const RemeshingData& ) = delete;

        [[nodiscard]] const Model& background() const;
        [[nodiscard]] Builder& background_builder();
        [[nodiscard]] Modifier& background_modifier();

        [[nodiscard]] const Model& output() const;
        [[nodiscard]] Builder& output_builder();
        [[nodiscard]] Modifier& output_modifier();

        [[nodiscard]] const Metric< dimension >& metric() const;

        /// Per component type, background uuid to output uuid and back.
        /// Drivers move it out at the end of the run, after which the id
        /// look-ups below fail.
        [[nodiscard]] ModelMapping& output_mapping();

        /// The uuid of the output twin of the background component `id`.
        [[nodiscard]] const uuid& output_id( const ComponentID& id ) const;
        /// The uuid of the background twin of the output component `id`.
        [[nodiscard]] const uuid& from_output_id( const ComponentID& id ) const;

    private:
        struct Impl;
        std::unique_ptr< Impl > impl_;
    };
} // namespace morvel
