#pragma once
// Meshes the blocks of a model in place with tetrahedra following the
// metric (see fenwold/solid/mesh_blocks.hpp for what the meshes promise and
// how a block that cannot be meshed fails). Nothing else of the model is
// touched. Runs in the caller's thread, the blocks being meshed on the
// task layer's pool; nothing else may use the model meanwhile.

#include <lumbra/model/brep.hpp>

#include <fenwold/metric/metric.hpp>

namespace morvel
{
    void mesh( BRep& model, const Metric< 3 >& metric );
} // namespace morvel
