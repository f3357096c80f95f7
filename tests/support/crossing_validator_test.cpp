/*
 * Checks validate_crossings_and_folds against a table of rows. Each Row builds a model, may fill
 * in the texts that one problem must contain, and returns the problems found. Well-formed fixtures
 * and wide hinges must give no problem. Models spoilt by hand must each give a problem holding
 * every expected text: triangles that cross, fold, overlap, repeat, lose their ties or turn
 * clockwise, and lines sharper than in the input. make_sheets builds the small models from raw
 * triangles, and make_hinge joins (A, B, C) to a second triangle across edge A-B. A second test
 * checks that remeshed_model_is_valid adds this check to model_is_valid's.
 */
#include <array>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/mesh/surface_mesh_builder.hpp>
#include <lumbra/model/brep_builder.hpp>
#include <lumbra/model/model_traits.hpp>
#include <lumbra/model/section_builder.hpp>

#include <support/fixtures.hpp>
#include <support/internal/problem_matching.hpp>
#include <support/model_building.hpp>
#include <support/model_validator.hpp>

namespace
{
    using namespace morvel;
    using namespace morvel::test;
    using morvel::test::detail::component_text;

    template < index_t dimension >
    using Triangles = std::vector< std::array< Point< dimension >, 3 > >;

    /// One surface per list of triangles, each point one vertex of its
    /// surface, every vertex tied by position; in 3D, one line from the
    /// first to the second point of the first triangle bounds every
    /// surface.
    template < index_t dimension >
    morvel::detail::ModelOf< dimension > make_sheets(
        const std::vector< Triangles< dimension > >& surfaces )
    {
        morvel::detail::ModelOf< dimension > model;
        typename morvel::detail::ModelTraits<
            morvel::detail::ModelOf< dimension > >::Builder builder{ model };
        // Kept so that the 3D branch below can make the same line a boundary of every surface.
        std::vector< uuid > ids;
        for( const auto& triangles : surfaces )
        {
            ids.push_back( builder.add_surface() );
            auto mesh = builder.surface_mesh_builder( ids.back() );
            std::vector< Point< dimension > > points;
            for( const auto& triangle : triangles )
            {
                std::array< index_t, 3 > vertices{};
                for( index_t k = 0; k < 3; k++ )
                {
                    // Exact position equality merges repeated points. A known point reuses its
                    // index, and a new one takes points.size() before it is pushed, which is the
                    // order mesh points are created in. For {A, B, C} then {B, A, F} the vertices
                    // are 0 1 2, then 1 0 3.
                    const auto known = std::ranges::find( points, triangle[k] );
                    vertices[k] =
                        static_cast< index_t >( known - points.begin() );
                    if( known == points.end() )
                    {
                        points.push_back( triangle[k] );
                        mesh->create_point( triangle[k] );
                    }
                }
                mesh->create_polygon( vertices );
            }
            // Done after every polygon of the surface exists, so that two triangles given in one
            // list, as make_hinge does with one_surface, become neighbours across their shared
            // edge.
            mesh->compute_polygon_adjacencies();
        }
        // Only in 3D. It reads surfaces[0][0], so there must be at least one surface holding at
        // least one triangle.
        if constexpr( dimension == 3 )
        {
            const std::array< Point3D, 2 > ends{ surfaces[0][0][0],
                surfaces[0][0][1] };
            const auto line = add_polyline< 3 >( builder, ends );
            for( const auto& id : ids )
            {
                builder.add_line_surface_boundary_relationship( line, id );
            }
        }
        // Done last, once every surface and the line exist, so that vertices at one position in
        // different components can be tied.
        tie_vertices_by_position( model );
        return model;
    }

    const Point3D A{ { 0, 0, 0 } };
    const Point3D B{ { 1, 0, 0 } };
    const Point3D C{ { 0.5, 1, 0 } };
    /// Across the edge from A to B: flat with (A, B, C), square to it,
    /// folded onto it to 11 degrees, folded flat onto it.
    const Point3D FLAT{ { 0.5, -1, 0 } };
    // Straight below the midpoint of A-B, so the two triangles stand at 90 degrees.
    const Point3D SQUARE{ { 0.5, 0, -1 } };
    // Seen along A-B, C sits at (y, z) = (1, 0) and SHARP at (1, 0.2), so the triangles meet at
    // atan( 0.2 ) ≈ 11.3 degrees, the angle the sharp rows expect.
    const Point3D SHARP{ { 0.5, 1, 0.2 } };
    // (0.5, 0.5) lies inside (A, B, C) on C's side of A-B, so the second triangle lies on top of
    // the first.
    const Point3D FOLDED{ { 0.5, 0.5, 0 } };

    /// Triangle (A, B, C) in one surface and (B, A, apex) in a second one,
    /// or in the same.
    BRep make_hinge( const Point3D& apex, bool one_surface )
    {
        const Triangles< 3 > first{ { A, B, C } };
        const Triangles< 3 > second{ { B, A, apex } };
        // One list puts both triangles in one mesh that shares vertices A and B. Two lists give
        // two surfaces, joined only by the ties and by the line on A-B.
        if( one_surface )
        {
            return make_sheets< 3 >( { { first[0], second[0] } } );
        }
        return make_sheets< 3 >( { first, second } );
    }

    /// A model checked against an input; `expected` holds the texts one
    /// problem must hold together, or nothing when the check must pass.
    struct Row
    {
        std::string name;
        // Builds and checks the model. It writes into its argument the texts one problem must
        // hold, and leaves it empty when no problem is allowed.
        std::function< std::vector< std::string >(
            std::vector< std::string >& ) >
            run;
    };

    /// The problems of a model checked as its own run's output: the rows
    /// spoil models by hand, with no run in between.
    template < typename ModelType >
    std::vector< std::string > problems_of( const ModelType& model )
    {
        // The model is passed as both input and output, so nothing differs from the input; a
        // line's smallest angle, for instance, equals its input angle.
        return validate_crossings_and_folds( copy_of( model ), model );
    }

    std::vector< Row > rows()
    {
        std::vector< Row > cases;
        // Wraps a builder with no expected text, so the row passes only when its model gives no
        // problem. The builder is copied into the lambda, and each row owns its own.
        const auto fixture = []( std::string name, auto build ) {
            return Row{ std::move( name ),
                [build]( std::vector< std::string >& ) {
                    return problems_of( build() );
                } };
        };
        cases.push_back( fixture( "cube with tetrahedra",
            [] { return make_cube_brep( 2, true ); } ) );
        cases.push_back( fixture(
            "two blocks", [] { return make_two_blocks_brep( 2, false ); } ) );
        cases.push_back(
            fixture( "cylinder", [] { return make_cylinder_brep( 2 ); } ) );
        cases.push_back( fixture(
            "hemispheres", [] { return make_hemispheres_brep( 2 ); } ) );
        cases.push_back( fixture(
            "internal line", [] { return make_internal_line_brep( 1 ); } ) );
        cases.push_back( fixture(
            "split square", [] { return make_split_square_section( 2 ); } ) );
        cases.push_back( fixture( "circle inclusion",
            [] { return make_circle_inclusion_section( 2 ); } ) );
        cases.push_back( fixture( "flat hinge in two surfaces",
            [] { return make_hinge( FLAT, false ); } ) );
        cases.push_back( fixture(
            "square hinge", [] { return make_hinge( SQUARE, false ); } ) );
        // The output's 11.3-degree hinge is compared with an equally sharp input, so the line is
        // not reported.
        cases.push_back( { "sharp hinge, as sharp in the input",
            []( std::vector< std::string >& ) {
                return problems_of( make_hinge( SHARP, false ) );
            } } );
        // Same output, but the input is the SQUARE hinge at 90 degrees. The line goes from 90 down
        // to 11.3, under the 30 limit on its single edge. The problem must name the line and both
        // surfaces.
        cases.push_back( { "sharp hinge, square in the input",
            []( std::vector< std::string >& expected ) {
                const auto output = make_hinge( SHARP, false );
                expected = { component_text( output.lines()[0] ),
                    component_text( output.surfaces()[0] ),
                    component_text( output.surfaces()[1] ), "meet at 11.3",
                    "under 30 on 1 edges",
                    "the input's smallest angle on the line was 90" };
                return validate_crossings_and_folds(
                    make_hinge( SQUARE, false ), output );
            } } );
        // Both triangles of the SHARP hinge lie in one mesh, so their normals are nearly opposite.
        // That is beyond the 150-degree limit, and a fold inside the surface is expected.
        cases.push_back( { "fold inside one surface",
            []( std::vector< std::string >& expected ) {
                const auto output = make_hinge( SHARP, true );
                expected = { component_text( output.surfaces()[0] ),
                    ": triangles 0 and 1 fold along their edge", "168.6",
                    "degrees apart, more than 150" };
                return validate_crossings_and_folds(
                    make_hinge( SHARP, true ), output );
            } } );
        // The second surface lists the same corners as (B, A, C). In reversed order they still
        // count as one triangle given twice.
        cases.push_back( { "a triangle given by two surfaces",
            []( std::vector< std::string >& expected ) {
                const auto model =
                    make_sheets< 3 >( { { { A, B, C } }, { { B, A, C } } } );
                expected = { component_text( model.surfaces()[0] ),
                    " triangle 0 and ", component_text( model.surfaces()[1] ),
                    " are one triangle given twice" };
                return problems_of( model );
            } } );
        cases.push_back( { "a triangle folded flat onto its neighbour",
            []( std::vector< std::string >& expected ) {
                const auto model = make_hinge( FOLDED, true );
                expected = { component_text( model.surfaces()[0] ),
                    ": triangles 0 and 1 overlap beyond their shared edge" };
                return problems_of( model );
            } } );
        // The second triangle passes through z = 0 between (0.45, 0.35) and (0.55, 0.35). That
        // segment lies inside (A, B, C), and the two triangles share no vertex.
        cases.push_back( { "a triangle through another",
            []( std::vector< std::string >& expected ) {
                const auto model = make_sheets< 3 >(
                    { { { A, B, C } }, { { Point3D{ { 0.4, 0.3, -0.5 } },
                                           Point3D{ { 0.6, 0.3, -0.5 } },
                                           Point3D{ { 0.5, 0.4, 0.5 } } } } } );
                expected = { component_text( model.surfaces()[1] ),
                    "meet though they share no vertex" };
                return problems_of( model );
            } } );
        // The two triangles share A. The second crosses z = 0 along the segment from A to (0.8,
        // 0.2, 0), which lies inside (A, B, C) because at y = 0.2 that triangle spans x from 0.1
        // to 0.9.
        cases.push_back( { "a triangle through another from a shared vertex",
            []( std::vector< std::string >& expected ) {
                const auto model = make_sheets< 3 >(
                    { { { A, B, C } }, { { A, Point3D{ { 0.8, 0.2, -0.3 } },
                                           Point3D{ { 0.8, 0.2, 0.3 } } } } } );
                expected = { component_text( model.surfaces()[0] ),
                    " cross beyond their shared vertex at (0 0 0)" };
                return problems_of( model );
            } } );
        // Each vertex of the second surface gets a fresh unique vertex, which undoes the ties. The
        // coplanar triangles then touch along A-B with no vertex shared.
        cases.push_back( { "a flat hinge whose surfaces are not tied",
            []( std::vector< std::string >& expected ) {
                auto model = make_hinge( FLAT, false );
                const auto& second = model.surfaces()[1];
                BRepBuilder builder{ model };
                for( index_t v = 0; v < second.mesh().nb_vertices(); v++ )
                {
                    builder.set_unique_vertex( { second.component_id(), v },
                        builder.create_unique_vertex() );
                }
                expected = { component_text( model.surfaces()[1] ),
                    "meet though they share no vertex" };
                return problems_of( model );
            } } );
        cases.push_back( { "a cube face pushed through the opposite face",
            []( std::vector< std::string >& expected ) {
                auto model = make_cube_brep( 2, false );
                const auto& surface = model.surfaces()[0];
                const auto& mesh = surface.mesh();
                // The middle vertex of the face, the only one off its
                // border, goes through the cube to 0.5 past the other side.
                index_t middle = 0;
                // The loop needs a vertex off the border; resolution 2 gives exactly one, in the
                // middle of the face.
                while( mesh.is_vertex_on_border( middle ) )
                {
                    middle++;
                }
                const Point3D centre{ { 0.5, 0.5, 0.5 } };
                BRepBuilder builder{ model };
                // A face centre lies 0.5 from the cube centre, so centre + 2 (centre − p) lands 1
                // past the centre on the far side. For example, (0, 0.5, 0.5) goes to (1.5, 0.5,
                // 0.5).
                builder.surface_mesh_builder( surface.id() )
                    ->set_point( middle,
                        centre + ( centre - mesh.point( middle ) ) * 2. );
                expected = { component_text( surface ), "triangle",
                    "meet though they share no vertex" };
                return problems_of( model );
            } } );
        cases.push_back( { "two section surfaces overlapping",
            []( std::vector< std::string >& expected ) {
                // In 2D the second triangle is the first one moved by (0.2, 0.2), so they overlap
                // without sharing a vertex.
                const auto model = make_sheets< 2 >(
                    { { { Point2D{ { 0, 0 } }, Point2D{ { 1, 0 } },
                          Point2D{ { 0, 1 } } } },
                        { { Point2D{ { 0.2, 0.2 } }, Point2D{ { 1.2, 0.2 } },
                            Point2D{ { 0.2, 1.2 } } } } } );
                expected = { component_text( model.surfaces()[0] ),
                    " triangle 0 and ", component_text( model.surfaces()[1] ),
                    "meet though they share no vertex" };
                return problems_of( model );
            } } );
        cases.push_back( { "a section triangle folded onto its neighbour",
            []( std::vector< std::string >& expected ) {
                const Point2D a{ { 0, 0 } };
                const Point2D b{ { 1, 0 } };
                // (0.5, 0.5) lies on the same side of a-b as (0.5, 1), so the second triangle
                // overlaps the first.
                const auto model =
                    make_sheets< 2 >( { { { a, b, Point2D{ { 0.5, 1 } } },
                        { b, a, Point2D{ { 0.5, 0.5 } } } } } );
                expected = { component_text( model.surfaces()[0] ),
                    ": triangles 0 and 1 overlap beyond their shared edge" };
                return problems_of( model );
            } } );
        cases.push_back( { "a clockwise section triangle",
            []( std::vector< std::string >& expected ) {
                // From (0, 0), the edges go to (0, 1) and (1, 0). Their cross product is 0·0 − 1·1
                // = −1, so the triangle turns clockwise.
                const auto model = make_sheets< 2 >( { { { Point2D{ { 0, 0 } },
                    Point2D{ { 0, 1 } }, Point2D{ { 1, 0 } } } } } );
                expected = { component_text( model.surfaces()[0] ),
                    ": triangle 0 turns clockwise" };
                return problems_of( model );
            } } );
        return cases;
    }

    // Each row either passes or gives a problem naming what it spoilt; the
    // fixtures as built and the hinges at wide angles pass.
    TEST( CrossingValidator, sees_crossings_folds_and_sharp_lines )
    {
        // Each row gets a fresh, empty `expected`. Whether run leaves it empty picks between the
        // no-problem check and the has-problem check.
        for( const auto& row : rows() )
        {
            std::vector< std::string > expected;
            const auto problems = row.run( expected );
            const auto listed = morvel::test::detail::listed( problems );
            if( expected.empty() )
            {
                EXPECT_TRUE( problems.empty() ) << row.name << ":" << listed;
            }
            else
            {
                // A single problem must hold every expected text; texts spread over several
                // problems do not count.
                EXPECT_TRUE( morvel::test::detail::has_problem_with(
                    problems, expected ) )
                    << row.name << ": no problem holds all of "
                    << ::testing::PrintToString( expected )
                    << "; problems:" << listed;
            }
        }
    }

    // The assertion adds the check to validate_model's: a fold that
    // validate_model accepts fails it.
    TEST( CrossingValidator, assertion_adds_the_check_to_the_model_checks )
    {
        // The one-surface sharp hinge passes model_is_valid with ModelScope::parts, but
        // remeshed_model_is_valid rejects it with a message naming the fold.
        const auto folded = make_hinge( SHARP, true );
        EXPECT_TRUE( model_is_valid( folded, ModelScope::parts ) );
        const auto result = remeshed_model_is_valid( folded, folded );
        EXPECT_FALSE( result );
        EXPECT_NE(
            std::string{ result.message() }.find( "fold along their edge" ),
            std::string::npos )
            << result.message();
        // This hinge fails for another reason than a fold. Only edge A-B lies on the line, so the
        // other border edges of both triangles lie on no line.
        const auto flat = make_hinge( FLAT, false );
        EXPECT_FALSE( remeshed_model_is_valid( flat, flat ) )
            << "the hinge's surfaces have border edges on no line";
        const auto cube = make_cube_brep( 2, false );
        // A well-formed cube checked against a copy of itself must pass.
        EXPECT_TRUE( remeshed_model_is_valid( copy_of( cube ), cube ) );
    }
} // namespace
