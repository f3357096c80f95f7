#pragma once
// The name of the background triangle attribute "origin triangle": before
// the pre-split, every triangle of a background surface gets its own index,
// and every piece an edit makes of a triangle keeps the value of the
// triangle it comes from. Triangles of one value are coplanar pieces of one
// triangle of the surface as the run found it. The attribute lives for the
// run only: the remeshing context deletes it from every background surface
// when it ends, whatever happened.

#include <string_view>

namespace morvel
{
    inline constexpr std::string_view ORIGIN_TRIANGLE_ATTRIBUTE =
        "origin triangle";
} // namespace morvel
