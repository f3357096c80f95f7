#pragma once
// Tolerances and bounds of the surface intersection repair.

#include <lumbra/basic/tolerances.hpp>
#include <lumbra/basic/types.hpp>

namespace morvel::detail
{
    /// The sum of two unit input normals shorter than this gives no
    /// direction: the edge lies where the input surface folds back.
    inline constexpr double INVERTED_NORMAL_MIN_LENGTH = 1e-6;
    /// The search for a split point of a repeated edge, halving its way to
    /// the projected midpoint, stops this close to it: ten times the point
    /// tolerance, as computed in double precision.
    inline constexpr double DUPLICATION_SEARCH_END = 10 * POINT_TOLERANCE;

    /// The detection of one pair whose number reaches this value throws when
    /// it still finds something.
    inline constexpr index_t PAIR_DETECTION_LIMIT = 9;
    /// The iteration of one crossing repair whose number reaches this value
    /// throws when crossings are left.
    inline constexpr index_t CROSSING_REPAIR_LIMIT = 99;
    /// At most this many triangles are taken from the inverted-triangle
    /// stack.
    inline constexpr index_t INVERTED_TRIANGLE_LIMIT = 99;
} // namespace morvel::detail
