/*
 * Tests RepairBRepSurfaces on small models built through RepairRun, whose output starts as a copy
 * of the input. The cases cover the candidate pairs found from metric-grown boxes and a full
 * repair of a clean cube that must leave every point in place. They also cover the split of
 * one-triangle surfaces that bound thin blocks, and a model with no surfaces.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/geometry/distance.hpp>
#include <lumbra/geometry/intersection_detection.hpp>
#include <lumbra/model/brep_builder.hpp>

#include <fenwold/brep/internal/surface_pair_detection.hpp>
#include <fenwold/brep/internal/surface_trees.hpp>
#include <fenwold/brep/repair_brep_surfaces.hpp>

#include "../../support/fixtures.hpp"
#include "../../support/model_validator.hpp"
#include "../core/core_test_helpers.hpp"
#include "repair_test_models.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;
    using detail::RepairBRepSurfaces;

    // A unit square at height z as a one-cell grid: two triangles facing +z.
    TriangleList square_at( double z )
    {
        return grid_list( 1, 1, [z]( double u, double v ) {
            return point3( u, v, z );
        } );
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
        // Each square's box grows by the metric on every side, so with size 1 the boxes meet while
        // the gap is at most 2. A gap of 1.9 overlaps by 0.1; 2.1 leaves 0.1 between them.
        for( const auto& test : { Case{ 1.9 * size, true }, Case{ 2.1 * size, false } } )
        {
            BRep model;
            BRepBuilder builder{ model };
            const auto low = add_triangle_surface( builder, square_at( 0. ) );
            const auto high = add_triangle_surface( builder, square_at( test.gap ) );
            // Half the unit square's diagonal, about 0.71, is below the metric of 1, so the
            // context keeps the background triangles whole.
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
                // With no candidate to compare against, repairing a surface reports no work.
                EXPECT_FALSE( repair.repair_surface( model.surface( low ) ) );
            }
            // Both surfaces start flagged whether or not they have candidates. The full repair
            // clears the flags and leaves each square with its two triangles.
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
        // Output points are recorded before the repair so each can be compared index by index
        // afterwards.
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
            // The repair object lives in an inner scope that ends before the progress report is
            // read.
            RepairBRepSurfaces repair{ run.data() };
            for( const auto& surface : model.surfaces() )
            {
                // Neighbouring faces share border edges, so each face's grown box overlaps another
                // and every face has candidates.
                EXPECT_FALSE( repair.candidates().at( surface.id() ).empty() );
                EXPECT_FALSE( repair.repair_surface( surface ) );
            }
            repair.repair();
        }
        const auto report = progress.report( "Repairing surface intersections" );
        EXPECT_TRUE( report.ended );
        // Seven steps, which for a cube's six faces leaves one for its block.
        EXPECT_EQ( report.nb_steps, 7u );
        EXPECT_EQ( report.current, 7u );
        // The comparison relies on the output surfaces being iterated in the same order as when
        // the points were recorded.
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

    // The one triangle that becomes the thin surface's output mesh, facing +z with its centre at
    // (1/3, 1/3, 0).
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
        // A 2 x 2 grid at z = 0.2 over the unit square, so the ray from (1/3, 1/3, 0) along +z
        // meets it at (1/3, 1/3, 0.2).
        const auto plane_above = grid_list( 2, 2, []( double u, double v ) {
            return point3( u, v, 0.2 );
        } );
        // A square over x in [5, 6] that no ray from the triangle meets; its closest point to the
        // centre (1/3, 1/3, 0) is (5, 1/3, 0).
        const auto aside = grid_list( 1, 1, []( double u, double v ) {
            return point3( 5. + u, v, 0. );
        } );
        // One thin triangle plus two makes three, a thin block; plus three makes four, not one.
        // With two thin blocks the shared triangle is still split once, giving three triangles and
        // four vertices.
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
            // Built from the case's input, so the input twin holds those triangles; its output
            // twin gets the unit triangle below.
            const auto thin = add_triangle_surface( builder, test.input );
            std::vector< uuid > others;
            for( const auto nb_triangles : test.others )
            {
                TriangleList other;
                // A strip of nb_triangles triangles over nb_triangles + 1 point pairs at z = 1,
                // above the thin triangle.
                for( index_t t = 0; t <= nb_triangles; t++ )
                {
                    other.points.push_back( point3( t, 0., 1. ) );
                    other.points.push_back( point3( t, 1., 1. ) );
                }
                for( index_t t = 0; t < nb_triangles; t++ )
                {
                    // Alternate so that the strip is consistently oriented.
                    other.triangles.push_back( t % 2 == 0
                                                   ? std::array< index_t, 3 >{ t,
                                                         t + 1, t + 2 }
                                                   : std::array< index_t, 3 >{
                                                         t + 1, t, t + 2 } );
                }
                const auto surface = add_triangle_surface( builder, other );
                others.push_back( surface );
                const auto block = builder.add_block();
                builder.add_surface_block_boundary_relationship( thin, block );
                builder.add_surface_block_boundary_relationship( surface, block );
            }
            // A metric of 10 is above half of any background edge here, so the output copy keeps
            // the background triangles whole.
            RepairRun run{ model, 10. };
            run.replace_output_mesh( thin, unit_triangle() );
            RepairBRepSurfaces repair{ run.data() };
            // Only the block step runs, so any split seen below comes from it.
            repair.repair_blocks();
            const auto& mesh = run.output_mesh( thin );
            EXPECT_MODEL_VALID( run.output() ) << test.name;
            for( const auto& other : others )
            {
                // The other boundary surfaces keep the triangle counts of their input twins.
                EXPECT_EQ( run.output_mesh( other ).nb_polygons(),
                    model.surface( other ).mesh().nb_polygons() )
                    << test.name;
            }
            if( !test.split )
            {
                EXPECT_EQ( mesh.nb_polygons(), 1u ) << test.name;
                continue;
            }
            // One new vertex inside the triangle yields three triangles, and it is the fourth
            // vertex, index 3.
            ASSERT_EQ( mesh.nb_polygons(), 3u ) << test.name;
            ASSERT_EQ( mesh.nb_vertices(), 4u ) << test.name;
            EXPECT_LT( point_point_distance( mesh.point( 3 ), test.expected ), 1e-12 )
                << test.name;
            // The new vertex must be tied to a unique vertex that no other component mesh vertex
            // shares.
            const auto unique_vertex = run.output().unique_vertex(
                { run.output_twin( thin ).component_id(), 3 } );
            ASSERT_NE( unique_vertex, NO_ID ) << test.name;
            EXPECT_EQ(
                run.output().component_mesh_vertices( unique_vertex ).size(), 1u )
                << test.name;
            // A point above the triangle keeps the three triangles facing
            // up.
            const auto& expected = test.expected;
            // Checked only where the new point projects inside the triangle: 1/3 + 1/3 < 1 for the
            // plane, but 5 + 1/3 is not, so the aside case skips it.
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

    TEST( RepairBRepSurfaces, ModelWithoutSurfaces )
    {
        BRep model;
        RepairRun run{ model, 1. };
        RepairBRepSurfaces repair{ run.data() };
        EXPECT_TRUE( repair.candidates().empty() );
        // With no surfaces there is nothing to visit, and the full repair still runs to its end.
        repair.repair();
    }
} // namespace
