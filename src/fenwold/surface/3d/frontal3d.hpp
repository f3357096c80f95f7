#pragma once
// FrontalRemesher3D: the advancing front over a background surface in space.
// New macro edges are traced along the plane that holds the segment between
// their two vertices and the surface normal there; the apex of the next
// triangle is searched along the plane bisecting the queue edge.
//
// The remesher stores the plane of its latest trace (propagate_along_path,
// a const operation, replaces it; a failed trace empties it); find_cuts
// reads it and, without a trace before it, fails with
// std::bad_optional_access. Apart from that plane, every operation reads
// the background and the macro-edge graph only. One object per surface and
// thread, like its base.

#include <optional>
#include <span>
#include <vector>

#include <calvex/cutter_surface/surface_path.hpp>
#include <fenwold/surface/common/frontal.hpp>
#include <lumbra/geometry/plane.hpp>
#include <lumbra/geometry/segment.hpp>

namespace morvel
{
    namespace detail
    {
        class FrontalRemesher3D : public FrontalRemesher< 3 >
        {
        public:
            FrontalRemesher3D( const TriangulatedSurface< 3 >& background,
                TriangulatedSurfaceBuilder< 3 >& builder,
                const Metric< 3 >& metric,
                std::span< const index_t > lock_vertices );
            ~FrontalRemesher3D() override;

            /// Traces the new macro edge along compute_plane( edge, from,
            /// to ), which becomes the stored plane; empty (and no stored
            /// plane) when there is no plane, empty when there is no route
            /// or the route crosses a sliver the cutter cannot follow
            /// (fenwold/surface/common/cut_snapping.hpp).
            [[nodiscard]] std::optional< std::vector< SurfacePath > >
            propagate_along_path( const MacroEdge< 3 >& edge, index_t from,
                index_t to ) const override;
            /// The cut points of the path along the stored plane, those
            /// next to a vertex of their edge moved onto it
            /// (snap_cuts_onto_vertices).
            [[nodiscard]] std::vector< GeometricSurfacePath< 3 > > find_cuts(
                index_t from, index_t to,
                std::span< const SurfacePath > paths ) const override;
            /// Indices, increasing, of the cut points (their vertex's point
            /// when they pass through one) whose distance to the segment
            /// from `from` to `to` is not below the tolerance.
            [[nodiscard]] std::vector< index_t > refined_cuts( index_t from,
                index_t to, std::span< const GeometricSurfacePath< 3 > > cuts,
                double tolerance ) const override;
            /// Walks the plane through `origin` normal to the edge into its
            /// free side up to the edge's height. Empty when there is no
            /// walk, when the walk's last two crossings both lie beyond the
            /// height, or when it stops early other than on exactly one
            /// other open macro edge.
            [[nodiscard]] std::optional< Apex< 3 > > compute_new_apex(
                const MacroEdge< 3 >& edge, const Point< 3 >& origin ) override;

            /// The plane through the point of b holding the direction from a
            /// to b and the normal of the proposed triangle (the edge's two
            /// points and its apex) or, when that triangle has none, the sum
            /// of the vertex normals at a and b. Empty when the plane's
            /// normal would be zero: no normal at all, a == b at one point,
            /// or the direction parallel to the normal.
            [[nodiscard]] std::optional< Plane > compute_plane(
                const MacroEdge< 3 >& edge, index_t a, index_t b ) const;
            /// The walk along the plane from the edge's own background path
            /// into its free side, up to the edge's height from the plane's
            /// origin; empty when the edge's own path cannot be walked or
            /// the plane meets no step of it.
            [[nodiscard]] std::optional< std::vector< SurfacePath > > apex_path(
                const MacroEdge< 3 >& edge, const Plane& plane ) const;
            /// Where the step meets the plane: its vertex's point, the
            /// crossing of its edge, or the edge's midpoint when the edge
            /// does not cross the plane at one point.
            [[nodiscard]] Point< 3 > compute_intersection(
                const Plane& plane, const SurfacePath& step ) const;
            /// The point lies strictly closer than the tolerance to the
            /// segment.
            [[nodiscard]] static bool is_point_valid(
                const Segment< 3 >& segment, const Point< 3 >& point,
                double tolerance );

            /// The plane of the latest successful trace.
            [[nodiscard]] const std::optional< Plane >& plane() const
            {
                return plane_;
            }

        private:
            mutable std::optional< Plane > plane_;
        };
    } // namespace detail
} // namespace morvel
