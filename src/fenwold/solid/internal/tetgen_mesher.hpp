#pragma once
// The call of the tetrahedral generator for one closed boundary.

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include <lumbra/geometry/point.hpp>

namespace morvel::detail
{
    struct TetrahedralMesh
    {
        /// The boundary points first, in their given order, then the points
        /// added inside.
        std::vector< Point3D > points;
        /// Positively oriented.
        std::vector< std::array< index_t, 4 > > tetrahedra;
    };

    /// Tetrahedralises the volume the triangles enclose without adding
    /// points on them (the points from which a ray crosses them an odd
    /// number of times, so that what inner shells enclose is left out),
    /// refined so that edges near a point follow its size (one size per
    /// point, interpolated inside). Calls are serialised
    /// across threads. Failures: LumbraException "<context>: <reason>",
    /// also when the result does not keep the triangles as its boundary.
    [[nodiscard]] TetrahedralMesh tetrahedralize_closed_boundary(
        std::span< const Point3D > points,
        std::span< const std::array< index_t, 3 > > triangles,
        std::span< const double > sizes,
        std::string_view context );
} // namespace morvel::detail
