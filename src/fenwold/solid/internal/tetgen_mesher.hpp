#pragma once
// The call of the tetrahedral generator for one closed boundary.

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include <lumbra/geometry/point.hpp>

namespace morvel::detail
{
    /// The generator's switches. p: the input is a piecewise linear complex
    /// (the boundary triangles); z: indices from 0; Q: no output on the
    /// console; Y: no point added on the boundary; q: refinement by quality,
    /// radius-edge ratio bound 1.6 and smallest dihedral angle 10 degrees,
    /// that m drives by the size given at every point; n: the neighbours of
    /// every tetrahedron; o/150: the final optimisation (flips and smoothing
    /// of the points it added) works on tetrahedra with a dihedral angle
    /// over 150 degrees, which slivers have, instead of its default 165;
    /// X1: its geometric predicates without the fixed error bound it
    /// derives from the input's extent, which does not hold for the
    /// candidate points it computes far outside that extent (the
    /// circumcentre of a nearly flat tetrahedron), so that every sign is
    /// exact.
    inline constexpr char GENERATOR_SWITCHES[] = "pzQYX1q1.6/10mno/150";

    /// The generator refines a tetrahedron while its circumradius exceeds
    /// the size at its corners; a regular tetrahedron of edge h has
    /// circumradius h sqrt(6) / 4, so sizes are scaled by that ratio for
    /// edges of about the size asked for.
    inline constexpr double SIZE_TO_CIRCUMRADIUS = 0.6123724356957945;

    struct TetrahedralMesh
    {
        /// The boundary points first, in their given order, then the points
        /// added inside.
        std::vector< Point3D > points;
        /// Positively oriented.
        std::vector< std::array< index_t, 4 > > tetrahedra;
        /// Per tetrahedron, the tetrahedron across the facet opposite each
        /// of its corners, NO_ID on the boundary; symmetric.
        std::vector< std::array< index_t, 4 > > adjacents;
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
        std::span< const double > sizes, std::string_view context );
} // namespace morvel::detail
