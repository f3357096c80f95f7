/*
 * Tests the 2D surface remeshing stage on Section models. run_stages runs the corner stage, the
 * line stage and then a surface stage on a fresh output model; the surface stage reads what the
 * line stage left on the lines, as the last test shows. Cases check conformity and area
 * (expect_sound_surfaces) and metric figures over several fixtures and thread counts. They also
 * check progress reports, listed, empty and invalid surface lists, scripted passes that leave work
 * to the fill, linking of unique vertices, and that one failing surface reaches the caller while
 * earlier surfaces stay remeshed.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/mesh/attribute_manager.hpp>
#include <lumbra/model/section_builder.hpp>

#include <fenwold/corner/remesh.hpp>
#include <fenwold/line/2d/remesh.hpp>
#include <fenwold/line/common/remeshed_line_attribute.hpp>
#include <fenwold/metric/constant_metric.hpp>
#include <fenwold/metric/section_metric_constraints.hpp>
#include <fenwold/surface/2d/common.hpp>
#include <fenwold/surface/2d/detail_remesh.hpp>
#include <fenwold/surface/2d/remesh.hpp>
#include <fenwold/surface/common/common.hpp>

#include <support/fixtures.hpp>
#include <support/model_validator.hpp>

#include "../../core/core_test_helpers.hpp"
#include "../surface_stage_test_helpers.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;
    using SectionData = RemeshingData< Section, SectionGeometricModifier >;
    using Stage = std::function< void( SectionData& ) >;

    // A named factory, so each test builds its own fresh section.
    struct FixtureCase
    {
        std::string name;
        std::function< Section() > make;
    };

    // Three fixtures: split square, circle inclusion and fan-pattern square, each with parameter
    // 1.
    std::vector< FixtureCase > fixtures()
    {
        return {
            { "split square", [] { return make_split_square_section( 1 ); } },
            { "circle inclusion",
                [] { return make_circle_inclusion_section( 1 ); } },
            { "fan square",
                [] { return make_square_section( SquarePattern::fan, 1 ); } },
        };
    }

    /// Corners, lines, then `stage` for the surfaces; the output model.
    Section run_stages(
        Section background, const Metric2D& metric,
        const Stage& stage = []( SectionData& data ) {
            // Default surface stage: remesh every surface of the background.
            remesh_surfaces( data );
        } )
    {
        // Corners and lines must be remeshed into the output before the surface stage, which
        // builds on the remeshed lines; the output is returned after all three stages have written
        // to it.
        Section output;
        SectionData data{ background, output, metric };
        remesh_corners( data );
        remesh_lines( data );
        stage( data );
        return output;
    }

    /// Conforming, following its lines, planar areas kept;
    /// `flat_triangles` as in expect_valid_along_lines.
    void expect_sound_surfaces(
        const Section& output, bool flat_triangles = false )
    {
        expect_valid_along_lines( output, flat_triangles );
        for( const auto& surface : output.surfaces() )
        {
            // The area enclosed by the boundary must be positive and match the summed area of
            // active triangles within 1e-9 relative, which rules out gaps and overlaps.
            const auto enclosed = enclosed_area( surface.mesh() );
            EXPECT_GT( enclosed, 0. );
            EXPECT_NEAR(
                active_area( surface.mesh() ), enclosed, 1e-9 * enclosed )
                << surface.id().string();
        }
    }

    /// Moves every vertex of every component by a pseudo-random offset of
    /// at most `amplitude` per coordinate, drawn from its position, so that
    /// the copies of one point move alike.
    void jitter( Section& model, double amplitude, std::uint64_t seed )
    {
        // Maps a point to a deterministic offset point. The hash is seeded from seed and mixed
        // with each coordinate rounded to 1e-7, so copies of one point in corner, line and surface
        // meshes get the same hash and the same move.
        const auto moved = [&]( const Point2D& point ) {
            auto hash = 1469598103934665603ULL ^ seed;
            for( const index_t i : { 0u, 1u } )
            {
                hash ^= static_cast< std::uint64_t >(
                            std::llround( point.value( i ) * 1e7 ) )
                        + 0x9e3779b97f4a7c15ULL + ( hash << 6 ) + ( hash >> 2 );
                hash *= 1099511628211ULL;
            }
            // The offset is added to the original coordinates, so moving the first coordinate does
            // not change the hash used for the second.
            auto result = point;
            for( const index_t i : { 0u, 1u } )
            {
                hash ^= hash >> 33;
                hash *= 0xff51afd7ed558ccdULL;
                hash ^= hash >> 33;
                // hash % 2000001 lies in [0, 2000000], so unit lies in [-1, 1]; for example a
                // remainder of 1500000 gives 1.5 - 1 = 0.5, an offset of half the amplitude.
                const auto unit =
                    static_cast< double >( hash % 2000001 ) / 1000000. - 1.;
                result.set_value( i, point.value( i ) + unit * amplitude );
            }
            return result;
        };
        SectionBuilder builder{ model };
        // Generic lambda so the same loop serves corner, line and surface mesh builders.
        const auto move_all = [&]( auto& mesh_builder, const auto& mesh ) {
            for( index_t v = 0; v < mesh.nb_vertices(); v++ )
            {
                mesh_builder.set_point( v, moved( mesh.point( v ) ) );
            }
        };
        // All three component kinds are moved so that points shared between a line and a surface
        // stay together.
        for( const auto& corner : model.corners() )
        {
            move_all(
                *builder.corner_mesh_builder( corner.id() ), corner.mesh() );
        }
        for( const auto& line : model.lines() )
        {
            move_all( *builder.line_mesh_builder( line.id() ), line.mesh() );
        }
        for( const auto& surface : model.surfaces() )
        {
            move_all(
                *builder.surface_mesh_builder( surface.id() ), surface.mesh() );
        }
    }

    // On a jittered strip of long thin triangles, sized finer at one
    // corner, the front once placed an apex a hair's breadth from a side it
    // had built: the sliver between them stayed open, and the fill laid
    // triangles over the front's to close it.
    TEST( RemeshSurfaces2D, no_apex_leaves_a_sliver_beside_a_side )
    {
        auto model = make_square_section( SquarePattern::thin, 1 );
        // The amplitude is about 0.00198 per coordinate, so the origin corner moves at most about
        // 0.0028 and the hypot test below still finds it.
        jitter( model, 0.28042466188070936 * 0.01 / std::sqrt( 2. ), 11065 );
        SectionMetricConstraints constraints{ model };
        constraints.set_default_metric( 0.5 );
        // The corner that was at the origin.
        for( const auto& corner : model.corners() )
        {
            const auto& point = corner.mesh().point( 0 );
            if( std::hypot( point.value( 0 ), point.value( 1 ) ) < 0.01 )
            {
                // Only the corner found near the origin gets the finer size; every other place
                // keeps the default of 0.5 under the gradation.
                constraints.set_corner_metric( corner, 0.098421727433934805 );
            }
        }
        constraints.set_gradation( 1.4848255506873531 );
        // The jittered model is moved in as the background of the stages.
        const auto output =
            run_stages( std::move( model ), constraints.build_metric() );
        expect_sound_surfaces( output );
    }

    TEST( RemeshSurfaces2D, a_bound_reached_names_the_surface )
    {
        // The helper supplies the models and metrics; the lambda runs the full corner, line and
        // surface pipeline on each.
        expect_cut_chains_name_the_surface< Section >(
            []( Section model, const auto& metric ) {
                return run_stages( std::move( model ), metric );
            } );
    }

    TEST( FenwoldSurface2d, initialises_surface_common )
    {
        // After initialize, both the 2D module and the common surface module must be registered.
        FenwoldSurface2d::initialize();
        expect_initialized(
            { &typeid( FenwoldSurface2d ), &typeid( FenwoldSurfaceCommon ) } );
    }

    TEST(
        RemeshSurfaces2D, linking_gives_each_new_vertex_its_own_unique_vertex )
    {
        Section model;
        SectionBuilder builder{ model };
        // One surface holding four points on the x axis, with no triangles.
        const auto surface = builder.add_surface();
        {
            auto mesh = builder.surface_mesh_builder( surface );
            for( const double x : { 0., 1., 2., 3. } )
            {
                mesh->create_point( Point2D{ { x, 0. } } );
            }
        }
        // An unique vertex that exists before linking; the section then holds exactly one.
        const auto existing = builder.create_unique_vertex();
        const ComponentID id{ Surface2D::component_type_static(), surface };
        // NO_ID entries (vertices 0 and 2) must each get a new unique vertex, while vertices 1 and
        // 3 are tied to the existing one.
        detail::update_unique_vertices( builder,
            detail::RemeshedCMV{ id, { NO_ID, existing, NO_ID, existing } } );
        const auto first = model.unique_vertex( { id, 0 } );
        const auto third = model.unique_vertex( { id, 2 } );
        EXPECT_NE( first, NO_ID );
        EXPECT_NE( third, NO_ID );
        EXPECT_NE( first, third );
        EXPECT_NE( first, existing );
        EXPECT_NE( third, existing );
        EXPECT_EQ( model.unique_vertex( { id, 1 } ), existing );
        EXPECT_EQ( model.unique_vertex( { id, 3 } ), existing );
        // One existing plus two new unique vertices gives 3.
        EXPECT_EQ( model.nb_unique_vertices(), 3u );
    }

    using RunCase = StageRun< Section >;

    // Defined at namespace scope because each RunCase keeps the metric's address.
    const ConstantMetric2D CONSTANT{ 0.1 };
    const auto GRADED = linear_metric< 2 >( 0.05, 0.1 );
    // The largest size of both on the fixtures, all within x in [0, 1].
    constexpr double LARGEST_SIZE = 0.15;

    // Rows below GOAL_SHARE_IN_BAND or GOAL_MIN_ANGLE record a shortfall,
    // with what the stage reaches (share of edges in the band, smallest
    // angle).
    std::vector< RunCase > runs()
    {
        // Each row gives a name, a fixture factory, a metric, the smallest accepted share of edges
        // in the band and the smallest accepted angle.
        return {
            { "split square, constant",
                [] { return make_split_square_section( 1 ); }, &CONSTANT,
                GOAL_SHARE_IN_BAND, GOAL_MIN_ANGLE },
            { "fan square, constant",
                [] { return make_square_section( SquarePattern::fan, 1 ); },
                &CONSTANT, GOAL_SHARE_IN_BAND, GOAL_MIN_ANGLE },
            // Shortfall: 94.96% in the band, the 2 x 2 square missing the
            // goal by a hair.
            { "regular square, constant",
                [] { return make_square_section( SquarePattern::regular, 2 ); },
                &CONSTANT, 0.94, GOAL_MIN_ANGLE },
            // Shortfall under the graded metric: the advancing front puts
            // 86% to 89% of the edges in the band.
            { "split square, graded",
                [] { return make_split_square_section( 1 ); }, &GRADED, 0.88,
                GOAL_MIN_ANGLE },
            { "fan square, graded",
                [] { return make_square_section( SquarePattern::fan, 1 ); },
                &GRADED, 0.86, GOAL_MIN_ANGLE },
            { "regular square, graded",
                [] { return make_square_section( SquarePattern::regular, 2 ); },
                &GRADED, 0.85, GOAL_MIN_ANGLE },
            // Shortfall on both figures: 85% of the edges in the band (74%
            // in the disk) and a smallest angle of 6 degrees outside the
            // circle, as the front leaves them.
            { "circle inclusion, constant",
                [] { return make_circle_inclusion_section( 1 ); }, &CONSTANT,
                0.84, 6., 4. },
            { "circle inclusion, graded",
                [] { return make_circle_inclusion_section( 1 ); }, &GRADED,
                0.87, 6., 4. },
        };
    }

    TEST( RemeshSurfaces2D, every_surface_follows_its_lines_and_the_metric )
    {
        // Each case runs once per thread count used by for_each_case_and_thread_count.
        for_each_case_and_thread_count( runs(), [&]( const RunCase& run ) {
            ProgressRecorder progress;
            std::vector< std::string > area_problems;
            const auto output =
                run_stages( run.make(), *run.metric, [&]( SectionData& data ) {
                    remesh_surfaces( data );
                    // Area problems are computed inside the stage because data lives only while
                    // run_stages runs.
                    area_problems = stage_area_problems(
                        data, run.curvature, LARGEST_SIZE );
                } );
            expect_sound_surfaces( output );
            // The streamed message is evaluated only on failure, so front() is not called on an
            // empty list.
            EXPECT_TRUE( area_problems.empty() ) << area_problems.front();
            const auto report = progress.report( "Remeshing Surfaces" );
            // One step per surface, and the count reaches that total.
            EXPECT_EQ( report.nb_steps, output.nb_surfaces() );
            EXPECT_EQ( report.current, output.nb_surfaces() );
            expect_figures( output, run );
        } );
    }

    // A pass that leaves the whole surface open hands everything to the
    // fill, which closes it with the line points.
    TEST( RemeshSurfaces2D, a_surface_left_whole_is_filled )
    {
        const ConstantMetric2D metric{ 0.1 };
        for( const auto& fixture : fixtures() )
        {
            SCOPED_TRACE( fixture.name );
            const auto output =
                run_stages( fixture.make(), metric, []( SectionData& data ) {
                    // Remeshes every surface through a scripted remesher whose tiers all use
                    // unfilled_pass, so the front builds nothing and the fill must close each
                    // surface from the line points alone.
                    detail::remesh_surfaces_with< SectionData >( data,
                        detail::all_surface_ids( data.background() ),
                        []( SectionData& context, const Surface2D& surface ) {
                            return std::make_unique<
                                ScriptedSurfaceRemesher< SectionData > >(
                                context, surface,
                                []( detail::SurfaceRemesher< SectionData >&
                                        worker ) {
                                    detail::remesh_in_tiers(
                                        worker, unfilled_pass< 2 > );
                                } );
                        } );
                } );
            expect_sound_surfaces( output, true );
        }
    }

    // A pass names a lock by its id after its own edits; the tiers name
    // the locks again by their order, so the first transfer finds them.
    TEST( RemeshSurfaces2D, locks_renamed_by_the_pass_are_found_by_their_order )
    {
        const ConstantMetric2D metric{ 0.1 };
        const auto output = run_stages(
            make_split_square_section( 1 ), metric, []( SectionData& data ) {
                detail::remesh_surfaces_with< SectionData >( data,
                    detail::all_surface_ids( data.background() ),
                    []( SectionData& context, const Surface2D& surface ) {
                        return std::make_unique<
                            ScriptedSurfaceRemesher< SectionData > >( context,
                            surface,
                            []( detail::SurfaceRemesher< SectionData >&
                                    worker ) {
                                detail::remesh_in_tiers( worker,
                                    []( const TriangulatedSurface2D& mesh,
                                        TriangulatedSurfaceBuilder2D& builder,
                                        const Metric2D& size,
                                        std::span< const index_t > locks ) {
                                        // The pass runs normally, then gives the first origin a
                                        // vertex value that is not the lock's vertex, so the
                                        // transfer can find that lock only by its order.
                                        auto result = unfilled_pass< 2 >(
                                            mesh, builder, size, locks );
                                        result.origins.front().vertex =
                                            NO_ID - 1;
                                        return result;
                                    } );
                            } );
                    } );
            } );
        expect_sound_surfaces( output, true );
    }

    TEST( RemeshSurfaces2D, a_list_of_every_surface_gives_the_same_output )
    {
        const ConstantMetric2D metric{ 0.1 };
        // The same fixture is run once without a list and once listing every surface.
        const auto whole =
            run_stages( make_circle_inclusion_section( 1 ), metric );
        const auto listed = run_stages( make_circle_inclusion_section( 1 ),
            metric, []( SectionData& data ) {
                remesh_surfaces(
                    data, detail::all_surface_ids( data.background() ) );
            } );
        ASSERT_EQ( whole.nb_surfaces(), listed.nb_surfaces() );
        // Surfaces are paired by iteration order, and then vertices by index, so both runs must
        // give identical point order as well as counts.
        auto other = listed.surfaces().begin();
        for( const auto& surface : whole.surfaces() )
        {
            const auto& mesh = surface.mesh();
            const auto& twin = other->mesh();
            ASSERT_EQ( mesh.nb_vertices(), twin.nb_vertices() );
            ASSERT_EQ( mesh.nb_polygons(), twin.nb_polygons() );
            for( index_t v = 0; v < mesh.nb_vertices(); v++ )
            {
                EXPECT_EQ( mesh.point( v ), twin.point( v ) );
            }
            ++other;
        }
        EXPECT_EQ( whole.nb_unique_vertices(), listed.nb_unique_vertices() );
    }

    TEST( RemeshSurfaces2D, an_empty_list_starts_nothing )
    {
        const ConstantMetric2D metric{ 0.1 };
        ProgressRecorder progress;
        // With an empty list the surface stage adds nothing to the output.
        const auto output = run_stages( make_split_square_section( 1 ), metric,
            []( SectionData& data ) { remesh_surfaces( data, {} ); } );
        const auto report = progress.report( "Remeshing Surfaces" );
        // The progress task is still started with 0 steps and ended.
        EXPECT_EQ( report.nb_steps, 0u );
        EXPECT_TRUE( report.ended );
        for( const auto& surface : output.surfaces() )
        {
            EXPECT_EQ( surface.mesh().nb_vertices(), 0u );
        }
    }

    TEST( RemeshSurfaces2D, a_bad_list_fails_before_any_surface_is_touched )
    {
        const ConstantMetric2D metric{ 0.1 };
        struct Case
        {
            std::string name;
            std::function< std::vector< uuid >( const Section& ) > ids;
            std::string message_start;
        };
        const std::vector< Case > cases{
            { "unknown surface",
                []( const Section& model ) {
                    // The second entry names no surface of the model.
                    return std::vector< uuid >{ model.surfaces().begin()->id(),
                        uuid{} };
                },
                "lumbra: [Section::surface] No Surface with uuid " },
            { "surface listed twice",
                []( const Section& model ) {
                    const auto id = model.surfaces().begin()->id();
                    // The same surface listed twice must also be rejected.
                    return std::vector< uuid >{ id, id };
                },
                "lumbra: [remesh_surfaces] Surface " },
        };
        for( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            ProgressRecorder progress;
            std::string failure;
            const auto output = run_stages( make_split_square_section( 1 ),
                metric, [&]( SectionData& data ) {
                    const auto ids = test.ids( data.background() );
                    failure =
                        failure_of( [&] { remesh_surfaces( data, ids ); } );
                } );
            // rfind at position 0 returns 0 only when failure starts with the expected prefix.
            EXPECT_EQ( failure.rfind( test.message_start, 0 ), 0u ) << failure;
            // The list is checked before the progress task starts, and the output surfaces stay
            // empty.
            EXPECT_FALSE( progress.started( "Remeshing Surfaces" ) );
            for( const auto& surface : output.surfaces() )
            {
                EXPECT_EQ( surface.mesh().nb_vertices(), 0u );
            }
        }
    }

    // The lower surface comes first; the upper one is bounded by the top
    // line, which lost its record of the line stage.
    TEST( RemeshSurfaces2D,
        a_failing_surface_reaches_the_caller_after_the_earlier_ones )
    {
        const ConstantMetric2D metric{ 0.1 };
        // Run once with 1 thread and once with up to 8, so the failure order is checked with and
        // without parallel work.
        for( const std::size_t threads : { 1u, 8u } )
        {
            SCOPED_TRACE( threads );
            const async::ThreadLimit limit{ threads };
            std::string failure;
            const auto output = run_stages( make_split_square_section( 2 ),
                metric, [&]( SectionData& data ) {
                    const auto& model = data.background();
                    const auto& upper = *std::next( model.surfaces().begin() );
                    const auto& lower = *model.surfaces().begin();
                    // Finds a line bounding the upper surface but not the lower one and deletes
                    // its remeshed-line attribute, so only the upper surface fails.
                    for( const auto& line : model.boundaries( upper ) )
                    {
                        if( !model.is_boundary( line, lower ) )
                        {
                            line.mesh()
                                .vertex_attribute_manager()
                                .delete_attribute( remeshed_line_attribute );
                            break;
                        }
                    }
                    failure = failure_of( [&] { remesh_surfaces( data ); } );
                } );
            // The failure surfaces as the attribute lookup error, unwrapped.
            EXPECT_EQ( failure,
                "lumbra: [AttributeManager::find_attribute] Attribute "
                "remeshed_line_attribute does not exist" );
            const auto& lower = *output.surfaces().begin();
            const auto& upper = *std::next( output.surfaces().begin() );
            // The lower surface, handled first, keeps its remeshed triangles and its ties; the
            // upper one has not been tied.
            EXPECT_GT( lower.mesh().nb_polygons(), 0u );
            EXPECT_TRUE( all_tied( output, lower ) );
            EXPECT_FALSE( all_tied( output, upper ) );
        }
    }
} // namespace
