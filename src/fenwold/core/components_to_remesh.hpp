#pragma once
// The background components that a local remeshing run remeshes, listed per
// component type name ("Line", "Surface", "Block"). Built by the caller of
// the local RemeshingData constructor, which reads only the keys it needs.

#include <vector>

#include <absl/container/flat_hash_map.h>

#include <lumbra/basic/component_type.hpp>
#include <lumbra/basic/uuid.hpp>

namespace morvel
{
    using ComponentsToRemesh =
        absl::flat_hash_map< ComponentType, std::vector< uuid > >;
} // namespace morvel
