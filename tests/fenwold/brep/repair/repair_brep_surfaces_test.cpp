#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include <absl/strings/str_cat.h>
#include <gtest/gtest.h>

#include <lumbra/basic/lumbra_exception.hpp>

#include <lumbra/geometry/distance.hpp>
#include <lumbra/geometry/intersection_detection.hpp>
#include <lumbra/model/brep_builder.hpp>

#include <fenwold/brep/repair/internal/surface_pair_detection.hpp>
#include <fenwold/brep/repair/internal/surface_trees.hpp>
#include <fenwold/brep/repair/repair_brep_surfaces.hpp>

#include "../../../support/fixtures.hpp"
#include "../../../support/model_validator.hpp"
#include "../../core/core_test_helpers.hpp"
#include "repair_test_models.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;
    using detail::RepairBRepSurfaces;

    TriangleList square_at( double z )
    {
        return grid_list(
            1, 1, [z]( double u, double v ) { return point3( u, v, z ); } );
    }

    // Surfaces are candidates when their vertices grown by the metric m have
    // overlapping boxes: two parallel unit squares 1.9 m apart are, 2.1 m
    // apart are not.
    TEST( RepairBRepSurfaces, CandidatesOfParallelSquares )
    {
        struct Case
        {
            double gap;
            bool candidates;
        };
        constexpr double size = 1.;
        for( const auto& test :
            { Case{ 1.9 * size, true }, Case{ 2.1 * size, false } } )
        {
            BRep model;
            BRepBuilder builder{ model };
            const auto low = add_triangle_surface( builder, square_at( 0. ) );
            const auto high =
                add_triangle_surface( builder, square_at( test.gap ) );
            RepairRun run{ model, size };
            RepairBRepSurfaces repair{ run.data() };
            const auto& candidates = repair.candidates();
            if( test.candidates )
            {
                EXPECT_EQ( candidates.at( low ), std::vector< uuid >{ high } )
                    << test.gap;
                EXPECT_EQ( candidates.at( high ), std::vector< uuid >{ low } )
                    << test.gap;
            }
            else
            {
                EXPECT_TRUE( candidates.empty() ) << test.gap;
                EXPECT_FALSE( repair.repair_surface( model.surface( low ) ) );
            }
            EXPECT_TRUE( repair.is_surface_to_repair( low ) );
            EXPECT_TRUE( repair.is_surface_to_repair( high ) );
            repair.repair();
            EXPECT_FALSE( repair.is_surface_to_repair( low ) );
            EXPECT_EQ( run.output_mesh( low ).nb_polygons(), 2u );
            EXPECT_EQ( run.output_mesh( high ).nb_polygons(), 2u );
        }
    }

    // A sound model: one pass in which every surface reports nothing, then
    // the end; the progress covers surfaces and blocks once; nothing moves.
    // Neighbouring faces share border edges lying in each other's planes,
    // which are not repeats.
    TEST( RepairBRepSurfaces, CleanCubeNeedsOnePassAndNoEdit )
    {
        auto model = make_cube_brep( 2, false );
        RepairRun run{ model, 1. };
        std::vector< std::vector< Point3D > > before;
        for( const auto& surface : run.output().surfaces() )
        {
            auto& points = before.emplace_back();
            for( index_t v = 0; v < surface.mesh().nb_vertices(); v++ )
            {
                points.push_back( surface.mesh().point( v ) );
            }
        }
        ProgressRecorder progress;
        {
            RepairBRepSurfaces repair{ run.data() };
            for( const auto& surface : model.surfaces() )
            {
                EXPECT_FALSE( repair.candidates().at( surface.id() ).empty() );
                EXPECT_FALSE( repair.repair_surface( surface ) );
            }
            repair.repair();
        }
        const auto report =
            progress.report( "Repairing surface intersections" );
        EXPECT_TRUE( report.ended );
        EXPECT_EQ( report.nb_steps, 7u );
        EXPECT_EQ( report.current, 7u );
        index_t s = 0;
        for( const auto& surface : run.output().surfaces() )
        {
            ASSERT_EQ( surface.mesh().nb_vertices(), before[s].size() );
            EXPECT_EQ( surface.mesh().nb_polygons(), 8u );
            for( index_t v = 0; v < surface.mesh().nb_vertices(); v++ )
            {
                EXPECT_EQ( surface.mesh().point( v ), before[s][v] );
            }
            s++;
        }
        EXPECT_MODEL_VALID( run.output() );
    }

    TriangleList unit_triangle()
    {
        return { { point3( 0, 0, 0 ), point3( 1, 0, 0 ), point3( 0, 1, 0 ) },
            { { 0, 1, 2 } } };
    }

    // A block whose boundary holds three triangles or fewer encloses no
    // volume: its one-triangle surfaces get a vertex on their input twin,
    // where a ray from the triangle's centre along its normal meets it, or
    // at the twin's point closest to the centre when no ray does.
    TEST( RepairBRepSurfaces, ThinBlocks )
    {
        struct Case
        {
            std::string name;
            // The input twin of the one-triangle surface.
            TriangleList input;
            // Triangles of the other boundary surface of each block.
            std::vector< index_t > others;
            bool split;
            Point3D expected;
        };
        const auto plane_above = grid_list(
            2, 2, []( double u, double v ) { return point3( u, v, 0.2 ); } );
        const auto aside = grid_list( 1, 1,
            []( double u, double v ) { return point3( 5. + u, v, 0. ); } );
        const std::vector< Case > cases{
            { "one and two triangles", plane_above, { 2 }, true,
                point3( 1. / 3., 1. / 3., 0.2 ) },
            { "four triangles", plane_above, { 3 }, false, {} },
            { "two thin blocks share the triangle", plane_above, { 2, 2 }, true,
                point3( 1. / 3., 1. / 3., 0.2 ) },
            { "no ray meets the input", aside, { 2 }, true,
                point3( 5., 1. / 3., 0. ) },
        };
        for( const auto& test : cases )
        {
            BRep model;
            BRepBuilder builder{ model };
            const auto thin = add_triangle_surface( builder, test.input );
            std::vector< uuid > others;
            for( const auto nb_triangles : test.others )
            {
                TriangleList other;
                for( index_t t = 0; t <= nb_triangles; t++ )
                {
                    other.points.push_back( point3( t, 0., 1. ) );
                    other.points.push_back( point3( t, 1., 1. ) );
                }
                for( index_t t = 0; t < nb_triangles; t++ )
                {
                    // Alternate so that the strip is consistently oriented.
                    other.triangles.push_back(
                        t % 2 == 0
                            ? std::array< index_t, 3 >{ t, t + 1, t + 2 }
                            : std::array< index_t, 3 >{ t + 1, t, t + 2 } );
                }
                const auto surface = add_triangle_surface( builder, other );
                others.push_back( surface );
                const auto block = builder.add_block();
                builder.add_surface_block_boundary_relationship( thin, block );
                builder.add_surface_block_boundary_relationship(
                    surface, block );
            }
            RepairRun run{ model, 10. };
            run.replace_output_mesh( thin, unit_triangle() );
            RepairBRepSurfaces repair{ run.data() };
            repair.repair_blocks();
            const auto& mesh = run.output_mesh( thin );
            EXPECT_MODEL_PARTS_VALID( run.output() ) << test.name;
            for( const auto& other : others )
            {
                EXPECT_EQ( run.output_mesh( other ).nb_polygons(),
                    model.surface( other ).mesh().nb_polygons() )
                    << test.name;
            }
            if( !test.split )
            {
                EXPECT_EQ( mesh.nb_polygons(), 1u ) << test.name;
                continue;
            }
            ASSERT_EQ( mesh.nb_polygons(), 3u ) << test.name;
            ASSERT_EQ( mesh.nb_vertices(), 4u ) << test.name;
            EXPECT_LT(
                point_point_distance( mesh.point( 3 ), test.expected ), 1e-12 )
                << test.name;
            const auto unique_vertex = run.output().unique_vertex(
                { run.output_twin( thin ).component_id(), 3 } );
            ASSERT_NE( unique_vertex, NO_ID ) << test.name;
            EXPECT_EQ(
                run.output().component_mesh_vertices( unique_vertex ).size(),
                1u )
                << test.name;
            // A point above the triangle keeps the three triangles facing
            // up.
            const auto& expected = test.expected;
            if( expected.value( 0 ) + expected.value( 1 ) < 1. )
            {
                for( index_t t = 0; t < mesh.nb_polygons(); t++ )
                {
                    EXPECT_GT( mesh.polygon_normal( t )->value( 2 ), 0. )
                        << test.name;
                }
            }
        }
    }

    /// The distance from the point to the nearest active triangle.
    double distance_to_mesh(
        const Point3D& point, const TriangulatedSurface3D& mesh )
    {
        double best = std::numeric_limits< double >::infinity();
        for( index_t t = 0; t < mesh.nb_polygons(); t++ )
        {
            if( mesh.is_polygon_active( t ) )
            {
                best = std::min( best, std::get< 0 >( point_triangle_distance(
                                           point, mesh.triangle( t ) ) ) );
            }
        }
        return best;
    }

    /// Every edge of one output surface that passes through a triangle of
    /// the other, by brute force.
    std::vector< std::string > crossings( const TriangulatedSurface3D& mesh_a,
        const TriangulatedSurface3D& mesh_b )
    {
        std::vector< std::string > found;
        for( index_t a = 0; a < mesh_a.nb_polygons(); a++ )
        {
            for( const auto e : { 0u, 1u, 2u } )
            {
                const auto segment = mesh_a.segment( { a, e } );
                for( index_t b = 0; b < mesh_b.nb_polygons(); b++ )
                {
                    const auto [on_segment, on_triangle] =
                        segment_triangle_intersection_detection(
                            segment, mesh_b.triangle( b ) );
                    if( on_segment == Position::inside
                        || on_triangle == Position::inside )
                    {
                        found.push_back( absl::StrCat(
                            "edge ", e, " of triangle ", a, " through ", b ) );
                    }
                }
            }
        }
        return found;
    }

    /// The points of output vertices farther than 1e-9 from every listed
    /// input mesh.
    std::vector< std::string > vertices_off_inputs(
        const TriangulatedSurface3D& mesh,
        const std::vector< const TriangulatedSurface3D* >& inputs )
    {
        std::vector< std::string > found;
        for( index_t v = 0; v < mesh.nb_vertices(); v++ )
        {
            double best = std::numeric_limits< double >::infinity();
            for( const auto* input : inputs )
            {
                best = std::min(
                    best, distance_to_mesh( mesh.point( v ), *input ) );
            }
            if( best > 1e-9 )
            {
                found.push_back( absl::StrCat( "vertex ", v, " at ", best ) );
            }
        }
        return found;
    }

    // Two surfaces meeting along a curved line at a 10 degree dihedral
    // angle: a trough z = 0.2 x (x - 1) and a strip rising from its edge
    // y = 0. The output follows both coarsely, with chords above the
    // trough; one more vertex of the rising strip's output, near the line,
    // is placed where the test says.
    class NarrowDihedral
    {
    public:
        static constexpr double ANGLE = 10. * M_PI / 180.;

        static double trough( double x )
        {
            return 0.2 * x * ( x - 1. );
        }
        static Point3D low_point( double x, double y )
        {
            return point3( x, y, trough( x ) );
        }
        static Point3D rising_point( double x, double t )
        {
            return point3(
                x, t * std::cos( ANGLE ), trough( x ) + t * std::sin( ANGLE ) );
        }

        explicit NarrowDihedral( const Point3D& extra_vertex )
        {
            BRepBuilder builder{ model };
            low = add_triangle_surface( builder, grid_list( 8, 8, low_point ) );
            rising = add_triangle_surface(
                builder, grid_list( 8, 8, rising_point ) );
            std::vector< Point3D > line_points;
            for( index_t i = 0; i <= 8; i++ )
            {
                line_points.push_back( low_point( i / 8., 0. ) );
            }
            const auto line = add_polyline< 3 >( builder, line_points );
            builder.add_line_surface_boundary_relationship( line, low );
            builder.add_line_surface_boundary_relationship( line, rising );
            tie_vertices_by_position( model );
            run = std::make_unique< RepairRun >( model, 10. );
            run->replace_output_line(
                line, { low_point( 0., 0. ), low_point( 0.5, 0. ),
                          low_point( 1., 0. ) } );
            run->replace_output_mesh( low, grid_list( 2, 2, low_point ) );
            auto rising_output = grid_list( 2, 2, rising_point );
            // Triangle 0 runs (0, 0), (0.5, 0), (0.5, 0.5) in (x, t); it is
            // split around the extra vertex.
            rising_output.points.push_back( extra_vertex );
            const index_t extra = 9;
            const auto corners = rising_output.triangles[0];
            rising_output.triangles[0] = { corners[0], corners[1], extra };
            rising_output.triangles.push_back(
                { corners[1], corners[2], extra } );
            rising_output.triangles.push_back(
                { corners[2], corners[0], extra } );
            run->replace_output_mesh( rising, rising_output );
        }

        [[nodiscard]] const TriangulatedSurface3D& input_mesh(
            const uuid& id ) const
        {
            return dynamic_cast< const TriangulatedSurface3D& >(
                model.surface( id ).mesh() );
        }

        BRep model;
        uuid low;
        uuid rising;
        std::unique_ptr< RepairRun > run;
    };

    // The extra vertex lies on its own input surface but below the chord of
    // the trough: it is pushed through the other output surface. The repair
    // refines both until no edge crosses, every new vertex on an input
    // surface.
    TEST( RepairBRepSurfaces, VertexPushedThroughAtNarrowDihedral )
    {
        const auto pushed = NarrowDihedral::rising_point( 0.25, 0.05 );
        NarrowDihedral fixture{ pushed };
        auto& run = *fixture.run;
        ASSERT_MODEL_PARTS_VALID( run.output() );
        ASSERT_LT( pushed.value( 2 ),
            ( NarrowDihedral::trough( 0. ) + NarrowDihedral::trough( 0.5 ) )
                / 2. );
        ASSERT_FALSE( crossings(
            run.output_mesh( fixture.rising ), run.output_mesh( fixture.low ) )
                          .empty() );
        {
            detail::RepairBRepSurfaces repair{ run.data() };
            repair.repair();
        }
        const auto& low_mesh = run.output_mesh( fixture.low );
        const auto& rising_mesh = run.output_mesh( fixture.rising );
        EXPECT_EQ(
            crossings( rising_mesh, low_mesh ), std::vector< std::string >{} );
        EXPECT_EQ(
            crossings( low_mesh, rising_mesh ), std::vector< std::string >{} );
        const std::vector< const TriangulatedSurface3D* > inputs{
            &fixture.input_mesh( fixture.low ),
            &fixture.input_mesh( fixture.rising )
        };
        EXPECT_EQ( vertices_off_inputs( low_mesh, inputs ),
            std::vector< std::string >{} );
        EXPECT_EQ( vertices_off_inputs( rising_mesh, inputs ),
            std::vector< std::string >{} );
        EXPECT_GT( low_mesh.nb_polygons(), 8u );
        EXPECT_MODEL_PARTS_VALID( run.output() );
    }

    // A vertex below both input surfaces cannot be repaired by new points on
    // them: the repair ends on one of its limits, by name, instead of
    // splitting on. (The edits made until then stay; splits made without a
    // validity test may have left flat triangles, so the model is not
    // checked.)
    TEST( RepairBRepSurfaces, IrreparableCrossingEndsOnALimit )
    {
        NarrowDihedral fixture{ point3( 0.25, 0.1, -0.3 ) };
        auto& run = *fixture.run;
        ASSERT_FALSE( crossings(
            run.output_mesh( fixture.rising ), run.output_mesh( fixture.low ) )
                          .empty() );
        const std::vector< std::string > limits{
            "[RepairBRepSurfaces::repair] Too many surface repair occurs",
            "[RepairBRepSurfaces::repair_surface] Too many surface repair "
            "occurs",
            "[DoRepairIntersection::apply] Unable to find an operation",
            "[DoRepairIntersection::apply] Too many repair operations occurs",
            "[DoRepairIntersection::process_inverted_edges] Too many repair "
            "operations occurs"
        };
        try
        {
            detail::RepairBRepSurfaces repair{ run.data() };
            repair.repair();
            ADD_FAILURE() << "no exception";
        }
        catch( const LumbraException& error )
        {
            EXPECT_NE( std::find( limits.begin(), limits.end(),
                           std::string{ error.what() } ),
                limits.end() )
                << error.what();
        }
    }

    // An output surface that overlaps its neighbour on two of its triangles
    // repeats the neighbour's edges; the repair splits or swaps them on both
    // sides, at points of each side's own input, until the two surfaces
    // share no edge but their common border.
    TEST( RepairBRepSurfaces, DuplicatedEdgesOfCoplanarSurfaces )
    {
        const auto left_point = []( double u, double v ) {
            return point3( u, v, 0. );
        };
        const auto right_point = []( double u, double v ) {
            return point3( 1. + u, v, 0. );
        };
        BRep model;
        BRepBuilder builder{ model };
        const auto left =
            add_triangle_surface( builder, grid_list( 2, 2, left_point ) );
        const auto right =
            add_triangle_surface( builder, grid_list( 2, 2, right_point ) );
        tie_vertices_by_position( model );
        RepairRun run{ model, 10. };
        // The right surface also covers the left surface's cell [0.5, 1] x
        // [0, 0.5], with the same two triangles.
        auto overlapping = grid_list( 2, 2, right_point );
        overlapping.points.push_back( point3( 0.5, 0., 0. ) );
        overlapping.points.push_back( point3( 0.5, 0.5, 0. ) );
        overlapping.triangles.push_back( { 9, 0, 3 } );
        overlapping.triangles.push_back( { 9, 3, 10 } );
        run.replace_output_mesh( right, overlapping );
        ASSERT_MODEL_PARTS_VALID( run.output() );
        const auto duplicates = [&] {
            detail::SegmentTriangleIntersection detection{ run.output(),
                run.output_twin( left ), run.output_twin( right ) };
            const auto& mesh_left = run.output_mesh( left );
            const auto& mesh_right = run.output_mesh( right );
            for( index_t a = 0; a < mesh_left.nb_polygons(); a++ )
            {
                for( index_t b = 0; b < mesh_right.nb_polygons(); b++ )
                {
                    detection( a, b );
                }
            }
            return detection.duplicates().size();
        };
        ASSERT_GT( duplicates(), 0u );
        {
            detail::RepairBRepSurfaces repair{ run.data() };
            repair.repair();
        }
        EXPECT_EQ( duplicates(), 0u );
        EXPECT_MODEL_PARTS_VALID( run.output() );
        const std::vector< const TriangulatedSurface3D* > left_input{
            &dynamic_cast< const TriangulatedSurface3D& >(
                model.surface( left ).mesh() )
        };
        const std::vector< const TriangulatedSurface3D* > right_input{
            &dynamic_cast< const TriangulatedSurface3D& >(
                model.surface( right ).mesh() )
        };
        // The left surface only gains vertices on its own input.
        EXPECT_EQ( vertices_off_inputs( run.output_mesh( left ), left_input ),
            std::vector< std::string >{} );
        // The right one keeps the two vertices it took from the left one
        // and gains vertices on its own input only.
        const auto& right_mesh = run.output_mesh( right );
        for( index_t v = 11; v < right_mesh.nb_vertices(); v++ )
        {
            EXPECT_LT(
                distance_to_mesh( right_mesh.point( v ), *right_input[0] ),
                1e-9 )
                << v;
        }
    }

    TEST( RepairBRepSurfaces, ModelWithoutSurfaces )
    {
        BRep model;
        RepairRun run{ model, 1. };
        RepairBRepSurfaces repair{ run.data() };
        EXPECT_TRUE( repair.candidates().empty() );
        repair.repair();
    }
} // namespace
