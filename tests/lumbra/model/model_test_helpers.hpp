#pragma once
// Helpers shared by the model tests.

#include <string>

#include <lumbra/basic/lumbra_exception.hpp>

namespace morvel::test
{
    /// The message of the LumbraException that `call` throws, or
    /// "no exception".
    template < typename Call >
    std::string message_of( const Call& call )
    {
        try
        {
            call();
        }
        catch( const LumbraException& error )
        {
            return error.what();
        }
        return "no exception";
    }
} // namespace morvel::test
