#pragma once
// Helpers shared by the project's Python modules.
//
// method<Class>(&Class::name) binds a member function with the object taken
// by reference. pybind11 binds a bare member function pointer with the
// object taken by pointer, which accepts None: an unbound call such as
// Section.nb_corners(None) would then run on a null object. Through a
// reference, None raises TypeError before the native code runs.

#include <string>
#include <utility>

#include <lumbra/basic/types.hpp>

namespace morvel::python
{
    template < typename Class, typename Return, typename Base,
        typename... Args >
    auto method( Return ( Base::*function )( Args... ) const )
    {
        return [function]( const Class& self, Args... args ) -> Return {
            return ( self.*function )( std::forward< Args >( args )... );
        };
    }

    template < typename Class, typename Return, typename Base,
        typename... Args >
    auto method( Return ( Base::*function )( Args... ) )
    {
        return [function]( Class& self, Args... args ) -> Return {
            return ( self.*function )( std::forward< Args >( args )... );
        };
    }

    /// The Python name of a class of the given dimension, as "Point2D".
    [[nodiscard]] inline std::string dimension_name(
        const char* prefix, index_t dimension )
    {
        return std::string{ prefix } + std::to_string( dimension ) + "D";
    }
} // namespace morvel::python
