#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/model/brep.hpp>

#include <fenwold/brep/internal/swap_post_process.hpp>
#include <fenwold/core/components_to_remesh.hpp>
#include <fenwold/core/remeshing_data.hpp>
#include <fenwold/metric/constant_metric.hpp>

#include "../../support/fixtures.hpp"
#include "../../support/model_building.hpp"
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

    /// A long triangle in the plane z = 0, facing +z, bounded by three lines
    /// between the corners (0, 0), (1, 0) and (0.05, 3.6); the line from
    /// (0, 0) to (1, 0) bends out of the plane at its middle vertex
    /// (0.5, -0.01, -0.2), as the arc of a rounded edge of a solid does beside
    /// a face thinner than the size. Two triangles, from that vertex to the
    /// far corner, hold it.
    BRep make_bent_strip_brep()
    {
        const std::array< std::array< double, 3 >, 4 > points{ {
            { 0., 0., 0. },
            { 0.5, -0.01, -0.2 },
            { 1., 0., 0. },
            { 0.05, 3.6, 0. },
        } };
        // Corners 0, 1, 2 at points 0, 2, 3.
        const std::array< index_t, 3 > corners{ 0, 2, 3 };
        const std::array< PieceLine, 3 > lines{ {
            { false, { 0, 1 }, { 0, 1, 2 } },
            { false, { 1, 2 }, { 2, 3 } },
            { false, { 2, 0 }, { 3, 0 } },
        } };
        const PieceSurface surface{ { 0, 1, 2 }, {},
            { { 0, 1, 3 }, { 1, 2, 3 } } };
        return make_model_piece( points, corners, lines,
            std::span{ &surface, 1 }, PieceVertices::every_point );
    }

    /// The largest angle, in degrees, between the normals of two triangles
    /// sharing an edge.
    double largest_turn( const TriangulatedSurface3D& mesh )
    {
        double largest{ 0 };
        for( index_t t = 0; t < mesh.nb_polygons(); t++ )
        {
            if( !mesh.is_polygon_active( t ) )
            {
                continue;
            }
            for( const local_index_t e : { 0, 1, 2 } )
            {
                const auto other = mesh.polygon_adjacent( { t, e } );
                if( !other )
                {
                    continue;
                }
                const auto n0 = mesh.polygon_normal( t ).value();
                const auto n1 = mesh.polygon_normal( *other ).value();
                largest = std::max(
                    largest, std::acos( std::clamp( n0.dot( n1 ), -1., 1. ) )
                                 * 180. / std::numbers::pi );
            }
        }
        return largest;
    }

    // Swapping the edge from the bent line's middle vertex to the far corner
    // raises the smaller quality of its two triangles, and would leave one
    // triangle of the line's three vertices standing square to the strip.
    // That vertex has no other triangle to give it a normal: the two
    // triangles' own mean normal stands for it, and the swap is refused.
    TEST( SwapPostProcess, NoSwapStandsATriangleAcrossTheSurface )
    {
        auto model = make_bent_strip_brep();
        CopyRun run{ model };
        const auto& output = run.data.output();
        const auto& mesh = triangulated_mesh( *output.surfaces().begin() );
        const auto before = largest_turn( mesh );
        detail::post_process_swap_step( run.data );
        ASSERT_MODEL_VALID( output );
        EXPECT_LE( largest_turn( mesh ), before );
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
