#pragma once
// The figures asked of every remeshed surface: the share of its edges
// within [1/sqrt(2), sqrt(2)] times the metric at their midpoint, and its
// smallest triangle angle. A test that bounds a run lower than these
// records a shortfall: it says so beside the bound, with what the run
// reaches, and keeps the goal in view by these names.

namespace morvel::test
{
    inline constexpr double GOAL_SHARE_IN_BAND = 0.95;
    /// In degrees.
    inline constexpr double GOAL_MIN_ANGLE = 10.;
} // namespace morvel::test
