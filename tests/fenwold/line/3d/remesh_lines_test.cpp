/*
 * Checks the 3D line stage on BRep models, where splitting a line's edges also splits the
 * triangles and tetrahedra around them. fixtures supplies three background builders, and each call
 * builds a new model, since a run edits its background. The tests cover full runs under a constant
 * and a graded metric, a local run over two listed lines, and the shared edge-length checks with
 * four metrics.
 */
#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <fenwold/core/common.hpp>
#include <fenwold/corner/remesh.hpp>
#include <fenwold/line/3d/common.hpp>
#include <fenwold/line/3d/remesh.hpp>
#include <fenwold/metric/constant_metric.hpp>

#include <support/fixtures.hpp>
#include <support/model_validator.hpp>

#include "../../core/core_test_helpers.hpp"
#include "../line_test_helpers.hpp"

namespace
{
    using namespace morvel;
    using BRepData = RemeshingData< BRep, BRepGeometricModifier >;

    struct FixtureCase
    {
        std::string name;
        std::function< BRep() > make;
    };

    // Returns builders rather than models, so each call to make gives a new background for a run
    // to edit.
    std::vector< FixtureCase > fixtures()
    {
        return {
            { "cube with tetrahedra",
                [] { return test::make_cube_brep( 3, true ); } },
            { "two blocks with tetrahedra",
                [] { return test::make_two_blocks_brep( 2, true ); } },
            { "internal line",
                [] { return test::make_internal_line_brep( 2 ); } },
        };
    }

    TEST( FenwoldLine3d, initialises_fenwold_core )
    {
        FenwoldLine3d::initialize();
        test::expect_initialized(
            { &typeid( FenwoldLine3d ), &typeid( FenwoldCore ) } );
    }

    // Splitting line edges splits the triangles and tetrahedra around them:
    // the background stays conforming.
    TEST( RemeshLines3D, surfaces_and_blocks_follow_the_split_lines )
    {
        const ConstantMetric3D constant{ 0.15 };
        const auto graded = test::linear_metric< 3 >( 0.05, 0.2 );
        for( const auto& fixture : fixtures() )
        {
            // Both metrics run on every fixture, each on a freshly built background.
            for( const auto* metric :
                std::vector< const Metric3D* >{ &constant, &graded } )
            {
                SCOPED_TRACE( fixture.name );
                auto background = fixture.make();
                BRep output;
                BRepData data{ background, output, *metric };
                test::expect_sound_line_stage( data );
                for( const auto& line : output.lines() )
                {
                    // Every output line must keep at least two edges under both metrics.
                    EXPECT_GE( line.mesh().nb_edges(), 2u );
                }
            }
        }
    }

    TEST( RemeshLines3D, listed_lines_of_a_local_run )
    {
        auto background = test::make_cube_brep( 2, true );
        // The lines are listed out of model order, with lines()[3] first and lines()[0] second.
        const std::vector< uuid > listed{ background.lines()[3].id(),
            background.lines()[0].id() };
        BRep output;
        const ConstantMetric3D metric{ 0.2 };
        // The context's map names only these two lines, with empty lists for the surfaces and
        // blocks.
        BRepData data{ background, output, metric,
            { { ComponentType{ "Line" }, listed },
                { ComponentType{ "Surface" }, {} },
                { ComponentType{ "Block" }, {} } } };
        remesh_lines( data, listed );
        EXPECT_MODEL_VALID( background );
        EXPECT_TRUE( test::remeshed_lines_consistent( data ) );
        for( const auto& id : listed )
        {
            // Each listed line must end up with 5 edges at metric 0.2.
            EXPECT_EQ( output
                           .line( data.output_id(
                               background.line( id ).component_id() ) )
                           .mesh()
                           .nb_edges(),
                5u );
        }
    }

    TEST( RemeshLines3D, edge_lengths_follow_the_walk )
    {
        const ConstantMetric3D fine{ 0.045 };
        const ConstantMetric3D coarse{ 0.13 };
        const auto graded = test::linear_metric< 3 >( 0.02, 0.05 );
        const auto steep = test::linear_metric< 3 >( 0.05, 0.1 );
        std::vector< std::function< BRep() > > makes;
        for( const auto& fixture : fixtures() )
        {
            // The same three builders serve as backgrounds for the walk checks.
            makes.push_back( fixture.make );
        }
        test::expect_lines_follow_the_walk< BRepData, BRep >( "3D",
            { { "constant 0.045", &fine }, { "constant 0.13", &coarse },
                { "graded 0.02 + 0.05x", &graded },
                { "graded 0.05 + 0.1x", &steep } },
            makes );
    }
} // namespace
