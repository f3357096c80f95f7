#pragma once
// The name of a kind of model component, such as "Corner", "Line",
// "Surface" or "Block". Any text is accepted; names compare as texts.

#include <compare>
#include <string>
#include <string_view>
#include <utility>

#include <absl/hash/hash.h>

namespace morvel
{
    class ComponentType
    {
    public:
        explicit ComponentType( std::string_view name ) : name_( name ) {}

        [[nodiscard]] const std::string& get() const
        {
            return name_;
        }

        [[nodiscard]] friend bool operator==(
            const ComponentType&, const ComponentType& ) = default;
        [[nodiscard]] friend std::strong_ordering operator<=>(
            const ComponentType&, const ComponentType& ) = default;

        template < typename H >
        friend H AbslHashValue( H hash, const ComponentType& type )
        {
            return H::combine( std::move( hash ), type.name_ );
        }

    private:
        std::string name_;
    };
} // namespace morvel
