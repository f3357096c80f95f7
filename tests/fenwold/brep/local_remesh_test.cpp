/*
 * Tests local remeshing on a model of two blocks. Each case picks blocks, and `taken` works out
 * which surfaces and lines that choice owns. The run goes through detail::run_local_remesh with
 * either the real surface stage, wrapped so it records the surfaces it is given, or a copy stage.
 * The results are checked through the Block, Surface and Line mappings: stage step counts, which
 * blocks get tetrahedra, and meshes that must not change. Snapshots taken before the run are
 * matched by position, so they rely on model.surfaces() and model.lines() iterating in the same
 * order each time.
 */
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/mesh/edged_curve.hpp>
#include <lumbra/model/brep.hpp>

#include <fenwold/brep/internal/pipeline.hpp>
#include <fenwold/brep/local_remesh.hpp>
#include <fenwold/metric/constant_metric.hpp>

#include "../../support/fixtures.hpp"
#include "../../support/model_validator.hpp"
#include "driver_test_helpers.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;
    using Blocks = std::vector< std::reference_wrapper< const Block3D > >;

    // Sets both the fixture's resolution and the metric: a constant size of 1 / 2 = 0.5.
    constexpr index_t BLOCK_RESOLUTION = 2;

    // Vertex points in index order, so two lines compare equal only with the same count, order and
    // coordinates.
    std::vector< Point3D > line_points( const Line3D& line )
    {
        std::vector< Point3D > points;
        const auto& mesh = line.mesh();
        for( index_t v = 0; v < mesh.nb_vertices(); v++ )
        {
            points.push_back( mesh.point( v ) );
        }
        return points;
    }

    // Takes the vector by value and leaves the caller's vector alone; comparing sorted vectors
    // checks two id lists as multisets, so a duplicate still makes them differ.
    std::vector< uuid > sorted( std::vector< uuid > ids )
    {
        std::sort( ids.begin(), ids.end() );
        return ids;
    }

    // Which components a choice of blocks takes, in the two-block model.
    struct Expected
    {
        std::vector< uuid > surfaces;
        std::vector< uuid > lines;
    };

    // A surface is taken when every block incident to it is chosen. A line is taken when every
    // surface incident to it is taken. In the two-block model, a surface shared by both blocks is
    // taken only when both blocks are chosen; choosing one block takes only the surfaces that
    // block alone bounds.
    Expected taken( const BRep& model, const std::vector< uuid >& blocks )
    {
        Expected expected;
        const auto chosen = [&]( const uuid& id ) {
            return std::find( blocks.begin(), blocks.end(), id )
                   != blocks.end();
        };
        for( const auto& surface : model.surfaces() )
        {
            // Starts false for a surface with no incident block, which would otherwise count as
            // taken by an empty loop.
            bool all = model.nb_incidences( surface.id() ) > 0;
            for( const auto& block : model.incidences( surface ) )
            {
                all = all && chosen( block.id() );
            }
            if( all )
            {
                expected.surfaces.push_back( surface.id() );
            }
        }
        for( const auto& line : model.lines() )
        {
            // No such guard here, so a line with no incident surface always counts as taken.
            bool all = true;
            for( const auto& surface : model.incidences( line ) )
            {
                all = all
                      && std::find( expected.surfaces.begin(),
                             expected.surfaces.end(), surface.id() )
                             != expected.surfaces.end();
            }
            if( all )
            {
                expected.lines.push_back( line.id() );
            }
        }
        return expected;
    }

    // No block, the first, both, and the first twice: exactly the surfaces
    // and lines owned by the chosen blocks are remeshed (each once), only
    // the chosen blocks get tetrahedra, every other component keeps its
    // mesh, and the result is valid with its full mapping.
    TEST( LocalRemesh, RemeshesWhatTheChosenBlocksOwn )
    {
        struct Case
        {
            std::string name;
            std::vector< index_t > blocks;
        };
        // "first block twice" puts the same block into `blocks` twice, while `block_ids` and so
        // `expected` hold it once; each surface must still be remeshed once.
        const std::vector< Case > cases{ { "no block", {} },
            { "first block", { 0 } }, { "both blocks", { 0, 1 } },
            { "first block twice", { 0, 0 } } };
        const ConstantMetric< 3 > metric{ 1. / BLOCK_RESOLUTION };
        // false runs copy_surface_stage and true runs the recording wrapper around the real
        // surface stage; both report the surfaces they receive into `given`.
        for( const bool real_stage : { false, true } )
        {
            for( const auto& test : cases )
            {
                SCOPED_TRACE(
                    test.name
                    + ( real_stage ? ", surface stage" : ", copies" ) );
                // A fresh model for each iteration, so no case sees another case's edits.
                auto model = make_two_blocks_brep( BLOCK_RESOLUTION, false );
                std::vector< uuid > block_ids;
                Blocks blocks;
                for( const auto b : test.blocks )
                {
                    // The b-th block in the model's iteration order.
                    const auto& block = *std::next( model.blocks().begin(), b );
                    blocks.emplace_back( block );
                    // Deduplicates ids only; `blocks` keeps the duplicate for the run.
                    if( std::find(
                            block_ids.begin(), block_ids.end(), block.id() )
                        == block_ids.end() )
                    {
                        block_ids.push_back( block.id() );
                    }
                }
                const auto expected = taken( model, block_ids );
                std::vector< SurfaceShape > surfaces_before;
                for( const auto& surface : model.surfaces() )
                {
                    surfaces_before.push_back(
                        surface_shape( triangulated_mesh( surface ) ) );
                }
                std::vector< std::vector< Point3D > > lines_before;
                for( const auto& line : model.lines() )
                {
                    lines_before.push_back( line_points( line ) );
                }

                std::vector< uuid > given;
                // The untouched copy that remeshed_model_is_valid compares the output against.
                const auto input = copy_of( model );
                // Never passed to the run; afterwards it is asked for the stages the run reported.
                ProgressRecorder recorder;
                auto [output, mapping] =
                    detail::run_local_remesh( model, metric, blocks,
                        real_stage ? recording_stage(
                            detail::surface_remeshing_stage(), given )
                                   : copy_surface_stage( &given ) );
                ASSERT_TRUE( remeshed_model_is_valid( input, output ) );
                EXPECT_MODEL_VALID( model );
                // Flat faces: the area of every surface is kept.
                EXPECT_TRUE( surface_areas_kept(
                    model, output, surface_twins( model, mapping ), 0. ) );
                // Sorted comparison: each taken surface must reach the stage exactly once, and no
                // other surface may.
                EXPECT_EQ( sorted( given ), sorted( expected.surfaces ) );
                // One step per taken line or surface in each relaxation and post-process stage.
                // With no block chosen, only the split stage may be reported.
                if( !blocks.empty() )
                {
                    EXPECT_EQ( recorder.report( "Relaxing Lines" ).nb_steps,
                        expected.lines.size() );
                    EXPECT_EQ( recorder.report( "Relaxing Surfaces" ).nb_steps,
                        expected.surfaces.size() );
                    EXPECT_EQ(
                        recorder.report( "Post-process Surfaces" ).nb_steps,
                        expected.surfaces.size() );
                }
                else
                {
                    EXPECT_EQ( stage_titles( recorder ),
                        std::vector< std::string >{ "Model split" } );
                }

                // in2out maps each input block id to its twin in the output. A twin has polyhedra
                // exactly when its block was chosen.
                const auto& blocks_map = mapping.at( ComponentType{ "Block" } );
                for( const auto& block : model.blocks() )
                {
                    const auto& twin =
                        output.block( blocks_map.in2out( block.id() ) );
                    const bool chosen = std::find( block_ids.begin(),
                                            block_ids.end(), block.id() )
                                        != block_ids.end();
                    EXPECT_EQ( twin.mesh().nb_polyhedra() > 0, chosen );
                }
                const auto& surfaces_map =
                    mapping.at( ComponentType{ "Surface" } );
                // `s` is advanced before the `continue`, keeping it aligned with surfaces_before
                // even for skipped surfaces.
                index_t s = 0;
                for( const auto& surface : model.surfaces() )
                {
                    const auto& before = surfaces_before[s++];
                    if( std::find( expected.surfaces.begin(),
                            expected.surfaces.end(), surface.id() )
                        != expected.surfaces.end() )
                    {
                        continue;
                    }
                    const auto& twin =
                        output.surface( surfaces_map.in2out( surface.id() ) );
                    const auto after =
                        surface_shape( triangulated_mesh( twin ) );
                    EXPECT_EQ( after.triangles, before.triangles );
                }
                const auto& lines_map = mapping.at( ComponentType{ "Line" } );
                // Advanced before the `continue` for the same alignment with lines_before.
                index_t l = 0;
                for( const auto& line : model.lines() )
                {
                    const auto& before = lines_before[l++];
                    if( std::find( expected.lines.begin(), expected.lines.end(),
                            line.id() )
                        != expected.lines.end() )
                    {
                        continue;
                    }
                    EXPECT_EQ( line_points( output.line(
                                   lines_map.in2out( line.id() ) ) ),
                        before );
                }
            }
        }
    }

    // With no block nothing is split, even for a metric that would split
    // every triangle: the result is the plain copy.
    TEST( LocalRemesh, NoBlockLeavesTheModelAlone )
    {
        // The metric of 0.05 is ten times finer than the fixture resolution, yet nothing may
        // change.
        auto model = make_two_blocks_brep( BLOCK_RESOLUTION, true );
        std::vector< SurfaceShape > before;
        for( const auto& surface : model.surfaces() )
        {
            before.push_back( surface_shape( triangulated_mesh( surface ) ) );
        }
        const ConstantMetric< 3 > metric{ 0.05 };
        const auto input = copy_of( model );
        // An empty block list.
        auto [output, mapping] = local_remesh( model, metric, {} );
        EXPECT_TRUE( remeshed_model_is_valid( input, output ) );
        EXPECT_TRUE( surface_areas_kept(
            model, output, surface_twins( model, mapping ), 0. ) );
        const auto& surfaces_map = mapping.at( ComponentType{ "Surface" } );
        index_t s = 0;
        for( const auto& surface : model.surfaces() )
        {
            // Both the input model and its output twin must keep the triangles they had before.
            EXPECT_EQ( surface_shape( triangulated_mesh( surface ) ).triangles,
                before[s].triangles );
            EXPECT_EQ(
                surface_shape( triangulated_mesh( output.surface(
                                   surfaces_map.in2out( surface.id() ) ) ) )
                    .triangles,
                before[s].triangles );
            s++;
        }
        // Even with no block chosen, every output block must hold tetrahedra.
        for( const auto& block : output.blocks() )
        {
            EXPECT_GT( block.mesh().nb_polyhedra(), 0u );
        }
    }

    // A block of another model is refused before the model is touched.
    TEST( LocalRemesh, ForeignBlockFailsFirst )
    {
        auto model = make_two_blocks_brep( BLOCK_RESOLUTION, false );
        // A separate model; its first block has an id that `model` does not contain.
        const auto other = make_cube_brep( 1, false );
        const ConstantMetric< 3 > metric{ 0.05 };
        // Total polygon count over all surfaces, taken before the call and compared after it.
        index_t triangles = 0;
        for( const auto& surface : model.surfaces() )
        {
            triangles += surface.mesh().nb_polygons();
        }
        // The list mixes a valid block of `model` with the foreign one, so the refusal must come
        // before any edit made on behalf of the valid block.
        EXPECT_THROW(
            (void)local_remesh( model, metric,
                { *model.blocks().begin(), *other.blocks().begin() } ),
            LumbraException );
        index_t after = 0;
        for( const auto& surface : model.surfaces() )
        {
            after += surface.mesh().nb_polygons();
        }
        EXPECT_EQ( after, triangles );
    }

    // Sizes under the floor, and sizes that ask a taken surface for more
    // elements than 32-bit indices hold (a unit face: 1 / size^2), are
    // refused with the model untouched; the first taken surface is named.
    TEST( LocalRemesh, RefusesSizesItCannotHonourBeforeAnyEdit )
    {
        // Each refusal gives a size plus the expected start and end of the message.
        for( const auto& test : size_refusals( "[local_remesh]" ) )
        {
            SCOPED_TRACE( test.size );
            auto model = make_two_blocks_brep( BLOCK_RESOLUTION, false );
            const auto& block = *model.blocks().begin();
            // The first surface `taken` returns for the first block, in model.surfaces() order;
            // the message must end with its id followed by test.end.
            const auto surface =
                taken( model, { block.id() } ).surfaces.front().string();
            // Per-surface counts, a stricter check than a total.
            std::vector< index_t > triangles;
            for( const auto& s : model.surfaces() )
            {
                triangles.push_back( s.mesh().nb_polygons() );
            }
            const ConstantMetric< 3 > metric{ test.size };
            const auto failure = failure_of(
                [&] { (void)local_remesh( model, metric, { block } ); } );
            // rfind with position 0 is a prefix test: it returns 0 only when the message starts
            // with test.start.
            EXPECT_EQ( failure.rfind( test.start, 0 ), 0u ) << failure;
            EXPECT_TRUE( failure.ends_with( surface + test.end ) ) << failure;
            index_t s = 0;
            for( const auto& after : model.surfaces() )
            {
                EXPECT_EQ( after.mesh().nb_polygons(), triangles[s++] );
            }
            EXPECT_MODEL_VALID( model );
        }
    }
} // namespace
