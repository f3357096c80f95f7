#pragma once
// The line stage of a BRep remeshing run: the BRep overloads of
// fenwold/line/2d/remesh.hpp, which describes them; splits of background
// line edges also split the blocks around them.

#include <span>

#include <lumbra/basic/uuid.hpp>

#include <fenwold/core/remeshing_data.hpp>

namespace morvel
{
    void remesh_lines( RemeshingData< BRep, BRepGeometricModifier >& data );
    void remesh_lines( RemeshingData< BRep, BRepGeometricModifier >& data,
        std::span< const uuid > line_ids );
} // namespace morvel
