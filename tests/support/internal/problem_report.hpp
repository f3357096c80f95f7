#pragma once
// How the model checks write a problem: one sentence made of its pieces,
// as LumbraException messages are.

#include <string>
#include <vector>

#include <absl/strings/str_cat.h>

#include <lumbra/basic/lumbra_exception.hpp>

namespace morvel::test::detail
{
    using Problems = std::vector< std::string >;

    template < typename... Pieces >
    void report( Problems& problems, const Pieces&... pieces )
    {
        problems.push_back(
            absl::StrCat( morvel::detail::message_piece( pieces )... ) );
    }
} // namespace morvel::test::detail
