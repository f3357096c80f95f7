#pragma once
// Planar models drawn from their lines: each surface is the region its
// lines bound, triangulated in vertical slabs, so a region may touch
// itself at a point (a hole whose tip reaches the outer border, two holes
// touching each other) where a polygon list would need care.
//
// Slabs are cut at every key point's abscissa and about every `size` in
// between; along every slab side the vertices are the crossings of the
// lines with it and about every `size` in between. Each band of a slab
// between two lines that crosses the region is zipped from its left side
// to its right side, so triangles of neighbouring slabs share their sides
// and every line runs along surface edges. Triangles turn
// counter-clockwise (normal along +z in a BRep, which lies in z = 0).
// Surfaces are tied to the lines bounding them and every vertex is tied by
// position (tie_vertices_by_position).

#include <vector>

#include <lumbra/basic/types.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/model/brep.hpp>
#include <lumbra/model/section.hpp>

namespace morvel::test
{
    /// The lines and surfaces of a planar model.
    struct PlanarLayout
    {
        /// Each line by its key points, joined by straight segments; a
        /// corner stands at both ends (one corner for a line whose last
        /// point is its first: a closed line). No segment may be vertical
        /// except on the leftmost or rightmost abscissa of the layout, and
        /// lines meet only at their ends.
        std::vector< std::vector< Point2D > > lines;
        /// Each surface by the lines bounding it (indices into `lines`):
        /// the region those lines enclose, by parity.
        std::vector< std::vector< index_t > > surfaces;
    };

    /// Layouts whose surfaces touch at one point. Each starts with a box
    /// [0, 1] x [0, 0.5], bounded by its bottom, right side, the pieces of
    /// its top from right to left, and its left side, in that order; the
    /// box's surface comes first.
    /// - apex_on_top: a triangle (0.45, 0.35), (0.75, 0.35), (0.6, 0.5)
    ///   inside the box, a surface of its own, whose apex touches the top
    ///   at a corner: the box's surface touches itself there.
    /// - disk_on_top: a disk (a polygon of 16 sides) of centre (0.5, 0.35)
    ///   and radius 0.15 touching the top at (0.5, 0.5), bounded by one
    ///   closed line from there.
    /// - apex_on_interface: the triangle of apex_on_top, the box grown to
    ///   [0, 1] x [0, 1] by a second surface above y = 0.5: the apex
    ///   touches a line between two surfaces.
    /// - disks_touching: two such disks of centres (0.35, 0.25) and
    ///   (0.65, 0.25) touching each other at (0.5, 0.25), inside the box.
    /// - quarters: the box cut by its two diagonals into four triangles,
    ///   each a surface: opposite ones meet only at the centre.
    [[nodiscard]] PlanarLayout apex_on_top();
    [[nodiscard]] PlanarLayout disk_on_top();
    [[nodiscard]] PlanarLayout apex_on_interface();
    [[nodiscard]] PlanarLayout disks_touching();
    [[nodiscard]] PlanarLayout quarters();

    /// The layout triangulated at about `size`, with no block.
    [[nodiscard]] Section make_planar_section(
        const PlanarLayout& layout, double size );
    [[nodiscard]] BRep make_planar_brep(
        const PlanarLayout& layout, double size );
} // namespace morvel::test
