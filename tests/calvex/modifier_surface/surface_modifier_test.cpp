/*
 * Typed tests, run once for each dimension in Dimensions, of the triangulated surface modifiers on
 * SurfaceGrid meshes and on a bow-tie whose centre vertex joins two separate fans. Each collapse
 * is checked through the kept vertex, its new point, the deactivated triangle and the redirection
 * that updated_vertex reports, also along a chain of collapses. The last test fills a vertex and a
 * polygon attribute, edits the mesh, then calls clean and checks that the surviving triangles keep
 * their order, values and points under the new numbering.
 */
#include <array>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include <calvex/modifier_surface/triangulated_surface_epsilon_modifier.hpp>
#include <lumbra/mesh/variable_attribute.hpp>
#include <support/surface_validator.hpp>

#include "surface_grid.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;

    template < typename Dimension >
    using SurfaceModifier = DimensionTest< Dimension >;
    TYPED_TEST_SUITE( SurfaceModifier, Dimensions );

    /// Two fans of two triangles meeting only at vertex 0.
    template < index_t dimension >
    SurfaceGrid< dimension > bow_tie()
    {
        // With n = 0 the grid holds only vertex 0 at (0, 0) and no triangle, so points[0] is laid
        // on that vertex and the loop below creates vertices 1 to 6 in table order.
        SurfaceGrid< dimension > mesh{ 0 };
        const std::array< std::array< double, 2 >, 7 > points{ { { 0, 0 },
            { 1, 0 }, { 1, 1 }, { 0, 1 }, { -1, 0 }, { -1, -1 }, { 0, -1 } } };
        auto& builder = *mesh.builder;
        builder.set_point( 0, grid_point< dimension >( 0, 0 ) );
        for( std::size_t p = 1; p < points.size(); p++ )
        {
            builder.create_point(
                grid_point< dimension >( points[p][0], points[p][1] ) );
        }
        // Fans 0-1-2-3 and 0-4-5-6, both counter-clockwise, in the first and third quadrants,
        // share no edge: vertex 0 carries two separate rings of triangles.
        builder.create_triangle( { 0, 1, 2 } );
        builder.create_triangle( { 0, 2, 3 } );
        builder.create_triangle( { 0, 4, 5 } );
        builder.create_triangle( { 0, 5, 6 } );
        builder.compute_polygon_adjacencies();
        return mesh;
    }

    TYPED_TEST( SurfaceModifier, CollapseEdge )
    {
        constexpr auto d = TypeParam::value;
        // Each case is an edge and the point to collapse it onto. Reading edge k as running from
        // the triangle's k-th vertex to the next, as the names do: {8, 0} is 5-6 in cell (1, 1),
        // moved to (1.5, 1); on the bow-tie {1, 2} runs from 3 to 0, so vertex 0 goes, while {0,
        // 0} drops 1 and keeps 0.
        struct Case
        {
            std::string name;
            bool bow_tie;
            PolygonEdge edge;
            std::array< double, 2 > point;
        };
        // 3x3 grid: cell (i, j) holds triangles 2 (i + 3 j) and the next;
        // vertex (i, j) is i + 4 j.
        const std::vector< Case > cases{
            { "inner edge 5-6 at its midpoint", false, { 8, 0 }, { 1.5, 1 } },
            { "border edge 0-1 onto its start", false, { 0, 0 }, { 0, 0 } },
            { "bow-tie vertex merged away", true, { 1, 2 }, { 0, 1 } },
            { "bow-tie vertex kept", true, { 0, 0 }, { 0, 0 } },
        };
        for( const auto& test_case : cases )
        {
            SCOPED_TRACE( test_case.name );
            auto grid =
                test_case.bow_tie ? bow_tie< d >() : SurfaceGrid< d >{ 3 };
            const auto& mesh = *grid.mesh;
            ASSERT_SURFACE_VALID( mesh );
            TriangulatedSurfaceModifier< d > modifier{ mesh, *grid.builder };
            // The ends are read before the collapse, which leaves test_case.edge.polygon inactive,
            // as checked below.
            const auto start = mesh.polygon_edge_vertex( test_case.edge, 0 );
            const auto end = mesh.polygon_edge_vertex( test_case.edge, 1 );
            const auto point =
                grid_point< d >( test_case.point[0], test_case.point[1] );

            // The edge's start is kept as report.key and moved to point; the end is the only
            // source, loses every corner and is redirected to start.
            const auto report = modifier.collapse_edge( test_case.edge, point );

            ASSERT_SURFACE_VALID( mesh );
            EXPECT_EQ( report.key, start );
            EXPECT_EQ( report.sources, decltype( report.sources ){ end } );
            EXPECT_EQ( mesh.point( start ), point );
            EXPECT_EQ( mesh.nb_vertex_corners( end ), 0 );
            EXPECT_EQ( modifier.updated_vertex( end ), start );
            EXPECT_EQ( modifier.updated_vertex( start ), start );
            EXPECT_FALSE(
                modifier.is_triangle_active( test_case.edge.polygon ) );
            for( index_t t = 0; t < mesh.nb_polygons(); t++ )
            {
                if( !mesh.is_polygon_active( t ) )
                {
                    continue;
                }
                for( const auto v : mesh.triangle_vertices( t ) )
                {
                    EXPECT_NE( v, end ) << "triangle " << t;
                }
            }
        }
    }

    // Vertex 6 merges into 5, 5 into 9, then 9 into 10; each kept vertex stays on its own point,
    // and each pair is still joined by an edge when its turn comes.
    TYPED_TEST( SurfaceModifier, ChainedCollapsesResolveToTheLastSurvivor )
    {
        constexpr auto d = TypeParam::value;
        SurfaceGrid< d > grid{ 3 };
        const auto& mesh = *grid.mesh;
        TriangulatedSurfaceEpsilonModifier< d > modifier{ mesh, *grid.builder };
        // 6 into 5, then 5 into 9, then 9 into 10.
        const std::array< std::array< index_t, 2 >, 3 > chain{ { { 5, 6 },
            { 9, 5 }, { 10, 9 } } };
        for( const auto& [kept, removed] : chain )
        {
            const auto edge = mesh.polygon_edge_from_vertices( kept, removed );
            ASSERT_TRUE( edge );
            static_cast< void >(
                modifier.collapse_edge( *edge, mesh.point( kept ) ) );
            ASSERT_SURFACE_VALID( mesh );
        }
        // updated_vertex follows the whole chain 6 to 5 to 9 to 10, not just the last single step.
        for( const index_t merged : { 5, 6, 9, 10 } )
        {
            EXPECT_EQ( modifier.updated_vertex( merged ), 10 );
        }
        EXPECT_EQ( modifier.updated_vertex( 0 ), 0 );
        EXPECT_EQ( modifier.updated_vertex( 1000 ), 1000 );
    }

    TYPED_TEST( SurfaceModifier, CleanRenumbersEveryAttributeConsistently )
    {
        constexpr auto d = TypeParam::value;
        SurfaceGrid< d > grid{ 3 };
        const auto& mesh = *grid.mesh;
        // origin records each vertex's first position and tag each triangle's first index, so
        // every element can be matched after clean renumbers them.
        auto origin =
            mesh.vertex_attribute_manager()
                .template find_or_create_attribute< VariableAttribute,
                    Point< d > >( "origin", Point< d >{}, { true, false } );
        auto tag = mesh.polygon_attribute_manager()
                       .template find_or_create_attribute< VariableAttribute,
                           index_t >( "tag", NO_ID, { true, false } );
        for( index_t v = 0; v < mesh.nb_vertices(); v++ )
        {
            origin->set_value( v, mesh.point( v ) );
        }
        for( index_t t = 0; t < mesh.nb_polygons(); t++ )
        {
            tag->set_value( t, t );
        }
        TriangulatedSurfaceEpsilonModifier< d > modifier{ mesh, *grid.builder };
        // A point inside triangle 0 (vertices 0, 1, 5), the 5-6 collapse keeping 5 in place, then
        // a point in triangle 16 (vertices 10, 11, 15) a hair off the diagonal it shares with
        // triangle 17.
        static_cast< void >( modifier.insert_point_in_triangle(
            0, grid_point< d >( 0.6, 0.3 ) ) );
        static_cast< void >(
            modifier.collapse_edge( { 8, 0 }, mesh.point( 5 ) ) );
        static_cast< void >( modifier.insert_point_in_triangle(
            16, grid_point< d >( 2.5 + 1e-7, 2.5 - 1e-7 ) ) );
        ASSERT_SURFACE_VALID( mesh );
        struct Kept
        {
            index_t tag;
            std::array< Point< d >, 3 > points;
        };
        std::vector< Kept > kept;
        for( index_t t = 0; t < mesh.nb_polygons(); t++ )
        {
            if( mesh.is_polygon_active( t ) )
            {
                const auto vertices = mesh.triangle_vertices( t );
                kept.push_back( { tag->value( t ),
                    { mesh.point( vertices[0] ), mesh.point( vertices[1] ),
                        mesh.point( vertices[2] ) } } );
            }
        }

        const auto mappings = modifier.clean();

        ASSERT_SURFACE_VALID( mesh );
        ASSERT_EQ( mesh.nb_polygons(), kept.size() );
        // Triangle t after clean matches the t-th active triangle before: inactive ones are
        // dropped, the rest keep their order and their tag.
        for( index_t t = 0; t < mesh.nb_polygons(); t++ )
        {
            EXPECT_TRUE( modifier.is_triangle_active( t ) );
            EXPECT_EQ( tag->value( t ), kept[t].tag );
            const auto vertices = mesh.triangle_vertices( t );
            for( local_index_t k = 0; k < 3; k++ )
            {
                EXPECT_EQ( mesh.point( vertices[k] ), kept[t].points[k] );
            }
        }
        for( index_t v = 0; v < mesh.nb_vertices(); v++ )
        {
            EXPECT_GT( mesh.nb_vertex_corners( v ), 0 );
            EXPECT_EQ( modifier.updated_vertex( v ), v );
            // Vertices from before the edits carry their own origin.
            if( origin->value( v ) != Point< d >{} || v == 0 )
            {
                EXPECT_EQ( origin->value( v ), mesh.point( v ) );
            }
        }
        // Vertex 6 was removed by the collapse; vertex 5, with no removed vertex below it, keeps
        // its index; triangle 0, where the first point went in, has no new index.
        EXPECT_EQ( mappings.vertices[6], NO_ID );
        EXPECT_EQ( mappings.vertices[5], 5 );
        EXPECT_EQ( mappings.polygons[0], NO_ID );
    }
} // namespace
