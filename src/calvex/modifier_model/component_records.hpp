#pragma once
// A small map from component uuid to one value per component, that keeps
// the order in which components were first added: iterating over it is
// deterministic (the order of the edit that filled it), and at() on an
// absent uuid throws std::out_of_range.
//
// Iteration yields std::pair< uuid, Value >, so
//     for( const auto& [id, value] : records ) ...
// works. Adding never reorders earlier entries.

#include <stdexcept>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include <lumbra/basic/types.hpp>
#include <lumbra/basic/uuid.hpp>

namespace morvel
{
    template < typename Value >
    class ComponentRecords
    {
    public:
        using value_type = std::pair< uuid, Value >;
        using const_iterator =
            typename std::vector< value_type >::const_iterator;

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
            return positions_.contains( id );
        }

        /// std::out_of_range when the component has no entry.
        [[nodiscard]] const Value& at( const uuid& id ) const
        {
            const auto found = positions_.find( id );
            if( found == positions_.end() )
            {
                throw std::out_of_range{ "[ComponentRecords::at] No entry "
                                         "for component "
                                         + id.string() };
            }
            return entries_[found->second].second;
        }

        /// The entry of the component, added (value-initialised) at the end
        /// when absent.
        Value& operator[]( const uuid& id )
        {
            const auto [found, inserted] =
                positions_.try_emplace( id, size() );
            if( inserted )
            {
                entries_.emplace_back( id, Value{} );
            }
            return entries_[found->second].second;
        }

    private:
        std::vector< value_type > entries_;
        absl::flat_hash_map< uuid, index_t > positions_;
    };
} // namespace morvel
