#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <calvex/cutter_surface/check_cut_along_path.hpp>
#include <calvex/cutter_surface/cut_along_path.hpp>
#include <fenwold/surface/common/cut_snapping.hpp>
#include <lumbra/basic/lumbra_exception.hpp>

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
        const std::vector< Cut > cuts{ vertex_cut( 0 ), at( 1, 5, 1, 0.999 ),
            at( 5, 6, 1.001, 1 ), at( 9, 5, 1, 1.002 ), at( 6, 10, 2, 1.5 ),
            vertex_cut( 10 ) };
        const auto snapped =
            detail::snap_cuts_onto_vertices( mesh, 0, 10, cuts );
        ASSERT_EQ( snapped.size(), 4 );
        EXPECT_EQ( snapped[0].vertex, 0 );
        EXPECT_EQ( snapped[1].vertex, 5 );
        EXPECT_EQ( snapped[1].point, mesh.point( 5 ) );
        EXPECT_EQ( snapped[2].vertex, NO_ID );
        EXPECT_EQ( snapped[2].point, ( Point2D{ { 2, 1.5 } } ) );
        EXPECT_EQ( snapped[3].vertex, 10 );
        EXPECT_FALSE( detail::has_crowded_cuts( mesh, 0, 10, snapped ) );

        // Just beyond the tolerance nothing snaps.
        const std::vector< Cut > apart{ vertex_cut( 0 ), at( 1, 5, 1, 0.997 ),
            vertex_cut( 10 ) };
        EXPECT_EQ(
            detail::snap_cuts_onto_vertices( mesh, 0, 10, apart )[1].vertex,
            NO_ID );

        // A vertex met again drops the loop back to its first visit.
        const std::vector< Cut > loop{ vertex_cut( 0 ), vertex_cut( 5 ),
            at( 6, 10, 2, 1.5 ), at( 9, 5, 1, 1.0001 ), vertex_cut( 10 ) };
        const auto unlooped =
            detail::snap_cuts_onto_vertices( mesh, 0, 10, loop );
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

    /// A short trace near vertex C = (0, 0) across the thin wedge C, P, Q of
    /// unit-long edges, from F below it to T above it: the trace crosses
    /// C-P and C-Q at points `gap` apart, far from any vertex. Below the
    /// cutter's snapping distance on the wedge (1e-6 of its longest edge)
    /// the cutter would put the second point on the vertex it made for the
    /// first and could not join T: its check refuses the cut, which the
    /// front gives up, though the gap is above the share of its length
    /// that has_crowded_cuts tells.
    TEST( HasCrowdedCuts,
        leaves_points_the_cutter_would_snap_together_to_its_check )
    {
        struct Case
        {
            std::string name;
            double gap;
            bool crowded;
        };
        const std::vector< Case > cases{ { "sliver", 1e-8, true },
            { "wedge", 1e-5, false } };
        for( const auto& test_case : cases )
        {
            SCOPED_TRACE( test_case.name );
            Background< 2 > background;
            auto& builder = *background.builder;
            const double x = 1e-4;
            const index_t c = builder.create_point( plane_point< 2 >( 0, 0 ) );
            const index_t p = builder.create_point( plane_point< 2 >( 1, 0 ) );
            const index_t q = builder.create_point(
                plane_point< 2 >( 1, test_case.gap / x ) );
            const index_t from =
                builder.create_point( plane_point< 2 >( x, -x ) );
            const index_t to =
                builder.create_point( plane_point< 2 >( x, 2 * x ) );
            builder.create_triangle( { c, from, p } );
            builder.create_triangle( { c, p, q } );
            builder.create_triangle( { c, q, to } );
            builder.compute_polygon_adjacencies();
            const auto& mesh = *background.mesh;
            ASSERT_SURFACE_VALID( mesh );
            const auto edge = [&]( index_t v0, index_t v1 ) {
                if( const auto found =
                        mesh.polygon_edge_from_vertices( v0, v1 ) )
                {
                    return *found;
                }
                return mesh.polygon_edge_from_vertices( v1, v0 ).value();
            };
            const std::vector< Cut > cuts{ { {}, from, mesh.point( from ) },
                { edge( c, p ), NO_ID, plane_point< 2 >( x, 0 ) },
                { edge( c, q ), NO_ID, plane_point< 2 >( x, test_case.gap ) },
                { {}, to, mesh.point( to ) } };
            ASSERT_GT(
                test_case.gap, detail::CROWDED_CUTS_RATIO
                                   * detail::trace_length( mesh, from, to ) );
            EXPECT_EQ(
                detail::snap_cuts_onto_vertices( mesh, from, to, cuts ).size(),
                cuts.size() );
            EXPECT_FALSE( detail::has_crowded_cuts( mesh, from, to, cuts ) );
            const auto check =
                check_cut_along_path( mesh, from, to, std::span{ cuts } );
            EXPECT_EQ( check.can_cut(), !test_case.crowded );
            if( test_case.crowded )
            {
                const auto nb_polygons = mesh.nb_polygons();
                const auto nb_vertices = mesh.nb_vertices();
                EXPECT_THROW( static_cast< void >( cut_along_path( mesh,
                                  builder, from, to, std::span{ cuts } ) ),
                    LumbraException );
                EXPECT_EQ( mesh.nb_polygons(), nb_polygons );
                EXPECT_EQ( mesh.nb_vertices(), nb_vertices );
                EXPECT_SURFACE_VALID( mesh );
            }
            else
            {
                const auto info = cut_along_path(
                    mesh, builder, from, to, std::span{ cuts } );
                EXPECT_EQ( info.left_path_edges.size(), 3 );
                EXPECT_SURFACE_VALID( mesh );
            }
        }
    }
} // namespace
