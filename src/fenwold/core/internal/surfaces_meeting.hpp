#pragma once
// Where triangles of two different surfaces of a model meet beyond the
// vertices they share. Two triangles share a vertex when a vertex of each is
// tied to one unique vertex; what they may have in common is what they share
// (a vertex, an edge), and anything more (a crossing, a vertex of one on the
// other away from its ties, an overlap in one plane, one triangle given in
// two surfaces) is a meeting. Triangles of one surface are never compared,
// so a surface folded onto itself is not a meeting, and neither is any
// angle between two surfaces along the edges they share.
//
// Each pair of triangles is decided by lumbra/geometry/triangles_meeting.hpp,
// exactly on the stored coordinates. Candidate pairs come from box trees: one
// over the surfaces' boxes, and, for each surface whose box meets others', one
// over its triangles whose boxes meet one of those (most triangles of a surface
// lie away from the other surfaces' boxes). Pairs of surfaces are compared
// in parallel. Zero-area triangles are allowed: they are compared
// through their edges, and a meeting that only they make (two of them
// crossing, or one that shares a vertex with the other triangle) may go
// unseen. Polygons other than triangles are not compared.

#include <optional>
#include <span>

#include <lumbra/geometry/point.hpp>
#include <lumbra/model/brep.hpp>

namespace morvel::detail
{
    struct SurfacesMeeting
    {
        /// Index in the list given, the smaller of the two.
        index_t surface{ NO_ID };
        index_t triangle{ NO_ID };
        index_t other_surface{ NO_ID };
        index_t other_triangle{ NO_ID };
        /// A point of both triangles beyond what they share.
        Point3D point;
    };

    /// The first meeting of the listed surfaces: of the first pair of
    /// surfaces in list order that meet, the pair of triangles that comes
    /// first in index order. Empty when no two meet. Coordinates must be
    /// finite.
    [[nodiscard]] std::optional< SurfacesMeeting > first_surfaces_meeting(
        const BRep& model, std::span< const Surface3D* const > surfaces );
} // namespace morvel::detail
