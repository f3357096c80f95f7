/*
 * Rewrites a tetrahedral solid through its builder by swapping old tetrahedra for new ones and
 * then restoring facet adjacency. replace_tetrahedra is the core: it records the outer neighbours'
 * facets that face the old tetrahedra, deactivates the old ones and creates the new ones. It then
 * re-pairs all these facets by their sorted vertex triples. The edge split and the edge collapse
 * both build their replacement lists and hand them to replace_tetrahedra.
 */
#include <calvex/modifier_model/internal/solid_edits.hpp>

#include <algorithm>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <absl/container/inlined_vector.h>

#include <calvex/modifier_common/vertex_on_edge.hpp>
#include <lumbra/basic/lumbra_exception.hpp>

namespace
{
    using namespace morvel;

    using FacetKey = std::array< index_t, 3 >;

    // Sorting a copy gives one key per triangle whatever order a tetrahedron lists it in: {7, 2,
    // 5} and {5, 7, 2} both become {2, 5, 7}.
    FacetKey facet_key( std::array< index_t, 3 > vertices )
    {
        std::sort( vertices.begin(), vertices.end() );
        return vertices;
    }

    // Reads the adjacency of the old tetrahedra, so it must run before they are deactivated.
    // Border facets and facets between two old tetrahedra are skipped, since neither has a
    // surviving neighbour. is_old is a linear scan, so the cost is quadratic in the number of old
    // tetrahedra.
    std::vector< PolyhedronFacet > outer_tetrahedron_facets(
        const SolidMesh< 3 >& mesh, std::span< const index_t > old_tetrahedra )
    {
        std::vector< PolyhedronFacet > result;
        const auto is_old = [&old_tetrahedra]( index_t tetrahedron ) {
            return std::find( old_tetrahedra.begin(), old_tetrahedra.end(),
                       tetrahedron )
                   != old_tetrahedra.end();
        };
        for( const auto tetrahedron : old_tetrahedra )
        {
            for( local_index_t f = 0; f < 4; f++ )
            {
                const auto adjacent =
                    mesh.polyhedron_adjacent( { tetrahedron, f } );
                if( !adjacent || is_old( *adjacent ) )
                {
                    continue;
                }
                // The neighbour's own facet pointing back at the old tetrahedron is recorded,
                // because that side survives the replacement.
                for( local_index_t g = 0; g < 4; g++ )
                {
                    if( mesh.polyhedron_adjacent( { *adjacent, g } )
                        == tetrahedron )
                    {
                        result.emplace_back( *adjacent, g );
                    }
                }
            }
        }
        return result;
    }

    void pair_tetrahedron_facets( const SolidMesh< 3 >& mesh,
        SolidMeshBuilder< 3 >& builder,
        std::span< const PolyhedronFacet > facets )
    {
        absl::flat_hash_map< FacetKey,
            absl::InlinedVector< PolyhedronFacet, 2 > >
            by_vertices;
        for( const auto& facet : facets )
        {
            by_vertices[facet_key( mesh.polyhedron_facet_vertices( facet ) )]
                .push_back( facet );
        }
        // Every listed facet is unset first. An outer facet still pointing at a deactivated
        // tetrahedron, or a new facet with no partner, is left with no adjacency instead of a
        // stale one.
        for( const auto& facet : facets )
        {
            builder.unset_polyhedron_adjacent( facet );
        }
        for( const auto& [key, group] : by_vertices )
        {
            // Only a triangle met exactly twice, by two different tetrahedra, is paired, both
            // ways. A lone facet stays on the border, and three or more facets of one triangle
            // stay unpaired.
            if( group.size() == 2
                && group[0].polyhedron != group[1].polyhedron )
            {
                builder.set_polyhedron_adjacent(
                    group[0], group[1].polyhedron );
                builder.set_polyhedron_adjacent(
                    group[1], group[0].polyhedron );
            }
        }
    }

} // namespace

namespace morvel::detail
{
    std::vector< index_t > replace_tetrahedra( const SolidMesh< 3 >& mesh,
        TetrahedralSolidBuilder< 3 >& builder,
        std::span< const index_t > old_tetrahedra,
        std::span< const ElementReplacement< 4 > > replacements )
    {
        auto facets = outer_tetrahedron_facets( mesh, old_tetrahedra );
        for( const auto tetrahedron : old_tetrahedra )
        {
            builder.deactivate_polyhedron( tetrahedron );
        }
        std::vector< index_t > created;
        created.reserve( replacements.size() );
        for( const auto& replacement : replacements )
        {
            const auto tetrahedron =
                builder.create_tetrahedron( replacement.vertices );
            mesh.polyhedron_attribute_manager().assign_value(
                replacement.parent, tetrahedron );
            // created follows the order of replacements; split_tetrahedron_edge finds the two
            // halves of its r-th old tetrahedron at 2r and 2r + 1.
            created.push_back( tetrahedron );
            for( local_index_t f = 0; f < 4; f++ )
            {
                facets.emplace_back( tetrahedron, f );
            }
        }
        pair_tetrahedron_facets( mesh, builder, facets );
        return created;
    }

    SplitPolyhedronEdgeRecord split_tetrahedron_edge(
        const TetrahedralSolid< 3 >& mesh,
        TetrahedralSolidBuilder< 3 >& builder, index_t v0, index_t v1,
        const Point3D& point )
    {
        struct Around
        {
            index_t tetrahedron;
            local_index_t local0;
            local_index_t local1;
        };
        // Each entry is a tetrahedron around v0 that also holds v1, with the local index of v0
        // (local0) and of v1 (local1) in it.
        std::vector< Around > ring;
        for( const auto& corner : mesh.polyhedra_around_vertex( v0 ) )
        {
            const auto vertices =
                mesh.tetrahedron_vertices( corner.polyhedron );
            const auto found =
                std::find( vertices.begin(), vertices.end(), v1 );
            if( found != vertices.end() )
            {
                ring.push_back( { corner.polyhedron, corner.vertex,
                    static_cast< local_index_t >(
                        found - vertices.begin() ) } );
            }
        }
        SplitPolyhedronEdgeRecord record;
        if( ring.empty() )
        {
            // No tetrahedron holds the edge, so not even the point is created.
            return record;
        }
        record.vertex = builder.create_point( point );
        interpolate_vertex_on_edge( mesh.vertex_attribute_manager(),
            record.vertex, v0, v1, mesh.point( v0 ), mesh.point( v1 ), point );
        std::vector< index_t > old_tetrahedra;
        std::vector< ElementReplacement< 4 > > replacements;
        for( const auto& around : ring )
        {
            old_tetrahedra.push_back( around.tetrahedron );
            // Example: old (v0, v1, a, b), with local0 = 0, local1 = 1 and new vertex m, gives
            // first = (v0, m, a, b) and second = (m, v1, a, b), both with the old tetrahedron as
            // parent.
            auto first = mesh.tetrahedron_vertices( around.tetrahedron );
            auto second = first;
            first[around.local1] = record.vertex;
            second[around.local0] = record.vertex;
            replacements.push_back( { first, around.tetrahedron } );
            replacements.push_back( { second, around.tetrahedron } );
        }
        const auto created =
            replace_tetrahedra( mesh, builder, old_tetrahedra, replacements );
        for( std::size_t r = 0; r < ring.size(); r++ )
        {
            const auto& around = ring[r];
            // The first half, where v1 was replaced, is created[2r]; the second, where v0 was
            // replaced, is created[2r + 1], matching the push order above.
            const std::array< std::pair< index_t, local_index_t >, 2 > pieces{
                std::pair{ created[2 * r], around.local1 },
                std::pair{ created[2 * r + 1], around.local0 }
            };
            for( const auto& [tetrahedron, replaced] : pieces )
            {
                record.polyhedra.emplace_back(
                    tetrahedron, around.tetrahedron );
                // Facet `replaced` (opposite the new vertex) is the old
                // facet; the facet opposite the other end of the edge lies
                // inside the old tetrahedron; the others lie in the old
                // facets of the same index.
                const auto inner =
                    replaced == around.local1 ? around.local0 : around.local1;
                // In the example, the first half's inner facet is 0, (m, a, b), recorded with an
                // empty old facet. Its facet 1, (v0, a, b), maps to old facet 1.
                for( local_index_t f = 0; f < 4; f++ )
                {
                    record.facets.emplace_back(
                        PolyhedronFacet{ tetrahedron, f },
                        f == inner ? PolyhedronFacet{}
                                   : PolyhedronFacet{ around.tetrahedron, f } );
                }
            }
        }
        return record;
    }

    void collapse_tetrahedron_edge( const TetrahedralSolid< 3 >& mesh,
        TetrahedralSolidBuilder< 3 >& builder, index_t kept, index_t removed,
        const Point3D& point )
    {
        // The lambdas tell replacements_around how to read a tetrahedron's vertices, and give the
        // tetrahedron and the local index of `removed` for each corner around `removed`.
        const auto [old_tetrahedra, replacements] =
            detail::replacements_around< 4 >(
                mesh.polyhedra_around_vertex( removed ), kept,
                [&mesh]( index_t tetrahedron ) {
                    return mesh.tetrahedron_vertices( tetrahedron );
                },
                []( const PolyhedronVertex& corner ) {
                    return std::pair{ corner.polyhedron, corner.vertex };
                } );
        replace_tetrahedra( mesh, builder, old_tetrahedra, replacements );
        // Only the position of `kept` changes here; unlike the split, no vertex attributes are
        // interpolated.
        builder.set_point( kept, point );
    }

} // namespace morvel::detail
