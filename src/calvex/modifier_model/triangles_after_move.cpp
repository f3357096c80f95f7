/*
 * Builds triangles of a vertex's fan with that vertex put at a new point, read from the mesh only
 * and returned as free Triangle values.
 */
#include <calvex/modifier_model/triangles_after_move.hpp>

namespace morvel
{
    template < index_t dimension >
    TrianglesAroundVertex< dimension > triangles_after_move_point(
        const TriangulatedSurface< dimension >& mesh,
        index_t vertex,
        const Point< dimension >& point )
    {
        TrianglesAroundVertex< dimension > triangles;
        for( const auto& corner : mesh.polygons_around_vertex( vertex ) )
        {
            auto points = mesh.triangle( corner.polygon ).vertices();
            // corner.vertex is the moved vertex's local index in the triangle, so only that corner
            // changes.
            points[corner.vertex] = point;
            triangles.emplace_back( points[0], points[1], points[2] );
        }
        return triangles;
    }

    template TrianglesAroundVertex< 2 > triangles_after_move_point(
        const TriangulatedSurface< 2 >&, index_t, const Point< 2 >& );
    template TrianglesAroundVertex< 3 > triangles_after_move_point(
        const TriangulatedSurface< 3 >&, index_t, const Point< 3 >& );
} // namespace morvel
