// Built into fenwold_line2d and, for BRep, into fenwold_line3d.
#ifdef MORVEL_LINE_STAGE_3D
#include <fenwold/line/3d/repair.hpp>
#else
#include <fenwold/line/2d/repair.hpp>
#endif

#include <fenwold/line/2d/internal/line_stage.hpp>
#include <fenwold/line/common/repair_model_lines.hpp>

namespace morvel
{
    void repair_lines( detail::LineStageData& data )
    {
        detail::repair_lines( data );
    }
} // namespace morvel
