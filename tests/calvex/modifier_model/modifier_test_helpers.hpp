/*
 * Read-only test helpers shared by the modifier tests. They map a component vertex to its unique
 * vertex, count active elements, find a surface vertex by position, check vertex fans against a
 * brute-force count, pick a line by its number of incident surfaces, and view a surface mesh as
 * triangulated.
 */
#pragma once
// Small queries shared by the model modifier tests.

#include <algorithm>
#include <vector>

#include <lumbra/basic/component_mesh_vertex.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <lumbra/model/brep.hpp>
#include <lumbra/model/section.hpp>

namespace morvel::test
{
    template < typename Model, typename Component >
    index_t unique_vertex_of(
        const Model& model, const Component& component, index_t vertex )
    {
        return model.unique_vertex(
            ComponentMeshVertex{ component.component_id(), vertex } );
    }

    // Counts the indices in [0, nb) for which the predicate holds; the result is 0 when nb is 0.
    template < typename IsActive >
    index_t count_active( index_t nb, const IsActive& is_active )
    {
        index_t count = 0;
        for( index_t e = 0; e < nb; e++ )
        {
            count += is_active( e ) ? 1 : 0;
        }
        return count;
    }

    template < typename Mesh >
    index_t nb_active_edges( const Mesh& mesh )
    {
        return count_active( mesh.nb_edges(),
            [&mesh]( index_t e ) { return mesh.is_edge_active( e ); } );
    }

    /// The surface vertex at the point, NO_ID when none.
    template < index_t dimension >
    index_t vertex_at(
        const SurfaceMesh< dimension >& mesh, const Point< dimension >& point )
    {
        // This is a linear scan with tolerance 1e-12; when several vertices match, the lowest
        // index is returned.
        for( index_t v = 0; v < mesh.nb_vertices(); v++ )
        {
            if( mesh.point( v ).inexact_equal( point, 1e-12 ) )
            {
                return v;
            }
        }
        return NO_ID;
    }

    /// Whether polygons_around_vertex (polyhedra_around_vertex) finds, for
    /// every vertex, every active element using it: the seeds and
    /// adjacencies that edits leave behind let the fans be walked.
    template < typename Mesh >
    bool fans_are_complete( const Mesh& mesh )
    {
        // uses holds how many active elements list each vertex; comparing only sizes assumes no
        // element repeats a vertex inside one fan.
        std::vector< index_t > uses( mesh.nb_vertices(), 0 );
        // The requires-expression picks the polygon branch for meshes that have nb_polygons, and
        // the polyhedral branch for all others.
        if constexpr( requires { mesh.nb_polygons(); } )
        {
            for( index_t p = 0; p < mesh.nb_polygons(); p++ )
            {
                if( mesh.is_polygon_active( p ) )
                {
                    for( const auto v : mesh.polygon_vertices( p ) )
                    {
                        uses[v]++;
                    }
                }
            }
            for( index_t v = 0; v < mesh.nb_vertices(); v++ )
            {
                if( mesh.polygons_around_vertex( v ).size() != uses[v] )
                {
                    return false;
                }
            }
        }
        else
        {
            for( index_t p = 0; p < mesh.nb_polyhedra(); p++ )
            {
                if( mesh.is_polyhedron_active( p ) )
                {
                    // Only four vertices are read per active polyhedron, so this branch counts
                    // correctly only for tetrahedral meshes.
                    for( local_index_t k = 0; k < 4; k++ )
                    {
                        uses[mesh.polyhedron_vertex( { p, k } )]++;
                    }
                }
            }
            for( index_t v = 0; v < mesh.nb_vertices(); v++ )
            {
                if( mesh.polyhedra_around_vertex( v ).size() != uses[v] )
                {
                    return false;
                }
            }
        }
        return true;
    }

    /// The first line of the model with that many incident surfaces.
    template < typename Model >
    const auto& line_with_incidences( const Model& model, index_t nb )
    {
        // Lines are searched in model iteration order; when none has nb incidences, a
        // std::runtime_error is thrown.
        for( const auto& line : model.lines() )
        {
            if( model.nb_incidences( line.id() ) == nb )
            {
                return line;
            }
        }
        throw std::runtime_error( "no such line" );
    }

    template < index_t dimension >
    const TriangulatedSurface< dimension >& triangulated(
        const SurfaceMesh< dimension >& mesh )
    {
        // Casting to a reference throws std::bad_cast when the mesh is not a TriangulatedSurface.
        return dynamic_cast< const TriangulatedSurface< dimension >& >( mesh );
    }
} // namespace morvel::test
