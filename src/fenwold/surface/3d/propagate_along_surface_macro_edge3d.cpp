/*
 * Supplies the plane-based tests that the generic macro-edge tracer calls. The plane is held by
 * reference in a pimpl; each test compares a point, segment or edge with that plane, or with the
 * base's from-to segment.
 */
#include <fenwold/surface/3d/propagate_along_surface_macro_edge3d.hpp>

#include <fenwold/surface/common/figure_walk.hpp>
#include <lumbra/geometry/intersection_detection.hpp>
#include <lumbra/geometry/predicates.hpp>

namespace morvel
{
    namespace detail
    {
        // Holds only a reference, so the caller's plane must outlive the tracer.
        class PropagateAlongSurfaceMacroEdge3D::Impl
        {
        public:
            explicit Impl( const Plane& plane_in ) : plane( plane_in ) {}

            const Plane& plane;
        };

        PropagateAlongSurfaceMacroEdge3D::PropagateAlongSurfaceMacroEdge3D(
            const FrontalRemesher< 3 >& remesher, index_t from, index_t to,
            const Plane& plane )
            : PropagateAlongSurfaceMacroEdge< 3 >( remesher, from, to ),
              impl_( std::make_unique< Impl >( plane ) )
        {
        }

        PropagateAlongSurfaceMacroEdge3D::~PropagateAlongSurfaceMacroEdge3D() =
            default;

        SurfacePath PropagateAlongSurfaceMacroEdge3D::next_edge_intersection(
            const PolygonEdge& entry ) const
        {
            const auto& surface = this->surface();
            // The exit side is decided by where the vertex opposite the entry edge lies relative
            // to the plane.
            const auto& opposite =
                surface.point( entry_opposite_vertex( surface, entry ) );
            return exit_step(
                surface, entry, point_side_to_plane( opposite, impl_->plane ) );
        }

        Position PropagateAlongSurfaceMacroEdge3D::segment_intersects(
            const Segment3D& segment ) const
        {
            return segment_plane_intersection_detection(
                segment, impl_->plane );
        }

        bool PropagateAlongSurfaceMacroEdge3D::is_edge_orientation_ok(
            const Point3D& point0, const Point3D& point1 ) const
        {
            // Strict: an edge lying in the plane (dot 0) is rejected. Example with normal (0,0,1):
            // from (0,0,1) to (0,0,-1) the dot is -2, accepted; the reverse order gives 2 and is
            // rejected.
            return Vector3D{ point0, point1 }.dot( impl_->plane.normal() ) < 0.;
        }

        bool PropagateAlongSurfaceMacroEdge3D::is_edge_intersection_ok(
            const Point3D& point0, const Point3D& point1 ) const
        {
            const auto& start = segment().vertices()[0];
            const auto direction = segment().direction();
            // Both ends must be strictly ahead, so a piece touching `from` itself (dot 0) is
            // refused.
            return Vector3D{ start, point0 }.dot( direction ) > 0.
                   && Vector3D{ start, point1 }.dot( direction ) > 0.;
        }
    } // namespace detail
} // namespace morvel
