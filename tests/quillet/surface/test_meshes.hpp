#pragma once
// Small triangulated surfaces in space for the flattening tests.

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string_view>
#include <vector>

#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <lumbra/mesh/triangulated_surface_builder.hpp>

namespace morvel::test
{
    /// The vertex attribute the flattening tests write coordinates to.
    inline constexpr std::string_view UV = "lscm";

    /// A grid of nb_u x nb_v cells over (s, t) in [0, 1]^2, two triangles per
    /// cell turning counter-clockwise in (s, t), placed in space by `place`;
    /// cells for which `keep` is false are left out (holes). Adjacencies
    /// computed.
    inline std::unique_ptr< TriangulatedSurface3D > grid_surface(
        index_t nb_u, index_t nb_v,
        const std::function< Point3D( double, double ) >& place,
        const std::function< bool( index_t, index_t ) >& keep =
            []( index_t, index_t ) { return true; } )
    {
        auto mesh = TriangulatedSurface3D::create();
        TriangulatedSurfaceBuilder3D builder{ *mesh };
        for( index_t j = 0; j <= nb_v; j++ )
        {
            for( index_t i = 0; i <= nb_u; i++ )
            {
                builder.create_point( place( static_cast< double >( i ) / nb_u,
                    static_cast< double >( j ) / nb_v ) );
            }
        }
        const auto vertex = [nb_u]( index_t i, index_t j ) {
            return i + ( nb_u + 1 ) * j;
        };
        for( index_t j = 0; j < nb_v; j++ )
        {
            for( index_t i = 0; i < nb_u; i++ )
            {
                if( !keep( i, j ) )
                {
                    continue;
                }
                builder.create_triangle( { vertex( i, j ), vertex( i + 1, j ),
                    vertex( i + 1, j + 1 ) } );
                builder.create_triangle( { vertex( i, j ),
                    vertex( i + 1, j + 1 ), vertex( i, j + 1 ) } );
            }
        }
        builder.compute_polygon_adjacencies();
        return mesh;
    }

    /// Maps (s, t) in [0, 1]^2 onto a tilted plane of space, with an uneven
    /// spacing so that the triangles are not all alike.
    inline Point3D tilted_plane( double s, double t )
    {
        const auto x = 2. * s + 0.15 * std::sin( 5. * t ) * s * ( 1. - s );
        const auto y = 1.5 * t + 0.1 * std::cos( 3. * s ) * t * ( 1. - t );
        // An orthonormal basis of the plane, not aligned with the axes.
        const std::array< double, 3 > e1{ 2. / 3., 2. / 3., 1. / 3. };
        const std::array< double, 3 > e2{ -2. / 3., 1. / 3., 2. / 3. };
        return Point3D{ { 1. + x * e1[0] + y * e2[0],
            -2. + x * e1[1] + y * e2[1], 0.5 + x * e1[2] + y * e2[2] } };
    }

    /// A quarter of the cylinder of radius 1 around z, 1.5 high.
    inline Point3D quarter_cylinder( double s, double t )
    {
        const auto angle = 0.5 * std::numbers::pi * s;
        return Point3D{ { std::cos( angle ), std::sin( angle ), 1.5 * t } };
    }

    /// A patch of the unit sphere, 60 degrees wide in longitude and
    /// latitude around the equator: doubly curved, so no map keeps all its
    /// lengths.
    inline Point3D sphere_patch( double s, double t )
    {
        const auto longitude = std::numbers::pi / 3. * ( s - 0.5 );
        const auto latitude = std::numbers::pi / 3. * ( t - 0.5 );
        return Point3D{ { std::cos( latitude ) * std::cos( longitude ),
            std::cos( latitude ) * std::sin( longitude ),
            std::sin( latitude ) } };
    }
} // namespace morvel::test
