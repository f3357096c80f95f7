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
        for( const auto& test : { Case{ 1.9 * size, true }, Case{ 2.1 * size, false } } )
        {
            BRep model;
            BRepBuilder builder{ model };
            const auto low = add_triangle_surface( builder, square_at( 0. ) );
            const auto high = add_triangle_surface( builder, square_at( test.gap ) );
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
        const auto report = progress.report( "Repairing surface intersections" );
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

    TEST( RepairBRepSurfaces, ModelWithoutSurfaces )
    {
        BRep model;
        RepairRun run{ model, 1. };
        RepairBRepSurfaces repair{ run.data() };
        EXPECT_TRUE( repair.candidates().empty() );
        repair.repair();
    }
} // namespace
