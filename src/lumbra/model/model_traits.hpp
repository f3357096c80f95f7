#pragma once
// What generic code needs to know of a model type: its dimension and its
// builder (ModelTraits< Model >), and the model type of a dimension
// (ModelOf< dimension >). Defined for BRep (3) and Section (2) only.

#include <type_traits>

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

    template < index_t dimension >
    requires( dimension == 2 || dimension == 3 ) using ModelOf =
        std::conditional_t< dimension == 2, Section, BRep >;
} // namespace morvel::detail
