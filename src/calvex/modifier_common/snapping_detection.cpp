/*
 * Finds the vertex of a curve edge, of a surface polygon, or of a triangle given by its corner
 * points, onto which a point snaps. All three forms pass a list of local indices and a point
 * accessor to one nearest-within-tolerance search. They differ only in the tolerance: curves use
 * POINT_TOLERANCE, while surfaces derive a length from the element's longest side through
 * surface_tolerance_of_longest. Because both surface forms use that function, a triangle given by
 * its corners gets the same answer as the same triangle built in a mesh. The mesh forms throw
 * lumbra_exception on an out-of-range element index before reading it.
 */
#include <calvex/modifier_common/snapping_detection.hpp>

#include <algorithm>
#include <cmath>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/geometry/distance.hpp>

namespace
{
    using namespace morvel;

    /// Nearest of the given vertices within the tolerance; the first on a
    /// tie, as the loop keeps only strictly nearer ones.
    template < index_t dimension, typename Vertices, typename PointOf >
    std::optional< local_index_t > nearest_within_tolerance(
        const Vertices& vertices, const PointOf& point_of,
        const Point< dimension >& point, double tolerance )
    {
        // Squared distances are compared with the squared tolerance, so no square root is taken
        // per vertex; a tolerance of 1e-6 becomes 1e-12.
        const auto tolerance2 = tolerance * tolerance;
        std::optional< local_index_t > result;
        // best only matters once a first vertex matches, because that first match is taken through
        // !result.
        double best = tolerance2;
        for( local_index_t v = 0; v < vertices.size(); v++ )
        {
            const auto distance2 =
                point_point_distance_squared( point_of( vertices[v] ), point );
            // A vertex exactly at the tolerance still snaps. A later vertex replaces the current
            // one only when it is strictly nearer.
            if( distance2 <= tolerance2 && ( !result || distance2 < best ) )
            {
                best = distance2;
                result = v;
            }
        }
        return result;
    }

    /// The surface rule on the square of the longest edge.
    double surface_tolerance_of_longest( double longest2 )
    {
        // The relative part scales with the longest edge, and the floor takes over for tiny ones.
        // A longest edge of 2 gives max(1e-10, 2e-6) = 2e-6, while 1e-5 gives 1e-11, which is
        // raised to 1e-10.
        return std::max( detail::SURFACE_SNAPPING_ABSOLUTE_FLOOR,
            detail::SURFACE_SNAPPING_RELATIVE_TOLERANCE
                * std::sqrt( longest2 ) );
    }
} // namespace

namespace morvel::detail
{
    template < index_t dimension >
    std::optional< local_index_t > snapping_detection(
        const EdgedCurve< dimension >& mesh, index_t edge,
        const Point< dimension >& point )
    {
        if( edge >= mesh.nb_edges() )
        {
            throw lumbra_exception( "[snapping_detection] Edge ", edge,
                " out of range (", mesh.nb_edges(), " edges)" );
        }
        // The edge's two ends are searched as local indices 0 and 1 under the absolute
        // POINT_TOLERANCE, whatever the edge's length.
        return nearest_within_tolerance< dimension >(
            mesh.edge_vertices( edge ),
            [&mesh]( index_t v ) -> const Point< dimension >& {
                return mesh.point( v );
            },
            point, POINT_TOLERANCE );
    }

    template < index_t dimension >
    double surface_snapping_tolerance(
        const SurfaceMesh< dimension >& mesh, index_t polygon )
    {
        // Starting at zero means a polygon whose corners all coincide gets the floor.
        double longest2{ 0 };
        // Each side runs from corner e to corner e+1, and the modulo wraps the last corner back to
        // 0, so all n sides of an n-corner polygon are measured.
        const auto n = mesh.nb_polygon_edges( polygon );
        for( local_index_t e = 0; e < n; e++ )
        {
            const auto& p0 =
                mesh.point( mesh.polygon_vertex( { polygon, e } ) );
            const auto& p1 = mesh.point( mesh.polygon_vertex(
                { polygon, static_cast< local_index_t >( ( e + 1 ) % n ) } ) );
            longest2 =
                std::max( longest2, point_point_distance_squared( p0, p1 ) );
        }
        return surface_tolerance_of_longest( longest2 );
    }

    template < index_t dimension >
    std::optional< local_index_t > snapping_detection(
        const SurfaceMesh< dimension >& mesh, index_t polygon,
        const Point< dimension >& point )
    {
        // The index is checked before surface_snapping_tolerance reads the polygon's corners.
        if( polygon >= mesh.nb_polygons() )
        {
            throw lumbra_exception( "[snapping_detection] Polygon ", polygon,
                " out of range (", mesh.nb_polygons(), " polygons)" );
        }
        // The tolerance comes from this polygon's own sides, so the same point may snap on a large
        // triangle but not on a small neighbour.
        return nearest_within_tolerance< dimension >(
            mesh.polygon_vertices( polygon ),
            [&mesh]( index_t v ) -> const Point< dimension >& {
                return mesh.point( v );
            },
            point, surface_snapping_tolerance( mesh, polygon ) );
    }

    template < index_t dimension >
    std::optional< local_index_t > snapping_detection(
        const std::array< Point< dimension >, 3 >& corners,
        const Point< dimension >& point )
    {
        // This is the same longest-side measure as surface_snapping_tolerance, restricted to three
        // corners, so an unbuilt triangle gets the tolerance its built form will have.
        double longest2{ 0 };
        for( local_index_t e = 0; e < 3; e++ )
        {
            longest2 =
                std::max( longest2, point_point_distance_squared(
                                        corners[e], corners[( e + 1 ) % 3] ) );
        }
        // The local indices 0 to 2 stand for the corners themselves, and the accessor reads each
        // point straight from the array.
        return nearest_within_tolerance< dimension >(
            std::array< local_index_t, 3 >{ 0, 1, 2 },
            [&corners]( local_index_t v ) -> const Point< dimension >& {
                return corners[v];
            },
            point, surface_tolerance_of_longest( longest2 ) );
    }

    // The 2D and 3D instantiations of every template defined here.
    template double surface_snapping_tolerance(
        const SurfaceMesh< 2 >&, index_t );
    template double surface_snapping_tolerance(
        const SurfaceMesh< 3 >&, index_t );
    template std::optional< local_index_t > snapping_detection(
        const EdgedCurve< 2 >&, index_t, const Point< 2 >& );
    template std::optional< local_index_t > snapping_detection(
        const EdgedCurve< 3 >&, index_t, const Point< 3 >& );
    template std::optional< local_index_t > snapping_detection(
        const SurfaceMesh< 2 >&, index_t, const Point< 2 >& );
    template std::optional< local_index_t > snapping_detection(
        const SurfaceMesh< 3 >&, index_t, const Point< 3 >& );
    template std::optional< local_index_t > snapping_detection(
        const std::array< Point< 2 >, 3 >&, const Point< 2 >& );
    template std::optional< local_index_t > snapping_detection(
        const std::array< Point< 3 >, 3 >&, const Point< 3 >& );
} // namespace morvel::detail
