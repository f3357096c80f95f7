#pragma once
// How an element of an edited mesh continues elements of the mesh before the
// edit: a Mapping pairs one new element with one old one, a MultiMapping
// lists every old element a new one continues. The empty PolygonEdge
// (polygon NO_ID, edge NO_LID) or NO_ID stands for "none".

#include <vector>

#include <absl/container/inlined_vector.h>

namespace morvel
{
    template < typename Element >
    struct Mapping
    {
        /// The element of the edited mesh.
        Element first;
        /// The element of the mesh before the edit that it continues.
        Element second;
    };

    template < typename Element >
    struct MultiMapping
    {
        /// The element of the edited mesh.
        Element key;
        /// The elements of the mesh before the edit that it continues.
        absl::InlinedVector< Element, 1 > sources;
    };
} // namespace morvel
