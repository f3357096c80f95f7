/*
 * Runs the geometric modifiers' planning without editing the model and reports what the edit would
 * spoil. Each public overload picks the 2D (Section) or 3D (BRep) template and forwards to it.
 * Collapses first build a collapse plan and then check it at the target point. A surface collapse
 * also checks its pinned ends in this file. Splits build a surface split plan and check it. Swaps,
 * moves and the line-edge query go straight to the shared checks.
 */
#include <calvex/modifier_model/model_validity.hpp>

#include <calvex/modifier_model/internal/edit_conflicts.hpp>
#include <calvex/modifier_model/internal/model_queries.hpp>

#include <array>

#include <lumbra/model/corner.hpp>
#include <lumbra/model/line.hpp>

namespace
{
    using namespace morvel;

    template < index_t dimension >
    auto line_collapse_conflicts( const detail::ModelOf< dimension >& model,
        const Line< dimension >& line, index_t edge,
        const Point< dimension >& point )
    {
        // The line's own edge index goes into the plan, whereas the surface collapse below passes
        // NO_ID, so only this path names a line edge to collapse.
        const auto [vertex0, vertex1] = line.mesh().edge_vertices( edge );
        return detail::collapse_conflicts< dimension >( model,
            detail::plan_collapse< dimension >(
                model, line.component_id(), vertex0, vertex1, edge, point ),
            point );
    }

    /// Whether the unique vertex belongs to a corner or a line.
    template < index_t dimension >
    bool is_pinned( const detail::ModelOf< dimension >& model, index_t unique )
    {
        // An untied vertex (NO_ID) is never pinned, so a surface collapse between free vertices
        // adds no conflicts here.
        return unique != NO_ID
               && ( model.has_component_mesh_vertices(
                        unique, Corner< dimension >::component_type_static() )
                    || model.has_component_mesh_vertices(
                        unique, Line< dimension >::component_type_static() ) );
    }

    /// A surface collapse leaves every corner and line vertex where it is:
    /// at most one end may belong to a corner or a line, and then the edge
    /// collapses onto that end's own point. Offenders are reported under
    /// the lines holding them, or under the surface edge for a corner that
    /// is on no line.
    template < index_t dimension, typename Conflicts >
    void add_pinned_end_conflicts( const detail::ModelOf< dimension >& model,
        const Surface< dimension >& surface, const PolygonEdge& edge,
        const Point< dimension >& point, Conflicts& conflicts )
    {
        const auto& mesh = surface.mesh();
        // The two ends are the polygon edge's local vertices 0 and 1, read from the surface mesh
        // and not from the plan.
        const std::array< index_t, 2 > ends{ mesh.polygon_edge_vertex(
                                                 edge, 0 ),
            mesh.polygon_edge_vertex( edge, 1 ) };
        std::array< index_t, 2 > pinned{ NO_ID, NO_ID };
        for( const auto e : { 0, 1 } )
        {
            const auto unique =
                model.unique_vertex( { surface.component_id(), ends[e] } );
            if( is_pinned< dimension >( model, unique ) )
            {
                pinned[e] = unique;
            }
        }
        // With both ends pinned, each pinned end is reported whatever the point. With one pinned,
        // it is excused only when the point equals its own point exactly. For example, if end 0 is
        // on a corner at (0,0) and end 1 is free, point (0,0) adds nothing, while point (1,0)
        // reports end 0.
        const auto both = pinned[0] != NO_ID && pinned[1] != NO_ID;
        for( const auto e : { 0, 1 } )
        {
            if( pinned[e] == NO_ID
                || ( !both && mesh.point( ends[e] ) == point ) )
            {
                continue;
            }
            // A pinned vertex is recorded once under every line that holds it. The recorded edge
            // is the first line edge around its line vertex, or NO_ID when that vertex has no
            // edge.
            bool on_line{ false };
            for( const auto& cmv : model.component_mesh_vertices(
                     pinned[e], Line< dimension >::component_type_static() ) )
            {
                const auto& line = model.line( cmv.component_id.id() );
                const auto around =
                    line.mesh().edges_around_vertex( cmv.vertex );
                conflicts.lines[line.id()].push_back(
                    around.empty() ? NO_ID : around.front().edge );
                on_line = true;
            }
            if( !on_line )
            {
                // Reached for a corner on no line. When both ends are such corners, the same
                // surface edge is pushed twice.
                conflicts.surfaces[surface.id()].push_back( edge );
            }
        }
    }

    template < index_t dimension >
    auto surface_collapse_conflicts( const detail::ModelOf< dimension >& model,
        const Surface< dimension >& surface, const PolygonEdge& edge,
        const Point< dimension >& point )
    {
        const auto& mesh = surface.mesh();
        // These are the conflicts of the plan (mesh validity, link condition, corners and lines as
        // the plan sees them). The pinned-end test then appends to the same maps.
        auto conflicts = detail::collapse_conflicts< dimension >( model,
            detail::plan_collapse< dimension >( model, surface.component_id(),
                mesh.polygon_edge_vertex( edge, 0 ),
                mesh.polygon_edge_vertex( edge, 1 ), NO_ID, point ),
            point );
        add_pinned_end_conflicts< dimension >(
            model, surface, edge, point, conflicts );
        return conflicts;
    }

    template < index_t dimension >
    auto surface_split_conflicts( const detail::ModelOf< dimension >& model,
        const Surface< dimension >& surface, const PolygonEdge& edge,
        const Point< dimension >& point )
    {
        // The plan follows the modifier's propagation, so a surface edge on a line is checked as
        // the split of that line edge.
        return detail::split_conflicts< dimension >( model,
            detail::plan_surface_split< dimension >( model, surface, edge ),
            point );
    }
} // namespace

namespace morvel
{
    bool is_move_point_valid(
        const BRep& model, index_t unique_vertex, const Point3D& point )
    {
        // Returns true when valid, unlike the other tests, which return conflict maps that are
        // valid when empty.
        return detail::move_point_valid< 3 >( model, unique_vertex, point );
    }

    bool is_move_point_valid(
        const Section& model, index_t unique_vertex, const Point2D& point )
    {
        return detail::move_point_valid< 2 >( model, unique_vertex, point );
    }

    BRepConflicts is_collapse_edge_valid( const BRep& model, const Line3D& line,
        index_t edge, const Point3D& point )
    {
        return line_collapse_conflicts< 3 >( model, line, edge, point );
    }

    SectionConflicts is_collapse_edge_valid( const Section& model,
        const Line2D& line, index_t edge, const Point2D& point )
    {
        return line_collapse_conflicts< 2 >( model, line, edge, point );
    }

    BRepConflicts is_collapse_edge_valid( const BRep& model,
        const Surface3D& surface, const PolygonEdge& edge,
        const Point3D& point )
    {
        return surface_collapse_conflicts< 3 >( model, surface, edge, point );
    }

    SectionConflicts is_collapse_edge_valid( const Section& model,
        const Surface2D& surface, const PolygonEdge& edge,
        const Point2D& point )
    {
        return surface_collapse_conflicts< 2 >( model, surface, edge, point );
    }

    BRepConflicts is_swap_edge_valid(
        const BRep& model, const Surface3D& surface, const PolygonEdge& edge )
    {
        return detail::swap_conflicts< 3 >( model, surface, edge );
    }

    SectionConflicts is_swap_edge_valid( const Section& model,
        const Surface2D& surface, const PolygonEdge& edge )
    {
        return detail::swap_conflicts< 2 >( model, surface, edge );
    }

    BRepConflicts is_split_edge_valid( const BRep& model,
        const Surface3D& surface, const PolygonEdge& edge,
        const Point3D& point )
    {
        return surface_split_conflicts< 3 >( model, surface, edge, point );
    }

    SectionConflicts is_split_edge_valid( const Section& model,
        const Surface2D& surface, const PolygonEdge& edge,
        const Point2D& point )
    {
        return surface_split_conflicts< 2 >( model, surface, edge, point );
    }

    std::vector< LineMeshEdge > component_mesh_edges(
        const BRep& model, const Surface3D& surface, const PolygonEdge& edge )
    {
        // Returns an empty list when an end of the surface edge is not tied to a unique vertex.
        return detail::line_edges_on_surface_edge< 3 >( model, surface, edge );
    }

    std::vector< LineMeshEdge > component_mesh_edges( const Section& model,
        const Surface2D& surface, const PolygonEdge& edge )
    {
        return detail::line_edges_on_surface_edge< 2 >( model, surface, edge );
    }
} // namespace morvel
