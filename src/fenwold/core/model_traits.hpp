#pragma once
// What the remeshing core needs to know of a model type: its dimension and
// its builder. Defined for BRep and Section only.

#include <lumbra/basic/types.hpp>
#include <lumbra/model/brep.hpp>
#include <lumbra/model/brep_builder.hpp>
#include <lumbra/model/section.hpp>
#include <lumbra/model/section_builder.hpp>

namespace morvel::detail
{
    template < typename Model >
    struct ModelTraits;

    template <>
    struct ModelTraits< BRep >
    {
        static constexpr index_t dimension = 3;
        using Builder = BRepBuilder;
    };

    template <>
    struct ModelTraits< Section >
    {
        static constexpr index_t dimension = 2;
        using Builder = SectionBuilder;
    };
} // namespace morvel::detail
