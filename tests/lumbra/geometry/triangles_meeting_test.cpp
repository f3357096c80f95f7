/*
 * Checks tied_triangles_meeting on one fixed triangle against a table of second triangles, each
 * tagged with corner ids. Each pair is tried in both argument orders, so the answer must not
 * depend on which triangle comes first. Whether a point comes back must match the table, and any
 * point returned must not lie outside the first triangle.
 */
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/geometry/position.hpp>
#include <lumbra/geometry/triangles_meeting.hpp>

#include <support/points.hpp>

namespace
{
    using namespace morvel;
    using test::p3;

    // The second triangle against the first, (0, 0, 0), (1, 0, 0),
    // (0, 1, 0) with corner ids 0, 1 and 2: ids say what they share, and
    // the point returned lies on both.
    TEST( TrianglesMeeting, MeetOnlyBeyondWhatTheyShare )
    {
        const TiedTriangle first{
            { p3( 0, 0, 0 ), p3( 1, 0, 0 ), p3( 0, 1, 0 ) }, { 0, 1, 2 }
        };
        struct Case
        {
            std::string name;
            Triangle3D second;
            // Corner ids of `second`, in vertex order. A corner given the same id as a corner of
            // `first` counts as shared, and NO_ID ties nothing.
            std::array< index_t, 3 > ties;
            bool meet;
        };
        // The same geometry can flip with the ties. The corner at the origin meets when untied,
        // but not once it is tied to id 0. "sharing an edge, lying on it" meets because its third
        // corner (0.2, 0.2, 0) lies inside the first triangle. "given twice" shares all three ids
        // and still expects a point.
        const std::vector< Case > cases{
            { "apart", { p3( 0, 0, 1 ), p3( 1, 0, 1 ), p3( 0, 1, 1 ) },
                { 3, 4, 5 }, false },
            { "through it",
                { p3( 0.2, 0.2, -1 ), p3( 0.3, 0.2, 1 ), p3( 0.2, 0.3, 1 ) },
                { 3, 4, 5 }, true },
            { "touching a corner untied",
                { p3( 0, 0, 0 ), p3( -1, 0, 1 ), p3( 0, -1, 1 ) },
                { NO_ID, NO_ID, NO_ID }, true },
            { "sharing that corner",
                { p3( 0, 0, 0 ), p3( -1, 0, 1 ), p3( 0, -1, 1 ) }, { 0, 3, 4 },
                false },
            { "sharing a corner, through it",
                { p3( 0, 0, 0 ), p3( 0.5, 0.2, -1 ), p3( 0.2, 0.5, 1 ) },
                { 0, 3, 4 }, true },
            { "sharing an edge, folded",
                { p3( 1, 0, 0 ), p3( 0, 0, 0 ), p3( 0.5, 0.2, 1 ) },
                { 1, 0, 3 }, false },
            { "sharing an edge, flat beside it",
                { p3( 1, 0, 0 ), p3( 0, 0, 0 ), p3( 0.5, -1, 0 ) }, { 1, 0, 3 },
                false },
            { "sharing an edge, lying on it",
                { p3( 1, 0, 0 ), p3( 0, 0, 0 ), p3( 0.2, 0.2, 0 ) },
                { 1, 0, 3 }, true },
            { "given twice", { p3( 0, 1, 0 ), p3( 1, 0, 0 ), p3( 0, 0, 0 ) },
                { 2, 1, 0 }, true },
        };
        for( const auto& test_case : cases )
        {
            SCOPED_TRACE( test_case.name );
            const TiedTriangle second{ test_case.second, test_case.ties };
            for( const auto& point : { tied_triangles_meeting( first, second ),
                     tied_triangles_meeting( second, first ) } )
            {
                // ASSERT_EQ leaves the whole test at the first mismatch, so later cases then go
                // unchecked; SCOPED_TRACE names the failing case.
                ASSERT_EQ( point.has_value(), test_case.meet );
                if( point )
                {
                    EXPECT_NE(
                        point_triangle_position( *point, first.triangle ),
                        Position::outside );
                }
            }
        }
    }
} // namespace
