#pragma once
// What the line stage sources are built for: one set of sources serves
// fenwold_line2d (Section) and fenwold_line3d (BRep, built with
// MORVEL_LINE_STAGE_3D defined).

#ifdef MORVEL_LINE_STAGE_3D
#include <fenwold/line/3d/common.hpp>
#include <fenwold/line/3d/remesh.hpp>
#else
#include <fenwold/line/2d/common.hpp>
#include <fenwold/line/2d/remesh.hpp>
#endif

namespace morvel::detail
{
#ifdef MORVEL_LINE_STAGE_3D
    using LineStageData = RemeshingData< BRep, BRepGeometricModifier >;
    using LineStageLibrary = FenwoldLine3d;
#else
    using LineStageData = RemeshingData< Section, SectionGeometricModifier >;
    using LineStageLibrary = FenwoldLine2d;
#endif
} // namespace morvel::detail
