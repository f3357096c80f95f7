#pragma once
// What the tests of the model checks look for in the problems found.

#include <algorithm>
#include <string>
#include <vector>

#include <lumbra/model/component.hpp>

namespace morvel::test::detail
{
    /// Whether one problem holds every piece.
    inline bool has_problem_with( const std::vector< std::string >& problems,
        const std::vector< std::string >& pieces )
    {
        return std::ranges::any_of(
            problems, [&]( const std::string& problem ) {
                return std::ranges::all_of(
                    pieces, [&]( const std::string& piece ) {
                        return problem.find( piece ) != std::string::npos;
                    } );
            } );
    }

    /// The problems, one per line, for a failure message.
    inline std::string listed( const std::vector< std::string >& problems )
    {
        std::string result;
        for( const auto& problem : problems )
        {
            result += "\n  " + problem;
        }
        return result;
    }

    /// How the checks name a component: "Surface <uuid>".
    template < index_t dimension >
    std::string component_text( const Component< dimension >& component )
    {
        return component.component_id().string();
    }
} // namespace morvel::test::detail
