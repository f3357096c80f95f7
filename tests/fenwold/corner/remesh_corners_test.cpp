/*
 * Checks the corner stage of remeshing. remesh_corners copies the first point of each background
 * corner into that corner's output twin and gives it its own unique vertex, numbered in background
 * corner order, for both BRep and Section models. expect_corners_copied is the shared check made
 * after each run, and ProgressRecorder captures what the stage reports under "Remeshing Corners".
 * The failure cases break corners 1 and 3 of a cube, then check that the earlier corner's error
 * reaches the caller while every other corner is still copied.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/model/brep_builder.hpp>
#include <lumbra/model/lumbra_model.hpp>
#include <lumbra/model/section_builder.hpp>
#include <task/async/thread_limit.hpp>

#include <calvex/modifier_model/calvex_modifier_model.hpp>
#include <fenwold/core/common.hpp>
#include <fenwold/corner/common.hpp>
#include <fenwold/corner/remesh.hpp>
#include <fenwold/metric/constant_metric.hpp>

#include <support/fixtures.hpp>

#include "../core/core_test_helpers.hpp"

namespace
{
    using namespace morvel;
    using BRepData = RemeshingData< BRep, BRepGeometricModifier >;
    using SectionData = RemeshingData< Section, SectionGeometricModifier >;

    /// Output corner k (in background order) holds exactly the first point
    /// of background corner k, tied to unique vertex k and to nothing else.
    template < typename Model, typename Data >
    void expect_corners_copied( const Model& background, const Data& data )
    {
        const auto& output = data.output();
        // One unique vertex per background corner and no more, so extra points held by a corner
        // get none.
        EXPECT_EQ( output.nb_unique_vertices(), background.nb_corners() );
        // k follows background iteration order, so the unique_vertex check below requires the
        // numbering to follow that order too.
        index_t k{ 0 };
        for( const auto& corner : background.corners() )
        {
            SCOPED_TRACE( k );
            const auto& twin =
                output.corner( data.output_id( corner.component_id() ) );
            // An assertion rather than an expectation, because point( 0 ) is read on the next line
            // and an empty mesh has no such point.
            ASSERT_EQ( twin.mesh().nb_vertices(), 1u );
            EXPECT_EQ( twin.mesh().point( 0 ), corner.mesh().point( 0 ) );
            EXPECT_EQ( output.unique_vertex( { twin.component_id(), 0 } ), k );
            // A single tied component vertex means no other output component shares unique vertex
            // k.
            const auto tied = output.component_mesh_vertices( k );
            ASSERT_EQ( tied.size(), 1u );
            EXPECT_EQ( tied[0].component_id, twin.component_id() );
            k++;
        }
    }

    TEST( FenwoldCorner, initialises_the_libraries_below )
    {
        FenwoldCorner::initialize();
        // Initialising the corner library should leave the core, modifier-model and model
        // libraries it builds on initialised as well.
        test::expect_initialized(
            { &typeid( FenwoldCorner ), &typeid( FenwoldCore ),
                &typeid( CalvexModifierModel ), &typeid( LumbraModel ) } );
    }

    TEST( RemeshCorners, copies_each_corner_to_its_own_unique_vertex )
    {
        const ConstantMetric3D metric3{ 0.3 };
        const ConstantMetric2D metric2{ 0.3 };
        // Both thread counts must give the same output; each pass runs under its own ThreadLimit
        // object.
        for( const std::size_t threads : { 1u, 8u } )
        {
            SCOPED_TRACE( threads );
            const async::ThreadLimit limit{ threads };
            for( const auto& make : std::vector< std::function< BRep() > >{
                     [] { return test::make_two_blocks_brep( 1, false ); },
                     [] { return test::make_internal_line_brep( 1 ); } } )
            {
                auto background = make();
                BRep output;
                BRepData data{ background, output, metric3 };
                // Created before the run so that it records the stage's progress.
                test::ProgressRecorder progress;
                remesh_corners( data );
                expect_corners_copied( background, data );
                const auto report = progress.report( "Remeshing Corners" );
                // Expects one started step per corner, a final count equal to the number of
                // corners, and an ended report.
                EXPECT_EQ( report.started_steps, background.nb_corners() );
                EXPECT_EQ( report.current, background.nb_corners() );
                EXPECT_TRUE( report.ended );
            }
            // The Section path is checked under the same thread count, without the progress check.
            auto section = test::make_circle_inclusion_section( 1 );
            Section output;
            SectionData data{ section, output, metric2 };
            remesh_corners( data );
            expect_corners_copied( section, data );
        }
    }

    TEST( RemeshCorners, many_corners_and_several_points )
    {
        // More corners than the task slots kept inline; the first corner
        // holds three points, of which only the first is copied.
        Section background;
        SectionBuilder builder{ background };
        for( index_t k = 0; k < 40; k++ )
        {
            const auto id = builder.add_corner();
            builder.corner_mesh_builder( id )->create_point(
                Point2D{ { 0.5 * k, -1. * k } } );
        }
        // The extra points (7, 7) and (8, 8) come after the corner's first point, so point( 0 )
        // stays (0, 0) and is the only one the twin may hold.
        const auto first = background.corners()[0].id();
        builder.corner_mesh_builder( first )->create_point(
            Point2D{ { 7, 7 } } );
        builder.corner_mesh_builder( first )->create_point(
            Point2D{ { 8, 8 } } );
        Section output;
        const ConstantMetric2D metric{ 1 };
        SectionData data{ background, output, metric };
        remesh_corners( data );
        expect_corners_copied( background, data );
    }

    TEST( RemeshCorners, model_without_corners )
    {
        BRep background;
        BRep output;
        const ConstantMetric3D metric{ 1 };
        BRepData data{ background, output, metric };
        test::ProgressRecorder progress;
        remesh_corners( data );
        // An empty model gives no unique vertex, and its report has zero steps but is still ended.
        EXPECT_EQ( output.nb_unique_vertices(), 0u );
        const auto report = progress.report( "Remeshing Corners" );
        EXPECT_EQ( report.nb_steps, 0u );
        EXPECT_TRUE( report.ended );
    }

    /// Removes every point of the corner's mesh.
    void empty_corner( BRep& model, const uuid& id )
    {
        BRepBuilder builder{ model };
        const auto& mesh = model.corner( id ).mesh();
        // A mask that is all true deletes every vertex; old2new maps each old index to its new
        // one.
        const auto old2new = builder.corner_mesh_builder( id )->delete_vertices(
            std::vector< bool >( mesh.nb_vertices(), true ) );
        // The unique vertices are updated with the same map, so no unique vertex stays tied to a
        // deleted corner vertex.
        builder.update_unique_vertices(
            model.corner( id ).component_id(), old2new );
    }

    // Corners 1 and 3 fail; the caller gets corner 1's failure and every
    // other corner is still copied, whatever the number of threads.
    TEST( RemeshCorners, first_failure_in_corner_order_wins )
    {
        const ConstantMetric3D metric{ 1 };
        struct Case
        {
            std::string name;
            // Each case breaks a corner either in the background or in the context's output
            // mapping, and builds the expected message from the uuid of the first broken corner.
            std::function< void( BRep&, BRepData&, const uuid& ) > break_corner;
            std::function< std::string( const uuid& ) > expected;
        };
        const std::vector< Case > cases{
            { "corner without point",
                []( BRep& background, BRepData&, const uuid& id ) {
                    empty_corner( background, id );
                },
                []( const uuid& id ) {
                    return "lumbra: [remesh_corners] Corner " + id.string()
                           + " has no point";
                } },
            { "corner without twin",
                []( BRep&, BRepData& data, const uuid& id ) {
                    // With its entry erased from the output mapping the corner has no twin, and
                    // the lookup fails with the hash map's at() out_of_range exception.
                    data.output_mapping()
                        .at( ComponentType{ "Corner" } )
                        .erase_in( id );
                },
                []( const uuid& ) {
                    return std::string{ "out_of_range: " }
                           + "absl::container_internal::raw_hash_map<>::at";
                } },
        };
        test::for_each_case_and_thread_count( cases, [&]( const Case& test ) {
            auto background = test::make_cube_brep( 1, false );
            BRep output;
            BRepData data{ background, output, metric };
            // broken[0] is corner 1, so the expected failure is corner 1's even when corner 3
            // fails first on another thread.
            const std::vector< uuid > broken{ background.corners()[1].id(),
                background.corners()[3].id() };
            for( const auto& id : broken )
            {
                test.break_corner( background, data, id );
            }
            EXPECT_EQ( test::failure_of( [&] { remesh_corners( data ); } ),
                test.expected( broken[0] ) );
            index_t k{ 0 };
            for( const auto& corner : background.corners() )
            {
                // For k = 2 the expected unique vertex is 2, not 1, so a broken corner keeps its
                // place in the numbering and the others are numbered by position.
                if( k != 1 && k != 3 )
                {
                    const auto& twin = output.corner(
                        data.output_id( corner.component_id() ) );
                    EXPECT_EQ( twin.mesh().nb_vertices(), 1u ) << k;
                    EXPECT_EQ(
                        output.unique_vertex( { twin.component_id(), 0 } ), k );
                }
                k++;
            }
        } );
    }
} // namespace
