#pragma once
// How an edit reports what its new elements continue: a Mapping pairs one
// element of the edited mesh with one element of the mesh before the edit;
// a MultiMapping pairs one element of the edited mesh with several.
//
// For half-edges (PolygonEdge), the element before the edit may be the
// empty edge PolygonEdge{} (polygon NO_ID, local index NO_LID = 255): the
// new half-edge continues nothing. Elements named "before the edit" may be
// inactive afterwards; read them from the record, not from the mesh.

#include <utility>

#include <absl/container/inlined_vector.h>

namespace morvel
{
    /// (element after the edit, element before the edit it continues).
    template < typename T >
    using Mapping = std::pair< T, T >;

    /// An element after the edit and the elements before the edit it comes
    /// from, in the order the edit met them. Most elements come from one:
    /// that one is held without allocation.
    template < typename T >
    struct MultiMapping
    {
        T key;
        absl::InlinedVector< T, 1 > sources;
    };
} // namespace morvel
