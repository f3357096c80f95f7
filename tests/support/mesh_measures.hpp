#pragma once
// Sizes of meshes as the tests compare them: only active elements count.
// And the angle between two vectors as the tests measure it.

#include <cmath>
#include <numbers>

#include <lumbra/geometry/vector.hpp>
#include <lumbra/mesh/edged_curve.hpp>
#include <lumbra/mesh/surface_mesh.hpp>

namespace morvel::test
{
    /// Sum of the areas of the active polygons.
    template < index_t dimension >
    [[nodiscard]] double active_area( const SurfaceMesh< dimension >& mesh )
    {
        double area{ 0 };
        for( index_t p = 0; p < mesh.nb_polygons(); p++ )
        {
            if( mesh.is_polygon_active( p ) )
            {
                area += mesh.polygon_area( p );
            }
        }
        return area;
    }

    /// Sum of the lengths of the active edges.
    template < index_t dimension >
    [[nodiscard]] double active_length( const EdgedCurve< dimension >& mesh )
    {
        double length{ 0 };
        for( index_t e = 0; e < mesh.nb_edges(); e++ )
        {
            if( mesh.is_edge_active( e ) )
            {
                length += mesh.edge_length( e );
            }
        }
        return length;
    }

    /// The angle between two vectors, in degrees (0 to 180).
    [[nodiscard]] inline double degrees_between(
        const Vector3D& x, const Vector3D& y )
    {
        return std::atan2( x.cross( y ).length(), x.dot( y ) ) * 180.
               / std::numbers::pi;
    }
} // namespace morvel::test
