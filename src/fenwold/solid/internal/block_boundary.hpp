#pragma once
// The closed triangulated boundary of one block, gathered from the active
// triangles of its boundary surfaces, with its vertices merged through
// unique vertices.

#include <array>
#include <vector>

#include <lumbra/basic/component_mesh_vertex.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/model/brep.hpp>

namespace morvel::detail
{
    struct BlockBoundary
    {
        std::vector< Point3D > points;
        /// Per point, one surface vertex it stands for.
        std::vector< ComponentMeshVertex > sources;
        std::vector< std::array< index_t, 3 > > triangles;
    };

    /// Points in order of first use (boundary surfaces in model order, their
    /// triangles in order). Throws the "no boundary triangle", "degenerate
    /// boundary triangle" and "not closed" LumbraExceptions of
    /// mesh_blocks.hpp.
    [[nodiscard]] BlockBoundary gather_block_boundary(
        const BRep& model, const Block3D& block );

    /// "[mesh_blocks] Block <uuid>".
    [[nodiscard]] std::string block_text( const Block3D& block );
} // namespace morvel::detail
