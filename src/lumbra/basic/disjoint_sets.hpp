#pragma once
// Disjoint sets over the indices 0 to n - 1 (union-find with path halving).
//
// The representative of a set is its smallest index, whatever the order of
// the merges, so groupings built from it do not depend on that order.
// Indices out of range are not checked. Not thread safe.

#include <numeric>
#include <utility>
#include <vector>

#include <lumbra/basic/types.hpp>

namespace morvel
{
    class DisjointSets
    {
    public:
        DisjointSets() = default;
        explicit DisjointSets( index_t size )
        {
            reset( size );
        }

        /// Every index of 0 to size - 1 alone in its set.
        void reset( index_t size )
        {
            parent_.resize( size );
            std::iota( parent_.begin(), parent_.end(), index_t{ 0 } );
        }

        [[nodiscard]] index_t find( index_t index )
        {
            while( parent_[index] != index )
            {
                parent_[index] = parent_[parent_[index]];
                index = parent_[index];
            }
            return index;
        }

        /// Joins the sets of a and b; true when they were apart.
        bool merge( index_t a, index_t b )
        {
            a = find( a );
            b = find( b );
            if( a == b )
            {
                return false;
            }
            if( b < a )
            {
                std::swap( a, b );
            }
            parent_[b] = a;
            return true;
        }

    private:
        std::vector< index_t > parent_;
    };
} // namespace morvel
