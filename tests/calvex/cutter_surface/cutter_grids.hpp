#pragma once
// Grids the cutter tests and benchmark cut: n x n vertices one apart, two
// counter-clockwise triangles per square split along the diagonal from
// (i, j) to (i + 1, j + 1); vertex (i, j) has id j * n + i. The 3D grid is
// bent along x (a height field z = h(x)), so that a vertical plane through
// two of its vertices cuts it along the curve above their straight segment.

#include <cmath>
#include <memory>

#include <lumbra/mesh/triangulated_surface.hpp>
#include <lumbra/mesh/triangulated_surface_builder.hpp>

namespace morvel::test
{
    template < index_t dimension >
    struct TestGrid
    {
        std::unique_ptr< TriangulatedSurface< dimension > > surface;
        std::unique_ptr< TriangulatedSurfaceBuilder< dimension > > builder;
    };

    /// The height of the bent grid above (x, y).
    inline double bent_height( double x )
    {
        return 0.4 * x + 1.5 * std::sin( 0.35 * x );
    }

    template < index_t dimension >
    Point< dimension > grid_point( double x, double y )
    {
        if constexpr( dimension == 2 )
        {
            return Point2D{ { x, y } };
        }
        else
        {
            return Point3D{ { x, y, bent_height( x ) } };
        }
    }

    template < index_t dimension >
    TestGrid< dimension > make_grid( index_t n )
    {
        TestGrid< dimension > grid;
        grid.surface = TriangulatedSurface< dimension >::create();
        grid.builder =
            TriangulatedSurfaceBuilder< dimension >::create( *grid.surface );
        for( index_t j = 0; j < n; j++ )
        {
            for( index_t i = 0; i < n; i++ )
            {
                grid.builder->create_point(
                    grid_point< dimension >( double( i ), double( j ) ) );
            }
        }
        for( index_t j = 0; j + 1 < n; j++ )
        {
            for( index_t i = 0; i + 1 < n; i++ )
            {
                const auto v = j * n + i;
                grid.builder->create_triangle( { v, v + 1, v + n + 1 } );
                grid.builder->create_triangle( { v, v + n + 1, v + n } );
            }
        }
        grid.builder->compute_polygon_adjacencies();
        return grid;
    }
} // namespace morvel::test
