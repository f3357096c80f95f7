#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <support/test_scale.hpp>

#include "cutter_test_support.hpp"

namespace
{
    using namespace morvel;

    constexpr index_t GRID_SIZE = 40;
    // At the default size; MORVEL_TEST_SCALE multiplies it.
    constexpr int NB_CUTS = 2000;
    // Cuts pile up on one grid for a batch, then a fresh grid starts: the
    // later cuts of a batch cross the vertices and split edges of the
    // earlier ones, while the checks after every cut stay proportional to a
    // grid of bounded size.
    constexpr int CUTS_PER_GRID = 25;

    template < index_t dimension >
    void random_straight_cuts( unsigned seed )
    {
        std::mt19937 random{ seed };
        std::uniform_int_distribution< index_t > vertex{ 0,
            GRID_SIZE * GRID_SIZE - 1 };
        auto grid = test::make_grid< dimension >( GRID_SIZE );
        const auto area = test::active_area( *grid.surface );
        const auto nb_cuts = test::scaled( NB_CUTS );
        for( int cut = 0; cut < nb_cuts; cut++ )
        {
            if( cut % CUTS_PER_GRID == 0 )
            {
                grid = test::make_grid< dimension >( GRID_SIZE );
            }
            const auto from = vertex( random );
            auto to = vertex( random );
            if( to == from )
            {
                to = ( from + 1 ) % ( GRID_SIZE * GRID_SIZE );
            }
            SCOPED_TRACE( ::testing::Message()
                          << "cut " << cut << ": " << from << " -> " << to );
            // Checked at the cost of the cut (the surface validator aside):
            // the area of the replaced triangles is kept; the whole grid's
            // area is checked at the end of each batch.
            test::straight_cut( grid, from, to, false );
            if( cut % CUTS_PER_GRID == CUTS_PER_GRID - 1 )
            {
                ASSERT_NEAR(
                    test::active_area( *grid.surface ), area, 1e-9 * area );
            }
            if( ::testing::Test::HasFailure() )
            {
                return;
            }
        }
    }
} // namespace

TEST( RandomCuts, StraightCutsOnAGrid2D )
{
    random_straight_cuts< 2 >( 2024 );
}

TEST( RandomCuts, StraightCutsOnABentGrid3D )
{
    random_straight_cuts< 3 >( 4048 );
}
