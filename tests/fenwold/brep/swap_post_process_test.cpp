#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/model/brep.hpp>

#include <fenwold/brep/internal/swap_post_process.hpp>
#include <fenwold/core/components_to_remesh.hpp>
#include <fenwold/core/remeshing_data.hpp>
#include <fenwold/metric/constant_metric.hpp>

#include "../../support/fixtures.hpp"
#include "../../support/model_validator.hpp"
#include "../../support/relaxation_fixtures.hpp"
#include "driver_test_helpers.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;

    // A run context whose output is a plain copy of the model, so the
    // post-process works on known meshes.
    struct CopyRun
    {
        explicit CopyRun( BRep& model )
            : data( model, output, metric, components() )
        {
        }

        static ComponentsToRemesh components()
        {
            ComponentsToRemesh lists;
            for( const auto* key : { "Block", "Surface", "Line" } )
            {
                lists.emplace( ComponentType{ key }, std::vector< uuid >{} );
            }
            return lists;
        }

        ConstantMetric< 3 > metric{ 1. };
        BRep output;
        detail::BRepRemeshingData data;
    };

    struct SwapCase
    {
        std::string name;
        std::function< BRep() > make;
        // Whether some swap must happen.
        bool swaps;
    };

    std::vector< SwapCase > swap_cases()
    {
        return {
            { "regular cube", [] { return make_cube_brep( 3, false ); },
                false },
            { "two blocks with tetrahedra",
                [] { return make_two_blocks_brep( 2, true ); }, false },
            { "thin square",
                [] { return make_square_brep( SquarePattern::thin, 1 ); },
                false },
            { "fan square",
                [] { return make_square_brep( SquarePattern::fan, 2 ); },
                true },
            { "jittered sphere cap",
                [] {
                    auto model = make_sphere_cap_brep( 6 );
                    jitter_free_vertices( model, 1. / 6., 0.4, 7 );
                    return model;
                },
                true },
        };
    }

    // Swaps alone: every vertex stays where it was, the border is kept, and
    // each swap replaces two qualities by two whose smaller one is strictly
    // larger than the smaller old one, so the ascending list of qualities
    // grows lexicographically (strictly when anything changed).
    TEST( SwapPostProcess, KeepsVerticesAndBorderAndRaisesQualities )
    {
        for( const auto& test : swap_cases() )
        {
            SCOPED_TRACE( test.name );
            auto model = test.make();
            CopyRun run{ model };
            const auto& output = run.data.output();
            std::vector< SurfaceShape > before;
            for( const auto& surface : output.surfaces() )
            {
                before.push_back(
                    surface_shape( triangulated_mesh( surface ) ) );
            }
            ProgressRecorder recorder;
            detail::post_process_swap_step( run.data );
            EXPECT_EQ( stage_titles( recorder ),
                std::vector< std::string >{ "Post-process Surfaces" } );
            EXPECT_EQ( recorder.report( "Post-process Surfaces" ).nb_steps,
                output.nb_surfaces() );
            ASSERT_MODEL_VALID( output );
            bool swapped = false;
            index_t s = 0;
            for( const auto& surface : output.surfaces() )
            {
                const auto& mesh = triangulated_mesh( surface );
                const auto after = surface_shape( mesh );
                const auto& old = before[s++];
                EXPECT_EQ( after.points, old.points );
                EXPECT_EQ( after.border_edges, old.border_edges );
                EXPECT_EQ( after.qualities.size(), old.qualities.size() );
                if( after.triangles != old.triangles )
                {
                    swapped = true;
                    EXPECT_GT( after.qualities, old.qualities );
                }
                EXPECT_GE( after.qualities.front(), old.qualities.front() );
                const auto& attributes = mesh.vertex_attribute_manager();
                EXPECT_FALSE( attributes.attribute_exists( "stamp" ) );
                EXPECT_FALSE( attributes.attribute_exists( "fixed" ) );
                EXPECT_FALSE( mesh.polygon_attribute_manager().attribute_exists(
                    "quality" ) );
                EXPECT_FALSE( mesh.polygon_attribute_manager().attribute_exists(
                    "stamp" ) );
            }
            EXPECT_EQ( swapped, test.swaps );
        }
    }

    // A surface without triangles is left alone but counts one step.
    TEST( SwapPostProcess, EmptySurfacesCountAStep )
    {
        auto model = make_cube_brep( 1, false );
        BRep output;
        ConstantMetric< 3 > metric{ 1. };
        detail::BRepRemeshingData data{ model, output, metric };
        ProgressRecorder recorder;
        detail::post_process_swap_step( data );
        EXPECT_EQ( recorder.report( "Post-process Surfaces" ).nb_steps, 6u );
        for( const auto& surface : data.output().surfaces() )
        {
            EXPECT_EQ( surface.mesh().nb_polygons(), 0u );
        }
    }
} // namespace
