#pragma once
// Edits of a Section: the shared edits of model_builder_base.hpp and copies
// from another Section.

#include <lumbra/model/model_builder_base.hpp>
#include <lumbra/model/section.hpp>

namespace morvel
{
    class SectionBuilder : public detail::ModelBuilderBase< 2 >
    {
    public:
        explicit SectionBuilder( Section& section );

        /// As BRepBuilder::copy_components ("Corner", "Line", "Surface").
        ModelMapping copy_components( const Section& other );
        /// As BRepBuilder::copy_relationships.
        void copy_relationships(
            const Section& other, const ModelMapping& mapping );
        /// As BRepBuilder::copy.
        ModelMapping copy( const Section& other );
    };
} // namespace morvel
