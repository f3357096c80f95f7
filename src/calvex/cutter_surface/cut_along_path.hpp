#pragma once
// Cutting a triangulated surface along a path, so that the path runs along
// its edges.
//
// cut_along_path( surface, builder, from, to, cuts ) makes a chain of active
// edges run from vertex `from` to vertex `to` through every cut point, in
// order:
// - a cut point with a vertex passes through that vertex;
// - a cut point inside an edge snaps onto a corner of the edge's triangle
//   when snapping_detection (the surface layer's snapping tolerance) names
//   one, and otherwise becomes a new vertex splitting that edge (on both of
//   its sides); the new vertex gets the interpolation of the edge ends'
//   interpolable vertex values.
// Cut points may be given on an edge that an earlier point of the same cut
// split; the piece of the edge holding the point is used. `from` and `to`
// need not be repeated in `cuts`; an empty list joins `from` and `to` when
// they already share an edge.
//
// The edit replaces, it never rewrites: every split triangle is deactivated
// (it stays readable, with its attribute values, until the surface is
// cleaned) and the new triangles are appended, copying the assignable
// polygon values of the triangle they come from. No existing vertex changes
// id and no vertex is merged. What changed is reported in a
// SurfaceCutPathInfo (surface_cut_path_info.hpp).
//
// All or nothing: the cut first runs check_cut_along_path
// (check_cut_along_path.hpp), which resolves every snap, split and join
// without editing, then carries out what the check resolved. What the check
// refuses fails with LumbraException "[cut_along_path] " followed by the
// check's reason (a vertex id out of range, a cut point on an edge of an
// inactive or missing triangle, two consecutive points of the path that
// share no triangle, a point the chain cannot be joined to, ...), and the
// surface is left as it was.
//
// try_cut_along_path( surface, builder, from, to, cuts ) is the same cut for
// a caller that goes on after a refusal: the check runs once, and a refusal
// comes back as the check's reason instead of an exception, the surface
// left as it was.
//
// Given a CutEdgeRemoval (check_cut_along_path.hpp), the cut may cross
// edges inside one origin triangle without splitting them: the triangles
// crossed between two chain vertices are replaced by triangles on both
// sides of one new edge between them, made of the same vertices. Each new
// side along an old half-edge is reported in `edges` with that half-edge's
// sources; new sides across the old triangles have none; the new path edge
// is among the path's half-edges, with no source.
//
// Not thread safe: one editor at a time per surface. The cost is
// proportional to the number of triangles the path crosses (with the
// valences at its vertices), whatever the size of the surface.

#include <span>
#include <string>

#include <calvex/cutter_surface/check_cut_along_path.hpp>
#include <calvex/cutter_surface/surface_cut_path_info.hpp>
#include <calvex/cutter_surface/surface_path.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <lumbra/mesh/triangulated_surface_builder.hpp>

namespace morvel
{
    template < index_t dimension >
    struct CutAlongPathAttempt
    {
        [[nodiscard]] bool was_cut() const
        {
            return refusal.empty();
        }

        /// Why the cut was not made (check_cut_along_path's reason); empty
        /// when it was.
        std::string refusal;
        /// What the cut changed; empty when it was not made.
        SurfaceCutPathInfo< dimension > info;
    };

    template < index_t dimension >
    SurfaceCutPathInfo< dimension > cut_along_path(
        const TriangulatedSurface< dimension >& surface,
        TriangulatedSurfaceBuilder< dimension >& builder, index_t from,
        index_t to, std::span< const GeometricSurfacePath< dimension > > cuts );

    template < index_t dimension >
    [[nodiscard]] CutAlongPathAttempt< dimension > try_cut_along_path(
        const TriangulatedSurface< dimension >& surface,
        TriangulatedSurfaceBuilder< dimension >& builder, index_t from,
        index_t to, std::span< const GeometricSurfacePath< dimension > > cuts );

    template < index_t dimension >
    SurfaceCutPathInfo< dimension > cut_along_path(
        const TriangulatedSurface< dimension >& surface,
        TriangulatedSurfaceBuilder< dimension >& builder, index_t from,
        index_t to, std::span< const GeometricSurfacePath< dimension > > cuts,
        const CutEdgeRemoval& removal );

    template < index_t dimension >
    [[nodiscard]] CutAlongPathAttempt< dimension > try_cut_along_path(
        const TriangulatedSurface< dimension >& surface,
        TriangulatedSurfaceBuilder< dimension >& builder, index_t from,
        index_t to, std::span< const GeometricSurfacePath< dimension > > cuts,
        const CutEdgeRemoval& removal );
} // namespace morvel
