/*
 * Checks point moves, split and swap validity, edge swaps and library start-up. Each validity
 * function takes a model and the edit's arguments. It returns either a bool or a conflict report
 * whose per-component maps (lines, surfaces, blocks) are empty when the edit is allowed. Some
 * allowed edits are then performed through a modifier, after which the model must be valid.
 * Fixtures are square surfaces in a BRep or Section, a cube with a meshed block, and a model with
 * an internal line.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <calvex/modifier_model/brep_geometric_modifier.hpp>
#include <calvex/modifier_model/calvex_modifier_model.hpp>
#include <calvex/modifier_model/model_validity.hpp>
#include <calvex/modifier_model/section_geometric_modifier.hpp>
#include <lumbra/basic/library.hpp>
#include <lumbra/model/lumbra_model.hpp>
#include <support/fixtures.hpp>
#include <support/model_validator.hpp>

#include "modifier_test_helpers.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;

    TEST( MovePointValidity, FlipsAndInversionsAreRefused )
    {
        struct Case
        {
            std::string name;
            Point3D target;
            bool valid;
        };
        // The centre of the square, on a grid of 2 x 2 cells.
        const std::vector< Case > square_cases{
            { "small slide", Point3D{ { 0.55, 0.45, 0. } }, true },
            { "lift out of the plane", Point3D{ { 0.5, 0.5, 0.3 } }, true },
            { "past a neighbour", Point3D{ { 1.2, 0.5, 0. } }, false },
            { "onto a neighbour", Point3D{ { 1., 0.5, 0. } }, false },
        };
        // Small slides and lifts of the centre are allowed; moving it onto or past the neighbour
        // at x = 1 is not.
        auto square = make_square_brep( SquarePattern::regular, 2 );
        const auto& surface = *square.surfaces().begin();
        const auto centre = unique_vertex_of( square, surface,
            vertex_at( surface.mesh(), Point3D{ { 0.5, 0.5, 0. } } ) );
        for( const auto& test_case : square_cases )
        {
            // The case name is streamed so a failure says which move it was.
            EXPECT_EQ( is_move_point_valid( square, centre, test_case.target ),
                test_case.valid )
                << test_case.name;
        }

        // The centre of a cube face moves along the face normal: the face's
        // triangles tilt without flipping, the tetrahedra invert once it
        // goes past the first layer.
        auto cube = make_cube_brep( 2, true );
        for( const auto& face : cube.surfaces() )
        {
            const auto vertex =
                vertex_at( face.mesh(), Point3D{ { 0.5, 0.5, 0. } } );
            // Only faces holding a vertex at (0.5, 0.5, 0) are tested; vertex_at gives NO_ID on
            // the others.
            if( vertex == NO_ID )
            {
                continue;
            }
            const auto unique = unique_vertex_of( cube, face, vertex );
            // z = -0.2 and z = 0.8 are both moves along the normal of the z = 0 face; only the
            // second is expected to be refused.
            EXPECT_TRUE( is_move_point_valid(
                cube, unique, Point3D{ { 0.5, 0.5, -0.2 } } ) );
            EXPECT_FALSE( is_move_point_valid(
                cube, unique, Point3D{ { 0.5, 0.5, 0.8 } } ) );
        }

        auto section = make_square_section( SquarePattern::regular, 2 );
        const auto& section_surface = *section.surfaces().begin();
        const auto section_centre = unique_vertex_of( section, section_surface,
            vertex_at( section_surface.mesh(), Point2D{ { 0.5, 0.5 } } ) );
        // The same checks in 2D: a small slide is allowed, while (0.5, 1.3), past the square's top
        // edge, is not.
        EXPECT_TRUE( is_move_point_valid(
            section, section_centre, Point2D{ { 0.6, 0.4 } } ) );
        EXPECT_FALSE( is_move_point_valid(
            section, section_centre, Point2D{ { 0.5, 1.3 } } ) );
    }

    TEST( MovePoint, MovesEveryVertexOfTheUniqueVertex )
    {
        auto model = make_two_blocks_brep( 1, true );
        const auto& line = line_with_incidences( model, 3 );
        // Unique vertex of line vertex 0, shared by the surfaces and blocks around that line end.
        const auto unique = unique_vertex_of( model, line, 0 );
        const auto target =
            line.mesh().point( 0 ) + Point3D{ { 0., 0., 0.01 } };
        // A rise of 0.01 along z must be allowed before it is performed.
        ASSERT_TRUE( is_move_point_valid( model, unique, target ) );
        BRepGeometricModifier modifier{ model };
        modifier.move_point( unique, target );
        const auto tied = model.component_mesh_vertices( unique );
        // At least six component vertices hang on the unique vertex, and the line's copy must read
        // back at the exact target.
        EXPECT_GE( tied.size(), 6 );
        EXPECT_EQ( line.mesh().point( 0 ), target );
        EXPECT_MODEL_VALID( model );
    }

    TEST( SplitValidity, PointsThatFoldATriangleAreReported )
    {
        auto model = make_square_section( SquarePattern::regular, 1 );
        const auto& surface = *model.surfaces().begin();
        const auto& mesh = triangulated( surface.mesh() );
        // Keeps the last non-border edge of triangle 0, which in the one-cell square is the
        // diagonal.
        std::optional< PolygonEdge > diagonal;
        for( local_index_t e = 0; e < 3; e++ )
        {
            if( !mesh.is_edge_on_border( { 0, e } ) )
            {
                diagonal = PolygonEdge{ 0, e };
            }
        }
        ASSERT_TRUE( diagonal );
        const auto middle = mesh.segment( *diagonal ).barycenter();
        EXPECT_TRUE(
            is_split_edge_valid( model, surface, *diagonal, middle ).empty() );
        // Far outside the square the new vertex folds a triangle, and the fold is reported under
        // the surface's id.
        const auto far = is_split_edge_valid(
            model, surface, *diagonal, Point2D{ { 2., 2. } } );
        ASSERT_TRUE( far.surfaces.contains( surface.id() ) );
        EXPECT_FALSE( far.surfaces.at( surface.id() ).empty() );

        // In a BRep, a split whose only spoiled elements are tetrahedra
        // reports them in the block map.
        auto cube = make_cube_brep( 1, true );
        const auto& face = *cube.surfaces().begin();
        const auto& face_mesh = triangulated( face.mesh() );
        std::optional< PolygonEdge > face_diagonal;
        for( local_index_t e = 0; e < 3; e++ )
        {
            if( !face_mesh.is_edge_on_border( { 0, e } ) )
            {
                face_diagonal = PolygonEdge{ 0, e };
            }
        }
        ASSERT_TRUE( face_diagonal );
        const auto face_middle =
            face_mesh.segment( *face_diagonal ).barycenter();
        EXPECT_TRUE(
            is_split_edge_valid( cube, face, *face_diagonal, face_middle )
                .empty() );
        // Far inside the cube, past the opposite faces.
        const auto inside = is_split_edge_valid( cube, face, *face_diagonal,
            Point3D{ { 0.5, 0.5, 0.5 } } * 2. - face_middle );
        // Only the block map is checked here.
        EXPECT_FALSE( inside.blocks.empty() );
    }

    TEST( SwapEdge, ValidSwapRewritesBothTrianglesInPlace )
    {
        auto model = make_square_section( SquarePattern::regular, 1 );
        const auto& surface = *model.surfaces().begin();
        const auto& mesh = triangulated( surface.mesh() );
        std::optional< PolygonEdge > diagonal;
        std::optional< PolygonEdge > border;
        for( local_index_t e = 0; e < 3; e++ )
        {
            ( mesh.is_edge_on_border( { 0, e } ) ? border : diagonal ) =
                PolygonEdge{ 0, e };
        }
        ASSERT_TRUE( diagonal && border );
        // A border edge has only one triangle and must report conflicts; the diagonal must report
        // none.
        EXPECT_FALSE( is_swap_edge_valid( model, surface, *border ).empty() );
        ASSERT_TRUE( is_swap_edge_valid( model, surface, *diagonal ).empty() );
        const auto a = mesh.polygon_edge_vertex( *diagonal, 0 );
        const auto b = mesh.polygon_edge_vertex( *diagonal, 1 );

        SectionGeometricModifier modifier{ model };
        const auto info = modifier.swap_edge( surface, *diagonal );

        // The swap reuses both triangles: the count stays 2 and the first triangle keeps index 0.
        EXPECT_EQ( mesh.nb_polygons(), 2 );
        EXPECT_EQ( info.polygons[0], 0 );
        // The new edge must join the two vertices off the old diagonal, and no a–b edge may remain
        // in either direction.
        const auto c = mesh.polygon_edge_vertex( info.edge, 1 );
        const auto d = mesh.polygon_edge_vertex( info.edge, 0 );
        EXPECT_NE( c, a );
        EXPECT_NE( c, b );
        EXPECT_NE( d, a );
        EXPECT_NE( d, b );
        // The triangle across the new edge must be the record's second triangle.
        EXPECT_EQ( mesh.polygon_adjacent( info.edge ), info.polygons[1] );
        EXPECT_FALSE( mesh.polygon_edge_from_vertices( a, b ) );
        EXPECT_FALSE( mesh.polygon_edge_from_vertices( b, a ) );
        EXPECT_TRUE( fans_are_complete( mesh ) );
        EXPECT_MODEL_VALID( model );
        // Swapping a border edge throws LumbraException.
        EXPECT_THROW(
            static_cast< void >( modifier.swap_edge( surface, *border ) ),
            LumbraException );
    }

    TEST( SwapEdge, InnerSwapKeepsTheNeighboursAdjacent )
    {
        auto model = make_square_brep( SquarePattern::regular, 2 );
        const auto& surface = *model.surfaces().begin();
        const auto& mesh = triangulated( surface.mesh() );
        // The diagonal of the cell holding the centre and (0.5, 0): both of
        // its triangles have inner neighbours.
        const auto centre = vertex_at( mesh, Point3D{ { 0.5, 0.5, 0. } } );
        std::optional< PolygonEdge > diagonal;
        // Takes the first corner edge around the centre whose far end has neither coordinate at
        // 0.5, which makes it a diagonal to a corner of the square.
        for( const auto& corner : mesh.polygons_around_vertex( centre ) )
        {
            const PolygonEdge edge{ corner };
            const auto other =
                mesh.point( mesh.polygon_edge_vertex( edge, 1 ) );
            if( other.value( 0 ) != 0.5 && other.value( 1 ) != 0.5 )
            {
                diagonal = edge;
                break;
            }
        }
        ASSERT_TRUE( diagonal );
        ASSERT_TRUE( is_swap_edge_valid( model, surface, *diagonal ).empty() );
        BRepGeometricModifier modifier{ model };
        const auto info = modifier.swap_edge( surface, *diagonal );
        // Two sides of the cell lie on the square's border; the two others
        // and the new diagonal keep a neighbour.
        index_t nb_border = 0;
        for( const auto polygon : info.polygons )
        {
            for( local_index_t e = 0; e < 3; e++ )
            {
                nb_border += mesh.is_edge_on_border( { polygon, e } ) ? 1 : 0;
            }
        }
        EXPECT_EQ( nb_border, 2 );
        EXPECT_TRUE( fans_are_complete( mesh ) );
        EXPECT_MODEL_VALID( model );
    }

    TEST( SwapEdgeValidity, LineEdgesAndMeshedBlocksForbidTheSwap )
    {
        auto model = make_internal_line_brep( 1 );
        const auto& surface = *model.surfaces().begin();
        const auto& mesh = triangulated( surface.mesh() );
        const auto& line = model.line( internal_line( model ) );
        index_t on_line = 0;
        for( index_t p = 0; p < mesh.nb_polygons(); p++ )
        {
            for( local_index_t e = 0; e < 3; e++ )
            {
                // Only inner edges that carry a line edge are tried, and each must report a line
                // conflict.
                if( mesh.is_edge_on_border( { p, e } )
                    || component_mesh_edges( model, surface, { p, e } )
                           .empty() )
                {
                    continue;
                }
                const auto conflicts =
                    is_swap_edge_valid( model, surface, { p, e } );
                EXPECT_FALSE( conflicts.lines.empty() );
                // Counts the conflicts that name the internal line.
                on_line += conflicts.lines.contains( line.id() ) ? 1 : 0;
            }
        }
        // Each internal line edge is seen from both of its triangles.
        EXPECT_EQ( on_line, 2 * nb_active_edges( line.mesh() ) );

        auto cube = make_cube_brep( 1, true );
        const auto& face = *cube.surfaces().begin();
        const auto& face_mesh = triangulated( face.mesh() );
        // On a cube face over a meshed block, swapping the inner diagonal of triangle 0 must
        // report a block conflict.
        for( local_index_t e = 0; e < 3; e++ )
        {
            if( !face_mesh.is_edge_on_border( { 0, e } ) )
            {
                EXPECT_FALSE(
                    is_swap_edge_valid( cube, face, { 0, e } ).blocks.empty() );
            }
        }
    }

    TEST( CalvexModifierModel, InitialisesTheModelLibrary )
    {
        // initialize() must leave both the CalvexModifierModel library and the LumbraModel library
        // reported as initialised.
        CalvexModifierModel::initialize();
        EXPECT_TRUE(
            find_or_create_library< CalvexModifierModel >().is_initialized() );
        EXPECT_TRUE( find_or_create_library< LumbraModel >().is_initialized() );
    }
} // namespace
