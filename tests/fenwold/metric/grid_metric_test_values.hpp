#pragma once
// Values the grid metric tests compare against.

#include <limits>

namespace morvel::test
{
    /// What a cell holds where nothing constrains the size.
    inline constexpr double LARGEST = std::numeric_limits< double >::max();
} // namespace morvel::test
