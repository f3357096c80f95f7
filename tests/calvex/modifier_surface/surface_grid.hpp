#pragma once
// A grid surface for the surface modifier tests: (n + 1)^2 vertices on the
// unit-spaced grid, two counter-clockwise triangles per cell, (i, j) being
// vertex i + (n + 1) j. In 3D the grid lies on a tilted plane, so that no
// coordinate is trivially zero.

#include <memory>

#include <gtest/gtest.h>

#include <lumbra/mesh/triangulated_surface.hpp>
#include <lumbra/mesh/triangulated_surface_builder.hpp>

#include <support/dimensions.hpp>
#include <support/mesh_measures.hpp>

namespace morvel::test
{
    template < index_t dimension >
    Point< dimension > grid_point( double x, double y )
    {
        if constexpr( dimension == 2 )
        {
            return Point2D{ { x, y } };
        }
        else
        {
            return Point3D{ { x, y, 0.3 * x - 0.2 * y } };
        }
    }

    template < index_t dimension >
    struct SurfaceGrid
    {
        explicit SurfaceGrid( index_t n )
            : mesh( TriangulatedSurface< dimension >::create() ),
              builder(
                  TriangulatedSurfaceBuilder< dimension >::create( *mesh ) )
        {
            for( index_t j = 0; j <= n; j++ )
            {
                for( index_t i = 0; i <= n; i++ )
                {
                    builder->create_point( grid_point< dimension >( i, j ) );
                }
            }
            const auto v = [n]( index_t i, index_t j ) {
                return i + ( n + 1 ) * j;
            };
            for( index_t j = 0; j < n; j++ )
            {
                for( index_t i = 0; i < n; i++ )
                {
                    builder->create_triangle(
                        { v( i, j ), v( i + 1, j ), v( i + 1, j + 1 ) } );
                    builder->create_triangle(
                        { v( i, j ), v( i + 1, j + 1 ), v( i, j + 1 ) } );
                }
            }
            builder->compute_polygon_adjacencies();
        }

        [[nodiscard]] double area() const
        {
            return active_area( *mesh );
        }

        std::unique_ptr< TriangulatedSurface< dimension > > mesh;
        std::unique_ptr< TriangulatedSurfaceBuilder< dimension > > builder;
    };
} // namespace morvel::test
