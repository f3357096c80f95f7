#pragma once
// The model and modifier types of a RemeshingData context, for templates
// written over the context type.

#include <fenwold/core/remeshing_data.hpp>

namespace morvel::detail
{
    template < typename Data >
    struct ContextTypes;

    template < typename ModelType, typename ModifierType >
    struct ContextTypes< RemeshingData< ModelType, ModifierType > >
    {
        using Model = ModelType;
        using Modifier = ModifierType;
    };
} // namespace morvel::detail
