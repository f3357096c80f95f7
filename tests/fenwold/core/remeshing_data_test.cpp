/*
 * Tests RemeshingData for BRep and Section models. Constructing it with a background model, an
 * output model and a metric splits the background's over-long triangles in place. It then fills
 * the output with one twin per background component: every twin mesh is empty on a whole run, and
 * on a local run only the twins of listed components are emptied. Helpers record component ids,
 * vertex and polygon counts and surface areas before construction, so each test can compare them
 * afterwards. Other tests cover progress reports, out_of_range errors from id lookups and missing
 * list keys, and which exception escapes when the copy and split jobs both fail.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/mesh/tetrahedral_solid.hpp>
#include <lumbra/model/brep_builder.hpp>
#include <lumbra/model/section_builder.hpp>
#include <task/async/thread_limit.hpp>

#include <fenwold/core/remeshing_data.hpp>
#include <fenwold/metric/constant_metric.hpp>

#include <support/fixtures.hpp>
#include <support/model_validator.hpp>

#include "core_test_helpers.hpp"

namespace
{
    using namespace morvel;
    using BRepData = RemeshingData< BRep, BRepGeometricModifier >;
    using SectionData = RemeshingData< Section, SectionGeometricModifier >;

    // Type names used to build ComponentIDs and to dispatch in nb_mesh_vertices; they are compared
    // by equality with the types the models report, so they must match those names exactly.
    const ComponentType CORNER{ "Corner" };
    const ComponentType LINE{ "Line" };
    const ComponentType SURFACE{ "Surface" };
    const ComponentType BLOCK{ "Block" };

    // Collects ids in a fixed order: corners, lines, surfaces, then blocks for BRep only. Callers
    // compare only the sizes of these lists or loop over them, so the order matters just for trace
    // output.
    template < typename Model >
    std::vector< ComponentID > component_ids( const Model& model )
    {
        std::vector< ComponentID > ids;
        for( const auto& corner : model.corners() )
        {
            ids.push_back( corner.component_id() );
        }
        for( const auto& line : model.lines() )
        {
            ids.push_back( line.component_id() );
        }
        for( const auto& surface : model.surfaces() )
        {
            ids.push_back( surface.component_id() );
        }
        // The branch is discarded for every model but BRep, so a model without blocks() still
        // compiles here.
        if constexpr( std::is_same_v< Model, BRep > )
        {
            for( const auto& block : model.blocks() )
            {
                ids.push_back( block.component_id() );
            }
        }
        return ids;
    }

    /// Number of vertices of the component's mesh.
    template < typename Model >
    index_t nb_mesh_vertices( const Model& model, const ComponentID& id )
    {
        // Dispatches on the type: for a BRep any type other than corner, line or surface is read
        // as a block, and for a Section it falls through to the failure below.
        const auto& type = id.type();
        if( type == CORNER )
        {
            return model.corner( id.id() ).mesh().nb_vertices();
        }
        if( type == LINE )
        {
            return model.line( id.id() ).mesh().nb_vertices();
        }
        if( type == SURFACE )
        {
            return model.surface( id.id() ).mesh().nb_vertices();
        }
        if constexpr( std::is_same_v< Model, BRep > )
        {
            return model.block( id.id() ).mesh().nb_vertices();
        }
        // Records a non-fatal failure and returns NO_ID, so the caller's comparison fails as well
        // instead of passing silently.
        ADD_FAILURE() << "unexpected type " << type.get();
        return NO_ID;
    }

    // Keyed by surface uuid and taken before a run, so check_whole_run can look up each surface's
    // area again after the split has rebuilt its mesh.
    template < typename Model >
    absl::flat_hash_map< uuid, double > surface_areas( const Model& model )
    {
        absl::flat_hash_map< uuid, double > areas;
        for( const auto& surface : model.surfaces() )
        {
            areas.emplace( surface.id(), test::active_area( surface.mesh() ) );
        }
        return areas;
    }

    // Growth of this count after construction is how the tests tell that splitting happened at
    // all.
    template < typename Model >
    index_t total_polygons( const Model& model )
    {
        index_t count{ 0 };
        for( const auto& surface : model.surfaces() )
        {
            count += surface.mesh().nb_polygons();
        }
        return count;
    }

    /// Every background component has one output twin of its type, the
    /// mapping goes both ways, and twins have as many relationships.
    template < typename Model, typename Data >
    void expect_mapping_complete( const Model& background, const Data& data )
    {
        // Walks the background's ids and looks up each twin in the output, then maps it back. A
        // twin of the wrong type or a one-way mapping fails under the trace of that id.
        const auto& output = data.output();
        for( const auto& id : component_ids( background ) )
        {
            SCOPED_TRACE( id.string() );
            const auto& twin = data.output_id( id );
            EXPECT_EQ( output.component_type( twin ), id.type() );
            EXPECT_EQ( data.from_output_id( { id.type(), twin } ), id.id() );
            EXPECT_EQ( output.nb_boundaries( twin ),
                background.nb_boundaries( id.id() ) );
            EXPECT_EQ( output.nb_incidences( twin ),
                background.nb_incidences( id.id() ) );
            EXPECT_EQ( output.nb_internals( twin ),
                background.nb_internals( id.id() ) );
            EXPECT_EQ( output.nb_embeddings( twin ),
                background.nb_embeddings( id.id() ) );
        }
        // from_output_id sends each twin back to its own source, so the twins are distinct; equal
        // counts then leave no output component without a source.
        EXPECT_EQ( component_ids( output ).size(),
            component_ids( background ).size() );
    }

    /// After a whole-model run: areas kept, every triangle short enough,
    /// the background still valid, the output an empty twin of it.
    template < typename Model, typename Data >
    void check_whole_run(
        Model& background, const Metric< Data::dimension >& metric )
    {
        // Both are taken before Data is built, because the constructor splits the background in
        // place.
        const auto areas = surface_areas( background );
        const auto nb_polygons = total_polygons( background );
        Model output;
        const Data data{ background, output, metric };
        // Strictly greater, so every case passed here must hold at least one edge the metric calls
        // too long.
        EXPECT_GT( total_polygons( background ), nb_polygons );
        for( const auto& surface : background.surfaces() )
        {
            // The reference cast throws std::bad_cast if a surface is not a triangulated mesh,
            // which ends the test with an exception rather than a failed expectation.
            const auto& mesh =
                dynamic_cast< const TriangulatedSurface< Data::dimension >& >(
                    surface.mesh() );
            // The tolerance is relative: a surface of area 2 may drift by at most 2e-9.
            EXPECT_NEAR( test::active_area( mesh ), areas.at( surface.id() ),
                1e-9 * areas.at( surface.id() ) );
            // An empty string means the helper found no triangle too long for the metric.
            EXPECT_EQ( test::too_long_triangle( mesh, metric ), "" );
        }
        EXPECT_MODEL_VALID( background );
        expect_mapping_complete( background, data );
        // After a whole run the output twins exist with their relationships but hold no mesh
        // vertices and no unique vertices.
        for( const auto& id : component_ids( output ) )
        {
            EXPECT_EQ( nb_mesh_vertices( output, id ), 0u ) << id.string();
        }
        EXPECT_EQ( output.nb_unique_vertices(), 0u );
        // Address equality shows that Data keeps references to the metric and background it was
        // given rather than copies.
        EXPECT_EQ( &data.metric(), &metric );
        EXPECT_EQ( &data.background(), &background );
    }

    TEST( RemeshingData, whole_run_presplits_and_copies_brep )
    {
        const auto metric = test::linear_metric< 3 >( 0.06, 0.1 );
        struct Case
        {
            std::string name;
            std::function< BRep() > make;
        };
        // Each case holds a factory, not a model, so every case starts from a fresh background;
        // the run would otherwise find an already split one.
        const std::vector< Case > cases{
            { "cube", [] { return test::make_cube_brep( 2, false ); } },
            { "two blocks with tetrahedra",
                [] { return test::make_two_blocks_brep( 1, true ); } },
            { "internal line",
                [] { return test::make_internal_line_brep( 1 ); } },
        };
        for( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            auto background = test.make();
            // The explicit template arguments tie the model to its RemeshingData specialization;
            // Data::dimension then picks the metric and triangle types.
            check_whole_run< BRep, BRepData >( background, metric );
        }
    }

    TEST( RemeshingData, whole_run_presplits_and_copies_section )
    {
        const auto metric = test::linear_metric< 2 >( 0.03, 0.05 );
        struct Case
        {
            std::string name;
            std::function< Section() > make;
        };
        const std::vector< Case > cases{
            { "split square",
                [] { return test::make_split_square_section( 2 ); } },
            { "circle inclusion",
                [] { return test::make_circle_inclusion_section( 1 ); } },
            { "thin triangles",
                [] {
                    return test::make_square_section(
                        test::SquarePattern::thin, 1 );
                } },
        };
        for( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            auto background = test.make();
            check_whole_run< Section, SectionData >( background, metric );
        }
    }

    TEST( RemeshingData, whole_run_progress_counts_every_record )
    {
        auto background = test::make_cube_brep( 1, false );
        const ConstantMetric3D metric{ 0.1 };
        // The recorder is created before the run so it sees every progress message the
        // construction sends.
        test::ProgressRecorder progress;
        BRep output;
        {
            const BRepData data{ background, output, metric };
        }
        const auto report = progress.report( "Model split" );
        EXPECT_TRUE( report.ended );
        EXPECT_EQ( report.started_steps, 0u );
        EXPECT_GT( report.nb_steps, 0u );
        // Current equal to the step count means every step announced for the "Model split" stage
        // was reported done.
        EXPECT_EQ( report.current, report.nb_steps );
    }

    TEST( RemeshingData, short_enough_background_is_left_as_is )
    {
        auto background = test::make_cube_brep( 2, true );
        const auto nb_polygons = total_polygons( background );
        // With a constant metric of 1 no edge of this cube is split, yet the full mapping is still
        // built.
        const ConstantMetric3D metric{ 1 };
        BRep output;
        const BRepData data{ background, output, metric };
        EXPECT_EQ( total_polygons( background ), nb_polygons );
        expect_mapping_complete( background, data );
    }

    TEST( RemeshingData, id_lookups_fail_out_of_range )
    {
        auto background = test::make_split_square_section( 1 );
        Section output;
        const ConstantMetric2D metric{ 10 };
        // Not const here, unlike the other tests, so that output_mapping() can be moved from at
        // the end.
        SectionData data{ background, output, metric };
        const auto surface = background.surfaces()[0].component_id();
        const auto twin = data.output_id( surface );
        // Each lookup passes an id the mapping does not hold: a type the section lacks, a default
        // uuid, a surface uuid under the line type, an output twin passed as a background id, the
        // twin under another type, and a background id passed to the reverse lookup.
        const std::vector< std::function< void() > > lookups{
            [&] {
                (void)data.output_id( { BLOCK, surface.id() } );
            },
            [&] {
                (void)data.output_id( { SURFACE, uuid{} } );
            },
            [&] {
                (void)data.output_id( { LINE, surface.id() } );
            },
            [&] {
                (void)data.output_id( { SURFACE, twin } );
            },
            [&] {
                (void)data.from_output_id( { BLOCK, twin } );
            },
            [&] { (void)data.from_output_id( surface ); },
        };
        for( const auto& lookup : lookups )
        {
            EXPECT_THROW( lookup(), std::out_of_range );
        }
        // The moved mapping still answers in2out for the surface, while data's own lookups for the
        // same ids now throw out_of_range.
        const auto moved = std::move( data.output_mapping() );
        EXPECT_EQ( moved.at( SURFACE ).in2out( surface.id() ), twin );
        EXPECT_THROW( (void)data.output_id( surface ), std::out_of_range );
        EXPECT_THROW(
            (void)data.from_output_id( { SURFACE, twin } ), std::out_of_range );
    }

    /// A polygonal surface (a quad): the splitter cannot read it.
    void add_polygonal_surface( BRep& model )
    {
        // The quad sits at z = 5 and touches no other component; the model only needs a surface
        // mesh that is not triangulated.
        BRepBuilder builder{ model };
        // A polygonal mesh makes the splitter's cast to a triangulated surface throw
        // std::bad_cast, whose text the cases expect.
        const auto id = builder.add_surface( SurfaceMeshType::polygonal );
        auto mesh = builder.surface_mesh_builder( id );
        mesh->create_point( Point3D{ { 0, 0, 5 } } );
        mesh->create_point( Point3D{ { 1, 0, 5 } } );
        mesh->create_point( Point3D{ { 1, 1, 5 } } );
        mesh->create_point( Point3D{ { 0, 1, 5 } } );
        const std::array< index_t, 4 > quad{ 0, 1, 2, 3 };
        mesh->create_polygon( quad );
    }

    // The copy job fails when the output is the background itself; the
    // split job fails on a polygonal surface or a metric that throws. When
    // both fail, the split job's exception wins, however many threads run.
    TEST( RemeshingData, split_job_exception_wins_over_copy_job )
    {
        const ConstantMetric3D large{ 10 };
        const auto throwing = test::throwing_metric< 3 >();
        struct Case
        {
            std::string name;
            bool copy_fails;
            bool polygonal;
            const Metric3D& metric;
            std::string expected;
        };
        // Expected text when the builder is asked to copy a model into itself.
        const std::string copy_failure =
            "lumbra: [BRepBuilder::copy_components] Cannot copy a model into "
            "itself";
        const std::vector< Case > cases{
            { "copy fails", true, false, large, copy_failure },
            { "metric throws", false, false, throwing,
                "lumbra: [ThrowingMetric] No value" },
            { "both fail, metric throws", true, false, throwing,
                "lumbra: [ThrowingMetric] No value" },
            { "both fail, polygonal surface", true, true, large, "bad_cast" },
            { "polygonal surface", false, true, large, "bad_cast" },
        };
        // The helper runs the lambda once for each case under each thread count it tries, so the
        // winning exception must not depend on scheduling.
        test::for_each_case_and_thread_count( cases, []( const Case& test ) {
            auto background = test::make_cube_brep( 1, false );
            if( test.polygonal )
            {
                add_polygonal_surface( background );
            }
            BRep other;
            // Passing the background as its own output is what makes the copy job fail.
            auto& output = test.copy_fails ? background : other;
            // failure_of turns whatever escapes the construction into text, so the case's expected
            // message is compared directly.
            EXPECT_EQ( test::failure_of( [&] {
                const BRepData data{ background, output, test.metric };
            } ),
                test.expected );
        } );
    }

    /// The two-block BRep and the components its local runs list: the
    /// shared surface, one of its lines, the first block.
    struct LocalRun
    {
        // Picks the surface shared by the two blocks, the first line bounding it and the first
        // block. It also records every mesh's vertex count and the total polygon count before any
        // run changes the background.
        LocalRun() : background( test::make_two_blocks_brep( 1, true ) )
        {
            const auto shared = test::shared_surface( background );
            surface = background.surface( shared ).component_id();
            line = background.boundaries( background.surface( shared ) )[0]
                       .component_id();
            block = background.blocks()[0].component_id();
            for( const auto& id : component_ids( background ) )
            {
                nb_vertices.emplace(
                    id.id(), nb_mesh_vertices( background, id ) );
            }
            nb_polygons = total_polygons( background );
        }

        BRep background;
        // Placeholder ids with a default uuid; the constructor overwrites all three.
        ComponentID surface{ SURFACE, uuid{} };
        ComponentID line{ LINE, uuid{} };
        ComponentID block{ BLOCK, uuid{} };
        absl::flat_hash_map< uuid, index_t > nb_vertices;
        index_t nb_polygons{ 0 };
    };

    TEST( RemeshingData, local_run_empties_listed_output_meshes )
    {
        LocalRun run;
        const auto metric = test::linear_metric< 3 >( 0.05, 0.05 );
        // The "Other" key with a default uuid is not a model component type; the run still
        // completes, so extra keys are not read.
        const ComponentsToRemesh components{ { SURFACE, { run.surface.id() } },
            { LINE, { run.line.id() } }, { BLOCK, { run.block.id() } },
            { ComponentType{ "Other" }, { uuid{} } } };
        BRep output;
        const BRepData data{ run.background, output, metric, components };

        expect_mapping_complete( run.background, data );
        // Compared with a freshly built model because run.background has by now been split.
        EXPECT_EQ( output.nb_unique_vertices(),
            test::make_two_blocks_brep( 1, true ).nb_unique_vertices() );
        for( const auto& id : component_ids( run.background ) )
        {
            SCOPED_TRACE( id.string() );
            const ComponentID twin{ id.type(), data.output_id( id ) };
            const bool listed =
                id == run.surface || id == run.line || id == run.block;
            // Twins of listed components are emptied, while every other twin keeps the vertex
            // count its source had before the run.
            EXPECT_EQ( nb_mesh_vertices( output, twin ),
                listed ? 0 : run.nb_vertices.at( id.id() ) );
        }
        // Emptied twins keep their mesh kinds, triangulated surface and tetrahedral solid, so they
        // can be refilled later.
        EXPECT_NO_THROW( (void)dynamic_cast< const TriangulatedSurface3D& >(
            output.surface( data.output_id( run.surface ) ).mesh() ) );
        EXPECT_NO_THROW( (void)dynamic_cast< const TetrahedralSolid3D& >(
            output.block( data.output_id( run.block ) ).mesh() ) );

        const auto& split = dynamic_cast< const TriangulatedSurface3D& >(
            run.background.surface( run.surface.id() ).mesh() );
        // The listed surface was split in the background, and no triangle in it is left too long.
        EXPECT_GT( split.nb_polygons(), 4u );
        EXPECT_EQ( test::too_long_triangle( split, metric ), "" );
        EXPECT_MODEL_VALID( run.background );
    }

    TEST( RemeshingData, local_run_with_empty_lists_copies_everything )
    {
        LocalRun run;
        const ConstantMetric3D metric{ 0.01 };
        // Keys with empty lists select nothing: nothing is split, and every output mesh is a full
        // copy of its source.
        const ComponentsToRemesh components{ { SURFACE, {} }, { LINE, {} },
            { BLOCK, {} } };
        BRep output;
        const BRepData data{ run.background, output, metric, components };
        EXPECT_EQ( total_polygons( run.background ), run.nb_polygons );
        for( const auto& id : component_ids( run.background ) )
        {
            const ComponentID twin{ id.type(), data.output_id( id ) };
            EXPECT_EQ( nb_mesh_vertices( output, twin ),
                run.nb_vertices.at( id.id() ) );
        }
        EXPECT_EQ(
            output.nb_unique_vertices(), run.background.nb_unique_vertices() );
        EXPECT_EQ( total_polygons( output ), run.nb_polygons );
        EXPECT_MODEL_VALID( output );
    }

    TEST( RemeshingData, local_run_missing_keys_fail_out_of_range )
    {
        const ConstantMetric3D metric{ 0.2 };
        // Text produced when absl's flat_hash_map::at misses a key.
        const std::string at_failure =
            "out_of_range: absl::container_internal::raw_hash_map<>::at";
        struct Case
        {
            std::string name;
            std::function< ComponentsToRemesh( const LocalRun& ) > components;
            bool background_split;
        };
        // background_split records how far the run got before failing. The Surface key is read
        // before any split, while the Line and Block keys, and the twin of a listed line, are read
        // only after the split has run.
        const std::vector< Case > cases{
            { "no Surface key",
                []( const LocalRun& run ) {
                    // The Block key is present with an empty list, so only the missing Surface key
                    // makes this case fail.
                    return ComponentsToRemesh{ { LINE, { run.line.id() } },
                        { BLOCK, {} } };
                },
                false },
            { "no Line key",
                []( const LocalRun& run ) {
                    return ComponentsToRemesh{
                        { SURFACE, { run.surface.id() } }, { BLOCK, {} }
                    };
                },
                true },
            { "no Block key",
                []( const LocalRun& run ) {
                    return ComponentsToRemesh{
                        { SURFACE, { run.surface.id() } }, { LINE, {} }
                    };
                },
                true },
            { "listed line without twin",
                []( const LocalRun& run ) {
                    // The default uuid matches no line, so looking up its twin misses after the
                    // background is already split.
                    return ComponentsToRemesh{ { SURFACE,
                                                   { run.surface.id() } },
                        { LINE, { uuid{} } }, { BLOCK, {} } };
                },
                true },
        };
        for( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            LocalRun run;
            const auto components = test.components( run );
            BRep output;
            EXPECT_EQ( test::failure_of( [&] {
                const BRepData data{ run.background, output, metric,
                    components };
            } ),
                at_failure );
            // Checks that the background grew exactly in the cases that fail after the split.
            EXPECT_EQ( total_polygons( run.background ) > run.nb_polygons,
                test.background_split );
        }
    }

    TEST( RemeshingData, section_local_run_ignores_block_key )
    {
        // Both passes must give the same result: an emptied surface twin and a valid background,
        // whether or not a Block key is present.
        for( const bool with_block : { false, true } )
        {
            auto background = test::make_split_square_section( 1 );
            const auto surface = background.surfaces()[0].component_id();
            ComponentsToRemesh components{ { SURFACE, { surface.id() } },
                { LINE, {} } };
            if( with_block )
            {
                // The Block key lists a default uuid that names no component; a Section run never
                // reads the key, so it does not fail.
                components.emplace( BLOCK, std::vector< uuid >{ uuid{} } );
            }
            const ConstantMetric2D metric{ 0.1 };
            Section output;
            const SectionData data{ background, output, metric, components };
            EXPECT_EQ( output.surface( data.output_id( surface ) )
                           .mesh()
                           .nb_vertices(),
                0u );
            EXPECT_MODEL_VALID( background );
        }
    }
} // namespace
