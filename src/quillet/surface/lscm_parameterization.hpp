#pragma once
// Flattening of a triangulated surface in space by a least-squares
// conformal map.
//
// compute_LSCM_parameterization writes one 2D position per vertex of the
// mesh into the named vertex attribute (a VariableAttribute of Point2D,
// found or created; an attribute of that name with another type fails with
// the platform's LumbraException). The map:
// - is computed over the active triangles only: inactive triangles (the
//   leftovers of earlier edits that the mesh still keeps readable) neither
//   constrain it nor count in its area; vertices used by no active
//   triangle get the position (0, 0);
// - keeps the 3D scale: the flattened area of the mesh equals its area in
//   space (each set of triangles connected through vertices is scaled on
//   its own), so a planar region maps isometrically;
// - is oriented counter-clockwise: every set of connected triangles has a
//   positive signed area in the plane, for consistently oriented triangles
//   (a map that came out reflected is mirrored);
// - handles any number of border loops (regions with holes) and several
//   connected sets of triangles, laid side by side along x without
//   overlapping bounding boxes;
// - within a connected set, flattens each part connected through edges on
//   its own and joins parts that meet only at vertices by a similarity
//   that puts their shared vertices where the parts placed before them
//   put them (by least squares where they share several); a part that
//   shares one vertex is turned to lie opposite the placed triangles
//   around it. Such parts may still overlap in the plane.
// A map of a surface far from developable distorts lengths and may fold
// triangles; nothing here checks that. Triangles without area (collinear
// corners) add no constraint.
//
// Failures, LumbraException:
// - "[compute_LSCM_parameterization] The surface has no active triangle";
// - "[compute_LSCM_parameterization] Degenerate system: ..." when the
//   least-squares system has no unique solution (a vertex used only by
//   triangles without area, all triangles of a part without area, or a
//   solution that is not finite). The attribute is then neither created
//   nor changed.
//
// The mesh is only read (its attributes excepted); one call uses one
// thread and holds no global state, so distinct meshes may be flattened
// from several threads at once.

#include <string_view>

#include <lumbra/mesh/triangulated_surface.hpp>

namespace morvel
{
    void compute_LSCM_parameterization(
        const TriangulatedSurface< 3 >& mesh, std::string_view attribute );
} // namespace morvel
