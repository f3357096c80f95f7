#pragma once
// The share of the local target length under which a point is too near
// another for both to stay: the relaxer collapses an edge this short, and
// the apex search takes a vertex this near instead of a new point.

namespace morvel::detail
{
    inline constexpr double NEAR_RATIO = 0.433;
} // namespace morvel::detail
