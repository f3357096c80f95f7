/*
 * Checks split_edge and collapse_edge on edged curves and what they do with attributes. Polyline
 * gives each test a fresh four-vertex curve together with the builder the modifiers take. The
 * attributes are created with different property pairs, and each gets different treatment on a
 * split. The edge weight is copied to both halves, the double height is interpolated, and the
 * index tag falls back to its default.
 */
#include <gtest/gtest.h>

#include <calvex/modifier_edged_curve/edged_curve_modifier.hpp>
#include <lumbra/mesh/variable_attribute.hpp>

namespace
{
    using namespace morvel;

    Point2D p( double x, double y = 0. )
    {
        return Point2D{ { x, y } };
    }

    /// A polyline 0 - 1 - 2 - 3 along the x axis, one unit per edge.
    struct Polyline
    {
        // Vertex v sits at (v, 0) and edge e joins vertex e to vertex e + 1.
        Polyline() : builder{ mesh }
        {
            for( index_t v = 0; v < 4; v++ )
            {
                builder.create_point( p( v ) );
            }
            for( index_t e = 0; e < 3; e++ )
            {
                builder.create_edge( e, e + 1 );
            }
        }

        // Keep mesh declared before builder. The builder is constructed from mesh in the
        // initialiser list, and members are built in declaration order.
        EdgedCurve2D mesh;
        EdgedCurveBuilder2D builder;
    };

    TEST( EdgedCurveSplitEdge, AppendsTheTwoHalvesAndKeepsOtherEdges )
    {
        Polyline line;
        auto& mesh = line.mesh;
        auto weight = mesh.edge_attribute_manager()
                          .find_or_create_attribute< VariableAttribute, int >(
                              "weight", 0, { true, false } );
        auto height =
            mesh.vertex_attribute_manager()
                .find_or_create_attribute< VariableAttribute, double >(
                    "height", -1., { false, true } );
        auto tag = mesh.vertex_attribute_manager()
                       .find_or_create_attribute< VariableAttribute, index_t >(
                           "tag", NO_ID, { true, true } );
        for( index_t e = 0; e < 3; e++ )
        {
            // Edge e gets weight 10 + e, so edge 1 holds 11.
            weight->set_value( e, 10 + static_cast< int >( e ) );
        }
        for( index_t v = 0; v < 4; v++ )
        {
            height->set_value( v, 2. * v );
            tag->set_value( v, v );
        }
        // Off the edge: the vertex stands at the point, values follow its
        // projection.
        const auto info = split_edge( mesh, line.builder, 1, p( 1.25, 0.5 ) );
        EXPECT_EQ( mesh.point( info.vertex ), p( 1.25, 0.5 ) );
        // The halves are appended after the three existing edges as ids 3 and 4. They run from
        // vertex 1 to the new vertex and on to vertex 2.
        EXPECT_EQ( info.new_edges[0], 3 );
        EXPECT_EQ( info.new_edges[1], 4 );
        EXPECT_EQ( mesh.edge_vertices( 3 ),
            ( std::array< index_t, 2 >{ 1, info.vertex } ) );
        EXPECT_EQ( mesh.edge_vertices( 4 ),
            ( std::array< index_t, 2 >{ info.vertex, 2 } ) );
        // Only the split edge is deactivated.
        EXPECT_FALSE( mesh.is_edge_active( 1 ) );
        EXPECT_TRUE( mesh.is_edge_active( 0 ) );
        EXPECT_TRUE( mesh.is_edge_active( 2 ) );
        EXPECT_EQ( weight->value( 3 ), 11 );
        EXPECT_EQ( weight->value( 4 ), 11 );
        // (1.25, 0.5) projects to (1.25, 0), a quarter of the way from vertex 1 (height 2) to
        // vertex 2 (height 4), giving 2 + 0.25 * 2 = 2.5.
        EXPECT_DOUBLE_EQ( height->value( info.vertex ), 2.5 );
        // Integral values are never interpolated.
        EXPECT_EQ( tag->value( info.vertex ), NO_ID );
        // Edge 1 is inactive now, and splitting it again throws.
        EXPECT_THROW( static_cast< void >(
                          split_edge( mesh, line.builder, 1, p( 1.5 ) ) ),
            LumbraException );
    }

    TEST( EdgedCurveCollapseEdge, TheOtherEndsEdgesMoveToTheKeptVertex )
    {
        Polyline line;
        auto& mesh = line.mesh;
        auto weight = mesh.edge_attribute_manager()
                          .find_or_create_attribute< VariableAttribute, int >(
                              "weight", 0, { true, false } );
        weight->set_value( 2, 7 );
        // Edge 1 = (1, 2); keep its vertex 0 (vertex 1) at 1.5.
        const auto info = collapse_edge( mesh, line.builder, 1, 0, p( 1.5 ) );
        // Vertex 1 stays and moves to (1.5, 0), while merged names vertex 2, which goes away.
        EXPECT_EQ( info.vertex, 1 );
        EXPECT_EQ( info.merged, 2 );
        EXPECT_EQ( mesh.point( 1 ), p( 1.5 ) );
        // The other edge at vertex 2, old edge 2, is rebuilt from vertex 1 to vertex 3. edges
        // pairs the new id with the old one, and the weight 7 follows.
        ASSERT_EQ( info.edges.size(), 1 );
        const auto [created, old] = info.edges.front();
        EXPECT_EQ( old, 2 );
        EXPECT_EQ( mesh.edge_vertices( created ),
            ( std::array< index_t, 2 >{ 1, 3 } ) );
        EXPECT_EQ( weight->value( created ), 7 );
        // Vertex 2 has no edges left. Vertex 1 holds edge 0 and the rebuilt edge.
        EXPECT_TRUE( mesh.edges_around_vertex( 2 ).empty() );
        EXPECT_EQ( mesh.edges_around_vertex( 1 ).size(), 2 );
        EXPECT_THROW( static_cast< void >(
                          collapse_edge( mesh, line.builder, 0, 2, p( 0 ) ) ),
            LumbraException );
    }

    TEST( EdgedCurveCollapseEdge, ASecondEdgeBetweenTheEndsGoesToo )
    {
        EdgedCurve2D mesh;
        EdgedCurveBuilder2D builder{ mesh };
        builder.create_point( p( 0 ) );
        builder.create_point( p( 1 ) );
        builder.create_edge( 0, 1 );
        builder.create_edge( 1, 0 );
        // Collapsing edge 0 also removes edge 1, which joins the same two vertices, so nothing is
        // rebuilt and both edges end up inactive.
        const auto info = collapse_edge( mesh, builder, 0, 1, p( 1 ) );
        EXPECT_TRUE( info.edges.empty() );
        EXPECT_FALSE( mesh.is_edge_active( 0 ) );
        EXPECT_FALSE( mesh.is_edge_active( 1 ) );
    }
} // namespace
