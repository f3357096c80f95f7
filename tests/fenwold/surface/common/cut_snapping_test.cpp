#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fenwold/surface/common/cut_snapping.hpp>

#include "frontal_test_support.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;
    using Cut = GeometricSurfacePath< 2 >;

    /// On the 3 x 3 grid, from vertex 0 (0, 0) to vertex 10 (2, 2): the
    /// tolerance of snapping is 1e-3 * 2 sqrt 2, about 2.8e-3.
    TEST( SnapCutsOntoVertices, snaps_merges_and_cuts_loops )
    {
        auto background = grid< 2 >( 3, 3 );
        const auto& mesh = *background.mesh;
        const auto edge = [&]( index_t from, index_t to ) {
            return mesh.polygon_edge_from_vertices( from, to ).value();
        };
        const auto vertex_cut = [&]( index_t v ) {
            return Cut{ {}, v, mesh.point( v ) };
        };
        const auto at = [&]( index_t from, index_t to, double x, double y ) {
            return Cut{ edge( from, to ), NO_ID, Point2D{ { x, y } } };
        };
        // Vertex 5 is (1, 1); edges 1-5, 5-6 and 9-5 meet there.
        const std::vector< Cut > cuts{ vertex_cut( 0 ),
            at( 1, 5, 1, 0.999 ), at( 5, 6, 1.001, 1 ), at( 9, 5, 1, 1.002 ),
            at( 6, 10, 2, 1.5 ), vertex_cut( 10 ) };
        const auto snapped = detail::snap_cuts_onto_vertices( mesh, 0, 10, cuts );
        ASSERT_EQ( snapped.size(), 4 );
        EXPECT_EQ( snapped[0].vertex, 0 );
        EXPECT_EQ( snapped[1].vertex, 5 );
        EXPECT_EQ( snapped[1].point, mesh.point( 5 ) );
        EXPECT_EQ( snapped[2].vertex, NO_ID );
        EXPECT_EQ( snapped[2].point, ( Point2D{ { 2, 1.5 } } ) );
        EXPECT_EQ( snapped[3].vertex, 10 );
        EXPECT_FALSE( detail::has_crowded_cuts( mesh, 0, 10, snapped ) );

        // Just beyond the tolerance nothing snaps.
        const std::vector< Cut > apart{ vertex_cut( 0 ),
            at( 1, 5, 1, 0.997 ), vertex_cut( 10 ) };
        EXPECT_EQ(
            detail::snap_cuts_onto_vertices( mesh, 0, 10, apart )[1].vertex,
            NO_ID );

        // A vertex met again drops the loop back to its first visit.
        const std::vector< Cut > loop{ vertex_cut( 0 ), vertex_cut( 5 ),
            at( 6, 10, 2, 1.5 ), at( 9, 5, 1, 1.0001 ), vertex_cut( 10 ) };
        const auto unlooped = detail::snap_cuts_onto_vertices( mesh, 0, 10, loop );
        ASSERT_EQ( unlooped.size(), 3 );
        EXPECT_EQ( unlooped[1].vertex, 5 );
        EXPECT_EQ( unlooped[2].vertex, 10 );
    }

    TEST( HasCrowdedCuts, tells_consecutive_points_closer_than_the_ratio )
    {
        auto background = grid< 2 >( 3, 3 );
        const auto& mesh = *background.mesh;
        const auto edge = [&]( index_t from, index_t to ) {
            return mesh.polygon_edge_from_vertices( from, to ).value();
        };
        // From 0 to 10: the crowding distance is 1e-5 * 2 sqrt 2 = 2.83e-5.
        const auto two = [&]( double gap ) {
            return std::vector< Cut >{ { {}, 0, mesh.point( 0 ) },
                { edge( 1, 5 ), NO_ID, Point2D{ { 1, 0.5 } } },
                { edge( 5, 6 ), NO_ID, Point2D{ { 1, 0.5 + gap } } },
                { {}, 10, mesh.point( 10 ) } };
        };
        EXPECT_TRUE( detail::has_crowded_cuts( mesh, 0, 10, two( 2e-5 ) ) );
        EXPECT_FALSE( detail::has_crowded_cuts( mesh, 0, 10, two( 3e-5 ) ) );
    }
} // namespace
