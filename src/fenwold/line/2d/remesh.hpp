#pragma once
// The line stage of a Section remeshing run: every background line, or every
// listed one, is resampled by the metric into its output twin, the new
// points are inserted into the background lines (and the surfaces around
// them), and each background line vertex that became an output point records
// its output unique vertex in remeshed_line_attribute (see
// fenwold/line/common/remeshed_line_attribute.hpp). Progress "Remeshing
// Lines", one step per line.
//
// Runs after remesh_corners. With a list (each line at most once), the
// other background lines get remeshed_line_attribute values from their
// output twins, which must be copies tied to the same unique vertex numbers
// (the local form of RemeshingData). The exception of the first failing line
// in list order reaches the caller; nothing is rolled back. A context
// remeshes each line once: a line whose output twin already has vertices
// (a second call) fails with LumbraException before it is touched.

#include <span>

#include <lumbra/basic/uuid.hpp>

#include <fenwold/core/remeshing_data.hpp>

namespace morvel
{
    void remesh_lines(
        RemeshingData< Section, SectionGeometricModifier >& data );
    void remesh_lines( RemeshingData< Section, SectionGeometricModifier >& data,
        std::span< const uuid > line_ids );
} // namespace morvel
