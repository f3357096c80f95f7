/*
 * Meshes every block of the model in place by handing mesh_blocks a builder over that same model.
 */
#include <fenwold/brep/mesh.hpp>

#include <lumbra/model/brep_builder.hpp>

#include <fenwold/solid/mesh_blocks.hpp>

namespace morvel
{
    void mesh( BRep& model, const Metric< 3 >& metric )
    {
        BRepBuilder builder{ model };
        mesh_blocks( model, builder, metric );
    }
} // namespace morvel
