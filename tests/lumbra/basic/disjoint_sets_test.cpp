/*
 * Checks that merge reports whether two indices were in different sets, and that find gives a
 * set's smallest index whatever the merge order. Also checks that reset puts indices back in sets
 * of their own.
 */
#include <gtest/gtest.h>

#include <lumbra/basic/disjoint_sets.hpp>

namespace
{
    using morvel::DisjointSets;
    using morvel::index_t;

    // The same sets merged in two orders give the same representatives:
    // each set's smallest index.
    TEST( DisjointSets, RepresentativeIsTheSmallestIndexWhateverTheOrder )
    {
        DisjointSets forward{ 6 };
        EXPECT_TRUE( forward.merge( 1, 4 ) );
        EXPECT_TRUE( forward.merge( 4, 5 ) );
        EXPECT_TRUE( forward.merge( 2, 3 ) );
        // 5 and 1 already share a set through 4, so the merge changes nothing and returns false.
        EXPECT_FALSE( forward.merge( 5, 1 ) );
        DisjointSets backward{ 6 };
        EXPECT_TRUE( backward.merge( 3, 2 ) );
        EXPECT_TRUE( backward.merge( 5, 4 ) );
        EXPECT_TRUE( backward.merge( 4, 1 ) );
        const index_t expected[] = { 0, 1, 2, 2, 1, 1 };
        for( index_t i = 0; i < 6; i++ )
        {
            EXPECT_EQ( forward.find( i ), expected[i] ) << i;
            EXPECT_EQ( backward.find( i ), expected[i] ) << i;
        }
        // After reset(3), only indices 0 to 2 are checked, and each must be its own representative
        // again.
        forward.reset( 3 );
        for( index_t i = 0; i < 3; i++ )
        {
            EXPECT_EQ( forward.find( i ), i );
        }
    }
} // namespace
