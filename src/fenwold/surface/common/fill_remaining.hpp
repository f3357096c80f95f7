#pragma once
// FillRemaining<d> (d = 2 or 3): closes a region the advancing front left
// open, without new points where it can. The region's mesh is edited in
// place: every free vertex (one that stands for no output vertex) is merged
// by edge collapses into a vertex that does; free vertices left on the
// border are then taken off it: moved onto a neighbour along the border
// when the collapse is valid, else their triangles are replaced by a fill
// of the triangles' outer edges, else they are forced onto a border
// neighbour if no triangle turns over, else their triangles are replaced by
// a fan from an inner vertex of their outer edges, closing the border past
// the vertex, if no triangle turns over; a lone triangle goes. The mesh is
// cleaned. fill() returns, per vertex of the cleaned mesh, the output vertex
// it stands for, NO_ID for a vertex still free inside (the caller gives it
// a new output point).
//
// The filler creates the vertex attribute "locks" on the region's mesh and
// deletes it when it ends. Collapses refused by the collapse validity test,
// or that would take the last triangle of a locked vertex, are not made;
// nothing is reported. A free border vertex that none of the ways above
// takes off makes fill() fail with LumbraException rather than fold the
// region over itself (the mesh is left part-edited then). A
// `remeshed_vertices` list shorter than the mesh's
// vertices makes the constructor fail with std::out_of_range, leaving the
// mesh as it was. One filler per
// region, used by one thread; fill() is called once.

#include <memory>

#include <absl/container/fixed_array.h>

#include <fenwold/surface/common/remeshed_surface.hpp>

namespace morvel
{
    namespace detail
    {
        template < index_t dimension >
        class FillRemaining
        {
        public:
            /// Up to 64 vertices are held without allocation.
            using VertexMapping = absl::FixedArray< index_t, 64 >;

            explicit FillRemaining( RemainingSurface< dimension >& surface );
            ~FillRemaining();
            FillRemaining( const FillRemaining& ) = delete;
            FillRemaining& operator=( const FillRemaining& ) = delete;

            [[nodiscard]] VertexMapping fill();

        private:
            class Impl;
            std::unique_ptr< Impl > impl_;
        };
    } // namespace detail
} // namespace morvel
