#pragma once
// The step that ties a new output line point to its background line, shared
// by the insertion of remeshed lines and by the line repair: the point,
// which lies on a background edge, lands on the end of that edge it snaps
// onto or splits the edge, and the background vertex it lands on records
// the point's output unique vertex in remeshed_line_attribute.

#include <lumbra/basic/types.hpp>
#include <lumbra/geometry/distance.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/mesh_element.hpp>
#include <lumbra/mesh/variable_attribute.hpp>
#include <lumbra/model/line.hpp>

#include <calvex/modifier_common/snapping_detection.hpp>
#include <lumbra/basic/tolerances.hpp>

namespace morvel::detail
{
    struct BackgroundPoint
    {
        /// The background line vertex the point stands on.
        index_t vertex{ NO_ID };
        /// The output unique vertex recorded there.
        index_t unique_vertex{ NO_ID };
        /// Whether the edge was split for it.
        bool split{ false };
    };

    /// Puts `point`, lying on edge `edge` of background line `line`, onto
    /// that line: onto the end of the edge it snaps onto (the other end when
    /// `is_taken` says that one already holds another point and both stand
    /// at the point, as on a zero-length edge), else onto the vertex that
    /// splitting the edge there through the context's background modifier
    /// creates. `unique_vertex( vertex, split )` then gives the point's
    /// output unique vertex, which `remeshed` records at that vertex.
    /// Splits renumber nothing but append the edge from the point to the
    /// edge's former local vertex 1.
    template < typename Data, typename IsTaken, typename UniqueVertex >
    BackgroundPoint put_on_background_line( Data& data,
        const Line< Data::dimension >& line,
        VariableAttribute< index_t >& remeshed, index_t edge,
        const Point< Data::dimension >& point, const IsTaken& is_taken,
        const UniqueVertex& unique_vertex )
    {
        const auto& mesh = line.mesh();
        BackgroundPoint result;
        if( const auto snapped = snapping_detection( mesh, edge, point ) )
        {
            const EdgeVertex end{ edge, *snapped };
            result.vertex = mesh.edge_vertex( end );
            const auto other = mesh.edge_vertex( end.opposite() );
            if( is_taken( result.vertex ) && !is_taken( other )
                && point_point_distance( mesh.point( other ), point )
                       <= POINT_TOLERANCE )
            {
                result.vertex = other;
            }
        }
        else
        {
            const auto info =
                data.background_modifier().split_edge( line, edge, point );
            result.vertex = info.lines.at( line.id() ).at( 0 );
            result.split = true;
        }
        result.unique_vertex = unique_vertex( result.vertex, result.split );
        remeshed.set_value( result.vertex, result.unique_vertex );
        return result;
    }
} // namespace morvel::detail
