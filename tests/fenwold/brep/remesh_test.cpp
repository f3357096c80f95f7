#include <array>
#include <cstddef>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/model/brep.hpp>

#include <fenwold/brep/internal/pipeline.hpp>
#include <fenwold/brep/remesh.hpp>
#include <fenwold/core/element_count.hpp>
#include <fenwold/core/remeshing_data.hpp>
#include <fenwold/metric/constant_metric.hpp>

#include "../../support/fixtures.hpp"
#include "../../support/model_building.hpp"
#include "../../support/model_validator.hpp"
#include "../../support/planar_layout.hpp"
#include "cad_face.hpp"
#include "driver_test_helpers.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;
    using detail::BRepRemeshOptions;

    constexpr index_t RESOLUTION = 2;
    // The fixtures' edge length: the line stage keeps every line vertex,
    // which the copying surface stage needs.
    constexpr double EDGE = 1. / RESOLUTION;

    struct Fixture
    {
        std::string name;
        std::function< BRep() > make;
    };

    std::vector< Fixture > fixtures()
    {
        return { { "cube", [] { return make_cube_brep( RESOLUTION, false ); } },
            { "two blocks",
                [] { return make_two_blocks_brep( RESOLUTION, false ); } } };
    }

    struct Options
    {
        std::string name;
        BRepRemeshOptions options;
    };

    std::vector< Options > option_sets()
    {
        std::vector< Options > sets{ { "none", {} } };
        const auto alone = [&]( std::string name,
                               bool BRepRemeshOptions::*field ) {
            BRepRemeshOptions options;
            options.*field = true;
            sets.push_back( { std::move( name ), options } );
        };
        alone( "repair_lines", &BRepRemeshOptions::repair_lines );
        alone( "relax_lines", &BRepRemeshOptions::relax_lines );
        alone( "repair_surfaces", &BRepRemeshOptions::repair_surfaces );
        alone( "relax_surfaces", &BRepRemeshOptions::relax_surfaces );
        alone( "mesh_blocks", &BRepRemeshOptions::mesh_blocks );
        sets.push_back( { "all", { true, true, true, true, true } } );
        return sets;
    }

    // The stage titles a run must show, in order ("Model split" is the run
    // context's own pre-splitting).
    std::vector< std::string > expected_titles(
        const BRepRemeshOptions& options )
    {
        std::vector< std::string > titles{ "Model split", "Remeshing Corners",
            "Remeshing Lines" };
        if( options.repair_lines )
        {
            titles.emplace_back( "Repairing line intersections" );
        }
        titles.emplace_back( "Remeshing Surfaces" );
        titles.emplace_back( "Post-process Surfaces" );
        if( options.repair_surfaces )
        {
            titles.emplace_back( "Repairing surface intersections" );
        }
        if( options.relax_lines )
        {
            titles.emplace_back( "Relaxing Lines" );
        }
        if( options.relax_surfaces )
        {
            titles.emplace_back( "Relaxing Surfaces" );
        }
        return titles;
    }

    index_t nb_tetrahedra( const BRep& model )
    {
        index_t count = 0;
        for( const auto& block : model.blocks() )
        {
            count += block.mesh().nb_polyhedra();
        }
        return count;
    }

    // Every component of the input has one twin in the output, found both
    // ways through the mapping.
    void expect_mapping_round_trips(
        const BRep& input, const BRep& output, const ModelMapping& mapping )
    {
        const auto check = [&]( const auto& range, const ComponentType& type,
                               index_t nb_output ) {
            SCOPED_TRACE( type.get() );
            ASSERT_TRUE( mapping.has_mapping_type( type ) );
            const auto& map = mapping.at( type );
            EXPECT_EQ( map.size(), nb_output );
            for( const auto& component : range )
            {
                const auto& twin = map.in2out( component.id() );
                EXPECT_EQ( output.component_type( twin ), type );
                EXPECT_EQ( map.out2in( twin ), component.id() );
            }
        };
        check(
            input.corners(), ComponentType{ "Corner" }, output.nb_corners() );
        check( input.lines(), ComponentType{ "Line" }, output.nb_lines() );
        check( input.surfaces(), ComponentType{ "Surface" },
            output.nb_surfaces() );
        check( input.blocks(), ComponentType{ "Block" }, output.nb_blocks() );
        EXPECT_EQ( input.nb_corners(), output.nb_corners() );
        EXPECT_EQ( input.nb_lines(), output.nb_lines() );
        EXPECT_EQ( input.nb_surfaces(), output.nb_surfaces() );
        EXPECT_EQ( input.nb_blocks(), output.nb_blocks() );
    }

    // Each option switches its own stage on, at its fixed place in the run,
    // whatever the field order; the post-process always runs. The output is
    // a valid model with its mapping, blocks get tetrahedra only under
    // mesh_blocks.
    TEST( Remesh, OptionsRunTheirStagesInOrder )
    {
        const ConstantMetric< 3 > metric{ EDGE };
        for( const auto& fixture : fixtures() )
        {
            for( const auto& set : option_sets() )
            {
                SCOPED_TRACE( fixture.name + ", options " + set.name );
                auto model = fixture.make();
                const auto input = copy_of( model );
                ProgressRecorder recorder;
                auto [output, mapping] = detail::run_remesh(
                    model, metric, set.options, copy_surface_stage() );
                EXPECT_EQ(
                    stage_titles( recorder ), expected_titles( set.options ) );
                EXPECT_TRUE( remeshed_model_is_valid( input, output ) );
                EXPECT_MODEL_VALID( model );
                EXPECT_TRUE( surface_areas_kept(
                    model, output, surface_twins( model, mapping ), 0. ) );
                expect_mapping_round_trips( model, output, mapping );
                EXPECT_EQ(
                    nb_tetrahedra( output ) > 0, set.options.mesh_blocks );
                for( const auto& surface : output.surfaces() )
                {
                    EXPECT_GT( surface.mesh().nb_polygons(), 0u );
                }
            }
        }
    }

    index_t nb_triangles( const BRep& model )
    {
        index_t count = 0;
        for( const auto& surface : model.surfaces() )
        {
            count += surface.mesh().nb_polygons();
        }
        return count;
    }

    // No stage catches: a metric that stops answering part-way makes the
    // call throw its exception unchanged, and the caller's model keeps the
    // edits made so far and stays valid (inactive elements aside). The
    // limits fall in the run context's splitting, at the start of the line
    // stage, and (with the real surface stage) half-way and late in a full
    // run.
    // The front once cut across the line inside the square at these sizes,
    // leaving line edges that no triangle of the surface has.
    TEST( Remesh, LineInsideASurfaceStaysMadeOfSurfaceEdges )
    {
        for( const double size : { 0.02, 0.03, 0.065, 0.07, 0.135 } )
        {
            SCOPED_TRACE( "size " + std::to_string( size ) );
            auto model = make_internal_line_brep( 1 );
            const auto input = copy_of( model );
            const auto [output, mapping] =
                remesh( model, ConstantMetric3D{ size } );
            const auto& line = output.line( internal_line( output ) );
            EXPECT_EQ( output.embedding_surfaces( line ).size(), 1u );
            EXPECT_GT( line.mesh().nb_edges(), 1u );
            EXPECT_TRUE( remeshed_model_is_valid( input, output ) );
        }
    }

    // A flat surface touching itself at a corner: a square-ish box with a
    // triangular hole, or a triangle of its own, whose apex touches the
    // box's top. The points its lines get near that corner are points of
    // the box's surface, and relaxing beside it keeps its fans tied.
    TEST( Remesh, SurfaceTouchingItselfAtACornerKeepsItsLines )
    {
        for( const bool hole : { true, false } )
        {
            for( const double size : { 1. / 20, 1. / 60, 1. / 100 } )
            {
                SCOPED_TRACE( std::string{ hole ? "hole" : "inclusion" }
                              + " at size " + std::to_string( size ) );
                auto layout = test::apex_on_top();
                if( hole )
                {
                    layout.surfaces.pop_back();
                }
                auto model = test::make_planar_brep( layout, 1. / 8 );
                ASSERT_MODEL_VALID( model );
                const auto [output, mapping] =
                    remesh( model, ConstantMetric3D{ size } );
                EXPECT_MODEL_VALID( output );
            }
        }
    }

    /// The face of cad_face.hpp: 4 corners, its 4 sides as lines bounding
    /// one surface, no block.
    BRep make_cad_face_brep()
    {
        // Corners 0 to 3 at points 0, 10, 20 and 21.
        const std::array< index_t, 4 > corners{ 0, 10, 20, 21 };
        const auto side = []( std::span< const unsigned > points,
                              std::vector< index_t > corner_pair ) {
            return test::PieceLine{ false, std::move( corner_pair ),
                { points.begin(), points.end() } };
        };
        const std::array< test::PieceLine, 4 > lines{ {
            side( test::CAD_FACE_SIDE_0, { 0, 1 } ),
            side( test::CAD_FACE_SIDE_1, { 1, 2 } ),
            side( test::CAD_FACE_SIDE_2, { 3, 2 } ),
            side( test::CAD_FACE_SIDE_3, { 0, 3 } ),
        } };
        test::PieceSurface surface{ { 0, 1, 2, 3 }, {}, {} };
        for( const auto& triangle : test::CAD_FACE_TRIANGLES )
        {
            surface.triangles.push_back(
                { triangle[0], triangle[1], triangle[2] } );
        }
        return test::make_model_piece( test::CAD_FACE_POINTS, corners, lines,
            std::span{ &surface, 1 }, test::PieceVertices::every_point );
    }

    // A flat face meshed unevenly by a CAD mesher: at this size the front
    // leaves regions whose border runs straight through points it placed
    // on one lattice, and the flattened tier once joined three of them in
    // a line. The stages before block meshing leave no flat triangle.
    TEST( Remesh, FlatTriangleOfTheFlattenedTierIsNotKept )
    {
        auto model = make_cad_face_brep();
        ASSERT_MODEL_VALID( model );
        BRepRemeshOptions options;
        options.repair_lines = true;
        options.repair_surfaces = true;
        const auto [output, mapping] =
            detail::remesh( model, ConstantMetric3D{ 0.04 }, options );
        EXPECT_MODEL_VALID( output );
    }

    TEST( Remesh, FailureLeavesTheModelEdited )
    {
        // Small enough for the run context to split the fixture's
        // triangles, so the model is edited from the start.
        constexpr double size = 0.2;
        constexpr auto unlimited = std::numeric_limits< std::size_t >::max();
        const BRepRemeshOptions all{ true, true, true, true, true };
        std::size_t context_calls = 0;
        {
            auto model = make_two_blocks_brep( RESOLUTION, false );
            CountingMetric metric{ size, unlimited };
            BRep output;
            {
                // The driver checks the element counts first.
                check_element_counts( model, metric, "[remesh]" );
                detail::BRepRemeshingData data{ model, output, metric };
            }
            context_calls = metric.calls();
        }
        std::size_t run_calls = 0;
        {
            auto model = make_two_blocks_brep( RESOLUTION, false );
            CountingMetric metric{ size, unlimited };
            const auto result = detail::run_remesh(
                model, metric, all, detail::surface_remeshing_stage() );
            run_calls = metric.calls();
        }
        ASSERT_GT( context_calls, 0u );
        ASSERT_GT( run_calls, context_calls + 1 );
        struct Case
        {
            std::size_t limit;
            detail::SurfaceStage stage;
        };
        const std::vector< Case > cases{
            { context_calls / 2, copy_surface_stage() },
            { context_calls + 1, copy_surface_stage() },
            { run_calls / 2, detail::surface_remeshing_stage() },
            { run_calls * 9 / 10, detail::surface_remeshing_stage() },
        };
        const auto reference_triangles =
            nb_triangles( make_two_blocks_brep( RESOLUTION, false ) );
        for( const auto& test : cases )
        {
            SCOPED_TRACE( "limit " + std::to_string( test.limit ) + " of "
                          + std::to_string( run_calls ) );
            auto model = make_two_blocks_brep( RESOLUTION, false );
            CountingMetric metric{ size, test.limit };
            std::string message;
            try
            {
                const auto result =
                    detail::run_remesh( model, metric, all, test.stage );
                FAIL() << "no exception";
            }
            catch( const LumbraException& error )
            {
                message = error.what();
            }
            EXPECT_EQ( message, "[CountingMetric] No more answers" );
            EXPECT_MODEL_VALID( model );
            EXPECT_GT( nb_triangles( model ), reference_triangles );
        }
    }

    // Sizes under the floor, and sizes that ask a surface for more elements
    // than 32-bit indices hold (a unit face: 1 / size^2), are refused with
    // the model untouched.
    TEST( Remesh, RefusesSizesItCannotHonourBeforeAnyEdit )
    {
        for( const auto& test : size_refusals( "[remesh]" ) )
        {
            SCOPED_TRACE( test.size );
            auto model = make_two_blocks_brep( RESOLUTION, false );
            const auto triangles = nb_triangles( model );
            const auto surface = model.surfaces()[0].id().string();
            const ConstantMetric3D metric{ test.size };
            const auto failure =
                failure_of( [&] { (void)remesh( model, metric ); } );
            EXPECT_EQ( failure.rfind( test.start, 0 ), 0u ) << failure;
            EXPECT_TRUE( failure.ends_with( surface + test.end ) ) << failure;
            EXPECT_EQ( nb_triangles( model ), triangles );
            EXPECT_MODEL_VALID( model );
        }
    }
} // namespace
