#pragma once
// Whether two triangles in space meet beyond the corners they share. Each
// corner carries an id (a unique vertex, say); two triangles share a corner
// where they carry one id, NO_ID sharing nothing. What two triangles may have
// in common is what they share (a corner, an edge), and anything more (a
// crossing, a corner of one on the other away from what they share, an
// overlap in one plane, one triangle given twice) is a meeting.
//
// Every decision is exact on the given coordinates (the orientation tests of
// predicates.hpp); only the point returned is computed in plain double
// precision. Triangles without area are compared through their edges, and a
// meeting that only they make (two of them crossing, or one that shares a
// corner with the other triangle along the side opposite it) may go unseen;
// so may a pair in which two corners of one triangle carry the same id.

#include <array>
#include <optional>

#include <lumbra/geometry/point.hpp>
#include <lumbra/geometry/triangle.hpp>

namespace morvel
{
    /// A triangle with the ids of its corners, and a coordinate plane onto
    /// which it projects one-to-one (NO_LID when its corners are collinear),
    /// found once on construction.
    struct TiedTriangle
    {
        TiedTriangle(
            const Triangle3D& triangle, const std::array< index_t, 3 >& ties );

        [[nodiscard]] bool has_area() const
        {
            return plane != NO_LID;
        }

        [[nodiscard]] const Point3D& point( local_index_t k ) const
        {
            return triangle.vertices()[k];
        }

        Triangle3D triangle;
        std::array< index_t, 3 > ties{};
        local_index_t plane{ NO_LID };
    };

    /// A point of both triangles beyond what they share; nothing when they
    /// meet only there, or when the pair is not decided (see above).
    [[nodiscard]] std::optional< Point3D > tied_triangles_meeting(
        const TiedTriangle& first, const TiedTriangle& second );
} // namespace morvel
