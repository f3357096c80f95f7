#pragma once
// The surface stage of a BRep remeshing run: the BRep overloads of
// fenwold/surface/2d/remesh.hpp, which describes them. Each surface is
// remeshed by the advancing front along planes; every region the front
// leaves open is flattened by a conformal map and remeshed in the plane;
// what remains after that is filled from the vertices around it.

#include <span>

#include <lumbra/basic/uuid.hpp>

#include <fenwold/core/remeshing_data.hpp>

namespace morvel
{
    /// Every background surface, in model order.
    void remesh_surfaces( RemeshingData< BRep, BRepGeometricModifier >& data );
    /// The listed background surfaces, in the order given.
    void remesh_surfaces( RemeshingData< BRep, BRepGeometricModifier >& data,
        std::span< const uuid > surfaces );
} // namespace morvel
