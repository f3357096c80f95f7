/*
 * Tests PropagateAlongLine2D on a 4 x 4 grid front. Three bottom cells are covered and bounded by
 * a four-vertex macro edge. The walker follows the line perpendicular to the macro edge's chord
 * through the chord's midpoint, for three heights. Every step point must lie on the line, move
 * monotonically away from the midpoint, and cross the height only at the last step.
 */
#include <vector>

#include <gtest/gtest.h>

#include <fenwold/surface/2d/propagate_along_line.hpp>
#include <lumbra/geometry/distance.hpp>
#include <lumbra/geometry/normal.hpp>

#include "../common/walk_test_support.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;

    TEST(
        PropagateAlongLine2D, walks_from_a_slanted_macro_edge_up_to_the_height )
    {
        // The macro edge (0, 0) (1, 0) (2, 1) (3, 1) with the covered side
        // below; the line through the midpoint of its chord, perpendicular
        // to it, passes through the vertex (1, 2) on its way.
        GridFront< 2 > front{ 4, 4 };
        // Covering the bottom cells puts the covered side below the macro edge, so the walk starts
        // upward into free cells.
        front.cover( 0, 0 );
        front.cover( 1, 0 );
        front.cover( 2, 0 );
        const auto id = front.add_macro_edge( { front.v( 0, 0 ),
            front.v( 1, 0 ), front.v( 2, 1 ), front.v( 3, 1 ) } );
        const auto& p0 = front.mesh().point( front.v( 0, 0 ) );
        const auto& p1 = front.mesh().point( front.v( 3, 1 ) );
        // With the grid coordinates in the comment above, the chord runs from (0, 0) to (3, 1), so
        // the origin is (1.5, 0.5).
        const auto origin = ( p0 + p1 ) * 0.5;
        const InfiniteLine2D line{ perpendicular( Vector2D{ p1, p0 } ),
            origin };
        const detail::PropagateAlongLine2D walker{ front.remesher, line };
        for( const double height : { 0.7, 1.9, 2.6 } )
        {
            SCOPED_TRACE( height );
            // Each height gets its own walk from the same macro edge steps.
            const auto walk = walker.along_line( front.steps( id ), height );
            ASSERT_TRUE( walk );
            ASSERT_GE( walk->size(), 2U );
            // Starts below any distance so that the first step, at distance 0 or more, passes the
            // monotonicity check.
            double previous{ -1 };
            for( std::size_t k = 0; k < walk->size(); k++ )
            {
                const auto point =
                    detail::walk_step_point( front.mesh(), line, ( *walk )[k] );
                EXPECT_LT( point_line_distance( point, line ), 1e-12 );
                const auto distance = point_point_distance( point, origin );
                EXPECT_GE( distance, previous );
                previous = distance;
                // A step lies beyond the height exactly when it is the last one. At height 0.7,
                // every step but the final one stays within 0.7 of the origin.
                EXPECT_EQ( distance > height, k + 1 == walk->size() );
            }
        }
    }
} // namespace
