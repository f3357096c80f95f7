// Whole runs of both drivers over randomly drawn valid models: a fixture with
// its vertices jittered, a size field (constant, graded from a point, or
// per-corner constraints with a gradation) and, for a BRep, a set of stage
// options. Each run is drawn from its seed alone, so a failure names the seed
// that replays it. A call that returns must return a valid model whose
// surfaces neither cross nor fold (remeshed_model_is_valid, against a copy of
// the input taken before the call); a call that throws must throw one of the
// messages the drivers promise for input they cannot honour. A jitter that
// leaves the input invalid or folds one of its surfaces is halved until it does
// not (the run's trace shows the jitter kept). Each fixture's tally is printed.
//
// At the default scale the sizes stay at or above a tenth of the model;
// MORVEL_TEST_SCALE=n runs n times more seeds and draws sizes down to
// max(0.02, 0.1 / sqrt(n)) of the model. MORVEL_WHOLE_RUN_SEED=<seed>
// replays that one seed (each fixture's seeds start at 1000000 times its
// rank from 1) at the scale it failed at.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <variant>

#include <gtest/gtest.h>

#include <fenwold/brep/common.hpp>
#include <fenwold/brep/remesh.hpp>
#include <fenwold/metric/brep_metric_constraints.hpp>
#include <fenwold/metric/constant_metric.hpp>
#include <fenwold/metric/section_metric_constraints.hpp>
#include <fenwold/section/common.hpp>
#include <fenwold/section/remesh.hpp>

#include <support/closed_surface_fixtures.hpp>
#include <support/fixtures.hpp>
#include <support/jitter.hpp>
#include <support/model_validator.hpp>
#include <support/surface_wedges.hpp>
#include <support/test_scale.hpp>

#include "../core/core_test_helpers.hpp"

namespace
{
    using namespace morvel;

    // Messages a run may end with: the repair limits the drivers keep.
    // Anything else that a run throws is a failure.
    constexpr std::string_view ALLOWED_MESSAGES[] = {
        "[RepairModelLines::repair] Too many line repair occurs",
        "[RepairBRepSurfaces::repair] Too many surface repair occurs",
        "[RepairBRepSurfaces::repair_surface] Too many surface repair occurs",
        "[DoRepairIntersection::apply] Too many repair operations occurs",
        "[DoRepairIntersection::process_inverted_edges] Too many",
    };

    struct Fixture
    {
        std::string_view name;
        // Typical input edge length and extent, in model units.
        double edge;
        double extent;
        // Vertices around the origin (the size focus is drawn around it).
        bool centred;
        std::function< BRep() > brep;
        std::function< Section() > section;
    };

    const std::vector< Fixture >& fixtures()
    {
        using test::SquarePattern;
        static const std::vector< Fixture > all{
            { "split_square", 0.25, 1, false, nullptr,
                [] { return test::make_split_square_section( 4 ); } },
            { "circle_inclusion", 0.1, 1, false, nullptr,
                [] { return test::make_circle_inclusion_section( 2 ); } },
            { "square_section_fan", 0.125, 1, false, nullptr,
                [] {
                    return test::make_square_section( SquarePattern::fan, 2 );
                } },
            { "cube", 0.5, 1, false,
                [] { return test::make_cube_brep( 2, false ); }, nullptr },
            { "two_blocks", 0.5, 2, false,
                [] { return test::make_two_blocks_brep( 2, false ); },
                nullptr },
            { "internal_line", 0.25, 1, false,
                [] { return test::make_internal_line_brep( 1 ); }, nullptr },
            { "cylinder", 0.1, 1, false,
                [] { return test::make_cylinder_brep( 4 ); }, nullptr },
            { "hemispheres", 0.2, 2, true,
                [] { return test::make_hemispheres_brep( 4 ); }, nullptr },
            // Appended: a fixture's seeds follow from its rank.
            { "seamed_sphere", 0.4, 2, true,
                [] { return test::make_seamed_sphere_brep( 2 ); }, nullptr },
        };
        return all;
    }

    enum class SizeKind
    {
        constant,
        graded,
        constraints
    };

    struct Draw
    {
        double jitter{ 0 };
        SizeKind kind{ SizeKind::constant };
        double small{ 0 };
        double large{ 0 };
        double gradation{ 0 };
        std::array< double, 3 > focus{};
        detail::BRepRemeshOptions options;

        std::string text() const
        {
            char buffer[320];
            std::snprintf( buffer, sizeof buffer,
                "jitter %.17g, %s sizes %.17g to %.17g, gradation %.17g, "
                "focus (%.17g %.17g %.17g), options %d%d%d%d%d",
                jitter,
                kind == SizeKind::constant ? "constant"
                : kind == SizeKind::graded ? "graded"
                                           : "constraints",
                small, large, gradation, focus[0], focus[1], focus[2],
                options.repair_lines, options.repair_surfaces,
                options.relax_lines, options.relax_surfaces,
                options.mesh_blocks );
            return buffer;
        }
    };

    double smallest_relative_size( int scale )
    {
        return std::max(
            0.02, 0.1 / std::sqrt( static_cast< double >( scale ) ) );
    }

    Draw draw( const Fixture& fixture, unsigned long seed, int scale )
    {
        std::mt19937_64 random{ seed };
        std::uniform_real_distribution< double > unit{ 0, 1 };
        const auto log_uniform = [&]( double low, double high ) {
            return low * std::pow( high / low, unit( random ) );
        };
        Draw result;
        // A fifth of the runs keep the fixture as built.
        result.jitter = unit( random ) < 0.2 ? 0 : 0.3 * unit( random );
        result.kind = static_cast< SizeKind >( random() % 3 );
        const auto low = smallest_relative_size( scale );
        result.small = log_uniform( low, 0.5 ) * fixture.extent;
        result.large = std::min(
            0.5 * fixture.extent, result.small * ( 1 + 9 * unit( random ) ) );
        result.gradation = 1.05 + unit( random );
        for( auto& coordinate : result.focus )
        {
            coordinate = ( fixture.centred ? -0.5 : 0 )
                         + unit( random ) * fixture.extent;
        }
        // Half the BRep runs take every stage, as remesh does; the others a
        // random set.
        const auto bits = unit( random ) < 0.5 ? 31U : random() % 32;
        result.options.repair_lines = ( bits & 1U ) != 0;
        result.options.repair_surfaces = ( bits & 2U ) != 0;
        result.options.relax_lines = ( bits & 4U ) != 0;
        result.options.relax_surfaces = ( bits & 8U ) != 0;
        result.options.mesh_blocks = ( bits & 16U ) != 0;
        return result;
    }

    template < index_t dimension >
    double distance_to_focus(
        const Point< dimension >& point, const std::array< double, 3 >& focus )
    {
        double squared = 0;
        for( index_t axis = 0; axis < dimension; axis++ )
        {
            const auto delta = point.value( axis ) - focus[axis];
            squared += delta * delta;
        }
        return std::sqrt( squared );
    }

    template < index_t dimension, typename Model, typename Constraints >
    class SizeField
    {
    public:
        SizeField( const Model& model, const Draw& drawn )
        {
            switch( drawn.kind )
            {
            case SizeKind::constant:
                owned_ = std::make_unique< ConstantMetric< dimension > >(
                    drawn.small );
                metric_ = owned_.get();
                return;
            case SizeKind::graded:
                owned_ = std::make_unique< test::FunctionMetric< dimension > >(
                    [drawn]( const Point< dimension >& point ) {
                        return std::min(
                            drawn.large, drawn.small
                                             + ( drawn.large - drawn.small )
                                                   * distance_to_focus(
                                                       point, drawn.focus ) );
                    } );
                metric_ = owned_.get();
                return;
            case SizeKind::constraints:
                constraints_ = std::make_unique< Constraints >( model );
                constraints_->set_default_metric( drawn.large );
                constraints_->set_gradation( drawn.gradation );
                if( const auto* nearest = nearest_corner( model, drawn ) )
                {
                    constraints_->set_corner_metric( *nearest, drawn.small );
                }
                metric_ = &constraints_->build_metric();
                return;
            }
        }

        const Metric< dimension >& metric() const
        {
            return *metric_;
        }

    private:
        static const Corner< dimension >* nearest_corner(
            const Model& model, const Draw& drawn )
        {
            const Corner< dimension >* nearest = nullptr;
            double best = 0;
            for( const auto& corner : model.corners() )
            {
                if( corner.mesh().nb_vertices() == 0 )
                {
                    continue;
                }
                const auto distance =
                    distance_to_focus( corner.mesh().point( 0 ), drawn.focus );
                if( nearest == nullptr || distance < best )
                {
                    nearest = &corner;
                    best = distance;
                }
            }
            return nearest;
        }

        std::unique_ptr< Metric< dimension > > owned_;
        std::unique_ptr< Constraints > constraints_;
        const Metric< dimension >* metric_{ nullptr };
    };

    struct Tally
    {
        int valid{ 0 };
        int invalid{ 0 };
        int unjittered{ 0 };
        int jitter_lowered{ 0 };
        // Counted only when asked: a coarse curved result may turn
        // adjacent triangles to opposite sides legitimately.
        bool count_folds{ false };
        int folded{ 0 };
        std::map< std::string, int > threw;

        void count( const testing::AssertionResult& validity )
        {
            EXPECT_TRUE( validity );
            ( validity ? valid : invalid )++;
        }
    };

    bool is_allowed( std::string_view message )
    {
        return std::any_of( std::begin( ALLOWED_MESSAGES ),
            std::end( ALLOWED_MESSAGES ),
            [message]( std::string_view allowed ) {
                return message.substr( 0, allowed.size() ) == allowed;
            } );
    }

    template < typename Model >
    Model build( const Fixture& fixture )
    {
        if constexpr( std::is_same_v< Model, BRep > )
        {
            return fixture.brep();
        }
        else
        {
            return fixture.section();
        }
    }

    // A jitter that folds the input is no valid input (the output of a
    // folded surface folds too): the jitter is halved, a few times at
    // most, and the run goes on with the fixture as built when every try
    // folds. The jitter kept is written back into the draw.
    template < typename Model >
    Model drawn_model(
        const Fixture& fixture, Draw& drawn, unsigned long seed, Tally& tally )
    {
        constexpr int MAX_TRIES = 4;
        for( int tries = 0; tries < MAX_TRIES && drawn.jitter > 0; tries++ )
        {
            auto model = build< Model >( fixture );
            test::jitter_model( model, drawn.jitter * fixture.edge, seed );
            if( test::validate_model( model ).empty()
                && !test::has_folded_surface( model ) )
            {
                tally.jitter_lowered += tries > 0 ? 1 : 0;
                return model;
            }
            drawn.jitter /= 2;
        }
        if( drawn.jitter > 0 )
        {
            drawn.jitter = 0;
            tally.unjittered++;
        }
        return build< Model >( fixture );
    }

    template < typename Model >
    void run_one(
        const Fixture& fixture, unsigned long seed, int scale, Tally& tally )
    {
        auto drawn = draw( fixture, seed, scale );
        auto model = drawn_model< Model >( fixture, drawn, seed, tally );
        const auto input = test::copy_of( model );
        SCOPED_TRACE( testing::Message()
                      << "seed " << seed << " on " << fixture.name << ": "
                      << drawn.text() );
        try
        {
            if constexpr( std::is_same_v< Model, BRep > )
            {
                const SizeField< 3, BRep, BRepMetricConstraints > size{ model,
                    drawn };
                const auto [output, mapping] =
                    detail::remesh( model, size.metric(), drawn.options );
                tally.count( test::remeshed_model_is_valid( input, output ) );
                if( tally.count_folds && test::has_folded_surface( output ) )
                {
                    tally.folded++;
                }
            }
            else
            {
                const SizeField< 2, Section, SectionMetricConstraints > size{
                    model, drawn
                };
                const auto [output, mapping] = remesh( model, size.metric() );
                tally.count( test::remeshed_model_is_valid( input, output ) );
            }
        }
        catch( const std::exception& error )
        {
            const std::string message = error.what();
            EXPECT_TRUE( is_allowed( message ) )
                << "unexpected exception: " << message;
            tally.threw[message.substr( 0, 80 )]++;
        }
    }

    std::optional< unsigned long > replayed_seed()
    {
        const char* text = std::getenv( "MORVEL_WHOLE_RUN_SEED" );
        if( text == nullptr || *text == '\0' )
        {
            return std::nullopt;
        }
        return std::stoul( text );
    }

    class WholeRunRandom : public testing::TestWithParam< std::size_t >
    {
    protected:
        static void SetUpTestSuite()
        {
            FenwoldBRep::initialize();
            FenwoldSection::initialize();
        }
    };

    TEST_P( WholeRunRandom, every_returned_model_is_valid )
    {
        const auto& fixture = fixtures().at( GetParam() );
        constexpr unsigned long RUNS_PER_FIXTURE = 4;
        const auto runs = test::scaled( RUNS_PER_FIXTURE );
        // Seeds do not overlap between fixtures.
        const auto first_seed = 1000000UL * ( GetParam() + 1 );
        const auto replayed = replayed_seed();
        Tally tally;
        unsigned long done = 0;
        for( unsigned long run = 0; run < runs; run++ )
        {
            const auto seed = first_seed + run;
            if( replayed && *replayed != seed )
            {
                continue;
            }
            done++;
            if( fixture.brep )
            {
                run_one< BRep >( fixture, seed, test::test_scale(), tally );
            }
            else
            {
                run_one< Section >( fixture, seed, test::test_scale(), tally );
            }
        }
        std::printf( "%s: %lu runs, %d valid, %d invalid, %d with a lowered "
                     "jitter, %d kept unjittered\n",
            std::string{ fixture.name }.c_str(), done, tally.valid,
            tally.invalid, tally.jitter_lowered, tally.unjittered );
        for( const auto& [message, count] : tally.threw )
        {
            std::printf( "  threw %d x %s\n", count, message.c_str() );
        }
    }

    /// A BRep run drawn at a scale, replayed by its seed.
    struct Replay
    {
        std::string_view fixture;
        unsigned long seed;
        int scale;
    };

    Tally replay( const Replay& run, bool count_folds )
    {
        const auto& fixture = *std::find_if( fixtures().begin(),
            fixtures().end(), [&run]( const Fixture& candidate ) {
                return candidate.name == run.fixture;
            } );
        Tally tally;
        tally.count_folds = count_folds;
        run_one< BRep >( fixture, run.seed, run.scale, tally );
        return tally;
    }

    // Seeds that once folded a surface given rough, replayed at the scale
    // that drew them: the fill of what the flattened tier left collapsed a
    // border vertex over its neighbours (hemispheres); the flattened tier's
    // triangles over a thin region of a rough cap turned over once lifted
    // back into space, which block meshing refused (cylinder); the copy of
    // a region vertex where two fans touch lost its position in space, and
    // a point the flattened tier inserted beside it was lifted towards the
    // centre of the hemispheres, raising a spike through the surface
    // (hemispheres, 8000116).
    TEST_F( WholeRunRandom, drawn_runs_that_folded_stay_valid )
    {
        constexpr Replay RUNS[]{
            { "hemispheres", 8000004, 10 },
            { "cylinder", 7000000, 10 },
            { "hemispheres", 8000116, 100 },
        };
        for( const auto& run : RUNS )
        {
            EXPECT_EQ( replay( run, false ).valid, 1 ) << "seed " << run.seed;
        }
    }

    // Seeds whose relaxation, collapsing an edge, left two triangles that
    // had not been neighbours facing opposite sides on a rough flat face
    // (internal line), and laid a triangle of one surface through another
    // (two blocks); whose line relaxation moved a line vertex so that a
    // triangle of the rough flat face turned away from its neighbours
    // (internal line), and collapsed a line edge so that a sliver standing
    // across a coarse hemisphere faced away from its new neighbour
    // (hemispheres); whose surface stage left on a rough cylinder cap a
    // sliver turned against its three neighbours, or a region of three
    // edges whose only triangle was turned (cylinder); replayed at the
    // scale that drew them: the result is valid and no surface turns a
    // triangle over.
    TEST_F( WholeRunRandom,
        drawn_runs_that_turned_a_triangle_over_keep_their_sides )
    {
        constexpr Replay RUNS[]{
            { "two_blocks", 5000019, 10 },
            { "internal_line", 6000037, 10 },
            { "internal_line", 6000022, 10 },
            { "hemispheres", 8000013, 10 },
            { "cylinder", 7000016, 10 },
            { "cylinder", 7000019, 10 },
        };
        for( const auto& run : RUNS )
        {
            const auto tally = replay( run, true );
            EXPECT_EQ( tally.valid, 1 ) << "seed " << run.seed;
            EXPECT_EQ( tally.folded, 0 ) << "seed " << run.seed;
        }
    }

    // Seeds whose flattened tier left a hole of three edges, which block
    // meshing refused as not closed: between two of its triangles and one
    // more, a sliver that the fill of what the tier left dropped (8000087);
    // a fill that took in, beside what the tier left, the triangles around
    // it that the tier had covered, and lay over one the tier had placed
    // (8000119, 8000300). Replayed at the scale that drew them.
    TEST_F( WholeRunRandom, drawn_runs_with_a_sliver_left_inside_are_closed )
    {
        constexpr Replay RUNS[]{
            { "hemispheres", 8000087, 25 },
            { "hemispheres", 8000119, 100 },
            { "hemispheres", 8000300, 100 },
        };
        for( const auto& run : RUNS )
        {
            EXPECT_EQ( replay( run, false ).valid, 1 ) << "seed " << run.seed;
        }
    }

    // Runs drawn by a randomised stress run of whole-model remeshing kept
    // outside the test suite (fixtures moved by test::jitter_model_by_hash,
    // random size fields), replayed here with that jitter and every option
    // off, where the flattened tier left a region covered badly:
    // over a cycle that runs out to a corner and back, a triangle of the
    // tier and its copy turned the other way, the copy dropped and the
    // region's outline closed around the kept one (hemispheres, constant
    // size); a triangle of the tier lying over one of the plane pass along
    // a shared edge, and the fill of the whole region too (square fan,
    // constant size), or the fill alone being sound (hemispheres, a finer
    // size at the corner nearest a point). Each left a hole of three edges.
    TEST( WholeRunReplay, regions_the_flattened_tier_covers_badly_are_closed )
    {
        const struct
        {
            std::string_view name;
            std::function< BRep() > build;
            // Jitter, in units of the fixture's edge length over sqrt(3).
            double jitter;
            double edge;
            unsigned long seed;
            double size;
            // When positive, the size at the corner nearest `focus`, graded
            // up to `size`.
            double corner_size;
            double gradation;
            std::array< double, 3 > focus;
        } cases[]{
            { "hemispheres, constant",
                [] { return test::make_hemispheres_brep( 4 ); },
                0.27786219326142941, 0.2, 20003, 0.482872026134544, 0, 0, {} },
            { "square fan",
                [] {
                    return test::make_square_brep(
                        test::SquarePattern::fan, 2 );
                },
                0.1534256206716377, 0.125, 23171, 0.021522993006348381, 0, 0,
                {} },
            { "hemispheres, finer at a corner",
                [] { return test::make_hemispheres_brep( 4 ); },
                0.18316746388753863, 0.2, 24104, 0.097536430044701028,
                0.074514206704880986, 1.7147703433633823,
                { 0.85393675387517142, -0.77661683169204534,
                    0.76534830507788754 } },
        };
        FenwoldBRep::initialize();
        for( const auto& run : cases )
        {
            SCOPED_TRACE( run.name );
            auto model = run.build();
            test::jitter_model_by_hash(
                model, run.jitter * run.edge / std::sqrt( 3. ), run.seed );
            ASSERT_TRUE( test::model_is_valid( model ) );
            Draw drawn;
            drawn.kind = run.corner_size > 0 ? SizeKind::constraints
                                             : SizeKind::constant;
            drawn.small = run.corner_size > 0 ? run.corner_size : run.size;
            drawn.large = run.size;
            drawn.gradation = run.gradation;
            drawn.focus = run.focus;
            const SizeField< 3, BRep, BRepMetricConstraints > size{ model,
                drawn };
            const auto input = test::copy_of( model );
            const auto [output, mapping] = detail::remesh(
                model, size.metric(), detail::BRepRemeshOptions{} );
            EXPECT_TRUE( test::remeshed_model_is_valid( input, output ) );
        }
    }

    // A run drawn by that stress run on the hemispheres as built (no
    // jitter), replayed with every option off: the front split a new side
    // at a point a hair's breadth beside the equator, where the line runs
    // along the arc and its output edge along the chord; the sliver left
    // between the line and the triangles on that point stood on edge, and
    // its fill could not take a border vertex off without turning a
    // triangle over.
    TEST( WholeRunReplay, a_split_point_beside_a_curved_line_leaves_no_sliver )
    {
        FenwoldBRep::initialize();
        auto model = test::make_hemispheres_brep( 4 );
        Draw drawn;
        drawn.kind = SizeKind::constraints;
        drawn.small = 0.34807653758199342;
        drawn.large = 1;
        drawn.gradation = 1.6817276604173284;
        drawn.focus = { 0.39060967271981828, 0.25664495969072593,
            0.69947036020107756 };
        const SizeField< 3, BRep, BRepMetricConstraints > size{ model, drawn };
        const auto input = test::copy_of( model );
        const auto [output, mapping] =
            detail::remesh( model, size.metric(), detail::BRepRemeshOptions{} );
        EXPECT_TRUE( test::remeshed_model_is_valid( input, output ) );
    }

    // A run of the reliability program on the jittered cylinder with a
    // size graded from a point, replayed with block meshing and surface
    // relaxation, and with every option. Once the blocks were meshed the
    // surface relaxation could no longer swap edges; collapsing a vertex of
    // one surface onto a vertex of the circle (onto its neighbour of
    // valence 5, or along an edge too short for the size) turned a
    // triangle of that surface almost flat onto the other surface across
    // the circle: 8 and 5 degrees where the input had 80. Surfaces meet at
    // no wedge under 30 degrees, and the result is valid.
    TEST( WholeRunReplay, relaxation_after_block_meshing_keeps_wedges_open )
    {
        FenwoldBRep::initialize();
        detail::BRepRemeshOptions blocks_and_surfaces;
        blocks_and_surfaces.mesh_blocks = true;
        blocks_and_surfaces.relax_surfaces = true;
        const detail::BRepRemeshOptions every_option{ true, true, true, true,
            true };
        for( const auto& options : { blocks_and_surfaces, every_option } )
        {
            auto model = test::make_cylinder_brep( 4 );
            test::jitter_model_by_hash(
                model, 0.18506739679910608 * 0.1 / std::sqrt( 3. ), 82034 );
            const auto input_wedge = test::smallest_surface_wedge( model );
            ASSERT_GT( input_wedge, 30. );
            Draw drawn;
            drawn.kind = SizeKind::graded;
            drawn.small = 0.15212262990952671;
            drawn.large = 0.5;
            drawn.focus = { 0.63695139548484314, 0.62712742594398296,
                0.58487727505692366 };
            const SizeField< 3, BRep, BRepMetricConstraints > size{ model,
                drawn };
            const auto [output, mapping] =
                detail::remesh( model, size.metric(), options );
            EXPECT_TRUE( test::model_is_valid( output ) );
            EXPECT_GE( test::smallest_surface_wedge( output ), 30. );
        }
    }

    INSTANTIATE_TEST_SUITE_P( Fixtures, WholeRunRandom,
        testing::Range< std::size_t >( 0, fixtures().size() ),
        []( const testing::TestParamInfo< std::size_t >& param_info ) {
            return std::string{ fixtures().at( param_info.param ).name };
        } );
} // namespace
