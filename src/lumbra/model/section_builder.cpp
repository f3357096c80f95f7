/*
 * Binds SectionBuilder's copy methods to the generic two-dimensional ones of ModelBuilderBase, so
 * each accepts only a Section as the other model and returns what the base returns.
 */
#include <lumbra/model/section_builder.hpp>

namespace morvel
{
    SectionBuilder::SectionBuilder( Section& section )
        : ModelBuilderBase( section )
    {
    }

    ModelMapping SectionBuilder::copy_components( const Section& other )
    {
        return copy_components_from( other );
    }

    void SectionBuilder::copy_relationships(
        const Section& other, const ModelMapping& mapping )
    {
        copy_relationships_from( other, mapping );
    }

    ModelMapping SectionBuilder::copy( const Section& other )
    {
        return copy_from( other );
    }
} // namespace morvel
