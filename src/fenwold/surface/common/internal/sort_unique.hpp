#pragma once
// Sorts a vector and removes adjacent equal elements, with the element
// type's own operator< and operator==. Where operator== is coarser than the
// order (equal keys that do not sort together), equal elements that end up
// apart are both kept.

#include <algorithm>
#include <vector>

namespace morvel
{
    namespace detail
    {
        template < typename T >
        void sort_unique( std::vector< T >& values )
        {
            std::sort( values.begin(), values.end() );
            values.erase(
                std::unique( values.begin(), values.end() ), values.end() );
        }
    } // namespace detail
} // namespace morvel
