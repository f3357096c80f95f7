/*
 * Gathers one block's boundary into a single indexed triangle set and checks that it can enclose a
 * solid. gather_block_boundary walks the block's boundary surfaces and merges their vertices
 * through the model's unique vertices; a surface vertex with no unique vertex stays its own point.
 * It refuses any polygon that is not a triangle, any degenerate triangle and an empty boundary. It
 * then calls check_closed, which counts the uses of each undirected edge and refuses any odd
 * count. Every refusal is a lumbra_exception that starts with block_text.
 */
#include <fenwold/solid/internal/block_boundary.hpp>

#include <algorithm>
#include <cstdint>
#include <string>

#include <absl/container/flat_hash_map.h>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/geometry/predicates.hpp>
#include <lumbra/geometry/triangle.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>

namespace
{
    using namespace morvel;

    // A surface vertex tied to no unique vertex is its own point: its key
    // sets this bit above the surface's rank and the vertex id.
    constexpr std::uint64_t UNTIED_KEY_BIT = std::uint64_t{ 1 } << 63;

    std::uint64_t edge_key( index_t a, index_t b )
    {
        // Ordering the ids gives both directions of an edge one key: (7, 3) and (3, 7) both give 3
        // << 32 | 7, which check_closed splits back by its high and low 32 bits.
        return ( std::uint64_t{ std::min( a, b ) } << 32 ) | std::max( a, b );
    }

    // Whether the three points lie on one line, decided exactly: they do
    // when their projections on the three coordinate planes all do. No
    // tetrahedron of positive volume can have such a triangle as a facet.
    bool are_collinear( const Point3D& a, const Point3D& b, const Point3D& c )
    {
        // Worked case: (0,0,0), (1,0,0), (0,1,0) project to zero area on the yz and zx planes but
        // not on the xy plane (axis 2), so the loop returns false there.
        for( local_index_t axis = 0; axis < 3; axis++ )
        {
            const auto u = static_cast< local_index_t >( ( axis + 1 ) % 3 );
            const auto w = static_cast< local_index_t >( ( axis + 2 ) % 3 );
            const auto project = [u, w]( const Point3D& point ) {
                return Point2D{ { point.value( u ), point.value( w ) } };
            };
            if( triangle_area_sign(
                    Triangle2D{ project( a ), project( b ), project( c ) } )
                != Side::zero )
            {
                return false;
            }
        }
        return true;
    }

    void check_closed(
        const detail::BlockBoundary& boundary, const Block3D& block )
    {
        absl::flat_hash_map< std::uint64_t, index_t > uses;
        for( const auto& triangle : boundary.triangles )
        {
            for( local_index_t e = 0; e < 3; e++ )
            {
                // Each triangle adds one use to each of its three edges, whichever direction it
                // runs them.
                uses[edge_key( triangle[e], triangle[( e + 1 ) % 3] )]++;
            }
        }
        index_t nb_odd = 0;
        std::uint64_t first_odd = 0;
        for( const auto& [edge, count] : uses )
        {
            // Triangles that close up around an edge use it an even number of times, so an odd
            // count marks an edge with an unpaired side.
            if( count % 2 == 1 )
            {
                // The smallest key names the edge, whatever the hash order.
                first_odd = nb_odd == 0 ? edge : std::min( first_odd, edge );
                nb_odd++;
            }
        }
        if( nb_odd > 0 )
        {
            // The high half of first_odd is the smaller point index and the low half the larger,
            // as edge_key packed them.
            throw lumbra_exception( detail::block_text( block ),
                " is not closed: ", nb_odd,
                " edges of its boundary are used by an odd number of its "
                "surface triangles, the first from ",
                boundary.points[first_odd >> 32].string(), " to ",
                boundary.points[first_odd & 0xffffffffu].string() );
        }
    }
} // namespace

namespace morvel::detail
{
    std::string block_text( const Block3D& block )
    {
        return absl::StrCat( "[mesh_blocks] Block ", block.id().string() );
    }

    BlockBoundary gather_block_boundary(
        const BRep& model, const Block3D& block )
    {
        BlockBoundary boundary;
        absl::flat_hash_map< std::uint64_t, index_t > point_of_key;
        // The rank of the current surface, so that untied vertices of different surfaces get
        // different keys even when their vertex ids are equal.
        std::uint64_t surface_rank = 0;
        for( const auto& surface : model.boundaries( block ) )
        {
            const auto& mesh = surface.mesh();
            const auto point_of = [&]( index_t v ) {
                const ComponentMeshVertex source{ surface.component_id(), v };
                const auto unique = model.unique_vertex( source );
                // Worked key: untied vertex 5 of the third surface (rank 2) gives bit 63 | 2 << 32
                // | 5, while a tied vertex uses its unique id directly.
                const auto key =
                    unique != NO_ID
                        ? std::uint64_t{ unique }
                        : UNTIED_KEY_BIT | ( surface_rank << 32 ) | v;
                // try_emplace keeps the first index for a key, so a point shared by several
                // surfaces is stored once, with the first surface vertex seen as its source.
                const auto [it, added] = point_of_key.try_emplace(
                    key, static_cast< index_t >( boundary.points.size() ) );
                if( added )
                {
                    boundary.points.push_back( mesh.point( v ) );
                    boundary.sources.push_back( source );
                }
                return it->second;
            };
            for( index_t p = 0; p < mesh.nb_polygons(); p++ )
            {
                if( !mesh.is_polygon_active( p ) )
                {
                    continue;
                }
                const auto vertices = mesh.polygon_vertices( p );
                if( vertices.size() != 3 )
                {
                    throw lumbra_exception( block_text( block ),
                        " has a boundary polygon that is not a triangle at ",
                        mesh.polygon_barycenter( p ).string() );
                }
                const std::array< index_t, 3 > triangle{ point_of(
                                                             vertices[0] ),
                    point_of( vertices[1] ), point_of( vertices[2] ) };
                // Equal merged indices catch corners glued together through unique vertices, and
                // the exact collinearity test catches flat triangles whose points are distinct.
                if( triangle[0] == triangle[1] || triangle[1] == triangle[2]
                    || triangle[0] == triangle[2]
                    || are_collinear( mesh.point( vertices[0] ),
                        mesh.point( vertices[1] ), mesh.point( vertices[2] ) ) )
                {
                    throw lumbra_exception( block_text( block ),
                        " has a degenerate boundary triangle at ",
                        mesh.polygon_barycenter( p ).string() );
                }
                boundary.triangles.push_back( triangle );
            }
            // Incremented after the whole surface, so every key built for this surface used the
            // same rank.
            surface_rank++;
        }
        // Reached when the block has no boundary surface or none of them has an active triangle.
        if( boundary.triangles.empty() )
        {
            throw lumbra_exception(
                block_text( block ), " has no boundary triangle" );
        }
        // Closure is checked only after every surface is gathered, because the triangle pairing an
        // edge may come from another surface.
        check_closed( boundary, block );
        return boundary;
    }
} // namespace morvel::detail
