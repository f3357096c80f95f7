#pragma once
// The cut points of a traced path: one GeometricSurfacePath per path step,
// in path order. A step through a vertex gives that vertex and its point; a
// step across an edge gives the point where the edge meets the figure the
// path was traced along: the plane in 3D, the segment from the point of
// `from` to the point of `to` in 2D.
//
// A crossing at an edge end is that end's point exactly; the cut keeps the
// step's edge and no vertex, and cut_along_path decides whether it snaps.
// Should an edge step not meet the figure (a step the walk made against
// it, or an edge lying in the plane or along the segment), its cut point is
// the point of the edge closest to the segment from `from` to `to`
// (in 2D, first the crossing with that segment's whole line), so that every
// cut point stays on its edge.
//
// Reads the surface only. Steps must name existing vertices and edges.

#include <span>
#include <vector>

#include <calvex/cutter_surface/surface_path.hpp>
#include <lumbra/geometry/plane.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>

namespace morvel
{
    [[nodiscard]] std::vector< GeometricSurfacePath< 3 > > determine_cuts(
        const TriangulatedSurface< 3 >& surface, index_t from, index_t to,
        const Plane& plane, std::span< const SurfacePath > path );

    [[nodiscard]] std::vector< GeometricSurfacePath< 2 > > determine_cuts(
        const TriangulatedSurface< 2 >& surface, index_t from, index_t to,
        std::span< const SurfacePath > path );
} // namespace morvel
