// Built into fenwold_line2d and, for BRep, into fenwold_line3d.
#include <fenwold/line/2d/internal/line_stage.hpp>

#include <fenwold/line/common/remesher.hpp>

namespace morvel
{
    void remesh_lines( detail::LineStageData& data )
    {
        detail::remesh_lines_impl( data );
    }

    void remesh_lines(
        detail::LineStageData& data, std::span< const uuid > line_ids )
    {
        detail::remesh_lines_impl( data, line_ids );
    }
} // namespace morvel
