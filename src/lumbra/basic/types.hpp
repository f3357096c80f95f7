#pragma once
// Index types shared by every mesh, model and grid of the platform.
// Element indices are 32-bit; NO_ID marks an element that does not exist.

#include <cstdint>
#include <limits>

namespace morvel
{
    using index_t = std::uint32_t;
    using local_index_t = std::uint8_t;
    using signed_index_t = std::int32_t;

    inline constexpr index_t NO_ID = std::numeric_limits< index_t >::max();
    inline constexpr local_index_t NO_LID =
        std::numeric_limits< local_index_t >::max();
} // namespace morvel
