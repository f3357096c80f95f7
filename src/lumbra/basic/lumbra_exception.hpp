#pragma once
// The one exception type of the platform and of every library built on it,
// and the helper that builds its message from pieces.
//
// Numbers given to lumbra_exception are formatted like the C conversion %g
// (six significant digits, shortest form).

#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include <absl/strings/str_cat.h>

namespace morvel
{
    class LumbraException : public std::runtime_error
    {
    public:
        explicit LumbraException( std::string message )
            : std::runtime_error( std::move( message ) )
        {
        }
    };

    namespace detail
    {
        // Debian's Abseil has its own string_view, which std::string_view
        // does not convert to: route every text piece through it here.
        template < typename T >
        decltype( auto ) message_piece( const T& piece )
        {
            if constexpr(
                std::is_convertible_v< const T&,
                    std::
                        string_view > && !std::is_convertible_v< const T&, absl::string_view > )
            {
                const std::string_view view{ piece };
                return absl::string_view{ view.data(), view.size() };
            }
            else
            {
                return ( piece );
            }
        }
    } // namespace detail

    /// Concatenates the pieces into one message, as in
    /// lumbra_exception( "[GridMetric] Size ", value, " too small" ).
    template < typename... Pieces >
    [[nodiscard]] LumbraException lumbra_exception( const Pieces&... pieces )
    {
        return LumbraException{ absl::StrCat(
            detail::message_piece( pieces )... ) };
    }
} // namespace morvel
