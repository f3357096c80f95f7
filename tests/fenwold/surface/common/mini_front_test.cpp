/*
 * Runs a scripted front to its end on several backgrounds, once per dimension, and checks what it
 * built. run_front pops queue elements and takes as apex the third corner of the background
 * triangle on the left of each macro edge. It then finds or creates both sides, paints, and builds
 * the macro triangle, removing a created first side when the second side fails. The test compares
 * the summed area of covered background triangles with the output's area, checks that each output
 * triangle stands for exactly one background triangle, and checks that the common output has one
 * origin per vertex.
 */
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <support/dimensions.hpp>

#include "frontal_test_support.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;
    using Ids = std::vector< index_t >;

    template < typename Dimension >
    using MiniFront = test::DimensionTest< Dimension >;
    TYPED_TEST_SUITE( MiniFront, test::Dimensions );

    // One background to run: a name for the trace, a maker, and the vertices locked before the
    // queue is seeded (none for a closed surface).
    template < index_t dimension >
    struct FrontCase
    {
        std::string name;
        std::function< Background< dimension >() > make;
        Ids locks;
    };

    /// Runs the front with apexes scripted as the third vertex of the
    /// background triangle on the left of each macro edge, every side
    /// joining vertices that already share a background edge (so macro
    /// edges of more than one background edge are left open). Checks,
    /// before each macro triangle, that its background triangle is not
    /// covered yet and is the one painted. Returns the number of macro
    /// triangles built.
    template < index_t dimension >
    index_t run_front( ScriptedRemesher< dimension >& remesher )
    {
        auto& impl = remesher.state();
        auto& graph = impl.graph;
        const auto& mesh = remesher.background_mesh();
        remesher.join_when_unscripted = true;
        index_t built{ 0 };
        // guard stops the loop with a failure after 1000 pops instead of running forever.
        for( int guard = 0; !impl.queue.empty(); guard++ )
        {
            if( guard > 1000 )
            {
                ADD_FAILURE() << "the front does not end";
                break;
            }
            auto edge = impl.pop_queue_element();
            if( impl.skip_queue_element( edge ) )
            {
                continue;
            }
            // Records are refreshed through impl.modifier, here and after each find_or_create,
            // before their fields are read again.
            edge.update( impl.modifier );
            const auto left =
                mesh.polygon_edge_from_vertices( edge.vertex0, edge.vertex1 );
            // No background triangle lies on the left of vertex0 -> vertex1, or that triangle is
            // already covered: this element builds nothing.
            if( !left || graph.is_macro_triangle( left->polygon ) )
            {
                continue;
            }
            // The start of the edge before left is the third corner: for left 0 -> 1 in triangle
            // (0, 1, 5), the previous edge is 5 -> 0 and the apex is 5.
            edge.apex = mesh.polygon_vertex(
                PolygonVertex{ mesh.previous_polygon_edge( *left ) } );
            typename ScriptedRemesher< dimension >::Impl::ImproveCheck check{
                ( edge.point0 + edge.point1 ) * 0.5
            };
            const auto n = graph.nb_macro_edges();
            const auto tolerance = 0.05 * edge.target;
            auto first = impl.find_or_create_macro_edge(
                edge.vertex0, edge.apex, n, tolerance, check, edge );
            edge.update( impl.modifier );
            // No side at all, or a side with vertex set, ends this element before a second side is
            // tried.
            if( !first || first->vertex )
            {
                continue;
            }
            auto second =
                impl.find_or_create_macro_edge( edge.apex, edge.vertex1,
                    first->created ? n + 1 : n, tolerance, check, edge );
            edge.update( impl.modifier );
            first->update( impl.modifier );
            if( !second || second->vertex )
            {
                // Only a side this element created is removed, so an existing macro edge found as
                // first stays in place.
                if( first->created )
                {
                    impl.remove_macro_edge( *first );
                }
                continue;
            }
            const std::array< index_t, 1 > painted{ left->polygon };
            // Painting over the sides as the cutter recorded them finds
            // that triangle alone, with no other macro vertex.
            EXPECT_EQ( impl.paint_macro_triangle( *first, *second, edge ),
                Ids( painted.begin(), painted.end() ) );
            EXPECT_TRUE(
                impl.macro_triangle_internal_corners( painted, edge ).empty() );
            // The painted triangle is not on the macro edge, so both sides are taken back instead
            // of building.
            if( !graph.is_macro_triangle_on_macro_edge( painted, edge.id ) )
            {
                impl.remove_macro_triangle( *first, *second );
                continue;
            }
            EXPECT_FALSE( graph.is_macro_triangle( painted[0] ) );
            impl.create_macro_triangle( edge, *first, *second, painted );
            EXPECT_SURFACE_VALID( mesh );
            built++;
        }
        return built;
    }

    TYPED_TEST( MiniFront, covers_each_background_triangle_once )
    {
        constexpr auto dimension = TypeParam::value;
        // Each lock list walks the outer border. For grid( 4, 2 ), vertex (i, j) is 5 j + i:
        // bottom 0 to 4, right 9, top 14 to 10, left 5. The annulus drops cell (1, 1), whose inner
        // border stays unlocked.
        const std::vector< FrontCase< dimension > > cases{
            { "grid locked on its border",
                [] { return grid< dimension >( 3, 3 ); },
                { 0, 1, 2, 3, 7, 11, 15, 14, 13, 12, 8, 4 } },
            { "wide grid locked on its border",
                [] { return grid< dimension >( 4, 2 ); },
                { 0, 1, 2, 3, 4, 9, 14, 13, 12, 11, 10, 5 } },
            { "annulus locked outside",
                [] {
                    return grid< dimension >( 3, 3, []( index_t i, index_t j ) {
                        return i != 1 || j != 1;
                    } );
                },
                { 0, 1, 2, 3, 7, 11, 15, 14, 13, 12, 8, 4 } },
            { "closed surface", [] { return octahedron< dimension >(); }, {} },
        };
        for( const auto& row : cases )
        {
            SCOPED_TRACE( row.name );
            auto background = row.make();
            const ConstantMetric< dimension > metric{ 1. };
            ScriptedRemesher< dimension > remesher{ background, metric };
            auto& impl = remesher.state();
            impl.initialize_attributes();
            for( const auto vertex : row.locks )
            {
                impl.add_remeshed_point( vertex, true );
            }
            impl.initialize_queue();
            const auto built = run_front( remesher );
            EXPECT_GT( built, 0 );

            const auto& output = remesher.remeshed();
            EXPECT_TRUE( surface_is_valid( output ) );
            EXPECT_TRUE( surface_is_valid( *background.mesh ) );
            double covered_area{ 0 };
            // One count per output triangle; at() throws if a covered triangle names an output id
            // beyond the output.
            std::vector< index_t > covers( output.nb_polygons(), 0 );
            for( index_t t = 0; t < background.mesh->nb_polygons(); t++ )
            {
                if( remesher.is_macro_triangle( t ) )
                {
                    covered_area += background.mesh->triangle_area( t );
                    covers.at( impl.graph.output_triangle( t ) )++;
                }
            }
            double output_area{ 0 };
            for( index_t t = 0; t < output.nb_polygons(); t++ )
            {
                output_area += output.triangle_area( t );
            }
            EXPECT_NEAR( output_area, covered_area, 1e-9 );
            // The seed triangle is created without a queue element.
            EXPECT_EQ(
                output.nb_polygons(), built + ( row.locks.empty() ? 1 : 0 ) );
            for( const auto count : covers )
            {
                EXPECT_EQ( count, 1 );
            }
            const auto result = remesher.common_output();
            EXPECT_EQ( result.origins.size(), result.mesh->nb_vertices() );
        }
    }
} // namespace
