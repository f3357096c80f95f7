#pragma once
// Identifiers of models and components: 128 random bits in the layout of
// version-4 identifiers, written as 8-4-4-4-12 lowercase hexadecimal digits.
//
// A default-constructed uuid is freshly drawn; creation is safe from any
// thread. Uniqueness is probabilistic (122 random bits), not checked.
// Identifiers order as their texts do.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <absl/hash/hash.h>

namespace morvel
{
    class uuid
    {
    public:
        /// A new random identifier.
        uuid();

        /// Reads the text form given by string(); hexadecimal digits may be
        /// upper or lower case. Any other text fails with LumbraException
        /// "[uuid] Invalid string: <text>".
        explicit uuid( std::string_view text );

        /// 8-4-4-4-12 lowercase hexadecimal digits.
        [[nodiscard]] std::string string() const;

        [[nodiscard]] friend bool operator==(
            const uuid&, const uuid& ) = default;
        [[nodiscard]] friend std::strong_ordering operator<=>(
            const uuid&, const uuid& ) = default;

        template < typename H >
        friend H AbslHashValue( H hash, const uuid& id )
        {
            return H::combine( std::move( hash ), id.high_, id.low_ );
        }

    private:
        // The first 16 digits of the text, then the last 16, each read as
        // one big-endian number: comparing them compares the texts.
        std::uint64_t high_{ 0 };
        std::uint64_t low_{ 0 };
    };

    static_assert( sizeof( uuid ) == 16 );
} // namespace morvel

template <>
struct std::hash< morvel::uuid >
{
    std::size_t operator()( const morvel::uuid& id ) const noexcept
    {
        return absl::Hash< morvel::uuid >{}( id );
    }
};
