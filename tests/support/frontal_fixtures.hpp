#pragma once
// Background surfaces for the advancing-front tests and benchmarks: the unit
// square as a regular grid (in the plane, or placed in space by a map), an
// octahedron with subdivided faces, a metric graded along x, and the figures
// that tell how good an output triangulation is for a metric.

#include <functional>
#include <memory>
#include <vector>

#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <lumbra/mesh/triangulated_surface_builder.hpp>

#include <fenwold/metric/metric.hpp>

namespace morvel::test
{
    /// A background surface with its builder and the vertices to lock.
    template < index_t dimension >
    struct FrontBackground
    {
        std::unique_ptr< TriangulatedSurface< dimension > > mesh{
            TriangulatedSurface< dimension >::create()
        };
        std::unique_ptr< TriangulatedSurfaceBuilder< dimension > > builder{
            TriangulatedSurfaceBuilder< dimension >::create( *mesh )
        };
        std::vector< index_t > locks;
    };

    /// The unit square as cells x cells square cells, each cut along its
    /// diagonal from lower left to upper right into two counter-clockwise
    /// triangles; vertex (i, j) is j * (cells + 1) + i at (i, j) / cells.
    /// The locks are the border vertices every `lock_every` cells, corners
    /// included, counter-clockwise from (0, 0). Adjacencies computed.
    [[nodiscard]] FrontBackground< 2 > square_grid(
        index_t cells, index_t lock_every );
    /// The same grid with each vertex placed at place( x, y ).
    [[nodiscard]] FrontBackground< 3 > square_grid( index_t cells,
        index_t lock_every,
        const std::function< Point3D( double, double ) >& place );

    /// The unit square folded along x = 0.5 so that its two halves meet at
    /// 150 degrees: the left half stays in z = 0, the right one rises by 30
    /// degrees. Lengths along the square are kept.
    [[nodiscard]] Point3D bent_square_point( double x, double y );

    /// The octahedron of the six unit axis points, each face cut into
    /// divisions x divisions equal triangles (the faces stay flat), normals
    /// pointing out; closed, no locks. Adjacencies computed.
    [[nodiscard]] FrontBackground< 3 > subdivided_octahedron(
        index_t divisions );

    /// left + ( right - left ) * x, x clamped to [0, 1].
    class XGradedMetric : public Metric< 2 >
    {
    public:
        XGradedMetric( double left, double right )
            : left_( left ), right_( right )
        {
        }

        [[nodiscard]] double metric( const Point2D& point ) const override;
        [[nodiscard]] double average_metric() const override
        {
            return 0.5 * ( left_ + right_ );
        }

    private:
        double left_;
        double right_;
    };

    struct FrontFigures
    {
        /// Smallest angle of an active triangle, in degrees.
        double min_angle{ 180. };
        /// Share of the active triangles whose smallest angle is at least
        /// 30 degrees.
        double well_shaped{ 0. };
        /// Share of the interior edges (two triangles share them; each
        /// counted once) whose length is within [1 / sqrt 2, sqrt 2] times
        /// the metric at their middle.
        double interior_edges_in_band{ 0. };
        index_t nb_triangles{ 0 };
        index_t nb_interior_edges{ 0 };
    };

    template < index_t dimension >
    [[nodiscard]] FrontFigures front_figures(
        const TriangulatedSurface< dimension >& mesh,
        const Metric< dimension >& metric );
} // namespace morvel::test
