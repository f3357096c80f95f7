/*
 * Tests detail::apex_from_walk on the 3 x 3 grid with a scripted walk, so each case fixes both the
 * triangle steps and the point where each step crosses. Each row builds a fresh grid and remesher,
 * registers the queue macro edge 0 -> 1 and any extra macro edges on the top edge 4-5. It then
 * calls the search from the first crossing and compares the returned point, macro edge and
 * triangle. Together the cases cover interpolation at the height, the PreviousCrossing check,
 * snapping onto a vertex and stopping early on open macro edges.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fenwold/surface/common/apex_search.hpp>
#include <support/points.hpp>

#include "frontal_test_support.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;
    using detail::PreviousCrossing;

    /// On the 3 x 3 grid the queue edge runs 0 -> 1, (0, 0) to (1, 0); the
    /// walk goes up through cell (0, 0): in at the bottom edge 0-1 of
    /// triangle 0, across the diagonal 5-0 of triangle 0, out through the
    /// top edge 5-4 of triangle 1, across the diagonal 9-4 of triangle 7.
    /// Its crossings are scripted, one per step.
    struct Walk
    {
        std::vector< SurfacePath > steps;
        std::vector< Point2D > crossings;
    };

    struct ApexCase
    {
        std::string name;
        Walk walk;
        double height;
        // Decides whether a walk whose last two crossings both lie beyond the height may still
        // give an apex.
        PreviousCrossing previous;
        /// Open macro edges other than the queue edge along the top edge
        /// 4-5, and whether the first of them is closed already.
        index_t others_on_top;
        bool first_other_closed;
        std::optional< Point2D > expected_point;
        std::optional< index_t > expected_macro_edge;
        index_t expected_triangle;
    };

    TEST( ApexFromWalk, ends_at_the_height_or_on_one_open_macro_edge )
    {
        auto background = grid< 2 >( 3, 3 );
        const auto& mesh = *background.mesh;
        // Each step is the half-edge from `from` to `to`, so its polygon is the triangle on that
        // side of the edge.
        const auto step = [&]( index_t from, index_t to ) {
            return SurfacePath{ mesh,
                mesh.polygon_edge_from_vertices( from, to ).value(),
                Position::inside };
        };
        const auto s0 = step( 0, 1 );
        const auto s1 = step( 5, 0 );
        const auto s2 = step( 5, 4 );
        const auto s3 = step( 9, 4 );
        // Crossings rise by 0.5 per step from the origin (0.5, 0), so the distance travelled
        // equals the y value.
        const Walk full{ { s0, s1, s2, s3 },
            { p2( 0.5, 0 ), p2( 0.5, 0.5 ), p2( 0.5, 1 ), p2( 0.5, 1.5 ) } };
        const Walk to_top{ { s0, s1, s2 },
            { p2( 0.5, 0 ), p2( 0.5, 0.5 ), p2( 0.5, 1 ) } };
        // Straight up the vertical x = 1 through vertex 5 at (1, 1).
        const Walk through_corner{ { s0, s1 }, { p2( 1, 0 ), p2( 1, 2 ) } };
        // One step with no earlier crossing, used to show that interpolation needs two crossings.
        const Walk single{ { s1 }, { p2( 0.5, 0.5 ) } };
        const auto t_of = [&](
                              const SurfacePath& s ) { return s.edge.polygon; };
        // For example, height 1.2 falls between the crossings at 1 and 1.5, giving (0.5, 1.2) in
        // the triangle of s3. Height 0.7 lies before both the crossing at 1 and the one at 1.5, so
        // the point (0.5, 0.7) is expected only when the check is unchecked. An expected macro
        // edge of NO_ID is a held value and differs from nullopt.
        const std::vector< ApexCase > cases{
            { "beyond the height: interpolated at the height", full, 1.2,
                PreviousCrossing::must_be_within_height, 0, false,
                p2( 0.5, 1.2 ), std::nullopt, t_of( s3 ) },
            { "height exactly at the last crossing counts as within", full, 1.5,
                PreviousCrossing::must_be_within_height, 1, false, std::nullopt,
                std::nullopt, 0 },
            { "last two crossings beyond the height: no apex", full, 0.7,
                PreviousCrossing::must_be_within_height, 0, false, std::nullopt,
                std::nullopt, 0 },
            { "last two beyond, unchecked: interpolated behind", full, 0.7,
                PreviousCrossing::unchecked, 0, false, p2( 0.5, 0.7 ),
                std::nullopt, t_of( s3 ) },
            { "one step beyond the height: nothing to interpolate", single, 0.3,
                PreviousCrossing::unchecked, 0, false, std::nullopt,
                std::nullopt, 0 },
            { "snapped onto a corner without macro edge", through_corner, 1,
                PreviousCrossing::must_be_within_height, 0, false, p2( 1, 1 ),
                NO_ID, t_of( s1 ) },
            { "early stop on one open macro edge", to_top, 5,
                PreviousCrossing::must_be_within_height, 1, false, p2( 0.5, 1 ),
                1, t_of( s2 ) },
            { "early stop on two open macro edges", to_top, 5,
                PreviousCrossing::must_be_within_height, 2, false, std::nullopt,
                std::nullopt, 0 },
            { "early stop beside a closed one and an open one", to_top, 5,
                PreviousCrossing::must_be_within_height, 2, true, p2( 0.5, 1 ),
                2, t_of( s2 ) },
            { "early stop on no other macro edge", to_top, 5,
                PreviousCrossing::must_be_within_height, 0, false, std::nullopt,
                std::nullopt, 0 },
        };
        for( const auto& row : cases )
        {
            SCOPED_TRACE( row.name );
            // A fresh grid and remesher per row keep macro edges registered by earlier rows out of
            // later ones.
            auto fresh = grid< 2 >( 3, 3 );
            const ConstantMetric< 2 > metric{ 1. };
            ScriptedRemesher< 2 > remesher{ fresh, metric };
            remesher.state().initialize_attributes();
            auto& graph = remesher.state().graph;
            const auto& fresh_mesh = *fresh.mesh;
            // The queue edge is registered first, which the expected ids 1 and 2 for the extra
            // edges rely on.
            const auto queue_id = graph.register_macro_edge( 0, 1, NO_ID );
            graph.add_macro_edge_info(
                fresh_mesh.polygon_edge_from_vertices( 0, 1 ).value(),
                queue_id );
            // The queue edge itself along the top edge is never "another".
            graph.add_macro_edge_info(
                fresh_mesh.polygon_edge_from_vertices( 4, 5 ).value(),
                queue_id );
            for( index_t k = 0; k < row.others_on_top; k++ )
            {
                // Even k attaches to half-edge 5-4 and odd k to 4-5, so a row with two extra edges
                // puts one on each side of the top edge.
                const auto id = graph.register_macro_edge( 4, 5, NO_ID );
                graph.add_macro_edge_info(
                    k % 2 == 0
                        ? fresh_mesh.polygon_edge_from_vertices( 5, 4 ).value()
                        : fresh_mesh.polygon_edge_from_vertices( 4, 5 ).value(),
                    id );
                // Only the first extra edge is closed, so in that row the open one (id 2) is the
                // one the walk may stop on.
                if( k == 0 && row.first_other_closed )
                {
                    graph.set_second_triangle( id, 0 );
                }
            }
            detail::MacroEdge< 2 > edge{ remesher, 0, 1,
                detail::MacroEdge< 2 >::BorderType::border };
            edge.id = queue_id;
            edge.height = row.height;
            const auto& walk = row.walk;
            // The walk starts at its first crossing, which the checks below also expect back as
            // the foot.
            const auto origin = walk.crossings.front();
            // The crossing lookup finds a step's index by its address offset from
            // walk.steps.data(). It therefore works only if apex_from_walk passes references into
            // this same vector and not copies.
            const auto apex = detail::apex_from_walk< 2 >( remesher, edge,
                origin, walk.steps, row.previous, [&]( const SurfacePath& s ) {
                    return walk.crossings[static_cast< std::size_t >(
                        &s - walk.steps.data() )];
                } );
            // A missing apex must match a missing expected point, and such rows skip the remaining
            // checks.
            ASSERT_EQ( apex.has_value(), row.expected_point.has_value() );
            if( !apex )
            {
                continue;
            }
            EXPECT_NEAR(
                apex->point.value( 0 ), row.expected_point->value( 0 ), 1e-12 );
            EXPECT_NEAR(
                apex->point.value( 1 ), row.expected_point->value( 1 ), 1e-12 );
            EXPECT_EQ( apex->macro_edge, row.expected_macro_edge );
            EXPECT_EQ( apex->triangle, row.expected_triangle );
            // Because every walk starts at its first crossing, the apex distance must equal the
            // straight distance from that origin. The foot is the origin itself, so its foot
            // distance is zero.
            EXPECT_NEAR( apex->distance,
                point_point_distance( apex->point, origin ), 1e-12 );
            EXPECT_EQ( apex->foot, walk.crossings.front() );
            EXPECT_EQ( apex->foot_distance, 0. );
        }
    }
} // namespace
