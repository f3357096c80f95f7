#pragma once
// How much work the long randomized and stress tests do.
//
// MORVEL_TEST_SCALE, a positive integer, multiplies their rounds; unset or
// empty, it is 1, the small size that CI runs. A value that is not a
// positive integer below 10000 fails the test that reads it
// (std::invalid_argument), so a typo never silently shrinks a run. Read once
// per process.

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace morvel::test
{
    /// The factor set by MORVEL_TEST_SCALE, 1 by default.
    [[nodiscard]] inline int test_scale()
    {
        static const int scale = [] {
            const char* text = std::getenv( "MORVEL_TEST_SCALE" );
            if( text == nullptr || *text == '\0' )
            {
                return 1;
            }
            const std::string value{ text };
            constexpr int max_scale = 10000;
            int parsed = 0;
            for( const char digit : value )
            {
                if( digit < '0' || digit > '9' || parsed >= max_scale )
                {
                    parsed = 0;
                    break;
                }
                parsed = 10 * parsed + ( digit - '0' );
            }
            if( parsed < 1 || parsed >= max_scale )
            {
                throw std::invalid_argument{ "MORVEL_TEST_SCALE must be a "
                                             "positive integer below 10000, "
                                             "not '"
                                             + value + "'" };
            }
            return parsed;
        }();
        return scale;
    }

    /// `base` at the default size, `base * test_scale()` otherwise.
    template < typename Count >
    [[nodiscard]] Count scaled( Count base )
    {
        return static_cast< Count >( base * test_scale() );
    }
} // namespace morvel::test
