/*
 * Implements the shared parts of one repair of a pair of output surfaces. The constructor binds
 * each side to its output surface, its output mesh and the mesh of its input twin, which it looks
 * up through the owning RepairBRepSurfaces. split_edge chooses a point for an edge of side A,
 * splits the edge through the owner's modifier, appends the two halves to A's working edges and
 * records every surface the split reached. closest_input_point searches the owner's tree over the
 * input twin, and is_active asks the modifier. modified_surfaces_ only grows, so it gathers the
 * edits of every call made during one repair.
 */
#include <fenwold/brep/repair/internal/do_repair.hpp>

#include <algorithm>

#include <lumbra/basic/lumbra_exception.hpp>

#include <fenwold/brep/repair/internal/surface_trees.hpp>
#include <fenwold/brep/repair/repair_brep_surfaces.hpp>

namespace morvel::detail
{
    DoRepair::RepairSurface::RepairSurface( const Surface3D& output_surface,
        const TriangulatedSurface3D& output_mesh,
        const TriangulatedSurface3D& input_twin_mesh,
        std::vector< PolygonEdge > side_edges )
        : surface( output_surface ),
          mesh( output_mesh ),
          input_mesh( input_twin_mesh ),
          edges( std::move( side_edges ) )
    {
    }

    // Side A starts with the single detected edge; side B starts with the whole list it is given.
    DoRepair::DoRepair( RepairBRepSurfaces& repair, const Surface3D& surface_a,
        const PolygonEdge& edge_a, const Surface3D& surface_b,
        std::vector< PolygonEdge > edges_b )
        : repair_( repair ),
          surface_a_( surface_a, triangulated_mesh( surface_a ),
              triangulated_mesh( repair.input_surface( surface_a ) ),
              { edge_a } ),
          surface_b_( surface_b, triangulated_mesh( surface_b ),
              triangulated_mesh( repair.input_surface( surface_b ) ),
              std::move( edges_b ) )
    {
    }

    void DoRepair::add_modified_surfaces( const BRepSplitPolygonEdgeInfo& info )
    {
        // Only the surface keys are kept, and the set drops repeats, so a surface reached by
        // several splits is listed once.
        for( const auto& [surface, records] : info.surfaces )
        {
            modified_surfaces_.insert( surface );
        }
    }

    bool DoRepair::is_active(
        const RepairSurface& side, index_t triangle ) const
    {
        return repair_.modifier().is_triangle_active( side.surface, triangle );
    }

    std::pair< index_t, Point3D > DoRepair::closest_input_point(
        const RepairSurface& side, const Point3D& point )
    {
        // The search runs on the owner's tree for this surface's input twin, with side.input_mesh
        // as the mesh that tree indexes.
        const auto closest = detail::closest_triangle(
            repair_.input_surface_tree( side.surface ), side.input_mesh,
            point );
        // An empty result means no input triangle could be found. Throwing here means every caller
        // that gets a return value also gets a point.
        if( !closest )
        {
            throw lumbra_exception( "[DoRepair::closest_input_point] The input "
                                    "twin of Surface ",
                side.surface.id().string(), " has no triangle" );
        }
        return { closest->triangle, closest->point };
    }

    bool DoRepair::split_edge( const PolygonEdge& requested )
    {
        // A copy: the edge may be an entry of the list this split grows.
        const auto edge = requested;
        // A split made earlier in this repair may have replaced the edge's
        // triangle; the modifier refuses inactive triangles.
        if( !is_active( surface_a_, edge.polygon ) )
        {
            return false;
        }
        // The point is chosen by where the edge lies: a border edge is placed on the input line,
        // an inner edge on the input surface.
        Point3D point;
        if( surface_a_.mesh.is_edge_on_border( edge ) )
        {
            // A border edge takes its point from the input line and is split without the validity
            // test.
            point = new_triangle_edge_point( surface_a_, edge );
        }
        else
        {
            // An inner edge projects its segment's midpoint onto the input twin surface. That
            // point must then pass the validity test, and the edge is left unsplit if it fails.
            point = closest_input_point(
                surface_a_, surface_a_.mesh.segment( edge ).barycenter() )
                        .second;
            if( !is_repair_split_edge_valid( surface_a_.surface, edge, point ) )
            {
                return false;
            }
        }
        const auto info =
            repair_.modifier().split_edge( surface_a_.surface, edge, point );
        // A's records pair each new edge with the edge it came from. The entries whose old edge is
        // the split edge are its halves: splitting edge (t, 1) yields two new edges, each paired
        // with (t, 1), and both are appended to A's edges.
        for( const auto& record : info.surfaces.at( surface_a_.surface.id() ) )
        {
            for( const auto& side : record.edges )
            {
                for( const auto& [new_edge, old_edge] : side )
                {
                    if( old_edge == edge )
                    {
                        surface_a_.edges.push_back( new_edge );
                    }
                }
            }
        }
        // Every surface in info is recorded, including surfaces other than A that share the split
        // edge's line.
        add_modified_surfaces( info );
        return true;
    }
} // namespace morvel::detail
