#pragma once
// The GoogleTest assertion shared by the validators: success for no
// problem, otherwise a failure listing the first 20 problems and how many
// more there are.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace morvel::test::detail
{
    /// `what` names the checked object in the message ("the model has ...").
    inline ::testing::AssertionResult problems_assertion(
        const std::vector< std::string >& problems, std::string_view what )
    {
        if( problems.empty() )
        {
            return ::testing::AssertionSuccess();
        }
        constexpr std::size_t MAX_SHOWN = 20;
        auto result = ::testing::AssertionFailure();
        result << "the " << what << " has " << problems.size()
               << " problem(s):";
        for( std::size_t p = 0; p < std::min( problems.size(), MAX_SHOWN );
             p++ )
        {
            result << "\n  " << problems[p];
        }
        if( problems.size() > MAX_SHOWN )
        {
            result << "\n  ... and " << problems.size() - MAX_SHOWN << " more";
        }
        return result;
    }
} // namespace morvel::test::detail
