#pragma once
// A one-to-one correspondence between values of T1 (inputs) and values of
// T2 (outputs), looked up in both directions.
//
// Mapping a value that is already paired replaces its old pair, on either
// side, so every input has at most one output and the other way round.
// Look-ups of absent values throw std::out_of_range. Iteration order of the
// underlying maps is unspecified.

#include <cstddef>
#include <utility>

#include <absl/container/flat_hash_map.h>

namespace morvel
{
    template < typename T1, typename T2 = T1 >
    class BijectiveMapping
    {
    public:
        /// Pairs in with out, dropping the pairs in and out belonged to.
        /// Taken by value: they may be values of this mapping, which the
        /// erasures below destroy.
        void map( T1 in, T2 out )
        {
            erase_in( in );
            erase_out( out );
            in2out_.emplace( in, out );
            out2in_.emplace( std::move( out ), std::move( in ) );
        }

        [[nodiscard]] bool has_mapping_input( const T1& in ) const
        {
            return in2out_.contains( in );
        }

        [[nodiscard]] bool has_mapping_output( const T2& out ) const
        {
            return out2in_.contains( out );
        }

        [[nodiscard]] const T2& in2out( const T1& in ) const
        {
            return in2out_.at( in );
        }

        [[nodiscard]] const T1& out2in( const T2& out ) const
        {
            return out2in_.at( out );
        }

        /// Removes the pair of in, if any.
        void erase_in( const T1& in )
        {
            erase_pair( in2out_, out2in_, in );
        }

        /// Removes the pair of out, if any.
        void erase_out( const T2& out )
        {
            erase_pair( out2in_, in2out_, out );
        }

        /// Number of pairs.
        [[nodiscard]] std::size_t size() const
        {
            return in2out_.size();
        }

        [[nodiscard]] const absl::flat_hash_map< T1, T2 >& in2out_map() const
        {
            return in2out_;
        }

        [[nodiscard]] const absl::flat_hash_map< T2, T1 >& out2in_map() const
        {
            return out2in_;
        }

        void clear()
        {
            in2out_.clear();
            out2in_.clear();
        }

    private:
        template < typename Key, typename Value >
        static void erase_pair( absl::flat_hash_map< Key, Value >& forward,
            absl::flat_hash_map< Value, Key >& backward, const Key& key )
        {
            const auto found = forward.find( key );
            if( found == forward.end() )
            {
                return;
            }
            backward.erase( found->second );
            forward.erase( found );
        }

        absl::flat_hash_map< T1, T2 > in2out_;
        absl::flat_hash_map< T2, T1 > out2in_;
    };
} // namespace morvel
