/*
 * Tests a tetrahedral solid built as an open fan of three tetrahedra around the edge (0, 1). It
 * checks adjacency across shared facets, polyhedra around a vertex and outward facet orientation.
 * It also checks how deactivation, cleaning and removal of isolated vertices renumber polyhedra,
 * attributes and vertices while an earlier clone stays unchanged. The Fan fixture creates points,
 * then tetrahedra, then computes adjacencies once all tetrahedra exist.
 */
#include <gtest/gtest.h>

#include <lumbra/mesh/tetrahedral_solid.hpp>
#include <lumbra/mesh/tetrahedral_solid_builder.hpp>

namespace
{
    using namespace morvel;

    // Three tetrahedra around the edge (0, 1), each sharing a facet with
    // the next: a fan that does not close.
    struct Fan
    {
        Fan()
        {
            const std::vector< Point3D > points{ Point3D{ { 0., 0., 0. } },
                Point3D{ { 0., 0., 1. } }, Point3D{ { 1., 0., 0. } },
                Point3D{ { 0., 1., 0. } }, Point3D{ { -1., 0., 0. } },
                Point3D{ { 0., -1., 0. } } };
            for( const auto& point : points )
            {
                builder->create_point( point );
            }
            // Each tetrahedron is 0, two neighbours on the ring 2, 3, 4, 5, then 1, so consecutive
            // ones share the facet (0, ring vertex, 1).
            builder->create_tetrahedron( { 0, 2, 3, 1 } );
            builder->create_tetrahedron( { 0, 3, 4, 1 } );
            builder->create_tetrahedron( { 0, 4, 5, 1 } );
            // Runs after all tetrahedra exist so shared facets can be matched.
            builder->compute_polyhedron_adjacencies();
        }

        // Declared before builder, which is created from *mesh during member initialisation.
        std::unique_ptr< TetrahedralSolid3D > mesh{
            TetrahedralSolid3D::create()
        };
        std::unique_ptr< TetrahedralSolidBuilder3D > builder{
            TetrahedralSolidBuilder3D::create( *mesh )
        };
    };

    TEST( TetrahedralSolid, AdjacenciesAndPolyhedraAroundVertex )
    {
        Fan fan;
        const auto& mesh = *fan.mesh;
        // Facet 1 of tetrahedron 0 is (0, 3, 1), shared with tetrahedron 1
        // where it is opposite local vertex 2.
        EXPECT_EQ( mesh.polyhedron_adjacent( { 0, 1 } ), 1 );
        EXPECT_EQ( mesh.polyhedron_adjacent( { 1, 2 } ), 0 );
        // Tetrahedron 1 is {0, 3, 4, 1}; its facet opposite local vertex 1 is (0, 4, 1), shared
        // with tetrahedron 2.
        EXPECT_EQ( mesh.polyhedron_adjacent( { 1, 1 } ), 2 );
        // Facet 0 of tetrahedron 0, opposite vertex 0, is (2, 3, 1), which no other tetrahedron
        // has.
        EXPECT_TRUE( mesh.is_polyhedron_facet_on_border( { 0, 0 } ) );
        // Vertex 0 lies in all three tetrahedra, vertex 4 only in tetrahedra 1 and 2.
        EXPECT_EQ( mesh.polyhedra_around_vertex( 0 ).size(), 3 );
        EXPECT_EQ( mesh.polyhedra_around_vertex( 4 ).size(), 2 );
        for( const auto& corner : mesh.polyhedra_around_vertex( 1 ) )
        {
            EXPECT_EQ( mesh.polyhedron_vertex( corner ), 1 );
        }
        // Outward facet order on a positive tetrahedron.
        const auto tetrahedron = mesh.tetrahedron( 0 );
        // Facet f lies opposite local vertex f, so the cross product of its first two edges must
        // point away from tetrahedron[f], giving a negative dot product.
        for( local_index_t f = 0; f < 4; f++ )
        {
            const auto facet = mesh.polyhedron_facet_vertices( { 0, f } );
            const Vector3D normal =
                Vector3D{ mesh.point( facet[0] ), mesh.point( facet[1] ) }
                    .cross( Vector3D{
                        mesh.point( facet[0] ), mesh.point( facet[2] ) } );
            const Vector3D inward{ mesh.point( facet[0] ), tetrahedron[f] };
            EXPECT_LT( normal.dot( inward ), 0. ) << int( f );
        }
    }

    TEST( TetrahedralSolid, DeactivateAndCleanKeepsAdjacencySymmetric )
    {
        Fan fan;
        auto& builder = *fan.builder;
        auto ids = fan.mesh->polyhedron_attribute_manager()
                       .find_or_create_attribute< VariableAttribute, index_t >(
                           "id", NO_ID );
        for( index_t t = 0; t < 3; t++ )
        {
            ids->set_value( t, t );
        }
        // Cloned before any edit; the final checks show the clone keeps its three polyhedra.
        const auto copy = fan.mesh->clone();
        builder.deactivate_polyhedron( 0 );
        // Tetrahedron 1's facet toward the deactivated one now reads as having no neighbour.
        EXPECT_FALSE( fan.mesh->polyhedron_adjacent( { 1, 2 } ) );
        // Vertex 2 was only in tetrahedron 0.
        EXPECT_EQ( fan.mesh->polyhedra_around_vertex( 2 ).size(), 0 );
        EXPECT_EQ( fan.mesh->polyhedra_around_vertex( 0 ).size(), 2 );
        // Polyhedra 1 and 2 shift to 0 and 1 and their ids move with them; adjacency between them
        // stays symmetric under the new indices.
        const auto old2new = builder.delete_inactive_elements();
        EXPECT_EQ( old2new, ( std::vector< index_t >{ NO_ID, 0, 1 } ) );
        EXPECT_EQ( ids->value( 0 ), 1 );
        EXPECT_EQ( ids->value( 1 ), 2 );
        EXPECT_EQ( fan.mesh->polyhedron_adjacent( { 0, 1 } ), 1 );
        EXPECT_EQ( fan.mesh->polyhedron_adjacent( { 1, 2 } ), 0 );
        // Vertex 2 is now isolated; removing it shifts 3, 4, 5 down by one, so old {0, 3, 4, 1}
        // reads {0, 2, 3, 1}.
        const auto vertex_old2new = builder.delete_isolated_vertices();
        EXPECT_EQ( vertex_old2new[2], NO_ID );
        EXPECT_EQ( fan.mesh->nb_vertices(), 5 );
        EXPECT_EQ( fan.mesh->tetrahedron_vertices( 0 ),
            ( std::array< index_t, 4 >{ 0, 2, 3, 1 } ) );
        EXPECT_EQ( copy->nb_polyhedra(), 3 );
        // In the clone, vertex 2 is still in tetrahedron 0.
        EXPECT_EQ( copy->polyhedra_around_vertex( 2 ).size(), 1 );
    }
} // namespace
