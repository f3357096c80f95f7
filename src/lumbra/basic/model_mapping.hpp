#pragma once
// Correspondence between the components of two models: for each component
// type, a one-to-one mapping between the uuids of the first model and those
// of the second. Iteration visits the types in unspecified order.

#include <cstddef>
#include <utility>

#include <absl/container/flat_hash_map.h>

#include <lumbra/basic/component_type.hpp>
#include <lumbra/basic/mapping.hpp>
#include <lumbra/basic/uuid.hpp>

namespace morvel
{
    class ModelMapping
    {
        using Mappings =
            absl::flat_hash_map< ComponentType, BijectiveMapping< uuid > >;

    public:
        [[nodiscard]] bool has_mapping_type( const ComponentType& type ) const
        {
            return mappings_.contains( type );
        }

        /// The mapping of type; std::out_of_range when type has none.
        [[nodiscard]] const BijectiveMapping< uuid >& at(
            const ComponentType& type ) const
        {
            return mappings_.at( type );
        }

        /// The mapping of type; std::out_of_range when type has none.
        [[nodiscard]] BijectiveMapping< uuid >& at( const ComponentType& type )
        {
            return mappings_.at( type );
        }

        /// The mapping of type, created empty when type has none.
        BijectiveMapping< uuid >& mapping_or_create( const ComponentType& type )
        {
            return mappings_[type];
        }

        /// Replaces the mapping of type.
        void set_mapping(
            const ComponentType& type, BijectiveMapping< uuid > mapping )
        {
            mappings_.insert_or_assign( type, std::move( mapping ) );
        }

        /// Number of component types with a mapping.
        [[nodiscard]] std::size_t size() const
        {
            return mappings_.size();
        }

        [[nodiscard]] Mappings::const_iterator begin() const
        {
            return mappings_.begin();
        }

        [[nodiscard]] Mappings::const_iterator end() const
        {
            return mappings_.end();
        }

    private:
        Mappings mappings_;
    };
} // namespace morvel
