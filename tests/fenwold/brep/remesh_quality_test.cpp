#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/model/brep.hpp>

#include <fenwold/brep/common.hpp>
#include <fenwold/brep/remesh.hpp>
#include <fenwold/metric/brep_metric_constraints.hpp>
#include <fenwold/metric/constant_metric.hpp>

#include "../../support/fixtures.hpp"
#include "../../support/model_validator.hpp"
#include "../../support/relaxation_fixtures.hpp"
#include "../../support/tetrahedra_figures.hpp"
#include "driver_test_helpers.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;

    struct QualityCase
    {
        std::string name;
        std::function< BRep() > make;
        // The smallest size, at the model's first corner, with gradation
        // 1.3; the size everywhere when it equals `size`.
        double size;
        double corner_size;
        // The largest curvature of its surfaces and lines.
        double curvature;
    };

    std::vector< QualityCase > quality_cases()
    {
        return {
            { "cube, constant", [] { return make_cube_brep( 2, false ); }, 0.2,
                0.2, 0. },
            { "cube, graded", [] { return make_cube_brep( 2, false ); }, 0.2,
                0.05, 0. },
            { "two blocks, constant",
                [] { return make_two_blocks_brep( 2, false ); }, 0.2, 0.2, 0. },
            { "two blocks, graded",
                [] { return make_two_blocks_brep( 2, false ); }, 0.2, 0.05, 0. },
            { "cylinder, constant", [] { return make_cylinder_brep( 4 ); },
                0.15, 0.15, 2. },
            { "cylinder, graded", [] { return make_cylinder_brep( 8 ); }, 0.15,
                0.04, 2. },
            { "coarse cylinder, graded",
                [] { return make_cylinder_brep( 4 ); }, 0.15, 0.04, 2. },
            { "hemispheres, graded",
                [] { return make_hemispheres_brep( 8 ); }, 0.15, 0.04, 1. },
            { "coarse hemispheres, graded",
                [] { return make_hemispheres_brep( 4 ); }, 0.15, 0.04, 1. },
        };
    }

    // The whole run with every option: a valid model (conforming between
    // components), at least 95 % of its surface edges within [1/sqrt2,
    // sqrt2] of the metric, no surface angle below 10 degrees, and blocks
    // filled with tetrahedra of positive volume; every surface keeps its
    // area within the chord bound.
    TEST( RemeshQuality, WholeModels )
    {
        FenwoldBRep::initialize();
        for( const auto& test : quality_cases() )
        {
            SCOPED_TRACE( test.name );
            auto model = test.make();
            BRepMetricConstraints constraints{ model };
            constraints.set_default_metric( test.size );
            if( test.corner_size != test.size )
            {
                constraints.set_corner_metric(
                    *model.corners().begin(), test.corner_size );
                constraints.set_gradation( 1.3 );
            }
            const auto& metric = constraints.build_metric();
            auto [output, mapping] = remesh( model, metric );
            const auto surfaces = triangulation_figures( output, metric );
            EXPECT_GE( surfaces.edges_in_band, 0.95 );
            EXPECT_MODEL_VALID( output );
            EXPECT_TRUE( surface_areas_kept( model, output,
                surface_twins( model, mapping ), test.curvature, 2 * test.size ) );
            EXPECT_GE( surfaces.min_angle, 10. );
            const auto tetrahedra = tetrahedra_figures( output );
            EXPECT_GT( tetrahedra.nb_tetrahedra, 0u );
            EXPECT_EQ( tetrahedra.nb_non_positive, 0u );
        }
    }

    // remesh is detail::remesh with every option on: the same stages in the
    // same order.
    TEST( RemeshQuality, RemeshRunsEveryOption )
    {
        FenwoldBRep::initialize();
        const ConstantMetric< 3 > metric{ 0.3 };
        std::vector< std::string > titles;
        {
            auto model = make_two_blocks_brep( 2, false );
            ProgressRecorder recorder;
            const auto result = remesh( model, metric );
            titles = stage_titles( recorder );
        }
        auto model = make_two_blocks_brep( 2, false );
        ProgressRecorder recorder;
        const auto result =
            detail::remesh( model, metric, { true, true, true, true, true } );
        EXPECT_EQ( stage_titles( recorder ), titles );
        EXPECT_EQ( titles.size(), 9u );
    }
} // namespace
