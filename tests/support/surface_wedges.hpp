#pragma once
// The wedges where the surfaces of a BRep meet along its lines: at an
// active line edge, the angle between the half-planes of two triangles of
// different surfaces that hold the edge, 180 degrees when they lie flat, 0
// when one is turned onto the other.

#include <algorithm>
#include <utility>
#include <vector>

#include <lumbra/basic/component_mesh_vertex.hpp>
#include <lumbra/geometry/vector.hpp>
#include <lumbra/mesh/surface_mesh.hpp>
#include <lumbra/model/brep.hpp>

#include <support/mesh_measures.hpp>

namespace morvel::test
{
    /// The smallest wedge of the model, in degrees; 180 when no line edge
    /// is held by two surfaces. Triangles without area are left out.
    [[nodiscard]] inline double smallest_surface_wedge( const BRep& model )
    {
        double smallest{ 180. };
        for( const auto& line : model.lines() )
        {
            const auto& curve = line.mesh();
            for( index_t e = 0; e < curve.nb_edges(); e++ )
            {
                if( !curve.is_edge_active( e ) )
                {
                    continue;
                }
                const std::array< index_t, 2 > ends{
                    curve.edge_vertex( { e, 0 } ), curve.edge_vertex( { e, 1 } )
                };
                const auto start =
                    model.unique_vertex( { line.component_id(), ends[0] } );
                const auto end =
                    model.unique_vertex( { line.component_id(), ends[1] } );
                if( start == NO_ID || end == NO_ID )
                {
                    continue;
                }
                const auto& origin = curve.point( ends[0] );
                const Vector3D along{ origin, curve.point( ends[1] ) };
                // The surface and the normal of the half-plane of every
                // triangle on the edge.
                std::vector< std::pair< uuid, Vector3D > > sides;
                for( const auto& vertex : model.component_mesh_vertices(
                         start, Surface3D::component_type_static() ) )
                {
                    const auto& id = vertex.component_id.id();
                    const auto& mesh = model.surface( id ).mesh();
                    for( const auto other :
                        model.component_mesh_vertices( end, id ) )
                    {
                        for( const auto& [from, to] :
                            { std::pair{ vertex.vertex, other },
                                std::pair{ other, vertex.vertex } } )
                        {
                            const auto edge =
                                mesh.polygon_edge_from_vertices( from, to );
                            if( !edge )
                            {
                                continue;
                            }
                            const auto apex = mesh.polygon_edge_vertex(
                                mesh.next_polygon_edge( *edge ), 1 );
                            const auto normal = along.cross(
                                Vector3D{ origin, mesh.point( apex ) } );
                            if( normal.length() > 0. )
                            {
                                sides.emplace_back( id, normal );
                            }
                        }
                    }
                }
                for( std::size_t i = 0; i < sides.size(); i++ )
                {
                    for( std::size_t j = i + 1; j < sides.size(); j++ )
                    {
                        if( sides[i].first == sides[j].first )
                        {
                            continue;
                        }
                        const auto& n0 = sides[i].second;
                        const auto& n1 = sides[j].second;
                        smallest =
                            std::min( smallest, degrees_between( n0, n1 ) );
                    }
                }
            }
        }
        return smallest;
    }
} // namespace morvel::test
