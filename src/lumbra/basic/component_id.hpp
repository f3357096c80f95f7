#pragma once
// Identity of one component of a model: its kind and its uuid.

#include <string>
#include <utility>

#include <absl/strings/str_cat.h>

#include <lumbra/basic/component_type.hpp>
#include <lumbra/basic/uuid.hpp>

namespace morvel
{
    class ComponentID
    {
    public:
        ComponentID( ComponentType type, const uuid& id )
            : type_( std::move( type ) ), id_( id )
        {
        }

        [[nodiscard]] const ComponentType& type() const
        {
            return type_;
        }

        [[nodiscard]] const uuid& id() const
        {
            return id_;
        }

        /// The type name and the uuid text separated by a space, as
        /// "Line 0b5e...".
        [[nodiscard]] std::string string() const
        {
            return absl::StrCat( type_.get(), " ", id_.string() );
        }

        [[nodiscard]] friend bool operator==(
            const ComponentID&, const ComponentID& ) = default;

        template < typename H >
        friend H AbslHashValue( H hash, const ComponentID& component )
        {
            return H::combine(
                std::move( hash ), component.type_, component.id_ );
        }

    private:
        ComponentType type_;
        uuid id_;
    };
} // namespace morvel
