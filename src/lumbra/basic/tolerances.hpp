#pragma once
// Lengths that every library of the platform compares against. Each use
// keeps its own comparison (at most, closer than, larger than); the values
// live here only.

namespace morvel
{
    /// Two points closer than this (an absolute length) are one point.
    inline constexpr double POINT_TOLERANCE = 1e-6;

    /// A length or divisor not larger than this gives no direction: it is
    /// treated as zero (a NaN is not larger either).
    inline constexpr double NULL_LENGTH = 1e-30;
} // namespace morvel
