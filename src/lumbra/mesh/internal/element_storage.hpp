#pragma once
// Storage pieces shared by every mesh kind: vertex points with their
// attributes, deletion mappings, compaction of per-element arrays and the
// pairing of matching element sides into adjacencies.

#include <algorithm>

#include <absl/container/inlined_vector.h>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/geometry/bounding_box.hpp>
#include <lumbra/mesh/attribute_manager.hpp>

namespace morvel::detail
{
    [[noreturn, gnu::cold, gnu::noinline]] inline void throw_out_of_range(
        index_t index, std::size_t nb, std::string_view where,
        std::string_view what )
    {
        throw lumbra_exception( "[", where, "] ", what, " ", index,
            " out of range (", nb, " ", what, "s)" );
    }

    // Builders check every index they are given: the check stays a compare
    // inlined at each call, the message is built out of line.
    inline void check_index( index_t index, std::size_t nb,
        std::string_view where, std::string_view what )
    {
        if( index >= nb ) [[unlikely]]
        {
            throw_out_of_range( index, nb, where, what );
        }
    }

    /// Old-to-new of a deletion: kept elements are renumbered in order.
    inline std::vector< index_t > old2new_from_flags(
        const std::vector< bool >& to_delete, std::size_t nb_elements,
        std::string_view where )
    {
        if( to_delete.size() != nb_elements )
        {
            throw lumbra_exception( "[", where, "] ", to_delete.size(),
                " flags given for ", nb_elements, " elements" );
        }
        std::vector< index_t > old2new( nb_elements, NO_ID );
        index_t next{ 0 };
        for( std::size_t e = 0; e < nb_elements; e++ )
        {
            if( !to_delete[e] )
            {
                old2new[e] = next++;
            }
        }
        return old2new;
    }

    [[nodiscard]] inline index_t nb_kept( std::span< const index_t > old2new )
    {
        return static_cast< index_t >( std::count_if( old2new.begin(),
            old2new.end(), []( index_t target ) { return target != NO_ID; } ) );
    }

    /// Moves every run of `stride` values of element e to element
    /// old2new[e]. In place: deletion mappings never move an element up.
    template < typename T >
    void compact( std::vector< T >& values, std::span< const index_t > old2new,
        std::size_t stride = 1 )
    {
        std::size_t kept{ 0 };
        for( std::size_t e = 0; e < old2new.size(); e++ )
        {
            if( old2new[e] == NO_ID )
            {
                continue;
            }
            for( std::size_t s = 0; s < stride; s++ )
            {
                values[old2new[e] * stride + s] =
                    std::move( values[e * stride + s] );
            }
            kept++;
        }
        values.resize( kept * stride );
    }

    /// Renumbers stored indices; NO_ID stays NO_ID.
    inline void renumber(
        std::span< index_t > indices, std::span< const index_t > old2new )
    {
        for( auto& index : indices )
        {
            if( index != NO_ID )
            {
                index = old2new[index];
            }
        }
    }

    template < index_t dimension >
    struct VertexStorage
    {
        [[nodiscard]] index_t nb() const
        {
            return static_cast< index_t >( points.size() );
        }

        index_t create( index_t nb_new )
        {
            const auto first = nb();
            reserve_for_growth( points, first + nb_new );
            points.resize( first + nb_new );
            attributes.resize( first + nb_new );
            return first;
        }

        void set_point( index_t vertex, const Point< dimension >& point,
            std::string_view where )
        {
            check_index( vertex, points.size(), where, "vertex" );
            points[vertex] = point;
        }

        void copy( const VertexStorage& other )
        {
            points = other.points;
            attributes.copy( other.attributes );
        }

        [[nodiscard]] BoundingBox< dimension > bounding_box() const
        {
            BoundingBox< dimension > box;
            for( const auto& point : points )
            {
                box.add_point( point );
            }
            return box;
        }

        /// `old2new` is a deletion mapping.
        void remove( std::span< const index_t > old2new )
        {
            compact( points, old2new );
            attributes.permute_elements( old2new );
        }

        std::vector< Point< dimension > > points;
        mutable AttributeManager attributes;
    };

    /// Pairs the element sides that share a key. Sides are grouped by a
    /// bucket (the smallest vertex of the side; NO_ID leaves the side out)
    /// and, within a bucket, by a key; each group of exactly two sides gets
    /// link(s0, s1), larger groups (non-manifold sides) get nothing.
    ///
    /// `slots` has one entry per side: the caller's adjacency of that side.
    /// The slots of bucketed sides serve as the links of the bucket lists
    /// and are set to NO_ID before link() writes into them; other slots are
    /// left alone. This keeps the extra memory to one index per bucket.
    template < typename BucketOf, typename KeyOf, typename Link >
    void link_matching_sides( std::span< index_t > slots, index_t nb_buckets,
        BucketOf bucket_of, KeyOf key_of, Link link )
    {
        std::vector< index_t > heads( nb_buckets, NO_ID );
        for( std::size_t side = 0; side < slots.size(); side++ )
        {
            const auto bucket = bucket_of( side );
            if( bucket != NO_ID )
            {
                slots[side] = heads[bucket];
                heads[bucket] = static_cast< index_t >( side );
            }
        }
        using Key = decltype( key_of( std::size_t{} ) );
        absl::InlinedVector< std::pair< Key, index_t >, 16 > bucket;
        for( const auto head : heads )
        {
            bucket.clear();
            for( auto side = head; side != NO_ID; side = slots[side] )
            {
                bucket.emplace_back( key_of( side ), side );
            }
            for( const auto& entry : bucket )
            {
                slots[entry.second] = NO_ID;
            }
            // Buckets usually hold a handful of sides around one vertex.
            std::sort( bucket.begin(), bucket.end() );
            for( std::size_t i = 0; i < bucket.size(); )
            {
                std::size_t j = i + 1;
                while( j < bucket.size() && bucket[j].first == bucket[i].first )
                {
                    j++;
                }
                if( j - i == 2 )
                {
                    link( bucket[i].second, bucket[i + 1].second );
                }
                i = j;
            }
        }
    }
} // namespace morvel::detail
