#pragma once
// Points that tell the tetrahedral generator which parts of space a closed
// triangulated boundary made of several shells leaves out.
//
// The region a boundary bounds is taken as the set of points from which a
// ray crosses its triangles an odd number of times: the space between an
// outer shell and the shells inside it. What an inner shell encloses (a
// cavity, or the place of another block) is then out of it.

#include <array>
#include <span>
#include <vector>

#include <lumbra/geometry/point.hpp>

namespace morvel::detail
{
    /// For every shell of the boundary (triangles joined through shared
    /// edges) but the outermost one, one point strictly off every triangle,
    /// on the side of one of the shell's triangles where the region is not,
    /// reached from it without crossing any other triangle. Together they
    /// meet every part of space the shells enclose that is not in the
    /// region; a point may also lie outside every shell. Empty for a
    /// boundary of one shell. A shell for which no such point is found
    /// (shells closer than rounding can tell apart) gives none. The result
    /// depends only on the input.
    [[nodiscard]] std::vector< Point3D > hole_points(
        std::span< const Point3D > points,
        std::span< const std::array< index_t, 3 > > triangles );
} // namespace morvel::detail
