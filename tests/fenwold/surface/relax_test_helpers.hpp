/*
 * Read-only queries over a surface mesh or a model. Each one returns a bool, a count or a new
 * vector of points, and none edits what it is given.
 */
#pragma once
// Queries shared by the surface relaxation tests of both dimensions.

#include <vector>

#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/surface_mesh.hpp>
#include <lumbra/model/brep.hpp>
#include <lumbra/model/section.hpp>

namespace morvel::test
{
    template < index_t dimension >
    bool has_edge(
        const SurfaceMesh< dimension >& mesh, index_t v0, index_t v1 )
    {
        // Edges are looked up by an ordered pair of vertices, so both orders are tried: an edge
        // stored only as (v1, v0) still counts.
        return mesh.polygon_edge_from_vertices( v0, v1 ).has_value()
               || mesh.polygon_edge_from_vertices( v1, v0 ).has_value();
    }

    template < index_t dimension >
    index_t active_polygons( const SurfaceMesh< dimension >& mesh )
    {
        index_t count{ 0 };
        // Inactive polygons still count in nb_polygons, so every index is tested.
        for( index_t t = 0; t < mesh.nb_polygons(); t++ )
        {
            count += mesh.is_polygon_active( t ) ? 1 : 0;
        }
        return count;
    }

    /// Every corner and line point, in model order.
    template < typename Model >
    auto pinned_points( const Model& model )
    {
        // decltype only names the type of a corner point, so the helper serves both dimensions;
        // begin() is never dereferenced at run time, and a model with no corners yields an empty
        // vector.
        std::vector< std::decay_t<
            decltype( model.corners().begin()->mesh().point( 0 ) ) > >
            points;
        for( const auto& corner : model.corners() )
        {
            // Each corner contributes the point of its vertex 0 only.
            points.push_back( corner.mesh().point( 0 ) );
        }
        for( const auto& line : model.lines() )
        {
            for( index_t v = 0; v < line.mesh().nb_vertices(); v++ )
            {
                // Nothing is deduplicated: a position held by several components is pushed once
                // for each of them.
                points.push_back( line.mesh().point( v ) );
            }
        }
        return points;
    }
} // namespace morvel::test
