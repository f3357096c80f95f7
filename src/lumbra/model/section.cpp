/*
 * Constructs an empty Section by passing ModelBase the names "Section" and "SectionBuilder".
 */
#include <lumbra/model/section.hpp>

namespace morvel
{
    Section::Section() : ModelBase( "Section", "SectionBuilder" ) {}
} // namespace morvel
