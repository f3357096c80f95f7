#pragma once
// The corner stage, the first stage of a full remeshing run: every output
// corner gets one point, a copy of the first point of the background corner
// it twins, tied to a new output unique vertex.
//
// Runs right after the whole-model RemeshingData constructor: the output
// then holds one twin of every background corner, each with an empty mesh,
// and no unique vertex, so background corner i (in model order) is tied to
// unique vertex i. One pool task per corner; after all have ended, the
// exception of the first failing corner in model order is rethrown, and the
// corners whose task succeeded keep their point. A background corner
// without a point fails with LumbraException.

#include <fenwold/core/remeshing_data.hpp>

namespace morvel
{
    void remesh_corners( RemeshingData< BRep, BRepGeometricModifier >& data );
    void remesh_corners(
        RemeshingData< Section, SectionGeometricModifier >& data );
} // namespace morvel
