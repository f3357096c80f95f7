/*
 * Tests the painting of a macro triangle: collecting the background triangles enclosed by a queue
 * edge and its two sides. Painter builds a remesher state from a hand-drawn PaintCase on an NX by
 * NX grid: it registers the three corners, records macro edge ids on the half-edges of each path,
 * creates side infos, and marks pre-covered triangles before paint() runs. The expected set comes
 * from a point-in-polygon test on triangle centroids. Further tests check the reported internal
 * corners, that results match across runs and in a forked process, and, on a 3 x 3 grid, that
 * painting after a cut covers the output triangle exactly.
 */
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <support/dimensions.hpp>

#include "frontal_test_support.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;
    using Ids = std::vector< index_t >;
    using Cells = std::vector< Cell >;

    /// A macro triangle drawn by hand on the 6 x 6 grid: its queue edge
    /// from `start` to `end` along `base`, its side from `start` to the
    /// apex along `first` and from the apex to `end` along `second`, each a
    /// chain of grid edges.
    struct PaintCase
    {
        std::string name;
        Cells base;
        Cells first;
        Cells second;
        /// The queue edge follows the bottom border of the grid.
        bool border_base{ false };
        /// The second side is an existing macro edge running from `end`
        /// to the apex, not a new one.
        bool reused_second{ false };
        /// The enclosed region, counter-clockwise.
        std::vector< std::pair< double, double > > region;
        // These triangles are marked with output triangle 7 before painting and must not be
        // painted again.
        Ids covered;
        /// Enclosed, uncovered, but only reachable through covered ones.
        Ids cut_off;
    };

    template < index_t dimension >
    class Painter
    {
    public:
        using Impl = typename ScriptedRemesher< dimension >::Impl;
        using Info = typename Impl::MacroEdgesInfo;
        using Edge = detail::MacroEdge< dimension >;

        // Order matters: the corners must be remeshed points before any macro edge is registered,
        // and next is read only after the optional reused side is registered, so the created sides
        // take the ids that follow.
        explicit Painter( const PaintCase& row ) : row_( row )
        {
            impl().initialize_attributes();
            const auto start = vertex( row.base.front() );
            const auto end = vertex( row.base.back() );
            const auto apex = vertex( row.first.back() );
            for( const auto corner : { start, end, apex } )
            {
                impl().add_remeshed_point( corner, false );
            }
            auto& graph = impl().graph;
            // A border macro edge sits on the border half-edges themselves;
            // an inner one on the half-edges on its right (its first side).
            const auto base_id = graph.register_macro_edge(
                start, end, row.border_base ? NO_ID : 100 );
            record( row.base, base_id, row.border_base );
            // The queue edge goes from start to end, carries the base id and gets the apex that
            // closes the triangle.
            edge_.emplace( remesher_, start, end, Edge::BorderType::inner );
            edge_->id = base_id;
            edge_->apex = apex;
            if( row.reused_second )
            {
                const auto reused = graph.register_macro_edge( end, apex, 101 );
                // The reused edge runs from end to the apex, the reverse of the second path, so
                // its cells are reversed before they are recorded.
                Cells back( row.second.rbegin(), row.second.rend() );
                record( back, reused, false );
                second_.emplace( reused, apex, end );
            }
            const auto next = graph.nb_macro_edges();
            // The first side goes from start to the apex with id next and is marked created; a new
            // second side takes next + 1.
            first_.emplace( next, start, apex );
            first_->created = true;
            record( row.first, next, false );
            if( !second_ )
            {
                second_.emplace( next + 1, apex, end );
                second_->created = true;
                record( row.second, next + 1, false );
            }
            // Covering happens last, after every path is recorded, so the macro edge info on the
            // sides is already in place.
            for( const auto triangle : row.covered )
            {
                graph.set_output_triangle( triangle, 7 );
            }
        }

        Impl& impl()
        {
            return remesher_.state();
        }

        Ids paint()
        {
            return impl().paint_macro_triangle( *first_, *second_, *edge_ );
        }

        const Edge& edge() const
        {
            return *edge_;
        }

        const TriangulatedSurface< dimension >& mesh() const
        {
            return *background_.mesh;
        }

    private:
        // Walks consecutive cells of the path and attaches id to one half-edge per step: the
        // half-edge oriented along the path when along is set, otherwise the opposite one. A
        // missing half-edge fails the assertion and returns from record only.
        void record( const Cells& path, index_t id, bool along )
        {
            for( std::size_t k = 0; k + 1 < path.size(); k++ )
            {
                const auto from = vertex( path[k] );
                const auto to = vertex( path[k + 1] );
                const auto half_edge =
                    along ? mesh().polygon_edge_from_vertices( from, to )
                          : mesh().polygon_edge_from_vertices( to, from );
                ASSERT_TRUE( half_edge );
                impl().graph.add_macro_edge_info( *half_edge, id );
            }
        }

        // Held by reference, so the row must outlive the Painter; both tests keep it alive for the
        // whole scope.
        const PaintCase& row_;
        // The members are initialized in declaration order, so background_ and metric_ exist
        // before remesher_ is built from them.
        Background< dimension > background_{ grid< dimension >( NX, NX ) };
        ConstantMetric< dimension > metric_{ 1. };
        ScriptedRemesher< dimension > remesher_{ background_, metric_ };
        std::optional< Edge > edge_;
        std::optional< Info > first_;
        std::optional< Info > second_;
    };

    // Even-odd crossing test: for each polygon edge (j, i) that straddles the horizontal line
    // through y, it toggles when the crossing lies right of x. For (1,1),(5,1),(5,5) and the point
    // (2.67, 1.33), the diagonal crosses at x = 1.33, which is left of the point, and the edge x =
    // 5 lies to its right, so there is one crossing and the point is inside. The polygon must not
    // be empty.
    bool inside( const std::vector< std::pair< double, double > >& polygon,
        double x, double y )
    {
        bool result{ false };
        for( std::size_t i = 0, j = polygon.size() - 1; i < polygon.size();
             j = i++ )
        {
            const auto [xi, yi] = polygon[i];
            const auto [xj, yj] = polygon[j];
            if( ( yi > y ) != ( yj > y )
                && x < ( xj - xi ) * ( y - yi ) / ( yj - yi ) + xi )
            {
                result = !result;
            }
        }
        return result;
    }

    /// The triangles whose centroid lies in the region, less the covered
    /// and the cut-off ones, ascending.
    Ids expected_painting( const PaintCase& row )
    {
        // Each grid cell holds two triangles, and the centroid of each decides membership. In cell
        // (1, 1) of the first case the lower centroid (1.67, 1.33) lies inside, while the upper
        // one (1.33, 1.67) lies left of the diagonal and is outside.
        Ids result;
        for( index_t j = 0; j < NX; j++ )
        {
            for( index_t i = 0; i < NX; i++ )
            {
                // Centroids of (a, b, c) and (a, c, d).
                const std::array< std::pair< double, double >, 2 > centroids{
                    { { i + 2. / 3, j + 1. / 3 }, { i + 1. / 3, j + 2. / 3 } }
                };
                for( const bool upper : { false, true } )
                {
                    const auto triangle = cell_triangle( i, j, upper );
                    // The bool upper indexes the centroid array: 0 selects the lower triangle and
                    // 1 the upper one.
                    const auto [x, y] = centroids[upper];
                    const auto excluded = [&]( const Ids& ids ) {
                        return std::find( ids.begin(), ids.end(), triangle )
                               != ids.end();
                    };
                    if( inside( row.region, x, y ) && !excluded( row.covered )
                        && !excluded( row.cut_off ) )
                    {
                        result.push_back( triangle );
                    }
                }
            }
        }
        return result;
    }

    // Painting order is not fixed, so results are sorted before they are compared with the
    // ascending expectation.
    Ids sorted( Ids ids )
    {
        std::sort( ids.begin(), ids.end() );
        return ids;
    }

    // Three shared paths: the row y = 1 from x = 1 to 5, the diagonal from (1, 1) to (5, 5), and
    // the column x = 5 going down from y = 5 to 1.
    const Cells bottom_row{ { 1, 1 }, { 2, 1 }, { 3, 1 }, { 4, 1 }, { 5, 1 } };
    const Cells diagonal{ { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 }, { 5, 5 } };
    const Cells down_column{ { 5, 5 }, { 5, 4 }, { 5, 3 }, { 5, 2 }, { 5, 1 } };

    // In the case with two sides along the same edges, the first side climbs column 3 to (3, 5)
    // and the second comes back down the same edges, so that spike encloses nothing and is left
    // out of the region.
    std::vector< PaintCase > paint_cases()
    {
        return {
            { "three new sides", bottom_row, diagonal, down_column, false,
                false, { { 1, 1 }, { 5, 1 }, { 5, 5 } }, {}, {} },
            { "a reused side", bottom_row, diagonal, down_column, false, true,
                { { 1, 1 }, { 5, 1 }, { 5, 5 } }, {}, {} },
            { "two sides along the same edges", bottom_row,
                { { 1, 1 }, { 2, 2 }, { 3, 3 }, { 3, 4 }, { 3, 5 } },
                { { 3, 5 }, { 3, 4 }, { 3, 3 }, { 4, 3 }, { 4, 2 }, { 5, 2 },
                    { 5, 1 } },
                false, false,
                { { 1, 1 }, { 5, 1 }, { 5, 2 }, { 4, 2 }, { 4, 3 }, { 3, 3 },
                    { 2, 2 } },
                {}, {} },
            { "the queue edge on the border",
                { { 1, 0 }, { 2, 0 }, { 3, 0 }, { 4, 0 }, { 5, 0 } },
                { { 1, 0 }, { 2, 1 }, { 3, 2 }, { 4, 3 }, { 5, 4 } },
                { { 5, 4 }, { 5, 3 }, { 5, 2 }, { 5, 1 }, { 5, 0 } }, true,
                false, { { 1, 0 }, { 5, 0 }, { 5, 4 } }, {}, {} },
            // The lower triangles of cells (2, 2), (3, 2) and (3, 3) are
            // covered, without a macro edge around them: the upper triangle
            // of (3, 2) is enclosed but cut off; two of them lie along a
            // side.
            { "covered triangles inside", bottom_row, diagonal, down_column,
                false, false, { { 1, 1 }, { 5, 1 }, { 5, 5 } },
                { cell_triangle( 2, 2, false ), cell_triangle( 3, 2, false ),
                    cell_triangle( 3, 3, false ) },
                { cell_triangle( 3, 2, true ) } },
        };
    }

    template < typename Dimension >
    using MacroTrianglePainting = test::DimensionTest< Dimension >;
    TYPED_TEST_SUITE( MacroTrianglePainting, test::Dimensions );

    TYPED_TEST( MacroTrianglePainting, paints_exactly_the_enclosed_triangles )
    {
        constexpr auto dimension = TypeParam::value;
        for( const auto& row : paint_cases() )
        {
            SCOPED_TRACE( row.name );
            Painter< dimension > painter{ row };
            const auto painted = painter.paint();
            const auto expected = expected_painting( row );
            // A non-empty expectation keeps the comparison from passing trivially.
            ASSERT_FALSE( expected.empty() );
            EXPECT_EQ( sorted( painted ), expected );
            // Each once.
            EXPECT_EQ(
                std::set< index_t >( painted.begin(), painted.end() ).size(),
                painted.size() );
            // Beyond the set itself, the painted triangles must satisfy the graph's check against
            // the queue edge's id, and the background mesh must stay valid.
            EXPECT_TRUE( painter.impl().graph.is_macro_triangle_on_macro_edge(
                painted, painter.edge().id ) );
            EXPECT_SURFACE_VALID( painter.mesh() );
        }
    }

    TYPED_TEST(
        MacroTrianglePainting, reports_every_other_macro_vertex_it_touches )
    {
        constexpr auto dimension = TypeParam::value;
        const auto row = paint_cases().front();
        Painter< dimension > painter{ row };
        auto& impl = painter.impl();
        // Inside, on the first side, on the second side, outside.
        for( const Cell& cell :
            Cells{ { 5, 3 }, { 3, 2 }, { 2, 2 }, { 1, 4 } } )
        {
            // The extra points lie on the diagonal (2, 2), strictly inside (3, 2), on the column x
            // = 5 (5, 3), and outside (1, 4); the expectation lists the first three and leaves out
            // (1, 4).
            impl.add_remeshed_point( vertex( cell ), false );
        }
        const auto painted = painter.paint();
        EXPECT_EQ(
            impl.macro_triangle_internal_corners( painted, painter.edge() ),
            ( Ids{ vertex( { 2, 2 } ), vertex( { 3, 2 } ),
                vertex( { 5, 3 } ) } ) );

        // Only the three corners: nothing.
        Painter< dimension > plain{ row };
        EXPECT_TRUE(
            plain.impl()
                .macro_triangle_internal_corners( plain.paint(), plain.edge() )
                .empty() );
    }

    /// Painted triangles and internal corners of every case, in the order
    /// they come.
    template < index_t dimension >
    Ids paint_everything()
    {
        // Each case's painted triangles and internal corners are appended in the order they are
        // returned, followed by NO_ID, so a shift from one case into the next cannot still compare
        // equal.
        Ids result;
        for( const auto& row : paint_cases() )
        {
            Painter< dimension > painter{ row };
            for( const Cell& cell : Cells{ { 5, 3 }, { 3, 2 }, { 2, 2 } } )
            {
                painter.impl().add_remeshed_point( vertex( cell ), false );
            }
            const auto painted = painter.paint();
            result.insert( result.end(), painted.begin(), painted.end() );
            const auto corners = painter.impl().macro_triangle_internal_corners(
                painted, painter.edge() );
            result.insert( result.end(), corners.begin(), corners.end() );
            result.push_back( NO_ID );
        }
        return result;
    }

    TYPED_TEST( MacroTrianglePainting, gives_the_same_order_in_every_run )
    {
        constexpr auto dimension = TypeParam::value;
        const auto reference = paint_everything< dimension >();
        EXPECT_EQ( paint_everything< dimension >(), reference );

        // Another process hashes with another seed.
        int pipe_ends[2];
        ASSERT_EQ( pipe( pipe_ends ), 0 );
        const auto child = fork();
        ASSERT_NE( child, -1 );
        if( child == 0 )
        {
            close( pipe_ends[0] );
            const auto ids = paint_everything< dimension >();
            const auto bytes = ids.size() * sizeof( index_t );
            const auto written = write( pipe_ends[1], ids.data(), bytes );
            _exit( written == static_cast< ssize_t >( bytes ) ? 0 : 1 );
        }
        close( pipe_ends[1] );
        // One slot more than expected is read, so a child that sends more ids shows up as too many
        // bytes in the size assertion below.
        Ids received( reference.size() + 1 );
        std::size_t got{ 0 };
        const auto capacity = received.size() * sizeof( index_t );
        auto* buffer = reinterpret_cast< char* >( received.data() );
        // Reads until the buffer is full or read returns end of file or an error, since a pipe may
        // deliver the data in several pieces.
        while( got < capacity )
        {
            const auto n = read( pipe_ends[0], buffer + got, capacity - got );
            if( n <= 0 )
            {
                break;
            }
            got += static_cast< std::size_t >( n );
        }
        close( pipe_ends[0] );
        int status{ 0 };
        waitpid( child, &status, 0 );
        ASSERT_TRUE( WIFEXITED( status ) && WEXITSTATUS( status ) == 0 );
        ASSERT_EQ( got, reference.size() * sizeof( index_t ) );
        // The extra slot is dropped once the byte count has matched.
        received.resize( reference.size() );
        EXPECT_EQ( received, reference );
    }

    /// Twice the signed area of (a, b, c).
    double doubled_area( const Point2D& a, const Point2D& b, const Point2D& c )
    {
        // The result is positive when a, b, c turn counter-clockwise; for (0, 0), (1, 0), (0, 1)
        // it is 1.
        return ( b.value( 0 ) - a.value( 0 ) ) * ( c.value( 1 ) - a.value( 1 ) )
               - ( b.value( 1 ) - a.value( 1 ) )
                     * ( c.value( 0 ) - a.value( 0 ) );
    }

    TEST( MacroTrianglePaintingAfterCuts, covers_the_output_triangle_exactly )
    {
        // The 3 x 3 grid locked on its border; the border macro edge from 0
        // to 1 gets the apex 6 at (2, 1): the side 0 -> 6 is cut across
        // the edge (1, 5), the side 6 -> 1 follows a grid diagonal.
        auto background = grid< 2 >( 3, 3 );
        const ConstantMetric< 2 > metric{ 1. };
        ScriptedRemesher< 2 > remesher{ background, metric };
        auto& impl = remesher.state();
        impl.initialize_attributes();
        // The twelve border vertices of the 4 x 4 vertex grid are added as locked remeshed points.
        for( const auto vertex :
            Ids{ 0, 1, 2, 3, 7, 11, 15, 14, 13, 12, 8, 4 } )
        {
            impl.add_remeshed_point( vertex, true );
        }
        impl.initialize_queue();
        const auto& mesh = *background.mesh;
        auto edge = *std::find_if(
            impl.queue.begin(), impl.queue.end(), []( const auto& queued ) {
                return queued.vertex0 == 0 && queued.vertex1 == 1;
            } );
        edge.apex = 6;
        remesher.paths = { std::vector< SurfacePath >{ SurfacePath{ 0 } },
            std::vector< SurfacePath >{} };
        // The cut point (1, 0.5) lies on the mesh edge between vertices 1 and 5.
        remesher.cuts = { { GeometricSurfacePath< 2 >{
                              mesh.polygon_edge_from_vertices( 1, 5 ).value(),
                              NO_ID, plane_point< 2 >( 1, 0.5 ) } },
            {} };
        typename ScriptedRemesher< 2 >::Impl::ImproveCheck check{
            plane_point< 2 >( 0.5, 0 )
        };
        // The two sides are requested with ids n and n + 1, the next free macro edge ids.
        const auto n = impl.graph.nb_macro_edges();
        auto first = impl.find_or_create_macro_edge(
            edge.vertex0, edge.apex, n, 0.05, check, edge );
        ASSERT_TRUE( first && first->created );
        // Creating a side can edit the mesh, so the queue edge, and after the second side the
        // first one, are refreshed through the modifier before painting uses them.
        edge.update( impl.modifier );
        auto second = impl.find_or_create_macro_edge(
            edge.apex, edge.vertex1, n + 1, 0.05, check, edge );
        ASSERT_TRUE( second && second->created );
        edge.update( impl.modifier );
        first->update( impl.modifier );
        ASSERT_SURFACE_VALID( mesh );

        // The three barycentric tests require each painted triangle's barycenter to lie strictly
        // inside a, b, c, and the summed area must equal the area of a, b, c: with 0 at (0, 0), 1
        // at (1, 0) and 6 at (2, 1), that area is 0.5. Together these checks mean the triangle is
        // covered with no gap and no spill.
        const auto painted = impl.paint_macro_triangle( *first, *second, edge );
        const auto a = mesh.point( edge.vertex0 );
        const auto b = mesh.point( edge.vertex1 );
        const auto c = mesh.point( edge.apex );
        double area{ 0 };
        for( const auto triangle : painted )
        {
            const auto centre = mesh.polygon_barycenter( triangle );
            EXPECT_GT( doubled_area( a, b, centre ), 0 ) << triangle;
            EXPECT_GT( doubled_area( b, c, centre ), 0 ) << triangle;
            EXPECT_GT( doubled_area( c, a, centre ), 0 ) << triangle;
            area += mesh.polygon_area( triangle );
        }
        EXPECT_NEAR( area, 0.5 * doubled_area( a, b, c ), 1e-12 );
        EXPECT_TRUE(
            impl.graph.is_macro_triangle_on_macro_edge( painted, edge.id ) );
        EXPECT_TRUE(
            impl.macro_triangle_internal_corners( painted, edge ).empty() );

        // After the macro triangle is built, every painted triangle must map to output triangle 0,
        // and both the background and the remeshed surface must stay valid.
        impl.create_macro_triangle( edge, *first, *second, painted );
        EXPECT_SURFACE_VALID( mesh );
        EXPECT_SURFACE_VALID( remesher.remeshed() );
        for( const auto triangle : painted )
        {
            EXPECT_EQ( impl.graph.output_triangle( triangle ), 0 );
        }
    }
} // namespace
