#pragma once
// The two dimensions a typed test suite runs in: the type list for
// TYPED_TEST_SUITE, an empty fixture for suites without one of their own,
// and a name generator that names the runs "2D" and "3D".

#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include <lumbra/basic/types.hpp>

namespace morvel::test
{
    template < index_t value >
    using DimensionType = std::integral_constant< index_t, value >;

    using Dimensions =
        ::testing::Types< DimensionType< 2 >, DimensionType< 3 > >;

    /// The fixture of a suite that needs none of its own, as an alias:
    /// `template < typename D > using Suite = test::DimensionTest< D >;`.
    /// A test reads its dimension as `TypeParam::value`.
    template < typename Dimension >
    class DimensionTest : public ::testing::Test
    {
    };

    class DimensionName
    {
    public:
        template < typename Dimension >
        static std::string GetName( int )
        {
            return Dimension::value == 2 ? "2D" : "3D";
        }
    };
} // namespace morvel::test
