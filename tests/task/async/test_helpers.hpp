#pragma once
// Small helpers shared by the task layer's tests.

#include <chrono>
#include <exception>
#include <string>
#include <thread>

namespace morvel::async::test
{
    inline void pause( int milliseconds )
    {
        std::this_thread::sleep_for(
            std::chrono::milliseconds( milliseconds ) );
    }

    /// The message of the exception `action` throws, or "no exception".
    template < typename Action >
    std::string failure_of( Action&& action )
    {
        try
        {
            action();
        }
        catch( const std::exception& error )
        {
            return error.what();
        }
        return "no exception";
    }
} // namespace morvel::async::test
