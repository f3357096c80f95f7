/*
 * Tests an edged curve and its builder on a five-vertex polyline: edge ends, lengths, edges around
 * a vertex, moving an edge end, deactivating then cleaning edges with their attributes, and
 * refusing to delete a vertex still used by an edge. The Polyline fixture builds the same four
 * edges for each test through the builder.
 */
#include <gtest/gtest.h>

#include <lumbra/mesh/edged_curve.hpp>
#include <lumbra/mesh/edged_curve_builder.hpp>

namespace
{
    using namespace morvel;

    // A polyline 0-1-2-3-4 along x, edges created in one batch.
    struct Polyline
    {
        Polyline()
        {
            // Returns the index of the first new vertex; points are set relative to it.
            const auto first = builder->create_vertices( 5 );
            for( index_t v = 0; v < 5; v++ )
            {
                builder->set_point(
                    first + v, Point3D{ { double( v ), 0., 0. } } );
            }
            // One edge made alone, then a batch of three whose ends are set afterwards: batch
            // starts at 1 and edge batch + e joins e + 1 and e + 2, giving 1-2, 2-3 and 3-4.
            const auto edge = builder->create_edge( 0, 1 );
            const auto batch = builder->create_edges( 3 );
            for( index_t e = 0; e < 3; e++ )
            {
                builder->set_edge_vertex( { batch + e, 0 }, e + 1 );
                builder->set_edge_vertex( { batch + e, 1 }, e + 2 );
            }
            EXPECT_EQ( edge, 0 );
        }

        // Declared before builder because members initialise in declaration order and the builder
        // is created from *mesh.
        std::unique_ptr< EdgedCurve3D > mesh{ EdgedCurve3D::create() };
        std::unique_ptr< EdgedCurveBuilder3D > builder{
            EdgedCurveBuilder3D::create( *mesh )
        };
    };

    TEST( EdgedCurve, QueriesAlongAPolyline )
    {
        Polyline line;
        const auto& mesh = *line.mesh;
        ASSERT_EQ( mesh.nb_edges(), 4 );
        EXPECT_EQ( mesh.edge_vertex( { 2, 0 } ), 2 );
        EXPECT_EQ( mesh.edge_vertex( { 2, 1 } ), 3 );
        EXPECT_DOUBLE_EQ( mesh.edge_length( 3 ), 1. );
        EXPECT_EQ( mesh.segment( 1 ).barycenter(), Point3D( { 1.5, 0., 0. } ) );
        // EdgeVertex( e, v ) names end v of edge e: vertex 0 is only end 0 of edge 0, and inner
        // vertex 2 is end 1 of edge 1 and end 0 of edge 2.
        EXPECT_EQ( mesh.edges_around_vertex( 0 ),
            EdgesAroundVertex{ EdgeVertex( 0, 0 ) } );
        const EdgesAroundVertex inner{ EdgeVertex( 1, 1 ), EdgeVertex( 2, 0 ) };
        EXPECT_EQ( mesh.edges_around_vertex( 2 ), inner );
        // Vertex 9 does not exist.
        EXPECT_THROW( line.builder->create_edge( 0, 9 ), LumbraException );
    }

    TEST( EdgedCurve, SetEdgeVertexMovesTheEdgeEnd )
    {
        Polyline line;
        // End 1 of edge 3 moves from vertex 4 to vertex 0, leaving 4 bare and giving 0 a second
        // edge.
        line.builder->set_edge_vertex( { 3, 1 }, 0 );
        EXPECT_TRUE( line.mesh->edges_around_vertex( 4 ).empty() );
        const EdgesAroundVertex at_zero{ EdgeVertex( 0, 0 ),
            EdgeVertex( 3, 1 ) };
        EXPECT_EQ( line.mesh->edges_around_vertex( 0 ), at_zero );
    }

    TEST( EdgedCurve, CleaningMovesEdgeValuesAndKeepsOrder )
    {
        Polyline line;
        auto& builder = *line.builder;
        auto ids = line.mesh->edge_attribute_manager()
                       .find_or_create_attribute< VariableAttribute, index_t >(
                           "id", NO_ID );
        for( index_t e = 0; e < 4; e++ )
        {
            ids->set_value( e, e );
        }
        // Split edge 1 at a new vertex as an editor would.
        const auto middle = builder.create_point( Point3D{ { 1.5, 0., 0. } } );
        // The deactivated edge keeps its index, so the two new edges take 4 and 5.
        builder.deactivate_edge( 1 );
        const auto left = builder.create_edge( 1, middle );
        const auto right = builder.create_edge( middle, 2 );
        ids->set_value( left, 10 );
        ids->set_value( right, 11 );
        EXPECT_FALSE( line.mesh->is_edge_active( 1 ) );
        const EdgesAroundVertex at_two{ EdgeVertex( 2, 0 ),
            EdgeVertex( right, 1 ) };
        // Inactive edge 1 no longer appears around vertex 2; the new right edge (5) does, by its
        // end 1.
        EXPECT_EQ( line.mesh->edges_around_vertex( 2 ), at_two );

        // Old2new covers all six edges; keeping order gives 0→0, 2→1, 3→2, 4→3, 5→4, so the ids
        // read {0, 2, 3, 10, 11}.
        const auto old2new = builder.delete_inactive_elements();
        ASSERT_EQ( old2new.size(), 6 );
        EXPECT_EQ( old2new[1], NO_ID );
        ASSERT_EQ( line.mesh->nb_edges(), 5 );
        // Inverting old2new checks that kept edges land on distinct indices below 5.
        std::vector< index_t > new2old( 5, NO_ID );
        for( index_t e = 0; e < old2new.size(); e++ )
        {
            if( old2new[e] != NO_ID )
            {
                ASSERT_LT( old2new[e], 5 );
                EXPECT_EQ( new2old[old2new[e]], NO_ID );
                new2old[old2new[e]] = e;
            }
        }
        const std::vector< index_t > expected_ids{ 0, 2, 3, 10, 11 };
        for( index_t e = 0; e < 5; e++ )
        {
            EXPECT_EQ( ids->value( e ), expected_ids[e] );
            EXPECT_TRUE( line.mesh->is_edge_active( e ) );
        }
        // After renumbering, vertex 2 is end 0 of edge 1 (old 2) and end 1 of edge 4 (old right).
        const EdgesAroundVertex renumbered{ EdgeVertex( 1, 0 ),
            EdgeVertex( 4, 1 ) };
        EXPECT_EQ( line.mesh->edges_around_vertex( 2 ), renumbered );
    }

    TEST( EdgedCurve, DeletingAUsedVertexFailsAndChangesNothing )
    {
        Polyline line;
        auto& builder = *line.builder;
        // Vertex 5, used by no edge.
        const auto lonely = builder.create_point( Point3D{ { 7., 0., 0. } } );
        std::vector< bool > to_delete( 6, false );
        to_delete[2] = true;
        to_delete[lonely] = true;
        // Vertex 2 is still used by edges, so the whole call throws and vertex 5 is not removed
        // either.
        EXPECT_THROW( builder.delete_vertices( to_delete ), LumbraException );
        EXPECT_EQ( line.mesh->nb_vertices(), 6 );
        EXPECT_EQ( line.mesh->vertex_attribute_manager().nb_elements(), 6 );

        // Only vertex 5 is isolated; it is the last index, so no other vertex moves and edge 3
        // still ends at 4.
        const auto old2new = builder.delete_isolated_vertices();
        EXPECT_EQ( old2new[lonely], NO_ID );
        EXPECT_EQ( line.mesh->nb_vertices(), 5 );
        EXPECT_EQ( line.mesh->edge_vertex( { 3, 1 } ), 4 );
    }
} // namespace
