/*
 * Names one vertex of one component's mesh by pairing the component's identity with a vertex
 * index. Both fields take part in equality and in the Abseil hash, so the struct can key hash
 * containers.
 */
#pragma once
// One vertex of the mesh of one model component.

#include <utility>

#include <absl/hash/hash.h>

#include <lumbra/basic/component_id.hpp>
#include <lumbra/basic/types.hpp>

namespace morvel
{
    struct ComponentMeshVertex
    {
        ComponentID component_id;
        index_t vertex{ NO_ID };

        [[nodiscard]] friend bool operator==(
            const ComponentMeshVertex&, const ComponentMeshVertex& ) = default;

        template < typename H >
        friend H AbslHashValue( H hash, const ComponentMeshVertex& cmv )
        {
            return H::combine(
                std::move( hash ), cmv.component_id, cmv.vertex );
        }
    };
} // namespace morvel
