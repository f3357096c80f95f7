/*
 * Typed tests of FigureWalk, which walks the surface from a macro edge along a figure (a plane in
 * 3D, a line in 2D) and returns the steps it crosses, or nothing. The fixture registers the macro
 * edge on a GridFront and builds a figure through an origin, normal to the x axis. It then runs
 * the walker with a maximum distance, and points() maps each step back to a point on that figure
 * so rows can compare heights. Further tests cover a closed surface and the helpers that reverse
 * positions, choose exit steps and place step points.
 */
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <fenwold/surface/common/figure_walk.hpp>
#include <lumbra/geometry/distance.hpp>
#include <lumbra/geometry/normal.hpp>
#include <support/dimensions.hpp>

#include "walk_test_support.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;
    using Steps = std::vector< SurfacePath >;
    using Cell = std::pair< index_t, index_t >;

    // Short form of plane_point, so rows can give 2D coordinates whatever the dimension.
    template < index_t dimension >
    Point< dimension > at( double x, double y )
    {
        return plane_point< dimension >( x, y );
    }

    /// The search figure of a macro edge running along `direction`,
    /// through `origin`: the plane with that normal, or the line along
    /// perpendicular( -direction ), both turned towards the free side on the
    /// left of the edge.
    template < index_t dimension >
    detail::WalkFigure< dimension > figure_of(
        const Vector< dimension >& direction, const Point< dimension >& origin )
    {
        // if constexpr picks the figure type at compile time; each branch returns a different
        // type, which is converted to WalkFigure.
        if constexpr( dimension == 3 )
        {
            return Plane{ direction, origin };
        }
        else
        {
            return InfiniteLine2D{ perpendicular( direction * -1. ), origin };
        }
    }

    template < typename Dimension >
    class FigureWalkTest : public ::testing::Test
    {
    protected:
        static constexpr index_t dimension = Dimension::value;

        /// The walk from the macro edge along the vertices, from the figure
        /// through `origin` (along the x axis), up to `max_distance`.
        std::optional< Steps > walk( GridFront< dimension >& front,
            const std::vector< index_t >& macro_edge,
            const Point< dimension >& origin, double max_distance )
        {
            // add_macro_edge returns the id whose oriented half-edges steps() then gives the
            // walker as its start path.
            const auto id = front.add_macro_edge( macro_edge );
            const auto steps = front.steps( id );
            // The figure is kept in the member so that points() later places steps on the same
            // figure. Its direction runs from (0, 0) to (1, 0), so the figure is x = origin.x.
            figure.emplace( figure_of< dimension >(
                Vector< dimension >{
                    at< dimension >( 0, 0 ), at< dimension >( 1, 0 ) },
                origin ) );
            // Built from the front's remesher and the stored figure.
            const detail::FigureWalk< dimension > walker{ front.remesher,
                *figure };
            // Returns an empty optional when there is no walk.
            return walker.walk( steps, max_distance );
        }

        // Must run after walk(), since it dereferences the figure that walk() stores.
        std::vector< Point< dimension > > points(
            const GridFront< dimension >& front, const Steps& steps ) const
        {
            std::vector< Point< dimension > > result;
            for( const auto& step : steps )
            {
                result.push_back(
                    detail::walk_step_point( front.mesh(), *figure, step ) );
            }
            return result;
        }

        // Empty until walk() is called; each call replaces it.
        std::optional< detail::WalkFigure< dimension > > figure;
    };

    TYPED_TEST_SUITE( FigureWalkTest, test::Dimensions );

    TYPED_TEST(
        FigureWalkTest, stops_at_the_height_the_border_and_covered_triangles )
    {
        constexpr auto d = TestFixture::dimension;
        struct Row
        {
            std::string name;
            double max_distance;
            std::vector< Cell > covered;
            std::vector< double > heights;
        };
        // Heights step by 0.5 along x = 1.5. With a reach of 1.2, the steps at 0, 0.5 and 1 are
        // within it and the step at 1.5 lies past it: that step is kept and the walk stops. A
        // reach of exactly 1.5 does not stop there and goes on to 2. The border row ends at the
        // top of the grid, at 3.
        const std::vector< Row > rows{
            { "beyond the height", 1.2, {}, { 0, 0.5, 1, 1.5 } },
            { "exactly at the height goes on", 1.5, {}, { 0, 0.5, 1, 1.5, 2 } },
            { "the border", 100, {}, { 0, 0.5, 1, 1.5, 2, 2.5, 3 } },
            { "a covered triangle", 100, { { 1, 2 } }, { 0, 0.5, 1, 1.5, 2 } },
            // Only the 2D walk steps into a covered first triangle.
            { "the first triangle covered", 100, { { 1, 0 } },
                d == 3 ? std::vector< double >{ 0 }
                       : std::vector< double >{ 0, 0.5 } },
        };
        for( const auto& row : rows )
        {
            SCOPED_TRACE( row.name );
            // A fresh front per row, so the covered cells of one row never reach the next.
            GridFront< d > front{ 4, 3 };
            for( const auto& [i, j] : row.covered )
            {
                front.cover( i, j );
            }
            // The bottom border from (0, 0) to (3, 0), free side above.
            const auto walk = this->walk( front,
                { front.v( 0, 0 ), front.v( 1, 0 ), front.v( 2, 0 ),
                    front.v( 3, 0 ) },
                at< d >( 1.5, 0 ), row.max_distance );
            ASSERT_TRUE( walk );
            std::vector< double > heights;
            for( const auto& point : this->points( front, *walk ) )
            {
                // Every point lies on the figure x = 1.5.
                EXPECT_DOUBLE_EQ( point.value( 0 ), 1.5 );
                heights.push_back( point.value( 1 ) );
                // In 3D the grid lies flat, with a last coordinate of 0.
                if( d == 3 )
                {
                    EXPECT_EQ( point.value( d - 1 ), 0. );
                }
            }
            // Exact comparison; the crossings of the grid lines fall on halves, which doubles hold
            // exactly.
            EXPECT_EQ( heights, row.heights );
            // Only the first step, which lies on the macro edge, is exempt; every later step
            // crosses an edge inside and touches no vertex.
            for( std::size_t k = 1; k < walk->size(); k++ )
            {
                EXPECT_FALSE( ( *walk )[k].has_vertex() );
                EXPECT_EQ( ( *walk )[k].position, Position::inside );
            }
        }
    }

    TYPED_TEST(
        FigureWalkTest, enters_the_neighbour_across_an_inner_macro_edge )
    {
        constexpr auto d = TestFixture::dimension;
        // The macro edge along y = 1 with the covered cells below it,
        // recorded on their half-edges (walked against their order).
        for( const bool covered_above : { false, true } )
        {
            SCOPED_TRACE(
                covered_above ? "neighbour covered" : "neighbour free" );
            GridFront< d > front{ 4, 3 };
            // Covers the cells below y = 1 on the three columns left of x = 3, including column 1,
            // which holds x = 1.5.
            for( const index_t i : { 0, 1, 2 } )
            {
                front.cover( i, 0 );
            }
            if( covered_above )
            {
                // Covers the cell just above the macro edge on the walk's line.
                front.cover( 1, 1 );
            }
            const auto walk = this->walk( front,
                { front.v( 0, 1 ), front.v( 1, 1 ), front.v( 2, 1 ),
                    front.v( 3, 1 ) },
                at< d >( 1.5, 1 ), 100 );
            ASSERT_TRUE( walk );
            // The first step lies on the macro edge at x = 1.5, not at a vertex, on the half-edge
            // from (2, 1) to (1, 1).
            EXPECT_FALSE( ( *walk )[0].has_vertex() );
            EXPECT_EQ( ( *walk )[0].edge,
                front.edge( front.v( 2, 1 ), front.v( 1, 1 ) ) );
            std::vector< double > heights;
            for( const auto& point : this->points( front, *walk ) )
            {
                heights.push_back( point.value( 1 ) );
            }
            // With the neighbour covered, the 3D walk stops on the macro edge at height 1, while
            // the 2D walk takes one step into the covered cell, to 1.5.
            if( covered_above && d == 3 )
            {
                EXPECT_EQ( heights, ( std::vector< double >{ 1 } ) );
            }
            else if( covered_above )
            {
                EXPECT_EQ( heights, ( std::vector< double >{ 1, 1.5 } ) );
            }
            else
            {
                // With the neighbour free, the walk goes on to the top border.
                EXPECT_EQ(
                    heights, ( std::vector< double >{ 1, 1.5, 2, 2.5, 3 } ) );
            }
        }
    }

    TYPED_TEST(
        FigureWalkTest, a_figure_along_mesh_edges_walks_through_their_vertices )
    {
        constexpr auto d = TestFixture::dimension;
        // The figure x = 2 holds the grid edges (2, j) (2, j + 1): the walk
        // passes through their vertices, ends at the border and loops
        // nowhere.
        GridFront< d > front{ 4, 3 };
        // The path runs along the bottom row from (0, 0) to (4, 0), and the figure x = 2 passes
        // through its vertex (2, 0).
        const auto walk = this->walk( front,
            { front.v( 0, 0 ), front.v( 1, 0 ), front.v( 2, 0 ),
                front.v( 3, 0 ), front.v( 4, 0 ) },
            at< d >( 2, 0 ), 100 );
        ASSERT_TRUE( walk );
        // The first step is the vertex (2, 0), named as vertex1 of the path's edge from (1, 0) to
        // (2, 0).
        EXPECT_EQ(
            walk->front(), SurfacePath( front.mesh(),
                               front.edge( front.v( 1, 0 ), front.v( 2, 0 ) ),
                               Position::vertex1 ) );
        std::vector< index_t > vertices;
        // Holds the previous height, so the loop below checks that the walk never goes back down.
        double height{ 0 };
        for( const auto& step : *walk )
        {
            if( step.has_vertex() )
            {
                vertices.push_back( step.vertex );
            }
        }
        for( const auto& point : this->points( front, *walk ) )
        {
            EXPECT_EQ( point.value( 0 ), 2. );
            EXPECT_GE( point.value( 1 ), height );
            height = point.value( 1 );
        }
        // The vertices met are exactly the column x = 2, in order from bottom to top.
        EXPECT_EQ( vertices,
            ( std::vector< index_t >{ front.v( 2, 0 ), front.v( 2, 1 ),
                front.v( 2, 2 ), front.v( 2, 3 ) } ) );
        // The last step is at the top border, y = 3.
        EXPECT_EQ( height, 3. );
        // Fewer steps than twice the number of polygons shows that the walk did not loop.
        EXPECT_LT( walk->size(), 2U * front.mesh().nb_polygons() );
    }

    TYPED_TEST(
        FigureWalkTest, starts_at_the_first_single_crossing_of_the_path )
    {
        constexpr auto d = TestFixture::dimension;
        struct Row
        {
            std::string name;
            std::vector< std::pair< index_t, index_t > > macro_edge;
            std::vector< Cell > covered;
            double origin_x;
            /// Whether there is a walk, and the vertex of its first step.
            bool walks;
            std::pair< index_t, index_t > first_vertex;
        };
        // In the first row the path from (0, 0) to (1, 0) never reaches x = 1.5, so there is no
        // walk at all.
        const std::vector< Row > rows{
            { "no path edge meets the figure", { { 0, 0 }, { 1, 0 } }, {}, 1.5,
                false, {} },
            // Walked against the half-edges' order (covered side below):
            // the vertex met is the one on the figure, not the edge's first.
            { "a vertex, path against the half-edges",
                { { 0, 1 }, { 1, 1 }, { 2, 1 }, { 3, 1 } },
                { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 } }, 2, true, { 2, 1 } },
            // The first edge lies in the figure: no single crossing; the
            // walk starts from the vertex the next edge meets it at.
            { "an edge lying in the figure",
                { { 2, 0 }, { 2, 1 }, { 3, 1 }, { 4, 1 } },
                { { 2, 0 }, { 3, 0 } }, 2, true, { 2, 1 } },
        };
        for( const auto& row : rows )
        {
            SCOPED_TRACE( row.name );
            GridFront< d > front{ 4, 3 };
            std::vector< index_t > vertices;
            for( const auto& [i, j] : row.macro_edge )
            {
                vertices.push_back( front.v( i, j ) );
            }
            for( const auto& [i, j] : row.covered )
            {
                front.cover( i, j );
            }
            // The origin takes the height of the path's first point, so the figure passes through
            // the path wherever x = origin_x.
            const auto p0 = front.mesh().point( vertices.front() );
            const auto walk = this->walk(
                front, vertices, at< d >( row.origin_x, p0.value( 1 ) ), 100 );
            // A row with no walk checks only that the result is empty.
            ASSERT_EQ( walk.has_value(), row.walks );
            if( !walk )
            {
                continue;
            }
            EXPECT_EQ( walk->front().vertex,
                front.v( row.first_vertex.first, row.first_vertex.second ) );
            for( const auto& point : this->points( front, *walk ) )
            {
                // NEAR rather than EQ, since these points may be computed edge crossings.
                EXPECT_NEAR( point.value( 0 ), row.origin_x, 1e-12 );
            }
        }
    }

    TEST(
        FigureWalk, a_walk_turning_round_a_closed_surface_ends_without_result )
    {
        // A closed surface: the walk meets no border to stop at.
        auto background = octahedron< 3 >();
        ConstantMetric< 3 > metric{ 1. };
        ScriptedRemesher< 3 > remesher{ background, metric };
        remesher.state().initialize_attributes();
        const auto& mesh = *background.mesh;
        // The macro edge from (1, 0, 0) to (0, 1, 0), recorded on the
        // half-edge on its right; the bisecting plane cuts the octahedron
        // along a closed loop with no border and no covered triangle on it.
        const std::vector< detail::OrientedPolygonEdge > path{
            { mesh.polygon_edge_from_vertices( 2, 0 ).value(), false }
        };
        // A plane through the midpoint of points 0 and 2, with its normal along the segment from 0
        // to 2.
        const Plane plane{ Vector3D{ mesh.point( 0 ), mesh.point( 2 ) },
            ( mesh.point( 0 ) + mesh.point( 2 ) ) * 0.5 };
        const detail::FigureWalk< 3 > walker{ remesher, plane };
        // With a reach of 100 the walk goes round the closed loop and returns nothing.
        EXPECT_FALSE( walker.walk( path, 100 ) );
        // Within reach of the first vertex met, it ends there.
        const auto short_walk = walker.walk( path, 0.8 );
        ASSERT_TRUE( short_walk );
        EXPECT_EQ( short_walk->back().vertex, 4U );
    }

    TEST( FigureWalkHelpers, positions_seen_the_other_way )
    {
        // Reversing swaps vertex0 and vertex1 and leaves every other position unchanged.
        const std::vector< std::pair< Position, Position > > rows{
            { Position::vertex0, Position::vertex1 },
            { Position::vertex1, Position::vertex0 },
            { Position::inside, Position::inside },
            { Position::outside, Position::outside },
            { Position::parallel, Position::parallel }
        };
        for( const auto& [position, reversed] : rows )
        {
            EXPECT_EQ( detail::reversed_position( position ), reversed );
        }
        // An inside crossing or a single end vertex counts as a single crossing; outside and
        // parallel do not.
        EXPECT_TRUE( detail::is_single_crossing( Position::inside ) );
        EXPECT_TRUE( detail::is_single_crossing( Position::vertex1 ) );
        EXPECT_FALSE( detail::is_single_crossing( Position::outside ) );
        EXPECT_FALSE( detail::is_single_crossing( Position::parallel ) );
    }

    TEST( FigureWalkHelpers, exit_steps_follow_the_side_of_the_opposite_corner )
    {
        GridFront< 3 > front3{ 1, 1 };
        GridFront< 2 > front2{ 1, 1 };
        // Triangle (0, 1, 3) entered through its edge 0 -> 1: the next edge
        // is 1 -> 3, the previous one 3 -> 0.
        const auto entry = front3.edge( 0, 1 );
        ASSERT_EQ( entry, front2.edge( 0, 1 ) );
        const PolygonEdge next{ entry.polygon, 1 };
        const PolygonEdge previous{ entry.polygon, 2 };
        struct Row
        {
            Side side;
            PolygonEdge exit3;
            PolygonEdge exit2;
        };
        // The same side leads to opposite edges in the two dimensions: negative exits through next
        // in 3D and through previous in 2D, and positive the other way round.
        const std::vector< Row > rows{ { Side::negative, next, previous },
            { Side::positive, previous, next } };
        for( const auto& row : rows )
        {
            EXPECT_EQ( detail::exit_step( front3.mesh(), entry, row.side ),
                SurfacePath( front3.mesh(), row.exit3, Position::inside ) );
            EXPECT_EQ( detail::exit_step( front2.mesh(), entry, row.side ),
                SurfacePath( front2.mesh(), row.exit2, Position::inside ) );
        }
        // On the zero side the walk goes through the opposite corner, vertex 3, reported as
        // vertex0 of the edge from 3 to 0.
        const auto through =
            detail::exit_step( front3.mesh(), entry, Side::zero );
        EXPECT_EQ( through.vertex, 3U );
        EXPECT_EQ( through.edge, previous );
        EXPECT_EQ( through.position, Position::vertex0 );
    }

    TEST( FigureWalkHelpers, step_points_lie_on_the_figure )
    {
        GridFront< 3 > front{ 2, 1 };
        // The plane x = 0.25.
        const Plane plane{ Vector3D{ std::array< double, 3 >{ 1, 0, 0 } },
            at< 3 >( 0.25, 0 ) };
        const auto& mesh = front.mesh();
        // A vertex step: the vertex. An edge crossed: the crossing. An edge
        // parallel to the plane: its midpoint.
        const auto vertex = detail::walk_step_point( mesh, plane,
            SurfacePath{ mesh, front.edge( 1, 2 ), Position::vertex0 } );
        EXPECT_EQ( vertex, mesh.point( 1 ) );
        const auto crossing = detail::walk_step_point( mesh, plane,
            SurfacePath{ mesh, front.edge( 0, 1 ), Position::inside } );
        EXPECT_EQ( crossing, at< 3 >( 0.25, 0 ) );
        const auto parallel = detail::walk_step_point( mesh, plane,
            SurfacePath{ mesh, front.edge( 1, 4 ), Position::inside } );
        // Edge 1-4 lies in a plane parallel to the figure, so its midpoint (1, 0.5) is returned.
        EXPECT_EQ( parallel, at< 3 >( 1, 0.5 ) );
        // A step against its edge's order names the far end of the segment.
        const detail::OrientedPolygonEdge against{ front.edge( 0, 1 ), false };
        // Against the edge's order, vertex0 names the edge's second end, vertex 1; along it,
        // vertex0 stays vertex 0.
        EXPECT_EQ(
            detail::oriented_step( mesh, against, Position::vertex0 ).vertex,
            1U );
        EXPECT_EQ(
            detail::oriented_step( mesh, against, Position::vertex1 ).vertex,
            0U );
        const detail::OrientedPolygonEdge along{ front.edge( 0, 1 ), true };
        EXPECT_EQ(
            detail::oriented_step( mesh, along, Position::vertex0 ).vertex,
            0U );
    }
} // namespace
