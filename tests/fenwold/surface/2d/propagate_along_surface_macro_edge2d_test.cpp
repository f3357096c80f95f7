/*
 * Tests PropagateAlongSurfaceMacroEdge2D, which traces a chain of SurfacePath steps between two
 * front vertices. The chain runs straight across background edges through free cells and follows
 * macro edges where covered cells block the straight line. The `trace` helper builds a fresh
 * searcher for each call and returns nullopt when no route is found. Each test first builds the
 * grid front, then covers cells and adds or records macro edges, then marks the ends as macro
 * vertices, and only then traces. The cases cover trivial paths, detours around the covered block
 * made by MacroEdgeDetour::build, the walk-length bound and its warning, unreachable targets,
 * starts along a macro edge, and the searcher's segment predicates.
 */
#include <optional>
#include <string>
#include <vector>

#include <absl/strings/str_cat.h>
#include <gtest/gtest.h>

#include <calvex/cutter_surface/determine_cuts.hpp>
#include <fenwold/surface/2d/propagate_along_surface_macro_edge2d.hpp>
#include <lumbra/geometry/intersection_detection.hpp>

#include "../common/walk_test_support.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;
    using Path = std::vector< SurfacePath >;
    using Front = GridFront< 2 >;

    // On success the path starts with `from` and ends with `to`, as the tests below check; nullopt
    // means no route was found.
    std::optional< Path > trace( const Front& front, index_t from, index_t to )
    {
        return detail::PropagateAlongSurfaceMacroEdge2D{ front.remesher, from,
            to }
            .along_segment();
    }

    TEST( PropagateAlongSurfaceMacroEdge2D, short_paths_need_no_search )
    {
        // No cell is covered and no macro edge exists, so every path here is found by straight
        // crossings alone.
        Front front{ 3, 3 };
        // from == to: one element.
        EXPECT_EQ( trace( front, front.v( 1, 1 ), front.v( 1, 1 ) ),
            ( Path{ SurfacePath{ front.v( 1, 1 ) } } ) );
        // Joined by an edge, either way: the two vertices.
        for( const auto& [from, to] :
            { std::pair{ front.v( 1, 1 ), front.v( 2, 2 ) },
                std::pair{ front.v( 2, 2 ), front.v( 1, 1 ) } } )
        {
            EXPECT_EQ( trace( front, from, to ),
                ( Path{ SurfacePath{ from }, SurfacePath{ to } } ) );
        }
        // `to` across the first edge crossed: one crossing, then `to`.
        const auto path = trace( front, front.v( 0, 0 ), front.v( 2, 1 ) );
        ASSERT_TRUE( path );
        ASSERT_EQ( path->size(), 3U );
        EXPECT_EQ( ( *path )[1].edge.polygon,
            front.edge( front.v( 1, 0 ), front.v( 1, 1 ) ).polygon );
        expect_straight_chain(
            front.mesh(), *path, front.v( 0, 0 ), front.v( 2, 1 ) );
    }

    TEST( PropagateAlongSurfaceMacroEdge2D, finds_the_straight_crossing_path )
    {
        Front front{ 6, 3 };
        // Both ends are made macro vertices before tracing, as in the other multi-step searches.
        front.make_macro_vertex( front.v( 0, 1 ) );
        front.make_macro_vertex( front.v( 5, 2 ) );
        const auto path = trace( front, front.v( 0, 1 ), front.v( 5, 2 ) );
        ASSERT_TRUE( path );
        expect_straight_chain(
            front.mesh(), *path, front.v( 0, 1 ), front.v( 5, 2 ) );
        // The reverse search crosses the same edges, from the other side.
        const auto back = trace( front, front.v( 5, 2 ), front.v( 0, 1 ) );
        ASSERT_TRUE( back );
        expect_straight_chain(
            front.mesh(), *back, front.v( 5, 2 ), front.v( 0, 1 ) );
        // Both directions cross the same number of edges, so the paths have equal length.
        EXPECT_EQ( back->size(), path->size() );
    }

    /// A covered block [1, 1 + width] x [0, 2] (width 2 on a 7 x 4 grid
    /// unless said), bounded on the free side by the open macro edge (1,0)
    /// (1,1) (1,2) (2,2) ... (1 + width,2) (1 + width,1) (1 + width,0): a
    /// straight line entering it through its left side meets it again on
    /// its right side.
    class MacroEdgeDetour : public ::testing::Test
    {
    protected:
        // With `on_left` false, the macro edge is recorded with the block on its right. The cells
        // i in 1..width and j in 0..1 are marked as covered, two triangles per cell.
        void build( Front& front, bool on_left, index_t width = 2 ) const
        {
            // The vertex list climbs the left side, crosses the top, and comes down the right
            // side. For width 2: (1,0) (1,1) (1,2) (2,2) (3,2) (3,1) (3,0), seven vertices.
            Front::Ids along{ front.v( 1, 0 ), front.v( 1, 1 ) };
            for( index_t i = 1; i <= width + 1; i++ )
            {
                along.push_back( front.v( i, 2 ) );
            }
            along.push_back( front.v( width + 1, 1 ) );
            along.push_back( front.v( width + 1, 0 ) );
            for( index_t i = 1; i <= width; i++ )
            {
                for( const index_t j : { 0, 1 } )
                {
                    for( const bool upper : { false, true } )
                    {
                        // Both triangles of each block cell get output triangle 0, so width 2
                        // marks 2 x 2 x 2 = 8 triangles.
                        front.graph().set_output_triangle(
                            grid_triangle( front.nx, i, j, upper ), 0 );
                    }
                }
            }
            // Walking up the left side the block is on the right.
            front.add_macro_edge( along, on_left );
        }
    };

    TEST_F( MacroEdgeDetour, follows_the_macro_edge_and_exits_on_the_free_side )
    {
        // `to_i` and `to_j` are the grid coordinates of the target vertex; the search always
        // starts at (0, 1).
        struct Row
        {
            std::string name;
            bool on_left;
            index_t to_i;
            index_t to_j;
            /// The vertices walked along the macro edge, then the vertex the
            /// exit passes through (NO_ID: an edge interior).
            std::vector< std::pair< index_t, index_t > > walked;
            std::optional< std::pair< index_t, index_t > > exit_vertex;
        };
        // With `to` at (5, 2), the line from (0, 1) has slope 0.2. It enters the block at y = 1.2
        // on x = 1 and would reach x = 3 at y = 1.4, an edge interior, after the walk over (1,2)
        // (2,2) (3,2). With `to` at (6, 3) the slope is 1/3, so the line hits (3, 2) exactly and
        // the exit names that vertex.
        const std::vector< Row > rows{
            { "recorded on the covered side", false, 5, 2,
                { { 1, 2 }, { 2, 2 }, { 3, 2 } }, std::nullopt },
            { "recorded on the free side", true, 5, 2,
                { { 1, 2 }, { 2, 2 }, { 3, 2 } }, std::nullopt },
            // The line leaves through the corner (3, 2): the exit, recorded
            // on the free half-edge, names that corner.
            { "exit at a corner, covered side", false, 6, 3,
                { { 1, 2 }, { 2, 2 } }, std::pair{ 3, 2 } },
            { "exit at a corner, free side", true, 6, 3, { { 1, 2 }, { 2, 2 } },
                std::pair{ 3, 2 } },
        };
        for( const auto& row : rows )
        {
            SCOPED_TRACE( row.name );
            Front front{ 7, 4 };
            // Uses the default width 2, so the block spans x = 1 to 3 on the 7 x 4 grid.
            build( front, row.on_left );
            const auto from = front.v( 0, 1 );
            const auto to = front.v( row.to_i, row.to_j );
            front.make_macro_vertex( from );
            front.make_macro_vertex( to );
            const auto path = trace( front, from, to );
            ASSERT_TRUE( path );
            EXPECT_EQ( path->front(), SurfacePath{ from } );
            EXPECT_EQ( path->back(), SurfacePath{ to } );
            // The crossing of the left side, in the free triangle.
            const auto& entry = ( *path )[1];
            EXPECT_EQ( entry.edge.polygon,
                front.edge( front.v( 1, 1 ), front.v( 1, 2 ) ).polygon );
            EXPECT_EQ( entry.position, Position::inside );
            // The walked vertices follow the entry directly, from index 2 on.
            std::size_t k = 2;
            for( const auto& [i, j] : row.walked )
            {
                ASSERT_LT( k, path->size() );
                EXPECT_EQ( ( *path )[k++], SurfacePath{ front.v( i, j ) } );
            }
            // The step right after the walked vertices is the exit. It is not a crossing into a
            // neighbour, its triangle is free, and its edge lies on the macro edge.
            const auto& exit = ( *path )[k];
            EXPECT_FALSE( exit.across );
            EXPECT_FALSE(
                front.remesher.is_macro_triangle( exit.edge.polygon ) );
            EXPECT_TRUE( front.remesher.is_edge_on_macro_edge( exit.edge ) );
            if( row.exit_vertex )
            {
                EXPECT_EQ( exit.vertex, front.v( row.exit_vertex->first,
                                            row.exit_vertex->second ) );
            }
            else
            {
                EXPECT_EQ( exit.position, Position::inside );
            }
            // From there on, straight again and never back into the block.
            const Segment2D straight{ front.mesh().point( from ),
                front.mesh().point( to ) };
            // Starts past the exit and stops before the last step, which is `to` itself. Each
            // remaining edge must meet the straight segment from `from` to `to` and lie in a free
            // triangle.
            for( k++; k + 1 < path->size(); k++ )
            {
                const auto& step = ( *path )[k];
                EXPECT_NE( segment_segment_intersection_detection(
                               front.mesh().segment( step.edge ), straight )
                               .first,
                    Position::outside );
                EXPECT_FALSE(
                    front.remesher.is_macro_triangle( step.edge.polygon ) );
            }
        }
    }

    // The line from (0, 1) to (3, 2) enters at y = 4/3 on x = 1. The expected path has five steps:
    // `from`, that crossing, the two top vertices, and `to`.
    TEST_F( MacroEdgeDetour, follows_the_macro_edge_up_to_to )
    {
        // `to` lies on the macro edge: the walk reaches it along it.
        Front front{ 7, 4 };
        build( front, false );
        const auto from = front.v( 0, 1 );
        const auto to = front.v( 3, 2 );
        front.make_macro_vertex( from );
        front.make_macro_vertex( to );
        const auto path = trace( front, from, to );
        ASSERT_TRUE( path );
        ASSERT_EQ( path->size(), 5U );
        EXPECT_EQ(
            ( *path )[1].edge, front.edge( front.v( 1, 1 ), front.v( 1, 2 ) ) );
        EXPECT_EQ( ( *path )[2], SurfacePath{ front.v( 1, 2 ) } );
        EXPECT_EQ( ( *path )[3], SurfacePath{ front.v( 2, 2 ) } );
        EXPECT_EQ( ( *path )[4], SurfacePath{ to } );
    }

    // Two fronts are built separately with the same input, so equal paths show that the search
    // depends only on its input.
    TEST_F( MacroEdgeDetour, the_same_input_gives_the_same_path )
    {
        std::vector< Path > paths;
        for( int run = 0; run < 2; run++ )
        {
            Front front{ 7, 4 };
            build( front, false );
            front.make_macro_vertex( front.v( 0, 1 ) );
            paths.push_back(
                trace( front, front.v( 0, 1 ), front.v( 5, 2 ) ).value() );
        }
        EXPECT_EQ( paths[0], paths[1] );
    }

    // From the corner (1, 2) the walk needs width + 1 edges. Width 9999 needs 10000 edges and
    // still succeeds; width 10000 needs 10001 and fails. The grid is width + 5 wide, so `to` at
    // width + 3 lies past the block's right side at width + 1.
    TEST_F( MacroEdgeDetour, a_walk_along_a_macro_edge_gives_up_at_its_bound )
    {
        // From the corner (1, 2) the walk takes `width` + 1 background
        // edges to reach the exit on the right side.
        struct Row
        {
            index_t width;
            bool found;
        };
        for( const auto& row :
            std::vector< Row >{ { 9999, true }, { 10000, false } } )
        {
            SCOPED_TRACE( row.width );
            Front front{ row.width + 5, 4 };
            build( front, false, row.width );
            // The surface id is set only so that the warning can name it; the expected text uses
            // its string form.
            const uuid surface;
            front.remesher.set_surface_id( surface );
            const auto from = front.v( 0, 1 );
            const auto to = front.v( row.width + 3, 2 );
            front.make_macro_vertex( from );
            front.make_macro_vertex( to );
            // Collects the warnings raised while the trace runs.
            WarningCapture capture;
            const auto path = trace( front, from, to );
            EXPECT_EQ( path.has_value(), row.found );
            if( row.found )
            {
                EXPECT_TRUE( capture.warnings.empty() );
                continue;
            }
            ASSERT_FALSE( capture.warnings.empty() );
            // Every captured warning must be exactly this message, naming the surface, macro edge
            // 0 and the bound of 10000.
            for( const auto& warning : capture.warnings )
            {
                EXPECT_EQ( warning,
                    absl::StrCat( "[PropagateAlongSurfaceMacroEdge::"
                                  "propagate_on_macro_edge] Surface ",
                        surface.string(),
                        ": the walk along macro edge 0 gave up after 10000 "
                        "background edges" ) );
            }
        }
    }

    // Each row prepares a fresh 7 x 4 front and expects no path from (0, 1) to (5, 2).
    TEST_F( MacroEdgeDetour, no_route_gives_no_path )
    {
        struct Row
        {
            std::string name;
            std::function< void( Front& ) > prepare;
            std::pair< index_t, index_t > from;
            std::pair< index_t, index_t > to;
        };
        const std::vector< Row > rows{
            { "a foreign output vertex on the macro edge",
                [this]( Front& front ) {
                    build( front, false );
                    // (2, 2) is a middle vertex of the block's macro edge, not one of the search
                    // ends, and becomes an output vertex there.
                    front.make_macro_vertex( front.v( 2, 2 ) );
                },
                { 0, 1 }, { 5, 2 } },
            { "a foreign output vertex at the exit",
                [this]( Front& front ) {
                    build( front, false );
                    // With width 2, (3, 1) lies on the right side where the detour would leave the
                    // macro edge.
                    front.make_macro_vertex( front.v( 3, 1 ) );
                },
                { 0, 1 }, { 5, 2 } },
            { "a second open macro edge along the only exit",
                [this]( Front& front ) {
                    build( front, false );
                    // Its ends get no output vertex here, so that only the
                    // shared edge stops the walk.
                    const auto id = front.graph().register_macro_edge(
                        front.v( 3, 1 ), front.v( 3, 2 ), 0 );
                    front.record_macro_edge(
                        { front.v( 3, 1 ), front.v( 3, 2 ) }, id, false );
                },
                { 0, 1 }, { 5, 2 } },
            { "every triangle around from covered, no macro edge",
                []( Front& front ) {
                    // No block is built here. Covering cells (0,0) and (0,1) covers every triangle
                    // around the left-border vertex (0, 1), and no macro edge leaves it.
                    front.cover( 0, 0 );
                    front.cover( 0, 1 );
                },
                { 0, 1 }, { 5, 2 } },
        };
        for( const auto& row : rows )
        {
            SCOPED_TRACE( row.name );
            Front front{ 7, 4 };
            row.prepare( front );
            EXPECT_FALSE(
                trace( front, front.v( row.from.first, row.from.second ),
                    front.v( row.to.first, row.to.second ) ) );
        }
    }

    // The cell predicate keeps every cell except those with j = 1 and i of 1 or 2, which opens the
    // hole. (0,1) to (4,2) has to cross it.
    TEST( PropagateAlongSurfaceMacroEdge2D,
        a_hole_without_macro_edge_ends_the_walk )
    {
        // The segment crosses the hole [1, 3] x [1, 2], whose border carries
        // no macro edge: the walk reaching it is abandoned, nothing thrown.
        Front front{ 4, 3,
            []( index_t i, index_t j ) { return j != 1 || i < 1 || i > 2; } };
        EXPECT_FALSE( trace( front, front.v( 0, 1 ), front.v( 4, 2 ) ) );
    }

    // Each variant covers the four cells around `from` at (1, 2), plus (2,1) and (2,2). A macro
    // edge runs along the top row from (0, 2) to (3, 2), so the expected path follows it through
    // (2, 2).
    TEST( PropagateAlongSurfaceMacroEdge2D,
        starts_along_a_macro_edge_leaving_from )
    {
        // No straight start: the cells around from are covered, but a macro
        // edge leaves from and reaches to; registered, or still under
        // construction (recorded on the background, not registered).
        for( const bool registered : { true, false } )
        {
            SCOPED_TRACE( registered ? "registered" : "under construction" );
            Front front{ 4, 3 };
            const std::vector< index_t > vertices{ front.v( 0, 2 ),
                front.v( 1, 2 ), front.v( 2, 2 ), front.v( 3, 2 ) };
            if( registered )
            {
                front.add_macro_edge( vertices, true );
            }
            else
            {
                // Recorded with the current count of registered macro edges as its id, without
                // being added to the graph.
                front.record_macro_edge(
                    vertices, front.graph().nb_macro_edges(), true );
            }
            const auto from = front.v( 1, 2 );
            const auto to = front.v( 3, 2 );
            for( const auto& [i, j] : { std::pair{ 0, 1 }, { 1, 1 }, { 2, 1 },
                     { 0, 2 }, { 1, 2 }, { 2, 2 } } )
            {
                front.cover( i, j );
            }
            front.make_macro_vertex( from );
            front.make_macro_vertex( to );
            EXPECT_EQ( trace( front, from, to ),
                ( Path{ SurfacePath{ from }, SurfacePath{ front.v( 2, 2 ) },
                    SurfacePath{ to } } ) );
        }
    }

    TEST(
        PropagateAlongSurfaceMacroEdge2D, tries_every_macro_edge_leaving_from )
    {
        // Two macro edges leave from, whose cells are all covered; only the
        // one reaching `to` gives the path, whichever comes first.
        struct Row
        {
            std::pair< index_t, index_t > to;
            std::pair< index_t, index_t > through;
        };
        for( const auto& row :
            { Row{ { 4, 2 }, { 3, 2 } }, Row{ { 2, 4 }, { 2, 3 } } } )
        {
            // The four covered cells surround (2, 2), so both of its macro edges start inside
            // covered area. The rows pick the end of one macro edge or the other as `to`.
            Front front{ 5, 5 };
            for( const auto& [i, j] :
                { std::pair{ 1, 1 }, { 2, 1 }, { 1, 2 }, { 2, 2 } } )
            {
                front.cover( i, j );
            }
            const auto from = front.v( 2, 2 );
            front.add_macro_edge( { from, front.v( 3, 2 ), front.v( 4, 2 ) } );
            front.add_macro_edge( { from, front.v( 2, 3 ), front.v( 2, 4 ) } );
            const auto to = front.v( row.to.first, row.to.second );
            // The path passes through the middle vertex of whichever macro edge reaches `to`: (3,
            // 2) for the right one, (2, 3) for the upper one.
            EXPECT_EQ( trace( front, from, to ),
                ( Path{ SurfacePath{ from },
                    SurfacePath{
                        front.v( row.through.first, row.through.second ) },
                    SurfacePath{ to } } ) );
        }
    }

    TEST( PropagateAlongSurfaceMacroEdge2D,
        meets_segments_along_its_own_segment_only )
    {
        Front front{ 4, 2 };
        // The searcher is only queried here, never run; its segment is y = 1 from x = 0 to x = 4.
        const detail::PropagateAlongSurfaceMacroEdge2D search{ front.remesher,
            front.v( 0, 1 ), front.v( 4, 1 ) };
        const auto at = []( double x, double y ) {
            return Point2D{ { x, y } };
        };
        struct Row
        {
            std::string name;
            Segment2D segment;
            Position expected;
        };
        // The cases give: a crossing at x = 2; a crossing at x = 4, which counts as inside; a
        // segment whose first end (2, 1) lies on the search segment; a crossing at x = 5, past
        // `to`; and a segment lying along y = 1.
        const std::vector< Row > rows{
            { "crossing", { at( 2, 0 ), at( 2, 2 ) }, Position::inside },
            { "crossing at to", { at( 4, 0 ), at( 4, 2 ) }, Position::inside },
            { "touching it at its first end", { at( 2, 1 ), at( 2, 3 ) },
                Position::vertex0 },
            { "crossing its line beyond to", { at( 5, 0 ), at( 5, 2 ) },
                Position::outside },
            { "lying along it", { at( 1, 1 ), at( 3, 1 ) },
                Position::parallel },
        };
        for( const auto& row : rows )
        {
            SCOPED_TRACE( row.name );
            EXPECT_EQ( search.segment_intersects( row.segment ), row.expected );
        }
        // An edge from (2, 2) down to (2, 0), and an edge from (-1, 2) ending at `from` (0, 1),
        // are both accepted.
        EXPECT_TRUE( search.is_edge_orientation_ok( at( 2, 2 ), at( 2, 0 ) ) );
        EXPECT_TRUE(
            search.is_edge_intersection_ok( at( -1, 2 ), at( 0, 1 ) ) );
    }

    TEST( PropagateAlongSurfaceMacroEdge2D,
        a_segment_along_mesh_edges_ends_without_looping )
    {
        // The segment runs along the grid line y = 1 through the vertices
        // (1, 1) and (2, 1).
        Front front{ 4, 2 };
        const auto from = front.v( 0, 1 );
        const auto to = front.v( 3, 1 );
        // The segment lies on grid edges, so every step is a vertex and the walk must still reach
        // `to`.
        const auto path = trace( front, from, to );
        ASSERT_TRUE( path );
        EXPECT_EQ( path->front(), SurfacePath{ from } );
        EXPECT_EQ( path->back(), SurfacePath{ to } );
        std::vector< index_t > vertices;
        for( const auto& step : *path )
        {
            if( step.has_vertex() )
            {
                vertices.push_back( step.vertex );
            }
        }
        EXPECT_EQ( vertices, ( std::vector< index_t >{ from, front.v( 1, 1 ),
                                 front.v( 2, 1 ), to } ) );
        // Every cut determined from the path keeps y equal to 1, the line the segment runs along.
        for( const auto& cut : determine_cuts( front.mesh(), from, to, *path ) )
        {
            EXPECT_EQ( cut.point.value( 1 ), 1. );
        }
    }
} // namespace
