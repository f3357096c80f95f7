/*
 * Chooses the points at which the repair splits edges, and detects triangles that face against
 * their input surface. is_edge_inverted compares an edge's triangles with the summed normals of
 * the input triangles nearest its two ends. is_repair_split_edge_valid accepts a split only when
 * every conflict it causes falls on such an inverted edge. new_triangle_edge_point places a border
 * edge's point on the input twin of its model line: it walks that line between the input edges
 * nearest the two ends and takes the first crossing with edge_cutting_plane. When that finds
 * nothing, it projects the edge's middle onto the line instead.
 */
#include <fenwold/brep/repair/internal/do_repair.hpp>

#include <optional>
#include <vector>

#include <lumbra/geometry/distance.hpp>
#include <lumbra/geometry/intersection.hpp>
#include <lumbra/geometry/plane.hpp>
#include <lumbra/geometry/vector.hpp>
#include <lumbra/mesh/edged_curve.hpp>

#include <calvex/modifier_model/model_validity.hpp>
#include <calvex/modifier_surface/surface_edits.hpp>

#include <fenwold/brep/repair/internal/repair_tolerances.hpp>
#include <fenwold/brep/repair/internal/surface_trees.hpp>
#include <fenwold/brep/repair/repair_brep_surfaces.hpp>

namespace
{
    using namespace morvel;

    // A triangle with no normal never faces against the direction.
    bool faces_against( const TriangulatedSurface3D& mesh, index_t triangle,
        const Vector3D& direction )
    {
        const auto normal = mesh.polygon_normal( triangle );
        return normal && normal->dot( direction ) < 0.;
    }

    /// The input line edge closest to the point.
    index_t closest_edge(
        const AABBTree3D& tree, const EdgedCurve3D& mesh, const Point3D& point )
    {
        // Ranks the input edges by the distance from the point to its projection on each; callers
        // check the result against NO_ID.
        const auto [edge, closest, distance] = tree.closest_element_box(
            point, [&mesh]( const Point3D& query, index_t element ) {
                const auto projection =
                    point_segment_projection( query, mesh.segment( element ) );
                return std::tuple< double, Point3D >{
                    point_point_distance( query, projection ), projection
                };
            } );
        return edge;
    }

    /// The line edges from `from` to `to` leaving `from` through its local
    /// vertex `start`, both included; empty when a line end is met first or
    /// when the walk comes back without meeting `to`.
    std::vector< index_t > walk_line( const EdgedCurve3D& mesh, index_t from,
        index_t to, local_index_t start )
    {
        std::vector< index_t > path{ from };
        auto edge = from;
        auto vertex = mesh.edge_vertex( { from, start } );
        // A walk that does not meet `to` within the number of edges goes
        // round a closed line.
        for( index_t step = 0; step < mesh.nb_edges(); step++ )
        {
            std::optional< index_t > next;
            // Takes the first edge at the vertex other than the one just walked and steps to that
            // edge's far end; where more than two edges meet, the listing order picks the branch.
            for( const auto& around : mesh.edges_around_vertex( vertex ) )
            {
                if( around.edge != edge )
                {
                    next = around.edge;
                    vertex = mesh.edge_vertex( around.opposite() );
                    break;
                }
            }
            // Only the current edge meets this vertex, so it is a line end and this direction
            // cannot reach `to`.
            if( !next )
            {
                return {};
            }
            edge = next.value();
            path.push_back( edge );
            if( edge == to )
            {
                return path;
            }
        }
        return {};
    }

    std::vector< index_t > line_path(
        const EdgedCurve3D& mesh, index_t from, index_t to )
    {
        if( from == to )
        {
            return { from };
        }
        // Tries leaving through local vertex 0, then through 1; on a closed line the first
        // direction that reaches `to` is kept, not necessarily the shorter path.
        auto path = walk_line( mesh, from, to, 0 );
        if( path.empty() )
        {
            path = walk_line( mesh, from, to, 1 );
        }
        return path;
    }
} // namespace

namespace morvel::detail
{
    std::optional< Plane > edge_cutting_plane(
        const TriangulatedSurface3D& mesh, const PolygonEdge& edge )
    {
        const auto segment = mesh.segment( edge );
        const auto middle = segment.barycenter();
        const auto& opposite = mesh.point( opposite_vertex( mesh, edge ) );
        const Vector3D towards{ middle, opposite };
        // (t × d) × t equals d·|t|² − t·(t·d), the part of the edge direction across `towards`, so
        // the plane holds the middle and the opposite vertex and cuts the edge. Example: for the
        // edge (0,0,0)–(2,0,0) with opposite vertex (1,1,0), towards is (0,1,0), the normal lies
        // along x and the plane is x = 1.
        const auto normal =
            towards.cross( segment.direction() ).cross( towards );
        // Written negated so that a NaN length is rejected too; the normal is zero when the
        // opposite vertex lies on the edge's line.
        if( !( normal.length() > 0. ) )
        {
            return std::nullopt;
        }
        return Plane{ normal, middle };
    }

    std::optional< index_t > DoRepair::is_edge_inverted(
        const Surface3D& surface, const PolygonEdge& edge )
    {
        const auto& mesh = triangulated_mesh( surface );
        const auto& input_mesh =
            triangulated_mesh( repair_.input_surface( surface ) );
        const auto& tree = repair_.input_surface_tree( surface );
        Vector3D normal;
        // One input triangle is taken for each end. Unit normals that agree sum to length 2, while
        // those of an input folding back between the ends nearly cancel.
        for( const local_index_t end : { 0, 1 } )
        {
            const auto closest = closest_triangle( tree, input_mesh,
                mesh.point( mesh.polygon_edge_vertex( edge, end ) ) );
            if( !closest )
            {
                return std::nullopt;
            }
            // An input triangle with no normal adds nothing; when neither end has one, the zero
            // sum fails the length test below.
            if( const auto input_normal =
                    input_mesh.polygon_normal( closest->triangle ) )
            {
                normal = normal + input_normal.value();
            }
        }
        if( !( normal.length() > INVERTED_NORMAL_MIN_LENGTH ) )
        {
            return std::nullopt;
        }
        // The neighbour across the edge is tested only when the edge's own triangle does not face
        // against the sum; the returned index is the triangle that does.
        if( faces_against( mesh, edge.polygon, normal ) )
        {
            return edge.polygon;
        }
        const auto adjacent = mesh.polygon_adjacent( edge );
        if( adjacent && faces_against( mesh, adjacent.value(), normal ) )
        {
            return adjacent;
        }
        return std::nullopt;
    }

    bool DoRepair::is_repair_split_edge_valid( const Surface3D& surface,
        const PolygonEdge& edge, const Point3D& point )
    {
        const auto& output = repair_.output();
        const auto conflicts =
            is_split_edge_valid( output, surface, edge, point );
        // A split with no conflicts is accepted; any conflicting edge that is not already inverted
        // rejects it.
        for( const auto& [id, edges] : conflicts.surfaces )
        {
            const auto& conflict_surface = output.surface( id );
            for( const auto& conflict : edges )
            {
                if( !is_edge_inverted( conflict_surface, conflict ) )
                {
                    return false;
                }
            }
        }
        return true;
    }

    Point3D DoRepair::new_triangle_edge_point(
        const RepairSurface& side, const PolygonEdge& edge )
    {
        const auto& output = repair_.output();
        const auto segment = side.mesh.segment( edge );
        const auto middle = segment.barycenter();
        const auto lines = component_mesh_edges( output, side.surface, edge );
        if( lines.empty() )
        {
            // A border edge on no model line: the surface's own input twin
            // is the only geometry left to follow.
            return closest_input_point( side, middle ).second;
        }
        // Only the first line reported for the edge is followed.
        const auto& line = output.line( lines.front().line );
        const auto& input_mesh = repair_.input_line( line ).mesh();
        const auto& tree = repair_.input_line_tree( line );
        const auto first =
            closest_edge( tree, input_mesh, segment.vertices()[0] );
        const auto last =
            closest_edge( tree, input_mesh, segment.vertices()[1] );
        // The path runs between the input edges nearest the two ends of the edge; the first path
        // edge that the cutting plane crosses gives the point.
        if( first != NO_ID && last != NO_ID )
        {
            if( const auto plane = edge_cutting_plane( side.mesh, edge ) )
            {
                for( const auto path_edge :
                    line_path( input_mesh, first, last ) )
                {
                    const auto crossing = segment_plane_intersection(
                        input_mesh.segment( path_edge ), plane.value() );
                    if( crossing.has_intersection() )
                    {
                        return crossing.result.value();
                    }
                }
            }
        }
        // No cut found: the point of the input line closest to the middle
        // still follows the line.
        const auto nearest = closest_edge( tree, input_mesh, middle );
        // NO_ID means the tree reported no edge, and the edge's middle is then used unchanged.
        if( nearest == NO_ID )
        {
            return middle;
        }
        return point_segment_projection(
            middle, input_mesh.segment( nearest ) );
    }
} // namespace morvel::detail
