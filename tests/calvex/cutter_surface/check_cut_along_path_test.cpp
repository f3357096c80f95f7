#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <absl/container/flat_hash_set.h>
#include <absl/strings/str_cat.h>
#include <gtest/gtest.h>

#include <calvex/cutter_surface/check_cut_along_path.hpp>
#include <calvex/cutter_surface/cut_along_path.hpp>
#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/mesh/attribute_manager.hpp>
#include <support/dimensions.hpp>

#include "cutter_test_support.hpp"

namespace
{
    using namespace morvel;

    constexpr index_t CHECK_GRID_SIZE = 6;

    index_t grid_vertex( index_t i, index_t j )
    {
        return j * CHECK_GRID_SIZE + i;
    }

    /// A grid carrying a per-triangle "edge info" and an interpolated
    /// vertex value, as the front's background does.
    template < index_t dimension >
    test::TestGrid< dimension > grid_with_attributes()
    {
        auto grid = test::make_grid< dimension >( CHECK_GRID_SIZE );
        auto& surface = *grid.surface;
        const auto edge_info =
            surface.polygon_attribute_manager()
                .template find_or_create_attribute< VariableAttribute,
                    index_t >(
                    "edge info", NO_ID, AttributeProperties{ true, false } );
        const auto abscissa =
            surface.vertex_attribute_manager()
                .template find_or_create_attribute< VariableAttribute, double >(
                    "abscissa", -1., AttributeProperties{ false, true } );
        for( index_t t = 0; t < surface.nb_polygons(); t++ )
        {
            edge_info->set_value( t, 100 + t );
        }
        for( index_t v = 0; v < surface.nb_vertices(); v++ )
        {
            abscissa->set_value( v, surface.point( v ).value( 0 ) );
        }
        return grid;
    }

    /// Everything a cut could change: points (their bits), triangles with
    /// activity and adjacencies, attribute sizes and values.
    template < index_t dimension >
    std::string surface_state( const TriangulatedSurface< dimension >& surface )
    {
        std::string text;
        const auto& vertex_attributes = surface.vertex_attribute_manager();
        const auto& polygon_attributes = surface.polygon_attribute_manager();
        const auto edge_info =
            polygon_attributes.template find_attribute< index_t >(
                "edge info" );
        const auto abscissa =
            vertex_attributes.template find_attribute< double >( "abscissa" );
        absl::StrAppend( &text, vertex_attributes.nb_elements(), " ",
            polygon_attributes.nb_elements(), "\n" );
        for( index_t v = 0; v < surface.nb_vertices(); v++ )
        {
            for( local_index_t c = 0; c < dimension; c++ )
            {
                absl::StrAppend( &text,
                    std::bit_cast< std::uint64_t >(
                        surface.point( v ).value( c ) ),
                    " " );
            }
            absl::StrAppend( &text, abscissa->value( v ), "\n" );
        }
        for( index_t t = 0; t < surface.nb_polygons(); t++ )
        {
            absl::StrAppend( &text, surface.is_polygon_active( t ) ? "p" : "-",
                edge_info->value( t ), ":" );
            for( local_index_t e = 0; e < 3; e++ )
            {
                const auto adjacent = surface.polygon_adjacent( { t, e } );
                absl::StrAppend( &text,
                    surface.polygon_vertex( PolygonVertex{ t, e } ), "/",
                    adjacent ? *adjacent : NO_ID, " " );
            }
            text += "\n";
        }
        return text;
    }

    template < index_t dimension >
    using Cuts = std::vector< GeometricSurfacePath< dimension > >;

    /// A cut, its points built on the surface it is checked on, and the
    /// check's reason to refuse it (empty for a cut it accepts).
    template < index_t dimension >
    struct CutCase
    {
        std::string name;
        index_t from;
        index_t to;
        std::function< Cuts< dimension >(
            const TriangulatedSurface< dimension >& ) >
            cuts;
        std::string reason;
    };

    /// The square around which the table cuts: its diagonal from U to W and
    /// its corners X above U and BELOW_W below W.
    const index_t U = grid_vertex( 1, 1 );
    const index_t W = grid_vertex( 2, 2 );
    const index_t X = grid_vertex( 1, 2 );
    const index_t BELOW_W = grid_vertex( 2, 1 );

    template < index_t dimension >
    GeometricSurfacePath< dimension > vertex_cut(
        const TriangulatedSurface< dimension >& surface, index_t vertex )
    {
        return { PolygonEdge{}, vertex, surface.point( vertex ) };
    }

    /// A cut point on the edge between `start` and `end`, at `along` of
    /// the way from `start`.
    template < index_t dimension >
    GeometricSurfacePath< dimension > edge_cut(
        const TriangulatedSurface< dimension >& surface, index_t start,
        index_t end, double along )
    {
        auto edge = test::directed_edge( surface, start, end );
        if( !edge )
        {
            edge = test::directed_edge( surface, end, start );
        }
        EXPECT_TRUE( edge ) << start << " - " << end;
        const auto& p0 = surface.point( start );
        return { edge.value_or( PolygonEdge{} ), NO_ID,
            p0 + ( surface.point( end ) - p0 ) * along };
    }
} // namespace

// Outside the unnamed namespace: the typed tests derive from the fixture.
template < typename Dimension >
using CheckCutAlongPath = test::DimensionTest< Dimension >;

TYPED_TEST_SUITE( CheckCutAlongPath, test::Dimensions, test::DimensionName );

// The cuts the cutter used to stop half-way through: the check refuses them,
// cut_along_path throws its reason before any edit, try_cut_along_path
// returns it, and nothing of the surface changes.
TYPED_TEST( CheckCutAlongPath, RefusesWhatTheCutCouldNotFinish )
{
    constexpr auto dimension = TypeParam::value;
    const std::vector< CutCase< dimension > > cases{
        // The third point lies a hair beyond the first on the diagonal U-W:
        // it snaps onto the vertex the first one made, two points back, and
        // the chain would run back over its second piece.
        { "snapping onto the vertex of an earlier non-adjacent point", BELOW_W,
            X,
            [&]( const TriangulatedSurface< dimension >& surface ) {
                return Cuts< dimension >{ edge_cut( surface, U, W, 0.5 ),
                    edge_cut( surface, U, X, 0.5 ),
                    edge_cut( surface, U, W, 0.5 + 1e-9 ) };
            },
            "Cut point 2 snaps onto the vertex made for cut point 0" },
        // The first point splits U-W; the third snaps onto W, a corner no
        // longer joined to U, the chain's end.
        { "snapping onto an original corner beyond the chain's end", BELOW_W,
            grid_vertex( 3, 3 ),
            [&]( const TriangulatedSurface< dimension >& surface ) {
                return Cuts< dimension >{ edge_cut( surface, U, W, 0.5 ),
                    vertex_cut( surface, U ),
                    edge_cut( surface, X, W, 1. - 1e-9 ) };
            },
            absl::StrCat( "Cut point 2 (vertex ", W,
                ") shares no edge with vertex ", U, " before it" ) },
    };
    for( const auto& test_case : cases )
    {
        SCOPED_TRACE( test_case.name );
        auto grid = grid_with_attributes< dimension >();
        const auto& surface = *grid.surface;
        const auto cuts = test_case.cuts( surface );
        const std::span< const GeometricSurfacePath< dimension > > span{ cuts };
        const auto before = surface_state( surface );
        const auto check =
            check_cut_along_path( surface, test_case.from, test_case.to, span );
        EXPECT_FALSE( check.can_cut() );
        EXPECT_EQ( check.refusal, test_case.reason );
        EXPECT_TRUE( check.points.empty() );
        EXPECT_TRUE( surface_state( surface ) == before ) << "surface changed";
        try
        {
            static_cast< void >( cut_along_path(
                surface, *grid.builder, test_case.from, test_case.to, span ) );
            ADD_FAILURE() << "no exception";
        }
        catch( const LumbraException& exception )
        {
            EXPECT_EQ( std::string{ exception.what() },
                "[cut_along_path] " + test_case.reason );
        }
        EXPECT_TRUE( surface_state( surface ) == before ) << "surface changed";
        const auto attempt = try_cut_along_path(
            surface, *grid.builder, test_case.from, test_case.to, span );
        EXPECT_FALSE( attempt.was_cut() );
        EXPECT_EQ( attempt.refusal, test_case.reason );
        EXPECT_TRUE( attempt.info.polygons.empty() );
        EXPECT_TRUE( surface_state( surface ) == before ) << "surface changed";
        EXPECT_SURFACE_VALID( surface );
    }
}

// Cuts the check accepts: the cut succeeds (check_cut validates it), makes
// exactly the vertices the check numbered, and its path passes through
// every vertex the check resolved; try_cut_along_path makes the same cut.
TYPED_TEST( CheckCutAlongPath, AcceptedCutsGoThroughTheResolvedVertices )
{
    constexpr auto dimension = TypeParam::value;
    const auto straight = [&]( index_t from, index_t to ) {
        return [from, to]( const TriangulatedSurface< dimension >& surface ) {
            const auto path = test::straight_path( surface, from, to );
            return test::straight_cuts(
                surface, from, to, std::span< const SurfacePath >{ path } );
        };
    };
    const std::vector< CutCase< dimension > > cases{
        { "straight across the grid", grid_vertex( 0, 0 ), grid_vertex( 5, 3 ),
            straight( grid_vertex( 0, 0 ), grid_vertex( 5, 3 ) ), "" },
        { "straight through a vertex", grid_vertex( 0, 2 ), grid_vertex( 4, 4 ),
            straight( grid_vertex( 0, 2 ), grid_vertex( 4, 4 ) ), "" },
        { "a point snapping onto its edge's end", grid_vertex( 0, 1 ),
            grid_vertex( 2, 1 ),
            [&]( const TriangulatedSurface< dimension >& surface ) {
                return Cuts< dimension >{ edge_cut( surface, U, X, 1e-7 ) };
            },
            "" },
        { "two points along one edge", grid_vertex( 0, 1 ), W,
            [&]( const TriangulatedSurface< dimension >& surface ) {
                return Cuts< dimension >{ edge_cut( surface, U, X, 0.3 ),
                    edge_cut( surface, U, X, 0.6 ) };
            },
            "" },
        { "a point snapping onto the vertex made for the one before", BELOW_W,
            X,
            [&]( const TriangulatedSurface< dimension >& surface ) {
                return Cuts< dimension >{ edge_cut( surface, U, W, 0.5 ),
                    edge_cut( surface, U, W, 0.5 + 1e-9 ) };
            },
            "" },
        { "from and to already joined", U, W,
            []( const TriangulatedSurface< dimension >& ) {
                return Cuts< dimension >{};
            },
            "" },
    };
    for( const auto& test_case : cases )
    {
        SCOPED_TRACE( test_case.name );
        auto grid = grid_with_attributes< dimension >();
        auto& surface = *grid.surface;
        // A first cut across the square, so that the checked one crosses
        // triangles and vertices a cut made.
        test::straight_cut( grid, grid_vertex( 0, 4 ), grid_vertex( 5, 0 ) );
        const auto cuts = test_case.cuts( surface );
        const std::span< const GeometricSurfacePath< dimension > > span{ cuts };
        const auto check =
            check_cut_along_path( surface, test_case.from, test_case.to, span );
        ASSERT_TRUE( check.can_cut() ) << check.refusal;
        ASSERT_EQ( check.points.size(), cuts.size() );
        const auto nb_vertices = surface.nb_vertices();
        const auto before = surface.clone();
        const auto info = cut_along_path(
            surface, *grid.builder, test_case.from, test_case.to, span );
        test::check_cut(
            *before, surface, info, test_case.from, test_case.to, span );
        {
            auto twin = before->clone();
            auto twin_builder =
                TriangulatedSurfaceBuilder< dimension >::create( *twin );
            const auto attempt = try_cut_along_path(
                *twin, *twin_builder, test_case.from, test_case.to, span );
            ASSERT_TRUE( attempt.was_cut() ) << attempt.refusal;
            test::check_cut( *before, *twin, attempt.info, test_case.from,
                test_case.to, span );
            EXPECT_TRUE( surface_state( *twin ) == surface_state( surface ) )
                << "try_cut_along_path cut otherwise";
            EXPECT_EQ( attempt.info.polygons.size(), info.polygons.size() );
            EXPECT_EQ( attempt.info.edges.size(), info.edges.size() );
        }
        absl::flat_hash_set< index_t > on_path;
        for( const auto* side :
            { &info.left_path_edges, &info.right_path_edges } )
        {
            for( const auto& mapping : *side )
            {
                on_path.insert( surface.polygon_edge_vertex( mapping.key, 0 ) );
                on_path.insert( surface.polygon_edge_vertex( mapping.key, 1 ) );
            }
        }
        index_t nb_splits = 0;
        for( std::size_t c = 0; c < cuts.size(); c++ )
        {
            const auto& point = check.points[c];
            if( cuts[c].vertex != NO_ID )
            {
                EXPECT_EQ( point.vertex, cuts[c].vertex );
            }
            if( point.split )
            {
                EXPECT_EQ( point.vertex, nb_vertices + nb_splits );
                nb_splits++;
            }
            EXPECT_TRUE( on_path.contains( point.vertex ) )
                << "cut point " << c;
        }
        EXPECT_EQ( surface.nb_vertices(), nb_vertices + nb_splits );
    }
}
