#include <array>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <calvex/cutter_surface/cut_along_path.hpp>
#include <calvex/modifier_surface/triangulated_surface_epsilon_modifier.hpp>
#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/mesh/attribute_manager.hpp>
#include <support/dimensions.hpp>

#include "cutter_test_support.hpp"

namespace
{
    using namespace morvel;

    constexpr index_t SIZE = 6;

    index_t vertex_at( index_t i, index_t j )
    {
        return j * SIZE + i;
    }

    template < typename Dimension >
    using CutAlongPath = test::DimensionTest< Dimension >;

    TYPED_TEST_SUITE( CutAlongPath, test::Dimensions, test::DimensionName );

    template < index_t dimension >
    bool on_border( const TriangulatedSurface< dimension >& surface,
        const PolygonEdge& edge )
    {
        return surface.is_edge_on_border( edge );
    }
} // namespace

// Straight cuts between grid vertices: check_cut asserts the chain, the
// sides, the mappings, the validity and the area after each; the table adds
// what is particular to each path.
TYPED_TEST( CutAlongPath, StraightCuts )
{
    constexpr auto dimension = TypeParam::value;
    struct Case
    {
        std::string name;
        index_t from;
        index_t to;
        bool creates_vertices;
        std::size_t nb_left;
        std::size_t nb_right;
        index_t vertex_met;
    };
    const std::vector< Case > cases{
        { "border corner to a far vertex", vertex_at( 0, 0 ), vertex_at( 5, 3 ),
            true, 0, 0, NO_ID },
        { "far vertex back to the border corner", vertex_at( 5, 3 ),
            vertex_at( 0, 0 ), true, 0, 0, NO_ID },
        { "along existing edges", vertex_at( 0, 2 ), vertex_at( 5, 2 ), false,
            5, 5, NO_ID },
        { "along the diagonals", vertex_at( 1, 1 ), vertex_at( 4, 4 ), false, 3,
            3, NO_ID },
        { "along the border, surface on the left", vertex_at( 0, 0 ),
            vertex_at( 5, 0 ), false, 5, 0, NO_ID },
        { "along the border, surface on the right", vertex_at( 5, 0 ),
            vertex_at( 0, 0 ), false, 0, 5, NO_ID },
        { "through a vertex", vertex_at( 0, 2 ), vertex_at( 4, 4 ), true, 0, 0,
            vertex_at( 2, 3 ) },
        { "between joined vertices", vertex_at( 2, 2 ), vertex_at( 3, 2 ),
            false, 1, 1, NO_ID },
    };
    for( const auto& test : cases )
    {
        SCOPED_TRACE( test.name );
        auto grid = test::make_grid< dimension >( SIZE );
        const auto nb_vertices = grid.surface->nb_vertices();
        const auto info = test::straight_cut( grid, test.from, test.to );
        const auto& surface = *grid.surface;
        EXPECT_EQ( surface.nb_vertices() > nb_vertices, test.creates_vertices );
        EXPECT_EQ( !info.polygons.empty(), test.creates_vertices );
        ASSERT_FALSE(
            info.left_path_edges.empty() && info.right_path_edges.empty() );
        if( test.nb_left + test.nb_right > 0 )
        {
            EXPECT_EQ( info.left_path_edges.size(), test.nb_left );
            EXPECT_EQ( info.right_path_edges.size(), test.nb_right );
        }
        else
        {
            // An inner path: both sides of every path edge.
            EXPECT_EQ(
                info.left_path_edges.size(), info.right_path_edges.size() );
            for( const auto& mapping : info.right_path_edges )
            {
                EXPECT_FALSE( on_border( surface, mapping.key ) );
            }
        }
        if( test.nb_right == 0 && test.nb_left > 0 )
        {
            for( const auto& mapping : info.left_path_edges )
            {
                EXPECT_TRUE( on_border( surface, mapping.key ) );
            }
        }
        if( test.vertex_met != NO_ID )
        {
            bool met = false;
            for( const auto& mapping : info.left_path_edges )
            {
                met = met
                      || surface.polygon_edge_vertex( mapping.key, 1 )
                             == test.vertex_met;
            }
            EXPECT_TRUE( met );
        }
        // The ends keep their ids: the path starts and ends on them.
        if( !info.left_path_edges.empty() && test.nb_left > 0 )
        {
            EXPECT_EQ( surface.polygon_edge_vertex(
                           info.left_path_edges.front().key, 0 ),
                test.from );
            EXPECT_EQ( surface.polygon_edge_vertex(
                           info.left_path_edges.back().key, 1 ),
                test.to );
        }
        if( !info.right_path_edges.empty() )
        {
            EXPECT_EQ( surface.polygon_edge_vertex(
                           info.right_path_edges.front().key, 1 ),
                test.from );
            EXPECT_EQ( surface.polygon_edge_vertex(
                           info.right_path_edges.back().key, 0 ),
                test.to );
        }
    }
}

// Two cuts that cross: the second splits the first one's path edge on both
// sides, and the first cut's vertices are crossed as they stand.
TYPED_TEST( CutAlongPath, CrossingCuts )
{
    constexpr auto dimension = TypeParam::value;
    auto grid = test::make_grid< dimension >( SIZE );
    test::straight_cut( grid, vertex_at( 0, 1 ), vertex_at( 5, 4 ) );
    test::straight_cut( grid, vertex_at( 0, 4 ), vertex_at( 5, 0 ) );
    test::straight_cut( grid, vertex_at( 2, 0 ), vertex_at( 3, 5 ) );
}

// A cut reports the same whatever the thread cut before, on this surface
// or on another one: the same cut on a fresh grid, after cuts on a larger
// grid (more triangles) and on the same grid, and alone in a new thread.
TYPED_TEST( CutAlongPath, ReportDoesNotDependOnEarlierCuts )
{
    constexpr auto dimension = TypeParam::value;
    using Flat =
        std::vector< std::pair< PolygonEdge, std::vector< PolygonEdge > > >;
    struct Report
    {
        std::vector< std::pair< index_t, std::vector< index_t > > > polygons;
        std::array< Flat, 3 > edges;
        bool operator==( const Report& ) const = default;
    };
    const auto flatten = []( const SurfaceCutPathInfo< dimension >& info ) {
        Report report;
        for( const auto& mapping : info.polygons )
        {
            report.polygons.emplace_back(
                mapping.key, std::vector< index_t >( mapping.sources.begin(),
                                 mapping.sources.end() ) );
        }
        const std::array< const std::vector< MultiMapping< PolygonEdge > >*, 3 >
            lists{ &info.edges, &info.left_path_edges, &info.right_path_edges };
        for( std::size_t l = 0; l < 3; l++ )
        {
            for( const auto& mapping : *lists[l] )
            {
                report.edges[l].emplace_back( mapping.key,
                    std::vector< PolygonEdge >(
                        mapping.sources.begin(), mapping.sources.end() ) );
            }
        }
        return report;
    };
    const auto cut_on_fresh_grid = [&] {
        auto grid = test::make_grid< dimension >( SIZE );
        test::straight_cut( grid, vertex_at( 0, 1 ), vertex_at( 5, 4 ) );
        return flatten(
            test::straight_cut( grid, vertex_at( 0, 4 ), vertex_at( 5, 0 ) ) );
    };
    Report alone;
    std::thread{ [&] { alone = cut_on_fresh_grid(); } }.join();
    ASSERT_FALSE( alone.polygons.empty() );
    auto larger = test::make_grid< dimension >( 2 * SIZE );
    test::straight_cut( larger, 0, 4 * SIZE * SIZE - 1 );
    EXPECT_EQ( cut_on_fresh_grid(), alone );
    EXPECT_EQ( cut_on_fresh_grid(), alone );
}

// Cut points given by hand: check_cut asserts the chain, the sides, the
// mappings, the validity and the area after each; a row adds whether the
// cut edits the grid, the vertices it makes, the vertices its path runs
// through and the old half-edges that pieces of the path run along.
// - a cut point inside an edge within the snapping tolerance of its end
//   passes through that end: no vertex, no triangle is created;
// - two cut points on one edge: the second lies on the piece the first one
//   left, and the path runs along that piece, reported with the old edge's
//   half-edges on both sides;
// - an empty cut list joins `from` and `to` when they share an edge, with
//   no edit; both sides are reported.
TYPED_TEST( CutAlongPath, CutPointCases )
{
    constexpr auto dimension = TypeParam::value;
    // The k-th vertex the cut makes, in a path: numbered from the grid's
    // vertex count.
    constexpr index_t MADE = NO_ID / 2;
    constexpr auto made = []( index_t k ) { return MADE + k; };
    struct CutPoint
    {
        // On the half-edge start -> end at (x, y) of the grid, or on the
        // vertex `start` when `end` is NO_ID.
        index_t start;
        index_t end;
        double x;
        double y;
    };
    struct PathPiece
    {
        // The k-th piece of the path runs along the old half-edge
        // start -> end on its left side, along its twin on the right.
        std::size_t k;
        index_t start;
        index_t end;
    };
    struct Case
    {
        std::string name;
        index_t from;
        index_t to;
        std::vector< CutPoint > cuts;
        bool edits;
        index_t nb_made;
        std::vector< index_t > path;
        std::vector< PathPiece > pieces;
    };
    const std::vector< Case > cases{
        { "point snapping onto its edge's end", vertex_at( 0, 1 ),
            vertex_at( 2, 1 ),
            { { vertex_at( 0, 1 ), NO_ID, 0., 1. },
                { vertex_at( 1, 1 ), vertex_at( 1, 2 ), 1., 1. + 1e-7 },
                { vertex_at( 2, 1 ), NO_ID, 2., 1. } },
            false, 0,
            { vertex_at( 0, 1 ), vertex_at( 1, 1 ), vertex_at( 2, 1 ) }, {} },
        { "two points along one edge", vertex_at( 0, 1 ), vertex_at( 2, 2 ),
            { { vertex_at( 1, 1 ), vertex_at( 1, 2 ), 1., 1.3 },
                { vertex_at( 1, 1 ), vertex_at( 1, 2 ), 1., 1.6 } },
            true, 2,
            { vertex_at( 0, 1 ), made( 0 ), made( 1 ), vertex_at( 2, 2 ) },
            { { 1, vertex_at( 1, 1 ), vertex_at( 1, 2 ) } } },
        { "empty list between joined vertices", vertex_at( 2, 2 ),
            vertex_at( 3, 3 ), {}, false, 0,
            { vertex_at( 2, 2 ), vertex_at( 3, 3 ) }, {} },
    };
    for( const auto& test : cases )
    {
        SCOPED_TRACE( test.name );
        auto grid = test::make_grid< dimension >( SIZE );
        auto& surface = *grid.surface;
        const auto before = surface.clone();
        const auto old_edge = [&]( index_t start, index_t end ) {
            const auto edge = test::directed_edge( *before, start, end );
            EXPECT_TRUE( edge ) << start << " -> " << end;
            return edge.value_or( PolygonEdge{} );
        };
        std::vector< GeometricSurfacePath< dimension > > cuts;
        for( const auto& cut : test.cuts )
        {
            if( cut.end == NO_ID )
            {
                cuts.push_back(
                    { PolygonEdge{}, cut.start, surface.point( cut.start ) } );
            }
            else
            {
                cuts.push_back( { old_edge( cut.start, cut.end ), NO_ID,
                    test::grid_point< dimension >( cut.x, cut.y ) } );
            }
        }
        const std::span< const GeometricSurfacePath< dimension > > span{ cuts };
        const auto info =
            cut_along_path( surface, *grid.builder, test.from, test.to, span );
        test::check_cut( *before, surface, info, test.from, test.to, span );
        EXPECT_EQ(
            surface.nb_vertices(), before->nb_vertices() + test.nb_made );
        EXPECT_EQ( surface.nb_polygons() != before->nb_polygons(), test.edits );
        EXPECT_EQ( !info.polygons.empty(), test.edits );
        EXPECT_EQ( !info.edges.empty(), test.edits );
        const auto vertex = [&]( index_t k ) {
            const auto v = test.path[k];
            return v >= MADE ? before->nb_vertices() + ( v - MADE ) : v;
        };
        const auto nb_pieces = test.path.size() - 1;
        ASSERT_EQ( info.left_path_edges.size(), nb_pieces );
        ASSERT_EQ( info.right_path_edges.size(), nb_pieces );
        for( std::size_t k = 0; k < nb_pieces; k++ )
        {
            SCOPED_TRACE( ::testing::Message() << "piece " << k );
            const auto& left = info.left_path_edges[k].key;
            const auto& right = info.right_path_edges[k].key;
            EXPECT_EQ( surface.polygon_edge_vertex( left, 0 ), vertex( k ) );
            EXPECT_EQ(
                surface.polygon_edge_vertex( left, 1 ), vertex( k + 1 ) );
            EXPECT_EQ(
                surface.polygon_edge_vertex( right, 0 ), vertex( k + 1 ) );
            EXPECT_EQ( surface.polygon_edge_vertex( right, 1 ), vertex( k ) );
        }
        for( const auto& piece : test.pieces )
        {
            using Sources = decltype( info.left_path_edges[piece.k].sources );
            EXPECT_EQ( info.left_path_edges[piece.k].sources,
                Sources{ old_edge( piece.start, piece.end ) } );
            EXPECT_EQ( info.right_path_edges[piece.k].sources,
                Sources{ old_edge( piece.end, piece.start ) } );
        }
    }
}

// The engine cuts its background while an epsilon modifier edits it too:
// the modifier sees every triangle the cut replaced as inactive, no vertex
// renumbered, and a cut may start from a vertex the modifier inserted.
TYPED_TEST( CutAlongPath, WorksBesideTheEpsilonModifier )
{
    constexpr auto dimension = TypeParam::value;
    auto grid = test::make_grid< dimension >( SIZE );
    auto& surface = *grid.surface;
    TriangulatedSurfaceEpsilonModifier< dimension > modifier{ surface,
        *grid.builder };
    const auto info =
        test::straight_cut( grid, vertex_at( 0, 0 ), vertex_at( 5, 3 ) );
    ASSERT_FALSE( info.polygons.empty() );
    for( const auto& mapping : info.polygons )
    {
        EXPECT_TRUE( modifier.is_triangle_active( mapping.key ) );
        EXPECT_FALSE( modifier.is_triangle_active( mapping.sources.front() ) );
    }
    for( index_t v = 0; v < surface.nb_vertices(); v++ )
    {
        EXPECT_EQ( modifier.updated_vertex( v ), v );
    }
    const auto inserted =
        modifier.insert_point_in_triangle( info.polygons.front().key,
            surface.polygon_barycenter( info.polygons.front().key ) );
    EXPECT_SURFACE_VALID( surface );
    test::straight_cut( grid, inserted.vertex, vertex_at( 1, 5 ) );
    test::straight_cut( grid, vertex_at( 5, 0 ), inserted.vertex );
}

// Triangles cut from an old one keep its assignable values; new vertices
// get the interpolation of their edge's ends; old triangles keep theirs.
TYPED_TEST( CutAlongPath, AttributesFollowTheirProperties )
{
    constexpr auto dimension = TypeParam::value;
    auto grid = test::make_grid< dimension >( SIZE );
    auto& surface = *grid.surface;
    const auto covered =
        surface.polygon_attribute_manager()
            .template find_or_create_attribute< VariableAttribute, index_t >(
                "covered", NO_ID, AttributeProperties{ true, false } );
    const auto abscissa =
        surface.vertex_attribute_manager()
            .template find_or_create_attribute< VariableAttribute, double >(
                "abscissa", -1., AttributeProperties{ false, true } );
    const auto nb_triangles = surface.nb_polygons();
    const auto nb_vertices = surface.nb_vertices();
    for( index_t t = 0; t < nb_triangles; t++ )
    {
        covered->set_value( t, 1000 + t );
    }
    for( index_t v = 0; v < nb_vertices; v++ )
    {
        abscissa->set_value( v, surface.point( v ).value( 0 ) );
    }
    const auto info =
        test::straight_cut( grid, vertex_at( 0, 0 ), vertex_at( 5, 3 ) );
    ASSERT_FALSE( info.polygons.empty() );
    for( const auto& mapping : info.polygons )
    {
        EXPECT_EQ( covered->value( mapping.key ),
            covered->value( mapping.sources.front() ) );
    }
    for( index_t t = 0; t < nb_triangles; t++ )
    {
        EXPECT_EQ( covered->value( t ), 1000 + t );
    }
    ASSERT_GT( surface.nb_vertices(), nb_vertices );
    for( index_t v = nb_vertices; v < surface.nb_vertices(); v++ )
    {
        EXPECT_NEAR(
            abscissa->value( v ), surface.point( v ).value( 0 ), 1e-12 );
    }
}

// What the cut refuses, with its message, before editing anything.
TYPED_TEST( CutAlongPath, RefusalsLeaveTheSurfaceUntouched )
{
    constexpr auto dimension = TypeParam::value;
    auto grid = test::make_grid< dimension >( SIZE );
    auto& surface = *grid.surface;
    const auto crossed =
        test::directed_edge( surface, vertex_at( 1, 0 ), vertex_at( 1, 1 ) );
    ASSERT_TRUE( crossed );
    const auto point = [&]( double x, double y ) {
        return test::grid_point< dimension >( x, y );
    };
    struct Case
    {
        std::string name;
        index_t from;
        index_t to;
        std::vector< GeometricSurfacePath< dimension > > cuts;
        std::string message;
    };
    const std::vector< Case > cases{
        { "gap between two cut points", vertex_at( 0, 0 ), vertex_at( 4, 4 ),
            { { PolygonEdge{}, vertex_at( 0, 0 ), point( 0, 0 ) },
                { PolygonEdge{}, vertex_at( 2, 2 ), point( 2, 2 ) },
                { PolygonEdge{}, vertex_at( 4, 4 ), point( 4, 4 ) } },
            "[cut_along_path] Cut point 1 shares no triangle with cut point "
            "0" },
        { "gap after the last cut point", vertex_at( 0, 0 ), vertex_at( 4, 4 ),
            { { *crossed, NO_ID, point( 1, 0.5 ) } },
            "[cut_along_path] The end vertex shares no triangle with cut point "
            "0" },
        { "gap from the start", vertex_at( 4, 4 ), vertex_at( 2, 0 ),
            { { *crossed, NO_ID, point( 1, 0.5 ) } },
            "[cut_along_path] Cut point 0 shares no triangle with the start "
            "vertex" },
        { "no cut point between far vertices", vertex_at( 0, 0 ),
            vertex_at( 2, 1 ), {},
            "[cut_along_path] The end vertex shares no triangle with the start "
            "vertex" },
        { "vertex out of range", vertex_at( 0, 0 ), 999, {},
            "[cut_along_path] Vertex 999 out of range (36 vertices)" },
        { "cut point without vertex or edge", vertex_at( 0, 0 ),
            vertex_at( 1, 1 ), { { PolygonEdge{}, NO_ID, point( 0.5, 0.5 ) } },
            "[cut_along_path] Cut point 0 has no vertex and no valid edge" },
    };
    for( const auto& test : cases )
    {
        SCOPED_TRACE( test.name );
        const auto nb_polygons = surface.nb_polygons();
        const auto nb_vertices = surface.nb_vertices();
        try
        {
            static_cast< void >(
                cut_along_path( surface, *grid.builder, test.from, test.to,
                    std::span< const GeometricSurfacePath< dimension > >{
                        test.cuts } ) );
            ADD_FAILURE() << "no exception";
        }
        catch( const LumbraException& exception )
        {
            EXPECT_EQ( std::string{ exception.what() }, test.message );
        }
        EXPECT_EQ( surface.nb_polygons(), nb_polygons );
        EXPECT_EQ( surface.nb_vertices(), nb_vertices );
        EXPECT_SURFACE_VALID( surface );
    }
    // A cut point on an edge of a triangle an earlier cut replaced.
    test::straight_cut( grid, vertex_at( 0, 0 ), vertex_at( 2, 1 ) );
    ASSERT_FALSE( surface.is_polygon_active( crossed->polygon ) );
    const std::vector< GeometricSurfacePath< dimension > > stale{ { *crossed,
        NO_ID, point( 1, 0.25 ) } };
    try
    {
        static_cast< void >( cut_along_path( surface, *grid.builder,
            vertex_at( 0, 0 ), vertex_at( 2, 0 ),
            std::span< const GeometricSurfacePath< dimension > >{ stale } ) );
        ADD_FAILURE() << "no exception";
    }
    catch( const LumbraException& exception )
    {
        EXPECT_EQ( std::string{ exception.what() },
            "[cut_along_path] Cut point 0 lies on an edge of the inactive "
            "triangle "
                + std::to_string( crossed->polygon ) );
    }
}
