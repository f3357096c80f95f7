#pragma once
// Tetrahedral meshes of the blocks of a BRep, bounded exactly by the
// current triangles of their boundary surfaces.
//
// mesh_blocks gives every block of the model (or every listed block, a
// block listed twice being meshed once) a new TetrahedralSolid through the
// builder, replacing the mesh it had:
// - the boundary is kept as given: every active triangle of the block's
//   boundary surfaces is a facet of exactly one tetrahedron, every
//   tetrahedron facet without a neighbour is such a triangle, and no point
//   is added on the boundary;
// - boundary vertices are tied to the unique vertices of the surface
//   vertices they stand for (a surface vertex that has none gets a new one,
//   tied to both); vertices inside the block get new unique vertices,
//   numbered in block order and then in mesh vertex order;
// - every tetrahedron has a positive volume (its fourth vertex on the
//   positive side of its first three, as the platform's
//   tetrahedron_volume_sign reads it);
// - interior edge lengths follow the metric taken at the boundary vertices
//   and interpolated inside the block: a metric that varies inside a block
//   more than along its boundary is not followed there.
// - tetrahedra with no vertex on the boundary are refined and optimised
//   toward dihedral angles of at least 10 degrees (a target, met on the
//   test fixtures, not promised); tetrahedra with a boundary vertex are
//   held by its triangles as given and may be slivers.
// A block's boundary may be made of several closed shells: an outer shell
// and shells inside it, each enclosing a cavity or other blocks. The block
// is what its boundary encloses an odd number of times (a ray from a point
// of the block crosses its boundary triangles an odd number of times), so
// no tetrahedron lies inside an inner shell, and blocks sharing a surface
// share its triangles as facets. A block made of disjoint pieces (a piece
// inside a cavity of another, say) gets one mesh covering them all. Shells
// must not cross each other nor touch along an edge: a block whose shells
// touch along an edge may end in the "does not have the boundary triangles
// as its boundary" failure below.
// Internal surfaces, lines and corners of a block are not built into its
// mesh. The surfaces and lines of the model are not edited.
//
// Blocks are meshed as pool tasks of the task layer. The tetrahedral
// generator keeps global state (its robust predicates' error bounds are
// set from each input's extent), so its calls are serialised; the
// gathering, checking and conversion around them run in parallel. The
// meshes are installed, and unique vertices created, in the calling
// thread in block order once every block has succeeded, so the result
// does not depend on thread timing.
//
// Failures, LumbraException, and the model is left unchanged:
// - "[mesh_blocks] Block <uuid> has no boundary triangle";
// - "[mesh_blocks] Block <uuid> is not closed: <n> edges of its boundary
//   are used by an odd number of its surface triangles, the first from
//   <point> to <point>";
// - "[mesh_blocks] Block <uuid> has a degenerate boundary triangle at
//   <point>" (two corners tied to one unique vertex, or three corners on
//   one line, which no tetrahedron of positive volume can bound);
// - "[mesh_blocks] Metric value <value> at <point> in Block <uuid> is not a
//   positive length";
// - "[mesh_blocks] Block <uuid>: <reason>" when the generator fails (its
//   error codes are turned into reasons: self-intersecting boundary, too
//   close facets, too small features, input error, internal error, out of
//   memory; a failed assertion inside the generator, which some valid
//   boundaries with nearly coplanar points meet, is an internal error);
// - "[mesh_blocks] Block <uuid>: the tetrahedral mesh does not have the
//   boundary triangles as its boundary" when the result has no
//   tetrahedron, leaves a boundary triangle that is not the facet of
//   exactly one tetrahedron, or has a facet without neighbour that is no
//   boundary triangle (shells touching along edges can end there);
// - "[mesh_blocks] Block <uuid>: the tetrahedral generator moved, merged or
//   dropped boundary points" and "[mesh_blocks] Block <uuid>: the
//   tetrahedral generator made a flat tetrahedron at <point>" when its
//   result breaks the promises above in those ways;
// - "[mesh_blocks] Block <uuid>: its boundary is flat and encloses no
//   volume" when every boundary point lies in one plane (whatever its
//   slant), which the generator cannot take;
// - the platform's LumbraException for a listed uuid that is not a block of
//   the model.
// The caller must not change the model or the metric while the call runs.

#include <span>

#include <fenwold/metric/metric.hpp>
#include <lumbra/basic/uuid.hpp>
#include <lumbra/model/brep.hpp>
#include <lumbra/model/brep_builder.hpp>

namespace morvel
{
    void mesh_blocks(
        const BRep& model, BRepBuilder& builder, const Metric< 3 >& metric );

    void mesh_blocks( const BRep& model, BRepBuilder& builder,
        const Metric< 3 >& metric, std::span< const uuid > blocks );
} // namespace morvel
