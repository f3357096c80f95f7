#pragma once
// Edits of one tetrahedral solid through its builder, used by the model
// modifiers: replacement of tetrahedra (deactivate, append, re-pair the
// adjacencies), edge split and edge collapse. The surface edits are in
// calvex/modifier_surface/surface_edits.hpp.

#include <span>
#include <vector>

#include <calvex/modifier_model/model_edit_info.hpp>
#include <calvex/modifier_surface/surface_edits.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/tetrahedral_solid_builder.hpp>

namespace morvel::detail
{
    /// Deactivates the old tetrahedra, creates the new ones in order with
    /// their parents' assignable values, then pairs the facets of the new
    /// tetrahedra with each other and with the outer neighbours of the old
    /// ones by their vertices. Returns the new tetrahedron indices.
    std::vector< index_t > replace_tetrahedra( const SolidMesh< 3 >& mesh,
        TetrahedralSolidBuilder< 3 >& builder,
        std::span< const index_t > old_tetrahedra,
        std::span< const ElementReplacement< 4 > > replacements );

    /// Splits every tetrahedron around the edge (v0, v1) at a new vertex at
    /// `point`. The record is empty (vertex NO_ID) when no active
    /// tetrahedron holds the edge.
    SplitPolyhedronEdgeRecord split_tetrahedron_edge(
        const TetrahedralSolid< 3 >& mesh,
        TetrahedralSolidBuilder< 3 >& builder, index_t v0, index_t v1,
        const Point3D& point );

    /// Merges `removed` into `kept` (joined by an edge) and moves `kept` to
    /// `point`: the tetrahedra around `removed` that hold `kept` are
    /// dropped, the others replaced by tetrahedra using `kept`.
    void collapse_tetrahedron_edge( const TetrahedralSolid< 3 >& mesh,
        TetrahedralSolidBuilder< 3 >& builder, index_t kept, index_t removed,
        const Point3D& point );
} // namespace morvel::detail
