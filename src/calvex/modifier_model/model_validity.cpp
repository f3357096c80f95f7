#include <calvex/modifier_model/model_validity.hpp>

#include <calvex/modifier_model/internal/model_operations.hpp>

namespace
{
    using namespace morvel;

    template < index_t dimension >
    auto line_collapse_conflicts( const detail::ModelOf< dimension >& model,
        const Line< dimension >& line,
        index_t edge,
        const Point< dimension >& point )
    {
        const auto [vertex0, vertex1] = line.mesh().edge_vertices( edge );
        return detail::collapse_conflicts< dimension >( model,
            detail::plan_collapse< dimension >(
                model, line.component_id(), vertex0, vertex1, edge, point ),
            point );
    }

    template < index_t dimension >
    auto surface_collapse_conflicts( const detail::ModelOf< dimension >& model,
        const Surface< dimension >& surface,
        const PolygonEdge& edge,
        const Point< dimension >& point )
    {
        const auto& mesh = surface.mesh();
        return detail::collapse_conflicts< dimension >( model,
            detail::plan_collapse< dimension >( model, surface.component_id(),
                mesh.polygon_edge_vertex( edge, 0 ),
                mesh.polygon_edge_vertex( edge, 1 ), NO_ID, point ),
            point );
    }

    template < index_t dimension >
    auto surface_split_conflicts( const detail::ModelOf< dimension >& model,
        const Surface< dimension >& surface,
        const PolygonEdge& edge,
        const Point< dimension >& point )
    {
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
        return detail::move_point_valid< 3 >( model, unique_vertex, point );
    }

    bool is_move_point_valid(
        const Section& model, index_t unique_vertex, const Point2D& point )
    {
        return detail::move_point_valid< 2 >( model, unique_vertex, point );
    }

    BRepConflicts is_collapse_edge_valid( const BRep& model,
        const Line3D& line,
        index_t edge,
        const Point3D& point )
    {
        return line_collapse_conflicts< 3 >( model, line, edge, point );
    }

    SectionConflicts is_collapse_edge_valid( const Section& model,
        const Line2D& line,
        index_t edge,
        const Point2D& point )
    {
        return line_collapse_conflicts< 2 >( model, line, edge, point );
    }

    BRepConflicts is_collapse_edge_valid( const BRep& model,
        const Surface3D& surface,
        const PolygonEdge& edge,
        const Point3D& point )
    {
        return surface_collapse_conflicts< 3 >( model, surface, edge, point );
    }

    SectionConflicts is_collapse_edge_valid( const Section& model,
        const Surface2D& surface,
        const PolygonEdge& edge,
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
        const Surface2D& surface,
        const PolygonEdge& edge )
    {
        return detail::swap_conflicts< 2 >( model, surface, edge );
    }

    BRepConflicts is_split_edge_valid( const BRep& model,
        const Surface3D& surface,
        const PolygonEdge& edge,
        const Point3D& point )
    {
        return surface_split_conflicts< 3 >( model, surface, edge, point );
    }

    SectionConflicts is_split_edge_valid( const Section& model,
        const Surface2D& surface,
        const PolygonEdge& edge,
        const Point2D& point )
    {
        return surface_split_conflicts< 2 >( model, surface, edge, point );
    }

    std::vector< LineMeshEdge > component_mesh_edges(
        const BRep& model, const Surface3D& surface, const PolygonEdge& edge )
    {
        return detail::line_edges_on_surface_edge< 3 >( model, surface, edge );
    }

    std::vector< LineMeshEdge > component_mesh_edges( const Section& model,
        const Surface2D& surface,
        const PolygonEdge& edge )
    {
        return detail::line_edges_on_surface_edge< 2 >( model, surface, edge );
    }
} // namespace morvel
