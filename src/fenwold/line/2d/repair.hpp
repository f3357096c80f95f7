#pragma once
// The line repair of a Section remeshing run, right after remesh_lines: output
// lines that pass closer to another output line than the metric allows, or
// cross it, are split at points of their own background lines, which get the
// same points; remeshed_line_attribute records each new output point on the
// background line. Progress "Repairing line intersections". Both models are
// cleaned at the end. Failures, among them the two loop limits, are those
// of fenwold/line/common/repair_model_lines.hpp; nothing is rolled back.

#include <fenwold/core/remeshing_data.hpp>

namespace morvel
{
    void repair_lines(
        RemeshingData< Section, SectionGeometricModifier >& data );
} // namespace morvel
