/*
 * Checks AABBTree in two and three dimensions against brute-force answers for every kind of query:
 * boxes, self pairs, pairs against a second tree, closest element, rays and infinite lines.
 * random_boxes supplies integer-cornered boxes with empty ones and duplicates mixed in. boxes_meet
 * and line_meets serve as the reference predicates the tree's answers are compared to. Each action
 * passed to the tree returns a flag, and a true or nonzero result asks the traversal to stop,
 * which several tests check exactly. Further tests cover spacing below float resolution, infinite
 * extents, empty and moved-from trees, and concurrent queries on one tree.
 */
#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/geometry/aabb.hpp>

#include <support/test_scale.hpp>

namespace
{
    using namespace morvel;

    using Pair = std::pair< index_t, index_t >;

    template < index_t dimension >
    BoundingBox< dimension > make_box(
        const std::array< double, dimension >& low,
        const std::array< double, dimension >& high )
    {
        // The box is grown to hold both corners; callers pass low ≤ high on every axis.
        BoundingBox< dimension > box;
        box.add_point( Point< dimension >{ low } );
        box.add_point( Point< dimension >{ high } );
        return box;
    }

    // Integer corners in a small range, so that many boxes touch exactly;
    // a few empty boxes and exact duplicates are mixed in.
    template < index_t dimension >
    std::vector< BoundingBox< dimension > > random_boxes(
        index_t count, std::mt19937& random )
    {
        // Corners fall in 0..40 and sizes in 0..5, so a box spans at most 0..45 on each axis. A
        // size of 0 gives a flat box that can still be met.
        std::uniform_int_distribution< int > corner{ 0, 40 };
        std::uniform_int_distribution< int > size{ 0, 5 };
        std::uniform_int_distribution< int > kind{ 0, 49 };
        std::vector< BoundingBox< dimension > > boxes;
        for( index_t i = 0; i < count; i++ )
        {
            // A kind of 0 (about 1 in 50) adds an empty box and 1 adds a duplicate. Any other
            // value adds a fresh random box.
            const auto what = kind( random );
            if( what == 0 )
            {
                boxes.emplace_back();
                continue;
            }
            // A duplicate needs an earlier box. On the first draw, kind 1 falls through and yields
            // a random box instead.
            if( what == 1 && !boxes.empty() )
            {
                boxes.push_back( boxes[boxes.size() / 2] );
                continue;
            }
            std::array< double, dimension > low;
            std::array< double, dimension > high;
            for( index_t c = 0; c < dimension; c++ )
            {
                low[c] = corner( random );
                high[c] = low[c] + size( random );
            }
            boxes.push_back( make_box< dimension >( low, high ) );
        }
        return boxes;
    }

    // Closed boxes; empty ones meet nothing.
    template < index_t dimension >
    bool boxes_meet(
        const BoundingBox< dimension >& a, const BoundingBox< dimension >& b )
    {
        if( a.empty() || b.empty() )
        {
            return false;
        }
        for( index_t c = 0; c < dimension; c++ )
        {
            // Strict comparisons make the boxes closed: faces that merely touch, such as max 3
            // against min 3, count as meeting.
            if( a.min().value( c ) > b.max().value( c )
                || b.min().value( c ) > a.max().value( c ) )
            {
                return false;
            }
        }
        return true;
    }

    template < index_t dimension >
    std::vector< index_t > box_query(
        const AABBTree< dimension >& tree, const BoundingBox< dimension >& box )
    {
        std::vector< index_t > found;
        // Returning false asks the tree to continue. Indices come back in traversal order, so
        // callers sort them before comparing.
        tree.compute_bbox_element_bbox_intersections( box, [&]( index_t e ) {
            found.push_back( e );
            return false;
        } );
        return found;
    }

    template < index_t dimension >
    void check_box_queries( unsigned round )
    {
        // A seed derived from the round keeps each round reproducible while varying the data
        // between rounds.
        std::mt19937 random{ 3 + round };
        const auto boxes = random_boxes< dimension >( 1500, random );
        const AABBTree< dimension > tree{ boxes };
        ASSERT_EQ( tree.nb_bboxes(), boxes.size() );
        auto queries = random_boxes< dimension >( 300, random );
        // Two extra queries: an empty box, which must find nothing, and a box from −100 to 100,
        // which must find every non-empty box.
        queries.emplace_back();
        std::array< double, dimension > low;
        std::array< double, dimension > high;
        low.fill( -100. );
        high.fill( 100. );
        queries.push_back( make_box< dimension >( low, high ) );
        for( const auto& query : queries )
        {
            auto found = box_query( tree, query );
            std::sort( found.begin(), found.end() );
            std::vector< index_t > expected;
            for( index_t e = 0; e < boxes.size(); e++ )
            {
                if( boxes_meet( boxes[e], query ) )
                {
                    expected.push_back( e );
                }
            }
            // Both lists are sorted, so this also fails if an element is reported twice.
            ASSERT_EQ( found, expected );
        }

        BoundingBox< dimension > all;
        for( const auto& box : boxes )
        {
            all.add_box( box );
        }
        // The tree's overall box must equal the union of all input boxes built with add_box.
        EXPECT_EQ( tree.bounding_box().min(), all.min() );
        EXPECT_EQ( tree.bounding_box().max(), all.max() );
    }

    TEST( AABBTree, box_queries_match_brute_force )
    {
        for( unsigned round = 0; round < test::scaled( 1u ); round++ )
        {
            check_box_queries< 2 >( round );
            check_box_queries< 3 >( round );
        }
    }

    // Boxes closer together than float resolution, and boxes of huge or
    // infinite extent: queries still separate them exactly.
    TEST( AABBTree, box_queries_are_exact_below_float_resolution )
    {
        // 2^-40 is far below float resolution near 1 (2^-23) but well within double resolution
        // (2^-52). Boxes k units apart are separated only if the tree compares in double.
        const auto step = 0x1p-40;
        std::vector< BoundingBox2D > boxes;
        for( int k = 0; k < 200; k++ )
        {
            const auto x = 1. + k * step;
            // Box k spans x from 1 + k·step to half a step beyond it. Its height of ±1e300 is
            // beyond the float range.
            boxes.push_back(
                make_box< 2 >( { x, -1e300 }, { x + step / 2, 1e300 } ) );
        }
        const auto infinity = std::numeric_limits< double >::infinity();
        // Box 200 runs from x = 3 to +∞ and from y = −∞ to 5, far to the right of the thin boxes.
        boxes.push_back( make_box< 2 >( { 3., -infinity }, { infinity, 5. } ) );
        const AABBTree2D tree{ boxes };
        for( int k = 0; k < 200; k++ )
        {
            const auto x = 1. + k * step;
            // Touches box k at its right end and box k + 1 at its left end.
            const auto touching =
                make_box< 2 >( { x + step / 2, 0. }, { x + step, 0. } );
            auto found = box_query( tree, touching );
            std::sort( found.begin(), found.end() );
            std::vector< index_t > expected{ static_cast< index_t >( k ) };
            // For k = 199 there is no thin box to the right, and box 200 starts at x = 3, so only
            // 199 is expected.
            if( k + 1 < 200 )
            {
                expected.push_back( static_cast< index_t >( k + 1 ) );
            }
            EXPECT_EQ( found, expected ) << k;
            // Strictly between box k and box k + 1.
            const auto gap =
                make_box< 2 >( { x + step * 0.6, 0. }, { x + step * 0.9, 0. } );
            EXPECT_TRUE( box_query( tree, gap ).empty() ) << k;
        }
        // The point (1e200, −1e200) lies in box 200, since x ≥ 3 and y ≤ 5, and in no thin box.
        EXPECT_EQ( box_query( tree,
                       make_box< 2 >( { 1e200, -1e200 }, { 1e200, -1e200 } ) ),
            std::vector< index_t >{ 200 } );
        // With y = 6, above box 200's upper bound of 5, the point meets nothing.
        EXPECT_TRUE(
            box_query( tree, make_box< 2 >( { 1e200, 6. }, { 1e200, 6. } ) )
                .empty() );
    }

    template < index_t dimension >
    std::vector< Pair > brute_force_self_pairs(
        const std::vector< BoundingBox< dimension > >& boxes )
    {
        // Pairs are listed with i < j, ordered by i then j. This is the order the tree must report
        // them in.
        std::vector< Pair > pairs;
        for( index_t i = 0; i < boxes.size(); i++ )
        {
            for( index_t j = i + 1; j < boxes.size(); j++ )
            {
                if( boxes_meet( boxes[i], boxes[j] ) )
                {
                    pairs.emplace_back( i, j );
                }
            }
        }
        return pairs;
    }

    template < index_t dimension >
    void check_self_pairs( unsigned round )
    {
        std::mt19937 random{ 5 + round };
        const auto boxes = random_boxes< dimension >( 800, random );
        const AABBTree< dimension > tree{ boxes };
        std::vector< Pair > pairs;
        tree.compute_self_element_bbox_intersections(
            [&]( index_t i, index_t j ) {
                pairs.emplace_back( i, j );
                return false;
            } );
        // Same pairs, in the promised order: i < j, by i then j.
        const auto expected = brute_force_self_pairs( boxes );
        // Makes sure the random data actually produce enough pairs for the comparison to mean
        // something.
        ASSERT_GT( expected.size(), 100u );
        EXPECT_EQ( pairs, expected );

        // Stopping at the k-th pair leaves exactly the first k.
        const auto stop_at = expected.size() / 3;
        std::vector< Pair > prefix;
        tree.compute_self_element_bbox_intersections(
            [&]( index_t i, index_t j ) {
                prefix.emplace_back( i, j );
                // Returning true on the stop_at-th pair must end the traversal: no further pairs
                // are reported, and the ones before it follow the brute-force order.
                return prefix.size() == stop_at;
            } );
        EXPECT_EQ( prefix, std::vector< Pair >(
                               expected.begin(), expected.begin() + stop_at ) );
    }

    TEST( AABBTree, self_pairs_match_brute_force_in_index_order )
    {
        for( unsigned round = 0; round < test::scaled( 1u ); round++ )
        {
            check_self_pairs< 2 >( round );
            check_self_pairs< 3 >( round );
        }
    }

    TEST( AABBTree,
        self_pairs_of_identical_boxes_never_pair_an_element_with_itself )
    {
        const auto box = make_box< 2 >( { 0., 0. }, { 1., 1. } );
        // Four copies of one box give 4·3/2 = 6 pairs, each reported once and never an element
        // with itself.
        const std::vector< BoundingBox2D > boxes( 4, box );
        const AABBTree2D tree{ boxes };
        std::vector< Pair > pairs;
        tree.compute_self_element_bbox_intersections(
            [&]( index_t i, index_t j ) {
                pairs.emplace_back( i, j );
                return false;
            } );
        const std::vector< Pair > expected{ { 0, 1 }, { 0, 2 }, { 0, 3 },
            { 1, 2 }, { 1, 3 }, { 2, 3 } };
        EXPECT_EQ( pairs, expected );
    }

    template < index_t dimension >
    void check_tree_against_tree( unsigned round )
    {
        std::mt19937 random{ 9 + round };
        const auto first_boxes = random_boxes< dimension >( 700, random );
        const auto second_boxes = random_boxes< dimension >( 500, random );
        const AABBTree< dimension > first{ first_boxes };
        const AABBTree< dimension > second{ second_boxes };
        std::vector< Pair > pairs;
        first.compute_other_element_bbox_intersections(
            second, [&]( index_t mine, index_t theirs ) {
                pairs.emplace_back( mine, theirs );
                return false;
            } );
        // Sorted first, because only the set of (first index, second index) pairs is checked here,
        // not their order.
        std::sort( pairs.begin(), pairs.end() );
        std::vector< Pair > expected;
        for( index_t i = 0; i < first_boxes.size(); i++ )
        {
            for( index_t j = 0; j < second_boxes.size(); j++ )
            {
                if( boxes_meet( first_boxes[i], second_boxes[j] ) )
                {
                    expected.emplace_back( i, j );
                }
            }
        }
        ASSERT_GT( expected.size(), 100u );
        EXPECT_EQ( pairs, expected );

        index_t calls = 0;
        first.compute_other_element_bbox_intersections(
            second, [&]( index_t, index_t ) { return ++calls == 7; } );
        EXPECT_EQ( calls, 7u );
    }

    TEST( AABBTree, tree_against_tree_matches_brute_force )
    {
        for( unsigned round = 0; round < test::scaled( 1u ); round++ )
        {
            check_tree_against_tree< 2 >( round );
            check_tree_against_tree< 3 >( round );
        }
    }

    TEST( AABBTree, box_query_stops_when_the_action_asks )
    {
        std::mt19937 random{ 4 };
        const auto boxes = random_boxes< 3 >( 500, random );
        const AABBTree3D tree{ boxes };
        // The box from −1 to 99 encloses every box random_boxes can make (0..45), so every
        // non-empty box is met.
        const auto everything =
            make_box< 3 >( { -1., -1., -1. }, { 99., 99., 99. } );
        // A stateful action object with a non-const call, as a visitor
        // that records what it meets.
        struct StopAfter
        {
            int operator()( index_t )
            {
                // Non-const, and returns int rather than bool: a nonzero value stops the
                // traversal.
                return ++calls == stop_at ? 1 : 0;
            }

            index_t stop_at;
            index_t calls;
        };
        for( const index_t stop_at : { 1u, 2u, 100u } )
        {
            StopAfter action{ stop_at, 0 };
            tree.compute_bbox_element_bbox_intersections( everything, action );
            // action.calls reaches stop_at only if the tree invokes the caller's own object and
            // does not call a copy of it.
            EXPECT_EQ( action.calls, stop_at );
        }
    }

    template < index_t dimension >
    using Closest = std::tuple< index_t, Point< dimension >, double >;

    // Elements are points on a small integer grid, with repeats, queried
    // from integer and half-integer points: many elements are exactly at
    // the same distance, and the smaller index must win.
    template < index_t dimension >
    void check_closest_points()
    {
        std::mt19937 random{ 13 };
        std::uniform_int_distribution< int > coordinate{ 0, 12 };
        // 600 points on a 0..12 grid repeat often. Each box is a single point.
        std::vector< Point< dimension > > points( 600 );
        std::vector< BoundingBox< dimension > > boxes;
        for( auto& point : points )
        {
            for( index_t c = 0; c < dimension; c++ )
            {
                point.set_value( c, coordinate( random ) );
            }
            boxes.emplace_back();
            boxes.back().add_point( point );
        }
        const AABBTree< dimension > tree{ boxes };
        // The distance functor returns the distance together with the nearest point on the
        // element, as closest_element_box expects.
        const auto distance = [&points]( const Point< dimension >& query,
                                  index_t element ) {
            return std::tuple< double, Point< dimension > >{
                Vector< dimension >{ query, points[element] }.length(),
                points[element]
            };
        };
        // Query coordinates run from −3 to 15 in half steps. Some fall outside the grid, and many
        // fall exactly between grid points, giving tied distances.
        std::uniform_int_distribution< int > half{ -6, 30 };
        for( int q = 0; q < 300; q++ )
        {
            Point< dimension > query;
            for( index_t c = 0; c < dimension; c++ )
            {
                query.set_value( c, half( random ) * 0.5 );
            }
            index_t calls = 0;
            const auto [element, closest, found_distance] =
                tree.closest_element_box(
                    query, [&]( const Point< dimension >& p, index_t e ) {
                        calls++;
                        return distance( p, e );
                    } );
            index_t best = 0;
            for( index_t e = 1; e < points.size(); e++ )
            {
                // The strict < keeps the earlier index on a tie, so the tree must also prefer the
                // smallest index among equally close elements.
                if( std::get< 0 >( distance( query, e ) )
                    < std::get< 0 >( distance( query, best ) ) )
                {
                    best = e;
                }
            }
            ASSERT_EQ( element, best ) << query.string();
            EXPECT_EQ( closest, points[best] );
            EXPECT_EQ(
                found_distance, std::get< 0 >( distance( query, best ) ) );
            // Boxes far from the query are skipped.
            EXPECT_LT( calls, points.size() / 2 );
        }
    }

    TEST( AABBTree, closest_point_element_matches_brute_force_with_ties )
    {
        check_closest_points< 2 >();
        check_closest_points< 3 >();
    }

    // Elements are short segments; the distance functor projects onto them.
    TEST( AABBTree, closest_segment_element_matches_brute_force )
    {
        std::mt19937 random{ 17 };
        std::uniform_real_distribution< double > coordinate{ 0., 10. };
        std::uniform_real_distribution< double > offset{ -0.5, 0.5 };
        std::vector< Segment3D > segments;
        std::vector< BoundingBox3D > boxes;
        for( int s = 0; s < 2000; s++ )
        {
            const Point3D start{ std::array< double, 3 >{ coordinate( random ),
                coordinate( random ), coordinate( random ) } };
            // Each end lies within ±0.5 of the start on every axis, so segments are short and
            // their boxes small.
            const Point3D end =
                start
                + Point3D{ std::array< double, 3 >{
                    offset( random ), offset( random ), offset( random ) } };
            segments.emplace_back( start, end );
            boxes.emplace_back();
            boxes.back().add_point( start );
            boxes.back().add_point( end );
        }
        const auto distance = [&segments](
                                  const Point3D& query, index_t element ) {
            const auto& v = segments[element].vertices();
            const Vector3D direction{ v[0], v[1] };
            // The parameter of the projection onto the segment is clamped to [0, 1]. For example,
            // t = 1.7 snaps to the end v[1].
            const auto t = std::clamp(
                Vector3D{ v[0], query }.dot( direction ) / direction.length2(),
                0., 1. );
            const auto closest = v[0] + direction * t;
            return std::tuple< double, Point3D >{
                Vector3D{ query, closest }.length(), closest
            };
        };
        const AABBTree3D tree{ boxes };
        for( int q = 0; q < 300; q++ )
        {
            // x spans −2..12 against segments in 0..10.5, so some queries lie outside the cloud on
            // that axis.
            const Point3D query{ std::array< double, 3 >{
                coordinate( random ) * 1.4 - 2., coordinate( random ),
                coordinate( random ) } };
            const auto [element, closest, found_distance] =
                tree.closest_element_box( query, distance );
            index_t best = 0;
            for( index_t e = 1; e < segments.size(); e++ )
            {
                if( std::get< 0 >( distance( query, e ) )
                    < std::get< 0 >( distance( query, best ) ) )
                {
                    best = e;
                }
            }
            ASSERT_EQ( element, best );
            // Exact equality holds because the tree's answer and the brute force come from the
            // same functor.
            EXPECT_EQ(
                found_distance, std::get< 0 >( distance( query, best ) ) );
            EXPECT_EQ( closest, std::get< 1 >( distance( query, best ) ) );
        }
    }

    // Brute-force slab test in long double on a box grown (margin > 0) or
    // shrunk (margin < 0) on every side.
    template < index_t dimension >
    bool line_meets( const InfiniteLine< dimension >& line, bool half_line,
        const BoundingBox< dimension >& box, long double margin )
    {
        if( box.empty() )
        {
            return false;
        }
        // A half line starts at t = 0. A full line is limited by ±1e300, which no slab bound here
        // reaches.
        long double t_min = half_line ? 0.L : -1e300L;
        long double t_max = 1e300L;
        for( index_t c = 0; c < dimension; c++ )
        {
            const long double low = box.min().value( c ) - margin;
            const long double high = box.max().value( c ) + margin;
            // A negative margin can shrink a thin or flat box past nothing. For example, a flat
            // box at x = 3 becomes [3 + 1e-9, 3 − 1e-9], which nothing meets.
            if( low > high )
            {
                return false;
            }
            const long double origin = line.origin().value( c );
            const long double direction = line.direction().value( c );
            // A line parallel to this axis meets the slab only if its origin lies within it.
            if( direction == 0 )
            {
                if( origin < low || origin > high )
                {
                    return false;
                }
                continue;
            }
            auto t0 = ( low - origin ) / direction;
            auto t1 = ( high - origin ) / direction;
            if( t0 > t1 )
            {
                std::swap( t0, t1 );
            }
            t_min = std::max( t_min, t0 );
            t_max = std::min( t_max, t1 );
        }
        return t_min <= t_max;
    }

    template < index_t dimension >
    void check_rays_and_lines( unsigned round )
    {
        std::mt19937 random{ 21 + round };
        const auto boxes = random_boxes< dimension >( 1500, random );
        const AABBTree< dimension > tree{ boxes };
        std::uniform_real_distribution< double > coordinate{ -5., 45. };
        std::uniform_real_distribution< double > unit{ -1., 1. };
        std::uniform_int_distribution< int > axis_aligned{ 0, 3 };
        for( int r = 0; r < 200; r++ )
        {
            Point< dimension > origin;
            Vector< dimension > direction;
            for( index_t c = 0; c < dimension; c++ )
            {
                origin.set_value( c, coordinate( random ) );
                direction.set_value( c, unit( random ) );
            }
            // In one case out of four, the line is put along the first axis through integer
            // coordinates. Since box corners are integers, the line then runs exactly along faces
            // and edges.
            if( axis_aligned( random ) == 0 )
            {
                // Along an axis through integer coordinates: the line runs
                // exactly along box faces.
                for( index_t c = 0; c < dimension; c++ )
                {
                    origin.set_value( c, std::round( origin.value( c ) ) );
                    direction.set_value( c, c == 0 ? 1. : 0. );
                }
            }
            const InfiniteLine< dimension > line{ direction, origin };
            for( const bool half_line : { true, false } )
            {
                std::vector< index_t > found;
                const auto collect = [&]( index_t e ) {
                    found.push_back( e );
                    return false;
                };
                if( half_line )
                {
                    tree.compute_ray_element_bbox_intersections(
                        line, collect );
                }
                else
                {
                    tree.compute_line_element_bbox_intersections(
                        line, collect );
                }
                std::vector< bool > reported( boxes.size(), false );
                for( const auto e : found )
                {
                    // Each element must be reported at most once.
                    ASSERT_FALSE( reported[e] ) << "reported twice";
                    reported[e] = true;
                }
                for( index_t e = 0; e < boxes.size(); e++ )
                {
                    // A box met even when shrunk by 1e-9 must be reported. A box missed even when
                    // grown by 1e-9 must not be. Boxes only grazed within that band may go either
                    // way.
                    if( line_meets( line, half_line, boxes[e], -1e-9L ) )
                    {
                        EXPECT_TRUE( reported[e] ) << e;
                    }
                    if( !line_meets( line, half_line, boxes[e], 1e-9L ) )
                    {
                        EXPECT_FALSE( reported[e] ) << e;
                    }
                }
            }
        }
    }

    TEST( AABBTree, rays_and_lines_match_brute_force )
    {
        for( unsigned round = 0; round < test::scaled( 1u ); round++ )
        {
            check_rays_and_lines< 2 >( round );
            check_rays_and_lines< 3 >( round );
        }
    }

    TEST( AABBTree, rays_on_box_faces_and_behind_the_origin )
    {
        const std::vector< BoundingBox2D > boxes{
            make_box< 2 >( { 0., 0. }, { 1., 2. } ),        // top face on y = 2
            make_box< 2 >( { 0., 2.0000001 }, { 1., 3. } ), // just above y = 2
            make_box< 2 >( { -9., 1. }, { -8., 3. } ),      // behind the origin
            make_box< 2 >( { -6., 1.5 }, { -4., 2.5 } ),    // holds the origin
            BoundingBox2D{},                                // empty
        };
        const AABBTree2D tree{ boxes };
        // The ray starts at (−5, 2) and points along +x, so y = 2 runs along box 0's top face.
        const Ray< 2 > ray{ Vector2D{ std::array< double, 2 >{ 1., 0. } },
            Point2D{ std::array< double, 2 >{ -5., 2. } } };
        const auto query = [&]( bool half_line ) {
            std::vector< index_t > found;
            const auto collect = [&]( index_t e ) {
                found.push_back( e );
                return false;
            };
            if( half_line )
            {
                tree.compute_ray_element_bbox_intersections( ray, collect );
            }
            else
            {
                tree.compute_line_element_bbox_intersections( ray, collect );
            }
            std::sort( found.begin(), found.end() );
            return found;
        };
        // The ray meets box 0 by touching its face and box 3 by starting inside it. It misses box
        // 1, which is 1e-7 above, and box 2, which lies behind the origin. The line also meets box
        // 2, and the empty box 4 is never met.
        EXPECT_EQ( query( true ), ( std::vector< index_t >{ 0, 3 } ) );
        EXPECT_EQ( query( false ), ( std::vector< index_t >{ 0, 2, 3 } ) );
        index_t calls = 0;
        tree.compute_line_element_bbox_intersections(
            ray, [&]( index_t ) { return ++calls == 1; } );
        EXPECT_EQ( calls, 1u );
    }

    TEST( AABBTree, concurrent_queries_agree_with_sequential_ones )
    {
        std::mt19937 random{ 23 };
        const auto boxes = random_boxes< 3 >( 3000, random );
        const auto queries = random_boxes< 3 >( 200, random );
        const AABBTree3D tree{ boxes };
        const auto run_all = [&]() {
            std::vector< std::vector< index_t > > results;
            for( const auto& query : queries )
            {
                results.push_back( box_query( tree, query ) );
            }
            return results;
        };
        const auto expected = run_all();
        std::vector< std::vector< std::vector< index_t > > > found( 4 );
        std::vector< std::thread > threads;
        // Four threads run every query on the same const tree at once.
        for( auto& result : found )
        {
            threads.emplace_back(
                [&result, &run_all]() { result = run_all(); } );
        }
        for( auto& thread : threads )
        {
            thread.join();
        }
        for( const auto& result : found )
        {
            // Results are compared unsorted, so concurrent queries must also give the same
            // traversal order as the sequential run.
            EXPECT_EQ( result, expected );
        }
    }

    template < index_t dimension >
    void expect_finds_nothing(
        const AABBTree< dimension >& tree, const AABBTree< dimension >& other )
    {
        EXPECT_EQ( tree.nb_bboxes(), 0u );
        EXPECT_TRUE( tree.bounding_box().empty() );
        index_t calls = 0;
        // A generic lambda serves the one-index box and ray actions and the two-index pair actions
        // alike.
        const auto count = [&]( auto... ) {
            calls++;
            return false;
        };
        std::array< double, dimension > low;
        std::array< double, dimension > high;
        low.fill( -1e9 );
        high.fill( 1e9 );
        tree.compute_bbox_element_bbox_intersections(
            make_box< dimension >( low, high ), count );
        tree.compute_self_element_bbox_intersections( count );
        tree.compute_other_element_bbox_intersections( other, count );
        other.compute_other_element_bbox_intersections( tree, count );
        Vector< dimension > direction;
        direction.set_value( 0, 1. );
        tree.compute_ray_element_bbox_intersections(
            InfiniteLine< dimension >{ direction, Point< dimension >{} },
            count );
        EXPECT_EQ( calls, 0u );
        // With no boxes, the distance functor is never called, and the result is NO_ID at infinite
        // distance.
        const auto [element, point, distance] = tree.closest_element_box(
            Point< dimension >{}, [&]( const Point< dimension >& p, index_t ) {
                calls++;
                return std::tuple< double, Point< dimension > >{ 0., p };
            } );
        EXPECT_EQ( calls, 0u );
        EXPECT_EQ( element, NO_ID );
        EXPECT_EQ( distance, std::numeric_limits< double >::infinity() );
    }

    TEST( AABBTree, empty_trees_find_nothing )
    {
        const std::vector< BoundingBox3D > some{ make_box< 3 >( { 0., 0., 0. },
                                                     { 1., 1., 1. } ),
            make_box< 3 >( { 0., 0., 0. }, { 2., 2., 2. } ) };
        const AABBTree3D full{ some };
        // Built from an empty span, the tree has no elements at all.
        const AABBTree3D empty{ std::span< const BoundingBox3D >{} };
        expect_finds_nothing( empty, full );

        // Elements whose boxes are all empty exist but are never met.
        const std::vector< BoundingBox3D > empties( 5 );
        // Five elements exist, but each box is empty, so no query, pair or closest search ever
        // meets them.
        const AABBTree3D hollow{ empties };
        EXPECT_EQ( hollow.nb_bboxes(), 5u );
        index_t calls = 0;
        hollow.compute_self_element_bbox_intersections(
            [&]( index_t, index_t ) {
                calls++;
                return false;
            } );
        full.compute_other_element_bbox_intersections(
            hollow, [&]( index_t, index_t ) {
                calls++;
                return false;
            } );
        const auto [element, point, distance] = hollow.closest_element_box(
            Point3D{}, [&]( const Point3D& p, index_t ) {
                calls++;
                return std::tuple< double, Point3D >{ 0., p };
            } );
        EXPECT_EQ( calls, 0u );
        EXPECT_EQ( element, NO_ID );

        // A moved-from tree behaves as an empty one; the new owner answers.
        AABBTree3D source{ some };
        // The moved-from source must answer like an empty tree, while target keeps both elements.
        AABBTree3D target{ std::move( source ) };
        expect_finds_nothing( source, full );
        EXPECT_EQ( target.nb_bboxes(), 2u );
        std::vector< Pair > pairs;
        target.compute_self_element_bbox_intersections(
            [&]( index_t i, index_t j ) {
                pairs.emplace_back( i, j );
                return false;
            } );
        // Box 0 (0..1) lies inside box 1 (0..2), giving exactly one pair.
        EXPECT_EQ( pairs, ( std::vector< Pair >{ { 0, 1 } } ) );
        AABBTree3D assigned{ empties };
        // Move assignment drops assigned's five empty boxes for target's two and leaves target
        // answering like an empty tree.
        assigned = std::move( target );
        EXPECT_EQ( assigned.nb_bboxes(), 2u );
        expect_finds_nothing( target, full );
    }
} // namespace
