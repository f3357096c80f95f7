#pragma once
// FrontalRemesher2D: the advancing front over a flat background surface.
// New macro edges are traced along the straight segment between their two
// vertices; the apex of the next triangle is searched along the line
// through the search origin perpendicular to the queue edge.
//
// Every operation reads the background and the macro-edge graph only; the
// remesher holds no state of its own. One object per surface and thread,
// like its base.

#include <optional>
#include <span>
#include <vector>

#include <calvex/cutter_surface/surface_path.hpp>
#include <fenwold/surface/common/frontal.hpp>
#include <lumbra/geometry/infinite_line.hpp>

namespace morvel
{
    namespace detail
    {
        class FrontalRemesher2D : public FrontalRemesher< 2 >
        {
        public:
            FrontalRemesher2D( const TriangulatedSurface< 2 >& background,
                TriangulatedSurfaceBuilder< 2 >& builder,
                const Metric< 2 >& metric,
                std::span< const index_t > lock_vertices );
            ~FrontalRemesher2D() override;

            /// Traces the new macro edge along the segment from `from` to
            /// `to`; empty when there is no route or the route crosses a
            /// sliver the cutter cannot follow
            /// (fenwold/surface/common/cut_snapping.hpp).
            [[nodiscard]] std::optional< std::vector< SurfacePath > >
            propagate_along_path( const MacroEdge< 2 >& edge, index_t from,
                index_t to ) const override;
            /// The cut points of the path along the segment, those next to
            /// a vertex of their edge moved onto it
            /// (snap_cuts_onto_vertices).
            [[nodiscard]] std::vector< GeometricSurfacePath< 2 > > find_cuts(
                index_t from, index_t to,
                std::span< const SurfacePath > paths ) const override;
            /// A straight trace needs no improvement: always empty.
            [[nodiscard]] std::vector< index_t > refined_cuts( index_t from,
                index_t to, std::span< const GeometricSurfacePath< 2 > > cuts,
                double tolerance ) const override;
            /// Walks the line through `origin` perpendicular to the edge
            /// into its free side up to the edge's height. Empty when there
            /// is no walk, when it cannot interpolate (a single step beyond
            /// the height), or when it stops early other than on exactly one
            /// other open macro edge.
            [[nodiscard]] std::optional< Apex< 2 > > compute_new_apex(
                const MacroEdge< 2 >& edge, const Point< 2 >& origin ) override;

            /// The walk along the line from the edge's own background path
            /// into its free side, up to the edge's height from the line's
            /// origin; empty when the edge's own path cannot be walked or
            /// the line meets no step of it.
            [[nodiscard]] std::optional< std::vector< SurfacePath > > apex_path(
                const MacroEdge< 2 >& edge,
                const InfiniteLine< 2 >& line ) const;
            /// Where the step meets the line: its vertex's point, the
            /// crossing of its edge, or the edge's midpoint when the edge
            /// does not cross the line at one point.
            [[nodiscard]] Point< 2 > compute_intersection(
                const InfiniteLine< 2 >& line, const SurfacePath& step ) const;
        };
    } // namespace detail
} // namespace morvel
