#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/model/brep.hpp>

#include <fenwold/brep/common.hpp>
#include <fenwold/brep/remesh.hpp>
#include <fenwold/metric/brep_metric_constraints.hpp>
#include <fenwold/metric/constant_metric.hpp>

#include "../../support/fixtures.hpp"
#include "../../support/mesh_measures.hpp"
#include "../../support/model_validator.hpp"
#include "../../support/quality_goals.hpp"
#include "../../support/relaxation_fixtures.hpp"
#include "../../support/tetrahedra_figures.hpp"
#include "driver_test_helpers.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;
    using detail::BRepRemeshOptions;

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
                [] { return make_two_blocks_brep( 2, false ); }, 0.2, 0.05,
                0. },
            { "cylinder, constant", [] { return make_cylinder_brep( 4 ); },
                0.15, 0.15, 2. },
            { "cylinder, graded", [] { return make_cylinder_brep( 8 ); }, 0.15,
                0.04, 2. },
            { "coarse cylinder, graded", [] { return make_cylinder_brep( 4 ); },
                0.15, 0.04, 2. },
            { "hemispheres, graded", [] { return make_hemispheres_brep( 8 ); },
                0.15, 0.04, 1. },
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
            const auto input = copy_of( model );
            auto [output, mapping] = remesh( model, metric );
            const auto surfaces = triangulation_figures( output, metric );
            EXPECT_GE( surfaces.edges_in_band, GOAL_SHARE_IN_BAND );
            EXPECT_TRUE( remeshed_model_is_valid( input, output ) );
            EXPECT_TRUE( surface_areas_kept( model, output,
                surface_twins( model, mapping ), test.curvature,
                2 * test.size ) );
            EXPECT_GE( surfaces.min_angle, GOAL_MIN_ANGLE );
            const auto tetrahedra = tetrahedra_figures( output );
            EXPECT_GT( tetrahedra.nb_tetrahedra, 0u );
            EXPECT_EQ( tetrahedra.nb_non_positive, 0u );
        }
    }

    /// The longest active edge of the output surfaces.
    double longest_surface_edge( const BRep& model )
    {
        double longest{ 0 };
        for( const auto& surface : model.surfaces() )
        {
            const auto& mesh = surface.mesh();
            for( index_t p = 0; p < mesh.nb_polygons(); p++ )
            {
                if( !mesh.is_polygon_active( p ) )
                {
                    continue;
                }
                for( local_index_t k = 0; k < 3; k++ )
                {
                    longest = std::max(
                        longest, mesh.edge_length( PolygonEdge{ p, k } ) );
                }
            }
        }
        return longest;
    }

    double surfaces_area( const BRep& model )
    {
        double area{ 0 };
        for( const auto& surface : model.surfaces() )
        {
            area += active_area( surface.mesh() );
        }
        return area;
    }

    // The equator's one corner far finer than the size a step away: the
    // equator goes round the sphere at the sizes along it instead of
    // collapsing to 3 edges (edges of sqrt 3 and a sphere of 4 triangles),
    // and the sphere keeps its area within the chord sag of its longest
    // edge h. Every point of a triangle whose vertices
    // lie on the unit sphere and whose edges are at most h long is at least
    // sqrt(1 - h^2 / 3) from the centre, so its projection onto the sphere
    // is at most 1 / (1 - h^2 / 3) times its area.
    TEST( RemeshQuality, SteepSizeAtTheCornerOfAClosedLine )
    {
        FenwoldBRep::initialize();
        for( const double size : { 0.706, 0.3 } )
        {
            SCOPED_TRACE( size );
            auto model = make_hemispheres_brep( 4 );
            const auto input_area = surfaces_area( model );
            BRepMetricConstraints constraints{ model };
            constraints.set_default_metric( size );
            constraints.set_corner_metric( *model.corners().begin(), 0.0868 );
            constraints.set_gradation( 1.845 );
            const auto& metric = constraints.build_metric();
            const auto input = copy_of( model );
            auto [output, mapping] = remesh( model, metric );
            EXPECT_TRUE( remeshed_model_is_valid( input, output ) );
            const auto longest = longest_surface_edge( output );
            const auto area = surfaces_area( output );
            // The surfaces follow the metric, nowhere above the default.
            EXPECT_LE( longest, 2 * size );
            EXPECT_GE( area, input_area * ( 1 - longest * longest / 3 ) );
            // No fold: the output stays inside the convex input.
            EXPECT_LE( area, input_area * ( 1 + 1e-3 ) );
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
    // Sizes far larger than the model: the lines keep their minimum counts
    // (three edges on the equator) and the hemispheres shrink to a few
    // triangles. Whatever the options, a returned model is valid, and a
    // meshed block keeps at least one tetrahedron through the relaxation;
    // block meshing alone, over two copies of one flat triangle, refuses.
    TEST( RemeshQuality, SizesLargerThanTheModel )
    {
        FenwoldBRep::initialize();
        const BRepRemeshOptions all_but_blocks{ true, true, true, true, false };
        for( const double size : { 20., 1e6 } )
        {
            SCOPED_TRACE( size );
            const ConstantMetric< 3 > metric{ size };
            {
                auto model = make_hemispheres_brep( 4 );
                const auto [output, mapping] = remesh( model, metric );
                EXPECT_MODEL_VALID( output );
                for( const auto& block : output.blocks() )
                {
                    EXPECT_GT( block.mesh().nb_polyhedra(), 0u );
                }
            }
            {
                auto model = make_hemispheres_brep( 4 );
                const auto [output, mapping] =
                    detail::remesh( model, metric, all_but_blocks );
                EXPECT_MODEL_VALID( output );
            }
        }
        auto model = make_hemispheres_brep( 4 );
        BRepRemeshOptions blocks_only;
        blocks_only.mesh_blocks = true;
        std::string message;
        try
        {
            const auto result = detail::remesh(
                model, ConstantMetric< 3 >{ 1e6 }, blocks_only );
        }
        catch( const LumbraException& error )
        {
            message = error.what();
        }
        const std::string flat{
            ": its boundary is flat and encloses no volume"
        };
        EXPECT_EQ( message.rfind( "[mesh_blocks] Block ", 0 ), 0u ) << message;
        EXPECT_TRUE( message.size() > flat.size()
                     && message.compare(
                            message.size() - flat.size(), flat.size(), flat )
                            == 0 )
            << message;
    }
} // namespace
