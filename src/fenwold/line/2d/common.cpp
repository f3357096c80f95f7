// Built into fenwold_line2d and, for BRep, into fenwold_line3d.
#include <fenwold/line/2d/internal/line_stage.hpp>

#include <fenwold/core/common.hpp>

namespace morvel
{
    void detail::LineStageLibrary::do_initialize()
    {
        FenwoldCore::initialize();
    }
} // namespace morvel
