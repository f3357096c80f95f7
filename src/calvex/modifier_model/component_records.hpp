#pragma once
// A small map from component uuid to one value per component, that keeps
// the order in which components were first added: iterating over it is
// deterministic (the order of the edit that filled it), and at() on an
// absent uuid throws std::out_of_range.
//
// Iteration yields std::pair< uuid, Value >, so
//     for( const auto& [id, value] : records ) ...
// works. Adding never reorders earlier entries.

#include <algorithm>
#include <stdexcept>
#include <utility>

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include <lumbra/basic/types.hpp>
#include <lumbra/basic/uuid.hpp>

namespace morvel
{
    template < typename Value >
    class ComponentRecords
    {
        // An edit usually reaches a handful of components, most often one:
        // the first entry lives inline and a short list is searched in
        // order; the index by uuid is built only for longer ones.
        static constexpr std::size_t MAX_UNINDEXED = 8;
        using Entries = absl::InlinedVector< std::pair< uuid, Value >, 1 >;

    public:
        using value_type = std::pair< uuid, Value >;
        using const_iterator = typename Entries::const_iterator;

        [[nodiscard]] const_iterator begin() const
        {
            return entries_.begin();
        }
        [[nodiscard]] const_iterator end() const
        {
            return entries_.end();
        }
        [[nodiscard]] index_t size() const
        {
            return static_cast< index_t >( entries_.size() );
        }
        [[nodiscard]] bool empty() const
        {
            return entries_.empty();
        }
        [[nodiscard]] bool contains( const uuid& id ) const
        {
            return position( id ) != NO_ID;
        }

        /// std::out_of_range when the component has no entry.
        [[nodiscard]] const Value& at( const uuid& id ) const
        {
            const auto found = position( id );
            if( found == NO_ID )
            {
                throw std::out_of_range{ "[ComponentRecords::at] No entry "
                                         "for component "
                                         + id.string() };
            }
            return entries_[found].second;
        }

        /// The entry of the component, added (value-initialised) at the end
        /// when absent.
        Value& operator[]( const uuid& id )
        {
            if( const auto found = position( id ); found != NO_ID )
            {
                return entries_[found].second;
            }
            const auto added = size();
            entries_.emplace_back( id, Value{} );
            if( !positions_.empty() )
            {
                positions_.emplace( id, added );
            }
            else if( entries_.size() > MAX_UNINDEXED )
            {
                for( index_t e = 0; e < entries_.size(); e++ )
                {
                    positions_.emplace( entries_[e].first, e );
                }
            }
            return entries_.back().second;
        }

    private:
        [[nodiscard]] index_t position( const uuid& id ) const
        {
            if( !positions_.empty() )
            {
                const auto found = positions_.find( id );
                return found == positions_.end() ? NO_ID : found->second;
            }
            const auto found = std::find_if( entries_.begin(), entries_.end(),
                [&id](
                    const value_type& entry ) { return entry.first == id; } );
            return found == entries_.end()
                       ? NO_ID
                       : static_cast< index_t >( found - entries_.begin() );
        }

        Entries entries_;
        absl::flat_hash_map< uuid, index_t > positions_;
    };
} // namespace morvel
