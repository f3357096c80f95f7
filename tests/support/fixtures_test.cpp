/*
 * Checks that the model fixtures keep the promises of fixtures.hpp, and that
 * tie_vertices_by_position handles NaN and huge coordinates. One test builds every fixture at two
 * resolutions and runs validate_model on each. The other tests each check one promise on a few
 * models: component counts, ties with corners first, normal directions, positive tetrahedra whose
 * border matches the boundary surfaces, counter-clockwise planar triangles, and exceptions for
 * missing components or a zero resolution. expect_normals_from and unique_triple are shared
 * helpers; the tests share no state.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <absl/container/flat_hash_set.h>
#include <absl/strings/str_cat.h>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/geometry/normal.hpp>
#include <lumbra/geometry/predicates.hpp>
#include <lumbra/mesh/tetrahedral_solid.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <lumbra/model/section_builder.hpp>

#include <support/fixtures.hpp>
#include <support/internal/component_meshes.hpp>
#include <support/mesh_measures.hpp>
#include <support/model_building.hpp>
#include <support/model_validator.hpp>

namespace
{
    using namespace morvel;
    using namespace morvel::test;

    // 1 is the smallest resolution accepted (0 throws); 3 adds vertices inside each face and cap,
    // which resolution 1 does not have.
    const std::array< index_t, 2 > RESOLUTIONS{ 1, 3 };

    // Pairs a name, used only in failure messages, with a function that builds the model at a
    // given resolution and returns validate_model's problems. BRep and Section fixtures can then
    // sit in one vector.
    struct Fixture
    {
        std::string name;
        std::function< std::vector< std::string >( index_t ) > problems;
    };

    // make is captured by value, so the closure outlives this call. It can be a plain builder such
    // as make_internal_line_brep or a lambda that fixes the other arguments.
    template < typename Make >
    Fixture fixture( std::string name, Make make )
    {
        return { std::move( name ), [make]( index_t resolution ) {
                    return validate_model( make( resolution ) );
                } };
    }

    // Centre (0.5, 0.5, 0.5) and radius 0.25, so the ball spans [0.25, 0.75] on every axis,
    // strictly inside the unit cube as make_cube_with_spheres_brep requires. The array is static,
    // so the returned span stays valid after the call.
    std::span< const Sphere3D > centred_ball()
    {
        static const std::array< Sphere3D, 1 > ball{ Sphere3D{
            Point3D{ { 0.5, 0.5, 0.5 } }, 0.25 } };
        return ball;
    }

    TEST( Fixtures, every_fixture_is_valid_at_two_resolutions )
    {
        // Lambdas fix the extra arguments (with_tetrahedra, the 3 cubes, the ball and
        // SphereInside), so that each entry takes only the resolution.
        const std::vector< Fixture > fixtures{
            fixture( "cube",
                []( index_t n ) { return make_cube_brep( n, false ); } ),
            fixture( "cube with tetrahedra",
                []( index_t n ) { return make_cube_brep( n, true ); } ),
            fixture( "two blocks",
                []( index_t n ) { return make_two_blocks_brep( n, false ); } ),
            fixture( "two blocks with tetrahedra",
                []( index_t n ) { return make_two_blocks_brep( n, true ); } ),
            fixture( "row of three cubes",
                []( index_t n ) { return make_cube_row_brep( 3, n ); } ),
            fixture( "internal line", make_internal_line_brep ),
            fixture( "split square", make_split_square_section ),
            fixture( "circle inclusion", make_circle_inclusion_section ),
            fixture( "cylinder", make_cylinder_brep ),
            fixture( "hemispheres", make_hemispheres_brep ),
            fixture( "cube with a ball block",
                []( index_t n ) {
                    return make_cube_with_spheres_brep(
                        n, centred_ball(), SphereInside::block );
                } ),
            fixture( "cube with a cavity",
                []( index_t n ) {
                    return make_cube_with_spheres_brep(
                        n, centred_ball(), SphereInside::cavity );
                } ),
        };
        // The square fixtures go in their own list because each of them needs the pattern, which
        // the loop below supplies.
        std::vector< Fixture > squares;
        for( const auto pattern : { SquarePattern::regular, SquarePattern::thin,
                 SquarePattern::fan } )
        {
            // The suffix is the enumerator's value (0 regular, 1 thin, 2 fan), which is enough to
            // tell the entries apart in a message.
            const auto suffix = std::to_string( static_cast< int >( pattern ) );
            squares.push_back(
                fixture( "square brep " + suffix, [pattern]( index_t n ) {
                    return make_square_brep( pattern, n );
                } ) );
            squares.push_back(
                fixture( "square section " + suffix, [pattern]( index_t n ) {
                    return make_square_section( pattern, n );
                } ) );
        }
        // Both lists are walked through pointers, so the Fixture objects are not copied.
        for( const auto* list : std::array< const std::vector< Fixture >*, 2 >{
                 &fixtures, &squares } )
        {
            for( const auto& entry : *list )
            {
                for( const auto resolution : RESOLUTIONS )
                {
                    // The model is built inside problems(), so an exception from a builder ends
                    // the test rather than being reported as a problem.
                    const auto problems = entry.problems( resolution );
                    EXPECT_TRUE( problems.empty() )
                        << entry.name << " at resolution " << resolution << ": "
                        << problems.size() << " problem(s), first: "
                        << ( problems.empty() ? "" : problems.front() );
                }
            }
        }
    }

    /// Every vertex of every mesh is tied, and corner k to unique vertex k.
    template < typename Model >
    void expect_fully_tied( const Model& model )
    {
        // Counts corners in iteration order, to check the promise that corner k is tied to unique
        // vertex k.
        index_t corner = 0;
        for( const auto& c : model.corners() )
        {
            EXPECT_EQ( model.unique_vertex( { c.component_id(), 0 } ), corner );
            corner++;
        }
        // An ASSERT_NE failure returns only from this lambda, which skips the rest of that mesh;
        // the visit still goes on to the other meshes.
        detail::visit_component_meshes(
            model, [&]( const auto& component, const auto& mesh ) {
                for( index_t v = 0; v < mesh.nb_vertices(); v++ )
                {
                    ASSERT_NE(
                        model.unique_vertex( { component.component_id(), v } ),
                        NO_ID )
                        << component.component_id().string() << " vertex " << v;
                }
            } );
    }

    // The models cover a BRep with tetrahedra, internal components, a Section with a closed line,
    // and a fan whose centre vertex is shared by many triangles.
    TEST( Fixtures, every_vertex_is_tied_and_corners_come_first )
    {
        expect_fully_tied( make_two_blocks_brep( 2, true ) );
        expect_fully_tied( make_internal_line_brep( 1 ) );
        expect_fully_tied( make_circle_inclusion_section( 2 ) );
        expect_fully_tied( make_square_brep( SquarePattern::fan, 1 ) );
    }

    TEST( ModelBuilding, ties_by_position_whatever_the_coordinates )
    {
        const auto nan = std::nan( "" );
        // A NaN vertex is tied to nothing else; far and huge coordinates
        // are tied by their distance like any other.
        Section model;
        SectionBuilder builder{ model };
        // Vertices 0 and 4 are both (0, 0), and 2 and 5 are both (1e300, 0). Vertices 1 and 3 each
        // hold a NaN, so neither should match any other vertex.
        const std::vector< Point2D > points{ Point2D{ { 0, 0 } },
            Point2D{ { nan, 0 } }, Point2D{ { 1e300, 0 } },
            Point2D{ { -1e300, nan } }, Point2D{ { 0, 0 } },
            Point2D{ { 1e300, 0 } } };
        const auto line = add_polyline< 2 >( builder, points );
        tie_vertices_by_position( model );
        const auto unique = [&]( index_t v ) {
            return model.unique_vertex(
                { model.line( line ).component_id(), v } );
        };
        // Equal positions must give equal unique vertices, even at a magnitude of 1e300.
        EXPECT_EQ( unique( 0 ), unique( 4 ) );
        EXPECT_EQ( unique( 2 ), unique( 5 ) );
        // Four distinct values mean that 0, 1, 2 and 3 were not merged with one another. The NO_ID
        // check shows that the NaN vertices were still given a unique vertex.
        const absl::flat_hash_set< index_t > distinct{ unique( 0 ), unique( 1 ),
            unique( 2 ), unique( 3 ) };
        EXPECT_EQ( distinct.size(), 4u );
        EXPECT_FALSE( distinct.contains( NO_ID ) );
    }

    TEST( Fixtures, box_rows_have_the_promised_components )
    {
        for( const auto with_tetrahedra : { false, true } )
        {
            const auto cube = make_cube_brep( 2, with_tetrahedra );
            EXPECT_EQ( cube.nb_corners(), 8 );
            EXPECT_EQ( cube.nb_lines(), 12 );
            EXPECT_EQ( cube.nb_surfaces(), 6 );
            ASSERT_EQ( cube.nb_blocks(), 1 );
            EXPECT_EQ( cube.boundaries( cube.blocks()[0] ).size(), 6 );
            // The block mesh has polyhedra exactly when tetrahedra were asked for.
            EXPECT_EQ(
                cube.blocks()[0].mesh().nb_polyhedra() > 0, with_tetrahedra );

            const auto two = make_two_blocks_brep( 2, with_tetrahedra );
            EXPECT_EQ( two.nb_corners(), 12 );
            EXPECT_EQ( two.nb_lines(), 20 );
            EXPECT_EQ( two.nb_surfaces(), 11 );
            EXPECT_EQ( two.nb_blocks(), 2 );
            // Only the four lines on the plane x = 1 bound three surfaces: the shared face plus
            // one face of each cube. Every other line bounds two.
            index_t nb_lines_on_three = 0;
            for( const auto& line : two.lines() )
            {
                if( two.incidences( line ).size() == 3 )
                {
                    nb_lines_on_three++;
                }
            }
            EXPECT_EQ( nb_lines_on_three, 4 );
            const auto& shared = two.surface( shared_surface( two ) );
            EXPECT_EQ( two.incidences( shared ).size(), 2 );
            // Exact equality works here: the shared face lies on x = 1, and both ends of the box's
            // x range must be exactly 1.
            const auto box = shared.mesh().bounding_box();
            EXPECT_EQ( box.min().value( 0 ), 1. );
            EXPECT_EQ( box.max().value( 0 ), 1. );
        }
        // For 8 cubes, the header's formulas give 4 * 9 = 36 corners, 8 * 8 + 4 = 68 lines, 5 * 8
        // + 1 = 41 surfaces, and 7 faces shared by neighbouring cubes.
        const auto row = make_cube_row_brep( 8, 1 );
        EXPECT_EQ( row.nb_corners(), 36 );
        EXPECT_EQ( row.nb_lines(), 68 );
        EXPECT_EQ( row.nb_surfaces(), 41 );
        EXPECT_EQ( row.nb_blocks(), 8 );
        index_t nb_shared = 0;
        for( const auto& surface : row.surfaces() )
        {
            if( row.incidences( surface ).size() == 2 )
            {
                nb_shared++;
            }
        }
        EXPECT_EQ( nb_shared, 7 );
    }

    /// Every triangle's normal points away from centre_of( its
    /// barycenter ) (sign 1) or towards it (sign -1).
    template < typename CentreOf >
    void expect_normals_from(
        const Surface3D& surface, const CentreOf& centre_of, double sign )
    {
        // A reference dynamic_cast throws std::bad_cast if the surface mesh is not a
        // TriangulatedSurface3D.
        const auto& mesh =
            dynamic_cast< const TriangulatedSurface3D& >( surface.mesh() );
        for( index_t t = 0; t < mesh.nb_polygons(); t++ )
        {
            const auto triangle = mesh.triangle( t );
            // The normal is empty for a degenerate triangle. The ASSERT then stops the check for
            // this surface, since no direction can be tested.
            const auto normal = triangle_normal( triangle );
            ASSERT_TRUE( normal );
            const auto barycenter = triangle.barycenter();
            // The vector goes from the reference point to the barycenter. A positive dot product
            // means the normal points away from that point; sign -1 flips the requirement.
            const Vector3D outward{ centre_of( barycenter ), barycenter };
            EXPECT_GT( sign * normal->dot( outward ), 0. )
                << surface.id().string() << " triangle " << t;
        }
    }

    // Shorthand for a single fixed centre: the lambda ignores the barycenter.
    void expect_normals_from(
        const Surface3D& surface, const Point3D& centre, double sign )
    {
        expect_normals_from(
            surface, [&centre]( const Point3D& ) { return centre; }, sign );
    }

    /// Boundary triangles point away from the centre of their block, except
    /// the shared surface seen from the second block, which points into it.
    TEST( Fixtures, block_boundaries_point_outward )
    {
        const auto model = make_two_blocks_brep( 2, false );
        const auto shared = shared_surface( model );
        index_t b = 0;
        for( const auto& block : model.blocks() )
        {
            // Block 0 has centre (0.5, 0.5, 0.5) and block 1 has centre (1.5, 0.5, 0.5). The
            // shared face points along +x, so from block 1 it points back towards that block's
            // centre, hence the -1.
            const Point3D centre{ { b + 0.5, 0.5, 0.5 } };
            for( const auto& surface : model.boundaries( block ) )
            {
                // Adds the block index to every failure reported inside expect_normals_from.
                SCOPED_TRACE( absl::StrCat( "block ", b ) );
                expect_normals_from( surface, centre,
                    ( b == 1 && surface.id() == shared ) ? -1. : 1. );
            }
            b++;
        }
    }

    /// Every triangle's normal points away from the point on the axis
    /// (the z axis) at the triangle's height, or from the origin.
    void expect_outward( const BRep& model, bool from_axis )
    {
        for( const auto& surface : model.surfaces() )
        {
            expect_normals_from(
                surface,
                [from_axis]( const Point3D& barycenter ) {
                    // The height is clamped to [0.1, 0.9]. Without the clamp, a cap triangle at z
                    // = 0 or z = 1 would get a horizontal vector, perpendicular to its normal, and
                    // the dot product would be about 0. With it, the bottom cap's vector has a z
                    // component of about -0.1, which matches a downward normal. Side triangles
                    // still get a mostly radial vector.
                    return Point3D{ { 0., 0.,
                        from_axis
                            ? std::clamp( barycenter.value( 2 ), 0.1, 0.9 )
                            : 0. } };
                },
                1. );
        }
    }

    TEST( Fixtures, curved_models_have_the_promised_components )
    {
        for( const auto n : RESOLUTIONS )
        {
            const auto cylinder = make_cylinder_brep( n );
            EXPECT_EQ( cylinder.nb_corners(), 2u );
            EXPECT_EQ( cylinder.nb_lines(), 2u );
            EXPECT_EQ( cylinder.nb_surfaces(), 3u );
            EXPECT_EQ( cylinder.nb_blocks(), 1u );
            for( const auto& line : cylinder.lines() )
            {
                EXPECT_TRUE( cylinder.is_closed( line ) );
                // Each circle has 8 * n edges, for example 24 at resolution 3.
                EXPECT_EQ( line.mesh().nb_edges(), 8 * n );
                // Each circle bounds the side and one cap.
                EXPECT_EQ( cylinder.incidences( line ).size(), 2u );
            }
            expect_outward( cylinder, true );

            const auto sphere = make_hemispheres_brep( n );
            EXPECT_EQ( sphere.nb_corners(), 1u );
            EXPECT_EQ( sphere.nb_lines(), 1u );
            EXPECT_EQ( sphere.nb_surfaces(), 2u );
            EXPECT_EQ( sphere.nb_blocks(), 1u );
            // Summed over both hemispheres, so the bounds below apply to the whole sphere.
            double area{ 0 };
            for( const auto& surface : sphere.surfaces() )
            {
                area += active_area( surface.mesh() );
                EXPECT_EQ( sphere.boundaries( surface ).size(), 1u );
            }
            // Inscribed triangles: a little less than 4 pi.
            EXPECT_LT( area, 4. * std::numbers::pi );
            EXPECT_GT( area, 0.8 * 4. * std::numbers::pi );
            // With from_axis false, the reference point is the origin: each hemisphere must point
            // away from the sphere's centre.
            expect_outward( sphere, false );
        }
    }

    TEST( Fixtures, spheres_in_a_cube_point_into_their_balls )
    {
        // The balls span [0.1, 0.5] and [0.6, 0.8] on each axis: they are inside the cube and
        // apart from each other, as the builder requires.
        const std::array< Sphere3D, 2 > balls{
            Sphere3D{ Point3D{ { 0.3, 0.3, 0.3 } }, 0.2 },
            Sphere3D{ Point3D{ { 0.7, 0.7, 0.7 } }, 0.1 }
        };
        for( const auto inside : { SphereInside::block, SphereInside::cavity } )
        {
            const auto model = make_cube_with_spheres_brep( 2, balls, inside );
            const auto nb_blocks = inside == SphereInside::block ? 3u : 1u;
            // For two spheres: 8 + 2 = 10 corners, 12 + 2 = 14 lines and 6 + 2 * 2 = 10 surfaces.
            // The cube's block is bounded by its 6 faces and 4 hemispheres, which also makes 10.
            EXPECT_EQ( model.nb_corners(), 10u );
            EXPECT_EQ( model.nb_lines(), 14u );
            EXPECT_EQ( model.nb_surfaces(), 10u );
            ASSERT_EQ( model.nb_blocks(), nb_blocks );
            const auto& cube = *model.blocks().begin();
            EXPECT_EQ( model.boundaries( cube ).size(), 10u );
            index_t s = 0;
            for( const auto& surface : model.surfaces() )
            {
                const auto incidences = model.incidences( surface ).size();
                // The first six surfaces are the cube's faces, and each bounds only the cube's
                // block. Because of the post-increment, s is already 7 for the first hemisphere.
                if( s++ < 6 )
                {
                    EXPECT_EQ( incidences, 1u );
                    continue;
                }
                // A hemisphere bounds the cube's block, plus its ball's block when the ball is a
                // block.
                EXPECT_EQ(
                    incidences, inside == SphereInside::block ? 2u : 1u );
                // With s at 7 and 8, (s - 7) / 2 gives sphere 0; with s at 9 and 10, it gives
                // sphere 1. Each hemisphere must point towards its own ball's centre.
                expect_normals_from(
                    surface, balls[( s - 7 ) / 2].origin(), -1. );
            }
        }
    }

    /// Sorted unique vertices of three vertices of a component.
    template < typename Triple >
    std::array< index_t, 3 > unique_triple( const BRep& model,
        const ComponentID& component, const Triple& vertices )
    {
        // Every entry is written by the loop below before being read.
        std::array< index_t, 3 > result;
        for( index_t v = 0; v < 3; v++ )
        {
            // Going through unique vertices lets a block facet and a surface triangle be compared,
            // although they come from different component meshes.
            result[v] = model.unique_vertex( { component, vertices[v] } );
        }
        // Sorting makes the triple independent of vertex order and orientation, so the facet and
        // the triangle match whichever way each is turned.
        std::ranges::sort( result );
        return result;
    }

    TEST( Fixtures, tetrahedra_are_positive_and_their_border_is_the_surfaces )
    {
        const auto model = make_two_blocks_brep( 2, true );
        for( const auto& block : model.blocks() )
        {
            const auto& mesh =
                dynamic_cast< const TetrahedralSolid3D& >( block.mesh() );
            absl::flat_hash_set< std::array< index_t, 3 > > border;
            for( index_t t = 0; t < mesh.nb_polyhedra(); t++ )
            {
                const auto points = mesh.tetrahedron( t );
                // The header promises positive volume for every tetrahedron; the test checks it by
                // the sign of the four points in order.
                EXPECT_EQ( tetrahedron_volume_sign(
                               points[0], points[1], points[2], points[3] ),
                    Side::positive );
                for( local_index_t f = 0; f < 4; f++ )
                {
                    // A facet with no neighbouring tetrahedron is on the border. For block 1,
                    // these include the facets on x = 1.
                    if( mesh.is_polyhedron_facet_on_border( { t, f } ) )
                    {
                        border.insert(
                            unique_triple( model, block.component_id(),
                                mesh.polyhedron_facet_vertices( { t, f } ) ) );
                    }
                }
            }
            // The shared face appears in the boundaries of both blocks, so it must match the x = 1
            // facets of each.
            absl::flat_hash_set< std::array< index_t, 3 > > triangles;
            for( const auto& surface : model.boundaries( block ) )
            {
                const auto& surface_mesh = surface.mesh();
                for( index_t p = 0; p < surface_mesh.nb_polygons(); p++ )
                {
                    triangles.insert(
                        unique_triple( model, surface.component_id(),
                            surface_mesh.polygon_vertices( p ) ) );
                }
            }
            // Set equality means every border facet is a surface triangle and every surface
            // triangle is a border facet, without duplicates.
            EXPECT_EQ( border, triangles );
        }
    }

    TEST( Fixtures, internal_line_and_corner_lie_on_surface_vertices )
    {
        // Resolution 2 gives 8 cells per side, a spacing of 0.125. The line ends (0.25 and 0.75,
        // at y = 0.5) and the corner (0.5, 0.25) all fall on grid vertices.
        const auto model = make_internal_line_brep( 2 );
        EXPECT_EQ( model.nb_corners(), 7 );
        EXPECT_EQ( model.nb_lines(), 5 );
        ASSERT_EQ( model.nb_surfaces(), 1 );
        const auto& surface = model.surfaces()[0];
        const auto& line = model.line( internal_line( model ) );
        const auto& corner = model.corner( internal_corner( model ) );
        EXPECT_TRUE( model.is_internal( line, surface ) );
        EXPECT_TRUE( model.is_internal( corner, surface ) );
        // The two boundaries are the end corners of the internal line.
        EXPECT_EQ( model.boundaries( line ).size(), 2 );
        EXPECT_TRUE( corner.mesh().point( 0 ).inexact_equal(
            Point3D{ { 0.5, 0.25, 0. } } ) );
        const ComponentType surface_type{ "Surface" };
        for( index_t v = 0; v < line.mesh().nb_vertices(); v++ )
        {
            // If the line's unique vertex also has a Surface mesh vertex, the line runs through
            // surface vertices rather than across triangles.
            const auto unique =
                model.unique_vertex( { line.component_id(), v } );
            EXPECT_TRUE(
                model.has_component_mesh_vertices( unique, surface_type ) );
            // Exact equality: every line vertex lies on y = 0.5.
            EXPECT_EQ( line.mesh().point( v ).value( 1 ), 0.5 );
        }
        EXPECT_TRUE( model.has_component_mesh_vertices(
            model.unique_vertex( { corner.component_id(), 0 } ),
            surface_type ) );
    }

    /// In the plane, every triangle turns counter-clockwise (positive area,
    /// or a normal along +z in 3D).
    TEST( Fixtures, planar_surfaces_turn_counter_clockwise )
    {
        const auto expect_section = [&]( const Section& model ) {
            for( const auto& surface : model.surfaces() )
            {
                const auto& mesh = dynamic_cast< const TriangulatedSurface2D& >(
                    surface.mesh() );
                for( index_t t = 0; t < mesh.nb_polygons(); t++ )
                {
                    // A positive area sign means the triangle's vertices turn counter-clockwise in
                    // the plane.
                    EXPECT_EQ( triangle_area_sign( mesh.triangle( t ) ),
                        Side::positive );
                }
            }
        };
        const auto expect_brep = [&]( const BRep& model ) {
            for( const auto& surface : model.surfaces() )
            {
                const auto& mesh = surface.mesh();
                for( index_t p = 0; p < mesh.nb_polygons(); p++ )
                {
                    const auto normal = mesh.polygon_normal( p );
                    ASSERT_TRUE( normal );
                    // The threshold requires a clearly positive z component, so a triangle turned
                    // clockwise, whose normal points along -z, fails.
                    EXPECT_GT( normal->value( 2 ), 0.9 );
                }
            }
        };
        for( const auto n : RESOLUTIONS )
        {
            expect_section( make_split_square_section( n ) );
            expect_section( make_circle_inclusion_section( n ) );
            expect_brep( make_internal_line_brep( n ) );
            for( const auto pattern : { SquarePattern::regular,
                     SquarePattern::thin, SquarePattern::fan } )
            {
                expect_section( make_square_section( pattern, n ) );
                expect_brep( make_square_brep( pattern, n ) );
            }
        }
    }

    TEST( Fixtures, sections_are_cut_by_a_shared_line )
    {
        const auto split = make_split_square_section( 2 );
        EXPECT_EQ( split.nb_corners(), 6 );
        EXPECT_EQ( split.nb_lines(), 7 );
        EXPECT_EQ( split.nb_surfaces(), 2 );
        const auto& middle = split.line( shared_line( split ) );
        for( index_t v = 0; v < middle.mesh().nb_vertices(); v++ )
        {
            // Every vertex of the cutting line lies exactly on y = 0.5.
            EXPECT_EQ( middle.mesh().point( v ).value( 1 ), 0.5 );
        }

        const index_t n = 2;
        const auto inclusion = make_circle_inclusion_section( n );
        EXPECT_EQ( inclusion.nb_corners(), 5 );
        EXPECT_EQ( inclusion.nb_lines(), 5 );
        EXPECT_EQ( inclusion.nb_surfaces(), 2 );
        const auto& circle = inclusion.line( shared_line( inclusion ) );
        const auto& curve = circle.mesh();
        EXPECT_TRUE( inclusion.is_closed( circle ) );
        // 8 * 2 = 16 edges. Vertex 0 has two edges because the loop closes on it.
        EXPECT_EQ( curve.nb_edges(), 8 * n );
        EXPECT_EQ( curve.edges_around_vertex( 0 ).size(), 2 );
        const auto& corners = inclusion.boundaries( circle );
        ASSERT_EQ( corners.size(), 1 );
        // The circle's only boundary corner must be the one at (0.75, 0.5).
        EXPECT_EQ(
            corners[0].id(), corner_at( inclusion, Point2D{ { 0.75, 0.5 } } ) );
        // The loop starts at the corner: line vertex 0 and the corner's vertex share a unique
        // vertex.
        EXPECT_EQ( inclusion.unique_vertex( { circle.component_id(), 0 } ),
            inclusion.unique_vertex( { corners[0].component_id(), 0 } ) );
        for( index_t v = 0; v < curve.nb_vertices(); v++ )
        {
            const Vector2D radius{ Point2D{ { 0.5, 0.5 } }, curve.point( v ) };
            // Every circle vertex lies at the radius, within rounding.
            EXPECT_NEAR( radius.length(), 0.25, 1e-12 );
        }
        // The disk is bounded by the circle alone, the outside by it too.
        EXPECT_EQ( inclusion.nb_boundaries( inclusion.surfaces()[0].id() ), 1 );
        // The outside surface is bounded by the 4 square sides plus the circle.
        EXPECT_EQ( inclusion.nb_boundaries( inclusion.surfaces()[1].id() ), 5 );
    }

    TEST( Fixtures, badly_shaped_squares )
    {
        const index_t n = 2;
        // Thin cells are 1 x 0.01 relative, so each triangle has legs of 1/n and 0.01/n, and its
        // longest edge is just over 100 times its shortest. The bound of 99 leaves room for
        // rounding.
        const auto thin = make_square_section( SquarePattern::thin, n );
        const auto& thin_mesh = thin.surfaces()[0].mesh();
        double worst_ratio = 0.;
        for( index_t p = 0; p < thin_mesh.nb_polygons(); p++ )
        {
            // Starts above any edge length, so the first edge always replaces it.
            double shortest = 1e300;
            double longest = 0.;
            for( local_index_t e = 0; e < 3; e++ )
            {
                const auto length = thin_mesh.edge_length( { p, e } );
                shortest = std::min( shortest, length );
                longest = std::max( longest, length );
            }
            worst_ratio = std::max( worst_ratio, longest / shortest );
        }
        EXPECT_GE( worst_ratio, 99. );

        // In the fan, the centre vertex is in every triangle: 16 * 2 = 32 triangles at n = 2.
        const auto fan = make_square_brep( SquarePattern::fan, n );
        const auto& fan_mesh = fan.surfaces()[0].mesh();
        std::size_t highest_valence = 0;
        for( index_t v = 0; v < fan_mesh.nb_vertices(); v++ )
        {
            highest_valence = std::max(
                highest_valence, fan_mesh.polygons_around_vertex( v ).size() );
        }
        EXPECT_EQ( highest_valence, 16 * n );
        // corner_at must find the corner whose point is exactly (1, 1, 0).
        EXPECT_EQ( fan.corner( corner_at( fan, Point3D{ { 1., 1., 0. } } ) )
                       .mesh()
                       .point( 0 ),
            ( Point3D{ { 1., 1., 0. } } ) );
    }

    TEST( Fixtures, accessors_and_resolutions_fail_clearly )
    {
        // A single cube has no shared surface and no internal line or corner, and (0.5, 0, 0) is
        // the middle of a line, not a corner, so each of the next four accessors throws.
        const auto cube = make_cube_brep( 1, false );
        EXPECT_THROW(
            static_cast< void >( shared_surface( cube ) ), LumbraException );
        EXPECT_THROW(
            static_cast< void >( internal_line( cube ) ), LumbraException );
        EXPECT_THROW(
            static_cast< void >( internal_corner( cube ) ), LumbraException );
        EXPECT_THROW( static_cast< void >(
                          corner_at( cube, Point3D{ { 0.5, 0., 0. } } ) ),
            LumbraException );
        // The single square bounds only one surface, so no line is shared.
        EXPECT_THROW( static_cast< void >( shared_line(
                          make_square_section( SquarePattern::regular, 1 ) ) ),
            LumbraException );
        try
        {
            // static_cast< void > discards the nodiscard result. ADD_FAILURE is reached only if
            // the builder returns.
            static_cast< void >( make_cube_brep( 0, true ) );
            ADD_FAILURE() << "no exception";
        }
        catch( const LumbraException& error )
        {
            // Beyond the exception type, the exact message text is checked.
            EXPECT_STREQ( error.what(),
                "[make_cube_brep] The resolution must be at least 1" );
        }
        EXPECT_THROW( static_cast< void >( make_circle_inclusion_section( 0 ) ),
            LumbraException );
        // A row with 0 cubes throws, even at a valid resolution.
        EXPECT_THROW( static_cast< void >( make_cube_row_brep( 0, 1 ) ),
            LumbraException );
    }
} // namespace
