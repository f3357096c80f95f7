#pragma once
// Whether cut_along_path (cut_along_path.hpp) can make a cut, decided
// without editing the surface.
//
// check_cut_along_path( surface, from, to, cuts ) takes the arguments of
// cut_along_path but the builder and plays the cut on a copy of the
// triangles it crosses: every cut point is resolved, in order, to the vertex
// the chain passes through (its own vertex, the corner it snaps onto, or a
// new vertex splitting the piece of its edge that holds the point), and
// every step of the chain is joined to the one before it, as the cut would
// do it. The answer is either a refusal, saying why (the message
// cut_along_path throws, without its "[cut_along_path] " prefix), or the
// resolution of every cut point, which cut_along_path then carries out.
//
// Refused: a vertex id out of range; a cut point with no vertex and no valid
// edge, or on an edge of an inactive triangle; two consecutive points of
// the path that share no triangle; a cut point inside an edge that neither
// snaps onto a corner nor lies beside the chain's end; a point whose vertex
// shares no edge with the chain's end (an original corner the point snaps
// onto beyond the chain's end, for instance); a cut point that snaps onto
// the vertex made for an earlier cut point other than the last one, which
// would fold the chain back onto itself.
//
// New vertices are numbered in the answer as the cut numbers them: the k-th
// split of the cut gets the id surface.nb_vertices() + k.
//
// Given a CutEdgeRemoval, the cut may cross edges without splitting them:
// where consecutive cut points lie inside edges that the caller lets it
// remove (the two triangles are pieces of one origin triangle, and the
// caller's predicate accepts the edge), the triangles the path crosses
// between the chain vertices that bound that stretch are replaced by a
// retriangulation of both sides of one new edge between those vertices, in
// the plane of the crossed triangles; the cut points of the stretch get no
// vertex. A stretch whose triangles do not retriangulate cleanly (a point
// that snaps inside it, an edge not crossed strictly, a new triangle that is
// not strictly positive, more than a bounded number of crossings) is split
// point by point as without a CutEdgeRemoval. Never removed: a border edge,
// an edge between pieces of different origins or of an origin NO_ID, an
// edge the chain of this cut runs along.
//
// The surface is only read. The cost is that of the cut: proportional to
// the triangles the path crosses, with the valences at its vertices.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <absl/functional/function_ref.h>

#include <calvex/cutter_surface/surface_path.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>

namespace morvel
{
    /// What lets a cut remove edges it crosses instead of splitting them.
    struct CutEdgeRemoval
    {
        /// The origin of a triangle of the surface before the cut: triangles
        /// with one origin are coplanar pieces of one triangle; NO_ID for a
        /// triangle none of whose edges may be removed.
        absl::FunctionRef< index_t( index_t ) > origin;
        /// Whether the caller lets the edge of this half-edge of the surface
        /// before the cut (between two triangles of one origin) be removed.
        absl::FunctionRef< bool( const PolygonEdge& ) > may_remove;
    };

    /// How the cut meets one cut point.
    struct CutPointResolution
    {
        /// The vertex the chain passes through there; NO_ID for a point
        /// crossed by a new edge of a retriangulation.
        index_t vertex{ NO_ID };
        /// When the point splits an edge (`vertex` is then the new one):
        /// the start and end vertices of the half-edge to split, the one
        /// whose triangle holds the chain's end before the point.
        std::optional< std::array< index_t, 2 > > split;
    };

    /// Triangles replaced by a retriangulation, with vertices numbered as
    /// in CutPointResolution.
    struct CutRetriangulation
    {
        /// Made once cut point `after` is met (the end vertex when it is the
        /// number of cut points), before the chain is joined to it.
        std::size_t after{ 0 };
        /// The corners of the triangles replaced, each in its order.
        std::vector< std::array< index_t, 3 > > removed;
        /// The corners of the new triangles, in the order they are made.
        std::vector< std::array< index_t, 3 > > created;
    };

    struct CutAlongPathCheck
    {
        [[nodiscard]] bool can_cut() const
        {
            return refusal.empty();
        }

        /// Why the cut cannot be made; empty when it can.
        std::string refusal;
        /// One per cut point, in order, when the cut can be made.
        std::vector< CutPointResolution > points;
        /// The retriangulations, in the order the cut makes them.
        std::vector< CutRetriangulation > retriangulations;
    };

    template < index_t dimension >
    [[nodiscard]] CutAlongPathCheck check_cut_along_path(
        const TriangulatedSurface< dimension >& surface, index_t from,
        index_t to, std::span< const GeometricSurfacePath< dimension > > cuts );

    template < index_t dimension >
    [[nodiscard]] CutAlongPathCheck check_cut_along_path(
        const TriangulatedSurface< dimension >& surface, index_t from,
        index_t to, std::span< const GeometricSurfacePath< dimension > > cuts,
        const CutEdgeRemoval& removal );
} // namespace morvel
