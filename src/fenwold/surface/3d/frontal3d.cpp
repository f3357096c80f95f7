/*
 * Specialises the frontal remesher to a surface in space by choosing planes. Each new macro edge
 * is traced along a plane through its two vertices, and each apex is searched along a plane normal
 * to the queue edge. propagate_along_path computes the tracing plane and stores it in plane_, and
 * find_cuts then cuts the traced paths with that stored plane, so it must come after a successful
 * trace. refined_cuts flags cut points that lie too far from the straight segment.
 * compute_new_apex walks its own plane and passes each step's crossing point to apex_from_walk.
 */
#include <fenwold/surface/3d/frontal3d.hpp>

#include <calvex/cutter_surface/determine_cuts.hpp>
#include <fenwold/surface/3d/propagate_along_plane.hpp>
#include <fenwold/surface/3d/propagate_along_surface_macro_edge3d.hpp>
#include <fenwold/surface/common/apex_search.hpp>
#include <fenwold/surface/common/cut_snapping.hpp>
#include <lumbra/basic/tolerances.hpp>
#include <lumbra/geometry/distance.hpp>
#include <lumbra/geometry/normal.hpp>

namespace morvel
{
    namespace detail
    {
        namespace
        {
            // Every plane built in this file passes through here, so a degenerate cross product
            // (parallel or zero vectors) yields empty instead of an unusable Plane.
            std::optional< Plane > plane_if_defined(
                const Vector3D& normal, const Point3D& origin )
            {
                // A Plane normalises its normal and refuses one this short.
                if( !( normal.length() > NULL_LENGTH ) )
                {
                    // The negated comparison also lands here for a NaN length, because any
                    // comparison with NaN is false.
                    return std::nullopt;
                }
                return Plane{ normal, origin };
            }
        } // namespace

        FrontalRemesher3D::FrontalRemesher3D(
            const TriangulatedSurface< 3 >& background,
            TriangulatedSurfaceBuilder< 3 >& builder, const Metric< 3 >& metric,
            std::span< const index_t > lock_vertices )
            : FrontalRemesher< 3 >( background, builder, metric, lock_vertices )
        {
        }

        FrontalRemesher3D::~FrontalRemesher3D() = default;

        // The plane must hold both the direction from a to b and the surface normal, so its normal
        // is their cross product; it passes through b and, containing the direction, through a
        // too. Example: a (0,0,0), b (1,0,0), normal (0,0,1) give (1,0,0)×(0,0,1) = (0,-1,0), the
        // plane y = 0 holding both points.
        std::optional< Plane > FrontalRemesher3D::compute_plane(
            const MacroEdge< 3 >& edge, index_t a, index_t b ) const
        {
            const auto& mesh = background_mesh();
            const Vector3D direction{ mesh.point( a ), mesh.point( b ) };
            // An edge without a proposed apex has no triangle to take the
            // normal of; the vertex normals serve as for a flat one.
            const auto triangle_normal_value =
                edge.apex == NO_ID ? std::nullopt
                                   : triangle_normal( Triangle3D{ edge.point0,
                                       edge.point1, mesh.point( edge.apex ) } );
            // A non-degenerate proposed triangle always takes precedence over the vertex normals.
            if( triangle_normal_value )
            {
                return plane_if_defined(
                    direction.cross( *triangle_normal_value ),
                    mesh.point( b ) );
            }
            Vector3D normal;
            for( const auto vertex : { a, b } )
            {
                if( const auto vertex_normal =
                        mesh.polygon_vertex_normal( vertex ) )
                {
                    // A vertex without a normal is skipped, so one available vertex normal is
                    // enough.
                    normal = normal + *vertex_normal;
                }
            }
            // The exact zero test only catches the case where neither vertex gave a normal; a sum
            // that nearly cancels is left to plane_if_defined.
            if( normal.value( 0 ) == 0 && normal.value( 1 ) == 0
                && normal.value( 2 ) == 0 )
            {
                return std::nullopt;
            }
            return plane_if_defined(
                direction.cross( normal ), mesh.point( b ) );
        }

        std::optional< std::vector< SurfacePath > >
        FrontalRemesher3D::propagate_along_path(
            const MacroEdge< 3 >& edge, index_t from, index_t to ) const
        {
            // Assigned before the test, so a failed plane also clears the plane of an earlier
            // trace instead of leaving it for find_cuts.
            plane_ = compute_plane( edge, from, to );
            if( !plane_ )
            {
                return std::nullopt;
            }
            // The walker keeps a reference to *plane_, which lives in this object and stays
            // unchanged for the duration of the walk.
            auto path =
                PropagateAlongSurfaceMacroEdge3D{ *this, from, to, *plane_ }
                    .along_segment();
            return path;
        }

        std::vector< GeometricSurfacePath< 3 > > FrontalRemesher3D::find_cuts(
            index_t from, index_t to,
            std::span< const SurfacePath > paths ) const
        {
            // The paths are cut with the plane of the latest trace, so from, to and paths should
            // come from that same trace.
            const auto& plane = plane_.value();
            return snap_cuts_onto_vertices( background_mesh(), from, to,
                determine_cuts( background_mesh(), from, to, plane, paths ) );
        }

        std::vector< index_t > FrontalRemesher3D::refined_cuts( index_t from,
            index_t to, std::span< const GeometricSurfacePath< 3 > > cuts,
            double tolerance ) const
        {
            const auto& mesh = background_mesh();
            const Segment3D segment{ mesh.point( from ), mesh.point( to ) };
            std::vector< index_t > refined;
            // Indices are pushed in loop order, hence increasing. Example with tolerance 0.1: a
            // cut 0.25 from the segment is listed, one at 0.05 is not.
            for( index_t i = 0; i < cuts.size(); i++ )
            {
                const auto& cut = cuts[i];
                // A cut snapped onto a vertex is judged by the vertex's own point, not by its
                // computed crossing.
                const auto& point =
                    cut.vertex == NO_ID ? cut.point : mesh.point( cut.vertex );
                if( !is_point_valid( segment, point, tolerance ) )
                {
                    refined.push_back( i );
                }
            }
            return refined;
        }

        bool FrontalRemesher3D::is_point_valid(
            const Segment3D& segment, const Point3D& point, double tolerance )
        {
            // Strict comparison: a point exactly at the tolerance is invalid, and with a tolerance
            // of 0 no point is valid.
            return point_segment_distance( point, segment ) < tolerance;
        }

        Point3D FrontalRemesher3D::compute_intersection(
            const Plane& plane, const SurfacePath& step ) const
        {
            return walk_step_point( background_mesh(), plane, step );
        }

        std::optional< std::vector< SurfacePath > >
        FrontalRemesher3D::apex_path(
            const MacroEdge< 3 >& edge, const Plane& plane ) const
        {
            // The walk starts from the background path that already carries this macro edge
            // between its two vertices.
            const auto path =
                find_macro_edge_path( edge.vertex0, edge.vertex1, edge.id );
            if( !path )
            {
                return std::nullopt;
            }
            return PropagateAlongPlane{ *this, plane }.along_plane(
                *path, edge.height );
        }

        std::optional< Apex< 3 > > FrontalRemesher3D::compute_new_apex(
            const MacroEdge< 3 >& edge, const Point3D& origin )
        {
            // The edge direction is the plane's normal, so the plane crosses the edge
            // perpendicularly at origin. Example: an edge from (0,0,0) to (2,0,0) with origin
            // (1,0,0) gives the plane x = 1; coincident edge points give empty.
            const auto figure = plane_if_defined(
                Vector3D{ edge.point0, edge.point1 }, origin );
            if( !figure )
            {
                return std::nullopt;
            }
            const auto walk = apex_path( edge, *figure );
            // A walk with no steps is treated the same as no walk.
            if( !walk || walk->empty() )
            {
                return std::nullopt;
            }
            // The lambda takes figure by reference; it stays valid because apex_from_walk runs
            // before figure goes out of scope.
            return apex_from_walk< 3 >( *this, edge, origin, *walk,
                PreviousCrossing::must_be_within_height,
                [this, &figure]( const SurfacePath& step ) {
                    return compute_intersection( *figure, step );
                } );
        }
    } // namespace detail
} // namespace morvel
