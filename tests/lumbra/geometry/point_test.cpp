/*
 * Checks Point and Vector arithmetic, guarded division, normalisation and BoundingBox queries. A
 * helper turns a division into the exception message, or an empty string when nothing is thrown.
 * This lets each divider be compared with one fixed message, which normalize of the zero vector
 * must also produce. The box tests cover the default empty box, closed borders that count as
 * inside, and squared distances from the box.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/geometry/bounding_box.hpp>
#include <lumbra/geometry/vector.hpp>

namespace
{
    using namespace morvel;

    // Both division and normalize of a zero vector are expected to report exactly this text.
    constexpr auto DIVISION_MESSAGE =
        "[Point::operator/] Cannot divide Point by something close to zero";

    // Only LumbraException is caught, so any other exception escapes and fails the calling test.
    std::string division_error( const Point3D& point, double divider )
    {
        try
        {
            // The result exists only to trigger the throw.
            [[maybe_unused]] const auto result = point / divider;
        }
        catch( const LumbraException& error )
        {
            return error.what();
        }
        return {};
    }
} // namespace

TEST( Point, ArithmeticIsCoordinateWise )
{
    const Point3D a{ { 1., -2., 3.5 } };
    const Point3D b{ { 0.5, 4., -1. } };
    EXPECT_EQ( a + b, ( Point3D{ { 1.5, 2., 2.5 } } ) );
    EXPECT_EQ( a - b, ( Point3D{ { 0.5, -6., 4.5 } } ) );
    EXPECT_EQ( a * 2., ( Point3D{ { 2., -4., 7. } } ) );
    EXPECT_EQ( 2. * a, a * 2. );
    EXPECT_EQ( a / 2., ( Point3D{ { 0.5, -1., 1.75 } } ) );
    // Subtracting a point from itself must equal the default-constructed point, which is the
    // origin.
    EXPECT_EQ( a - a, Point3D{} );
    auto c = a;
    c += b;
    c -= b;
    // With these values, += followed by -= must restore the point exactly.
    EXPECT_EQ( c, a );
}

TEST( Point, DivisionRefusesDividersCloseToZero )
{
    const Point3D point{ { 1., 2., 3. } };
    const auto nan = std::numeric_limits< double >::quiet_NaN();
    // Together with the accepted list below, these dividers place the boundary: magnitude 1e-30
    // and below is refused, as are zeros of either sign, the smallest subnormal and NaN.
    for( const auto divider : { 0., -0., 1e-30, -1e-30, 1e-31, 5e-324, nan } )
    {
        EXPECT_EQ( division_error( point, divider ), DIVISION_MESSAGE )
            << "divider " << divider;
    }
    // 1.0000001e-30 is just above the refused magnitude and must be accepted.
    for( const auto divider : { 1.0000001e-30, -1.0000001e-30, 1e-20, -3. } )
    {
        EXPECT_EQ( division_error( point, divider ), "" )
            << "divider " << divider;
        // value(2) is the third coordinate, 3 divided by the divider.
        EXPECT_DOUBLE_EQ( ( point / divider ).value( 2 ), 3. / divider );
    }
}

TEST( Point, FailedDivisionLeavesThePointUnchanged )
{
    Point2D point{ { 4., -8. } };
    EXPECT_THROW( point /= 0., LumbraException );
    // The throw must happen before any coordinate is written.
    EXPECT_EQ( point, ( Point2D{ { 4., -8. } } ) );
}

TEST( Point, InexactEqualIsAStrictDistanceTest )
{
    const Point2D origin;
    // The distance is exactly 5e-9 here, which is accepted. At (6e-9, 9e-9) the distance is about
    // 1.08e-8, which is rejected.
    EXPECT_TRUE( origin.inexact_equal( Point2D{ { 3e-9, 4e-9 } } ) );
    EXPECT_FALSE( origin.inexact_equal( Point2D{ { 6e-9, 9e-9 } } ) );
    // A distance of exactly 5 with a tolerance of 5 is rejected, so the comparison is strictly
    // less-than.
    EXPECT_FALSE( origin.inexact_equal( Point2D{ { 3., 4. } }, 5. ) );
    EXPECT_TRUE( origin.inexact_equal( Point2D{ { 3., 4. } }, 5.0001 ) );
}

TEST( Vector, NormalizeOfZeroVectorFailsLikeDivision )
{
    try
    {
        [[maybe_unused]] const auto unit = Vector3D{}.normalize();
        FAIL() << "no exception";
    }
    catch( const LumbraException& error )
    {
        EXPECT_STREQ( error.what(), DIVISION_MESSAGE );
    }
    // (0, 3, 4) has length 5, so it normalises to (0, 0.6, 0.8).
    const auto unit = Vector3D{ { 0., 3., 4. } }.normalize();
    EXPECT_DOUBLE_EQ( unit.length(), 1. );
    EXPECT_DOUBLE_EQ( unit.value( 1 ), 0.6 );
}

TEST( BoundingBox, EmptyBoxHoldsNothing )
{
    BoundingBox2D box;
    EXPECT_TRUE( box.empty() );
    EXPECT_FALSE( box.contains( Point2D{} ) );
    // The squared distance from an empty box is infinite, not zero.
    EXPECT_TRUE( std::isinf( box.squared_distance( Point2D{} ) ) );
    // extends on an empty box must leave it empty.
    box.extends( 10. );
    EXPECT_TRUE( box.empty() );

    BoundingBox2D other;
    other.add_point( Point2D{} );
    EXPECT_FALSE( box.intersects( other ) );
    EXPECT_FALSE( other.intersects( box ) );

    // A box spanning every representable value still meets no empty box.
    BoundingBox2D everything;
    // Even a box spanning the lowest to the highest finite double must not meet an empty box.
    everything.add_point( Point2D{ { std::numeric_limits< double >::lowest(),
        std::numeric_limits< double >::lowest() } } );
    everything.add_point( Point2D{ { std::numeric_limits< double >::max(),
        std::numeric_limits< double >::max() } } );
    EXPECT_FALSE( box.intersects( everything ) );
    EXPECT_FALSE( everything.intersects( box ) );

    // Adding an empty box changes nothing: other still holds only the origin.
    other.add_box( box );
    EXPECT_EQ( other.min(), Point2D{} );
    EXPECT_EQ( other.max(), Point2D{} );
    // Adding a non-empty box to an empty one makes it that box.
    box.add_box( other );
    EXPECT_FALSE( box.empty() );
    EXPECT_TRUE( box.contains( Point2D{} ) );
}

TEST( BoundingBox, ClosedBoxesTouchAndContainTheirBorder )
{
    BoundingBox2D box;
    box.add_point( Point2D{ { 0., 0. } } );
    box.add_point( Point2D{ { 2., 1. } } );
    struct Case
    {
        Point2D min;
        Point2D max;
        bool intersects;
    };
    // The box is [0, 2] × [0, 1]. A shared edge or a single shared corner counts as intersecting,
    // while gaps of 0.001 in x and 1e-12 in y do not.
    const std::vector< Case > cases{
        { Point2D{ { 2., 0.5 } }, Point2D{ { 3., 3. } }, true },   // edge
        { Point2D{ { 2., 1. } }, Point2D{ { 3., 3. } }, true },    // corner
        { Point2D{ { 0.5, 0.2 } }, Point2D{ { 1., 0.8 } }, true }, // inside
        { Point2D{ { 2.001, 0. } }, Point2D{ { 3., 1. } }, false },
        { Point2D{ { 0., -1. } }, Point2D{ { 2., -1e-12 } }, false },
    };
    for( const auto& test : cases )
    {
        BoundingBox2D other;
        other.add_point( test.min );
        other.add_point( test.max );
        EXPECT_EQ( box.intersects( other ), test.intersects )
            << test.min.string();
        // Each pair is also tested in reverse, so intersects must be symmetric.
        EXPECT_EQ( other.intersects( box ), test.intersects )
            << test.min.string();
    }
    EXPECT_TRUE( box.contains( Point2D{ { 2., 1. } } ) );
    EXPECT_TRUE( box.contains( Point2D{ { 0., 0.5 } } ) );
    // No tolerance applies: 1e-12 past the border is outside.
    EXPECT_FALSE( box.contains( Point2D{ { 2. + 1e-12, 0.5 } } ) );
    EXPECT_EQ( box.center(), ( Point2D{ { 1., 0.5 } } ) );
    // The diagonal is max minus min, (2, 1) - (0, 0).
    EXPECT_EQ( box.diagonal(), ( Vector2D{ { 2., 1. } } ) );
}

TEST( BoundingBox, SquaredDistanceIsZeroInsideAndEuclideanOutside )
{
    BoundingBox3D box;
    box.add_point( Point3D{ { 0., 0., 0. } } );
    box.add_point( Point3D{ { 1., 1., 1. } } );
    struct Case
    {
        Point3D point;
        double squared_distance;
    };
    // For the unit cube, only the overshoot past a face counts per axis. (3, ·, ·) overshoots by
    // 2, giving 4. (-1, ·, 3) gives 1 + 4 = 5. (2, -2, 2) gives 1 + 4 + 1 = 6.
    const std::vector< Case > cases{
        { Point3D{ { 0.5, 0.5, 0.5 } }, 0. },
        { Point3D{ { 1., 0., 0.3 } }, 0. },
        { Point3D{ { 3., 0.5, 0.5 } }, 4. },
        { Point3D{ { -1., 0.5, 3. } }, 5. },
        { Point3D{ { 2., -2., 2. } }, 6. },
    };
    for( const auto& test : cases )
    {
        EXPECT_DOUBLE_EQ(
            box.squared_distance( test.point ), test.squared_distance )
            << test.point.string();
    }
    // Growing by 1 on every side gives [-1, 2]³, so (2, -1, 2) becomes a corner and its distance
    // is 0.
    box.extends( 1. );
    EXPECT_EQ( box.squared_distance( Point3D{ { 2., -1., 2. } } ), 0. );
    EXPECT_EQ( box.min(), ( Point3D{ { -1., -1., -1. } } ) );
}
