#pragma once
// Consistent orientation of the polygons of a surface, from its
// adjacencies (see SurfaceMeshBuilder::repair_polygon_orientations for the
// rule of which polygons are flipped).

#include <lumbra/mesh/surface_mesh.hpp>

namespace morvel
{
    template < index_t dimension >
    void repair_polygon_orientations( SurfaceMesh< dimension >& mesh );
} // namespace morvel
