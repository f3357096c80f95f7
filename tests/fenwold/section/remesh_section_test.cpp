/*
 * Runs the 2D section remesher `remesh` on small fixture sections and checks what it promises. The
 * stages must start in a fixed order, and an empty section must give an empty output with its own
 * id. The mapping must pair each input component with one output twin, areas must be kept, surface
 * edges must follow the metric, and results must not depend on the thread count or on concurrent
 * calls. Failures must leave the input as each test expects. StartedTitles installs a progress
 * sink for its lifetime and records the stage titles, which the order and late-failure tests read
 * back. The other helpers turn a section into vertex counts, areas, edge tallies or point lists,
 * which are then compared exactly or within tolerances.
 */
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/basic/component_mesh_vertex.hpp>
#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/basic/progress_logger.hpp>
#include <lumbra/geometry/distance.hpp>
#include <lumbra/geometry/normal.hpp>
#include <lumbra/geometry/triangle.hpp>
#include <lumbra/model/lumbra_model.hpp>
#include <lumbra/model/section_builder.hpp>
#include <task/async/thread_limit.hpp>

#include <calvex/modifier_model/calvex_modifier_model.hpp>
#include <fenwold/core/common.hpp>
#include <fenwold/corner/common.hpp>
#include <fenwold/line/2d/common.hpp>
#include <fenwold/metric/common.hpp>
#include <fenwold/metric/constant_metric.hpp>
#include <fenwold/metric/section_metric_constraints.hpp>
#include <fenwold/section/common.hpp>
#include <fenwold/section/remesh.hpp>
#include <fenwold/surface/2d/common.hpp>
#include <fenwold/surface/common/common.hpp>

#include <support/fixtures.hpp>
#include <support/jitter.hpp>
#include <support/model_validator.hpp>
#include <support/quality_goals.hpp>
#include <support/test_scale.hpp>
#include <support/watchdog.hpp>

#include "../core/core_test_helpers.hpp"
#include "../line/line_test_helpers.hpp"

namespace
{
    using namespace morvel;

    /// The titles of the progress loggers started while it lives, in order;
    /// `on_start` runs in the thread that starts each of them.
    class StartedTitles
    {
    public:
        // Builds the sink and installs it at once, keeping whatever sink `set_sink` hands back so
        // the destructor can restore it. `sink_` is declared before `previous_`, so it is
        // initialised first and is ready when passed to `set_sink`.
        explicit StartedTitles(
            std::function< void( std::string_view ) > on_start = {} )
            : sink_( std::make_shared< Sink >( std::move( on_start ) ) ),
              previous_( ProgressLogger::set_sink( sink_ ) )
        {
        }
        // Restoring the earlier sink means loggers started after this object is gone, in this test
        // or later ones, are not recorded here.
        ~StartedTitles()
        {
            ProgressLogger::set_sink( previous_ );
        }
        // Copying is refused: two copies would both restore `previous_`, and the second restore
        // could undo a sink installed in between.
        StartedTitles( const StartedTitles& ) = delete;
        StartedTitles& operator=( const StartedTitles& ) = delete;

        /// The titles started, keeping only those listed.
        [[nodiscard]] std::vector< std::string > among(
            const std::vector< std::string >& kept ) const
        {
            // Taken because `start` may be appending from another thread while the titles are
            // read.
            const std::lock_guard< std::mutex > lock{ sink_->mutex };
            std::vector< std::string > titles;
            for( const auto& title : sink_->titles )
            {
                // Keeps the recorded order and any repeats, so a stage started twice shows up
                // twice and fails an equality with STAGE_TITLES. For example, recorded {"Model
                // split", "Other", "Remeshing Corners"} filtered by STAGE_TITLES gives {"Model
                // split", "Remeshing Corners"}.
                if( std::find( kept.begin(), kept.end(), title ) != kept.end() )
                {
                    titles.push_back( title );
                }
            }
            return titles;
        }

    private:
        struct Sink final : ProgressSink
        {
            explicit Sink( std::function< void( std::string_view ) > action )
                : on_start( std::move( action ) )
            {
            }
            // Records the title under the lock, then runs `on_start` after the lock is released,
            // so the callback never runs while the mutex is held.
            void start( uuid, std::string_view title, index_t ) override
            {
                {
                    const std::lock_guard< std::mutex > lock{ mutex };
                    titles.emplace_back( title );
                }
                if( on_start )
                {
                    on_start( title );
                }
            }
            // Progress updates and ends carry nothing these tests check.
            void update( uuid, index_t, index_t ) override {}
            void end( uuid, index_t, index_t ) override {}

            std::function< void( std::string_view ) > on_start;
            // Guards `titles` against concurrent `start` calls and reads through `among`.
            std::mutex mutex;
            // Titles in the order their loggers started.
            std::vector< std::string > titles;
        };

        std::shared_ptr< Sink > sink_;
        std::shared_ptr< ProgressSink > previous_;
    };

    // The titles the remesher's stages are expected to start, in order; other titles are filtered
    // out before comparing against this list.
    const std::vector< std::string > STAGE_TITLES{ "Model split",
        "Remeshing Corners", "Remeshing Lines", "Repairing line intersections",
        "Remeshing Surfaces", "Relaxing Lines", "Relaxing Surfaces" };

    /// Number of vertices of every component mesh, in model order.
    std::vector< index_t > vertex_counts( const Section& model )
    {
        // Counts only, concatenated as corners, then lines, then surfaces. This is enough to see
        // that no vertex was inserted or removed, though a moved point would go unnoticed.
        std::vector< index_t > counts;
        for( const auto& corner : model.corners() )
        {
            counts.push_back( corner.mesh().nb_vertices() );
        }
        for( const auto& line : model.lines() )
        {
            counts.push_back( line.mesh().nb_vertices() );
        }
        for( const auto& surface : model.surfaces() )
        {
            counts.push_back( surface.mesh().nb_vertices() );
        }
        return counts;
    }

    TEST( FenwoldSection, initialises_the_stage_libraries_once )
    {
        // Calling `initialize` twice must be harmless; the check then covers this library and
        // every library listed with it.
        FenwoldSection::initialize();
        FenwoldSection::initialize();
        test::expect_initialized( { &typeid( FenwoldSection ),
            &typeid( FenwoldCorner ), &typeid( FenwoldLine2d ),
            &typeid( FenwoldSurface2d ), &typeid( FenwoldSurfaceCommon ),
            &typeid( FenwoldCore ), &typeid( FenwoldMetric ),
            &typeid( CalvexModifierModel ), &typeid( LumbraModel ) } );
    }

    TEST( RemeshSection, runs_the_stages_in_order )
    {
        auto section = test::make_circle_inclusion_section( 2 );
        const ConstantMetric2D metric{ 0.1 };
        const StartedTitles started;
        const auto result = remesh( section, metric );
        // Exact equality: each listed stage started once, in this order, with none skipped.
        EXPECT_EQ( started.among( STAGE_TITLES ), STAGE_TITLES );
    }

    TEST( RemeshSection, empty_section_gives_an_empty_output )
    {
        Section section;
        const ConstantMetric2D metric{ 0.1 };
        const auto [output, mapping] = remesh( section, metric );
        // The output is a new section, not the input under another name.
        EXPECT_NE( output.id(), section.id() );
        EXPECT_EQ(
            output.nb_corners() + output.nb_lines() + output.nb_surfaces(),
            0u );
        for( const auto* type : { "Corner", "Line", "Surface" } )
        {
            // Either the mapping has no entry for the type or the entry is empty; both mean no
            // component was paired.
            EXPECT_TRUE( !mapping.has_mapping_type( ComponentType{ type } )
                         || mapping.at( ComponentType{ type } ).size() == 0 )
                << type;
        }
    }

    /// Every input component has one output twin of its type, and back.
    template < typename Component >
    void expect_twins( const ComponentRange< Component >& inputs,
        const Section& output, index_t nb_outputs, const ModelMapping& mapping,
        const std::string& type )
    {
        const auto& twins = mapping.at( ComponentType{ type } );
        // Counts are checked first, so an output with extra components of the type fails even when
        // every input finds a twin.
        EXPECT_EQ( twins.size(), nb_outputs ) << type;
        for( const auto& input : inputs )
        {
            // An ASSERT in a helper returns only from the helper, skipping the lookups for an
            // input without a twin; the calling test goes on.
            ASSERT_TRUE( twins.has_mapping_input( input.id() ) ) << type;
            const auto& twin = twins.in2out( input.id() );
            EXPECT_EQ( output.component_type( twin ).get(), type );
            // Reading the pair back through `out2in` checks the mapping in both directions.
            EXPECT_EQ( twins.out2in( twin ), input.id() ) << type;
        }
    }

    /// The uuids of the components, mapped through `twins` when given.
    template < typename Component >
    std::vector< uuid > ids( const ComponentRange< Component >& components,
        const BijectiveMapping< uuid >* twins = nullptr )
    {
        std::vector< uuid > result;
        for( const auto& component : components )
        {
            // With `twins`, each input id is replaced by its output twin, so input and output
            // neighbour lists become comparable.
            result.push_back(
                twins ? twins->in2out( component.id() ) : component.id() );
        }
        // Sorting makes the comparison independent of the order in which `boundaries` lists
        // components.
        std::sort( result.begin(), result.end() );
        return result;
    }

    TEST( RemeshSection, mapping_pairs_every_component_with_its_twin )
    {
        const std::vector< std::function< Section() > > fixtures{
            [] { return test::make_split_square_section( 2 ); },
            [] { return test::make_circle_inclusion_section( 2 ); },
        };
        const ConstantMetric2D metric{ 0.1 };
        for( const auto& make : fixtures )
        {
            auto section = make();
            // Copied before the call because `remesh` edits the section it is given (the
            // late-failure test sees its lines gain points), and validation needs the original.
            const auto input = test::copy_of( section );
            const auto [output, mapping] = remesh( section, metric );
            EXPECT_TRUE( test::remeshed_model_is_valid( input, output ) );
            // ASSERT rather than EXPECT: the twin checks below rely on these counts and would say
            // little on a mismatch.
            ASSERT_EQ( output.nb_corners(), section.nb_corners() );
            ASSERT_EQ( output.nb_lines(), section.nb_lines() );
            ASSERT_EQ( output.nb_surfaces(), section.nb_surfaces() );
            expect_twins( section.corners(), output, output.nb_corners(),
                mapping, "Corner" );
            expect_twins(
                section.lines(), output, output.nb_lines(), mapping, "Line" );
            expect_twins( section.surfaces(), output, output.nb_surfaces(),
                mapping, "Surface" );
            // The twins keep the relationships of their inputs.
            const auto& corners = mapping.at( ComponentType{ "Corner" } );
            const auto& lines = mapping.at( ComponentType{ "Line" } );
            for( const auto& line : section.lines() )
            {
                const auto& twin = output.line( lines.in2out( line.id() ) );
                // A line's boundaries are corners, so they are mapped through the corner twins; a
                // surface's boundaries below go through the line twins.
                EXPECT_EQ( ids( output.boundaries( twin ) ),
                    ids( section.boundaries( line ), &corners ) );
            }
            const auto& surfaces = mapping.at( ComponentType{ "Surface" } );
            for( const auto& surface : section.surfaces() )
            {
                const auto& twin =
                    output.surface( surfaces.in2out( surface.id() ) );
                EXPECT_EQ( ids( output.boundaries( twin ) ),
                    ids( section.boundaries( surface ), &lines ) );
            }
        }
    }

    /// Sum of the signed areas of the active triangles.
    double signed_area( const SurfaceMesh2D& mesh )
    {
        double area{ 0 };
        for( index_t t = 0; t < mesh.nb_polygons(); t++ )
        {
            // Inactive triangles stay in the mesh storage but are not part of the surface, so they
            // are skipped.
            if( !mesh.is_polygon_active( t ) )
            {
                continue;
            }
            // Only the first three vertices are read: the meshes are taken to be triangulated.
            const auto v = mesh.polygon_vertices( t );
            area += triangle_signed_area( Triangle2D{
                mesh.point( v[0] ), mesh.point( v[1] ), mesh.point( v[2] ) } );
        }
        return area;
    }

    /// Sum of the signed areas of the surfaces.
    double signed_area( const Section& section )
    {
        double area{ 0 };
        for( const auto& surface : section.surfaces() )
        {
            // Summed over surfaces, so area that moves from one surface to its neighbour across a
            // remeshed line leaves the total unchanged.
            area += signed_area( surface.mesh() );
        }
        return area;
    }

    struct EdgeBand
    {
        // Distinct edges seen over all surfaces; an edge shared by two surfaces counts once per
        // surface.
        index_t nb_edges{ 0 };
        // Those whose length-to-metric ratio falls within the band.
        index_t nb_inside{ 0 };
    };

    /// How many edges of the active triangles of every surface are within
    /// [1/sqrt(2), sqrt(2)] times the metric at their midpoint.
    EdgeBand edge_band( const Section& model, const Metric2D& metric )
    {
        EdgeBand band;
        for( const auto& surface : model.surfaces() )
        {
            const auto& mesh = surface.mesh();
            std::vector< std::pair< index_t, index_t > > edges;
            for( index_t t = 0; t < mesh.nb_polygons(); t++ )
            {
                if( !mesh.is_polygon_active( t ) )
                {
                    continue;
                }
                const auto v = mesh.polygon_vertices( t );
                for( index_t e = 0; e < 3; e++ )
                {
                    // Each edge is stored as (smaller, larger) vertex index, so the two triangles
                    // sharing it produce the same pair, which `unique` below folds into one.
                    edges.emplace_back( std::min( v[e], v[( e + 1 ) % 3] ),
                        std::max( v[e], v[( e + 1 ) % 3] ) );
                }
            }
            std::sort( edges.begin(), edges.end() );
            edges.erase(
                std::unique( edges.begin(), edges.end() ), edges.end() );
            for( const auto& [from, to] : edges )
            {
                const auto& p0 = mesh.point( from );
                const auto& p1 = mesh.point( to );
                // Length divided by the metric at the midpoint. With a metric of 0.1, an edge of
                // 0.12 gives 1.2 and is inside the band of about [0.707, 1.414]; an edge of 0.05
                // gives 0.5 and is outside.
                const auto ratio = Vector2D{ p0, p1 }.length()
                                   / metric.metric( ( p0 + p1 ) * 0.5 );
                band.nb_edges++;
                if( ratio >= 1 / std::sqrt( 2. ) && ratio <= std::sqrt( 2. ) )
                {
                    band.nb_inside++;
                }
            }
        }
        return band;
    }

    /// The points of every surface mesh, in model order.
    std::vector< std::vector< Point2D > > surface_points( const Section& model )
    {
        std::vector< std::vector< Point2D > > points;
        for( const auto& surface : model.surfaces() )
        {
            auto& list = points.emplace_back();
            for( index_t v = 0; v < surface.mesh().nb_vertices(); v++ )
            {
                // Points are copied in vertex order, so two outputs compare equal only with the
                // same vertices at the same indices and exactly the same coordinates.
                list.push_back( surface.mesh().point( v ) );
            }
        }
        return points;
    }

    struct FollowCase
    {
        std::string name;
        std::function< Section() > make;
        /// Sets the sizes of the section's constraints.
        std::function< void( const Section&, SectionMetricConstraints& ) >
            sizes;
        /// The share of surface edges within the band that the run reaches
        /// at least: test::GOAL_SHARE_IN_BAND, or lower where the row says
        /// the stage falls short of it.
        double min_share_in_band;
        /// The largest curvature of its lines.
        double curvature;
    };

    TEST( RemeshSection, output_covers_the_input_and_follows_the_metric )
    {
        const std::vector< FollowCase > cases{
            { "circle inclusion, graded",
                [] { return test::make_circle_inclusion_section( 4 ); },
                []( const Section& model, SectionMetricConstraints& sizes ) {
                    sizes.set_default_metric( 0.1 );
                    sizes.set_line_metric(
                        model.line( test::shared_line( model ) ), 0.03 );
                    sizes.set_gradation( 1.3 );
                },
                // Shortfall: reaches 0.88 of the edges in the band, the
                // goal being test::GOAL_SHARE_IN_BAND; the edges where the
                // size grows away from the circle come out short.
                0.85, 4. },
            { "split square, constant",
                [] { return test::make_split_square_section( 4 ); },
                []( const Section&, SectionMetricConstraints& sizes ) {
                    sizes.set_default_metric( 0.08 );
                },
                test::GOAL_SHARE_IN_BAND, 0. },
            { "thin square, graded",
                [] {
                    return test::make_square_section(
                        test::SquarePattern::thin, 2 );
                },
                []( const Section& model, SectionMetricConstraints& sizes ) {
                    sizes.set_default_metric( 0.1 );
                    sizes.set_corner_metric( model.corner( test::corner_at(
                                                 model, Point2D{ { 0, 0 } } ) ),
                        0.02 );
                },
                test::GOAL_SHARE_IN_BAND, 0. },
        };
        for( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            std::vector< std::vector< Point2D > > first_points;
            // Each case runs once with one thread and once with eight; the first run's points
            // become the reference for the second.
            for( const std::size_t threads : { 1u, 8u } )
            {
                SCOPED_TRACE( "threads " + std::to_string( threads ) );
                // The limit holds until the end of this iteration, covering the remesh call.
                const async::ThreadLimit limit{ threads };
                auto section = test.make();
                SectionMetricConstraints constraints{ section };
                test.sizes( section, constraints );
                const auto& metric = constraints.build_metric();
                // Measured on the input, before `remesh` edits the section.
                double area{ 0 };
                for( const auto& surface : section.surfaces() )
                {
                    area += signed_area( surface.mesh() );
                }

                const auto input = test::copy_of( section );
                const auto [output, mapping] = remesh( section, metric );

                EXPECT_TRUE( test::remeshed_model_is_valid( input, output ) );
                // The input, edited in place by the earlier stages, must still be a valid model.
                EXPECT_MODEL_VALID( section );
                // Every case sizes 0.1 at most.
                EXPECT_TRUE( test::surface_areas_kept( section, output,
                    test::surface_twins( section, mapping ), test.curvature,
                    0.2 ) );
                // Lines remeshed by chords move area from one side of them
                // to the other, so only the total is kept.
                double output_area{ 0 };
                for( const auto& surface : output.surfaces() )
                {
                    // Each output surface must keep a positive signed area on its own, not only in
                    // the total.
                    EXPECT_GT( signed_area( surface.mesh() ), 0 );
                    output_area += signed_area( surface.mesh() );
                }
                EXPECT_NEAR( output_area, area, 1e-9 );
                const auto band = edge_band( output, metric );
                EXPECT_GT( band.nb_edges, 0u );
                // For example, with a share of 0.85 and 1000 edges, at least 850 must lie in the
                // band.
                EXPECT_GE(
                    band.nb_inside, test.min_share_in_band * band.nb_edges )
                    << band.nb_inside << " of " << band.nb_edges;
                // The result does not depend on how many threads ran.
                if( first_points.empty() )
                {
                    // The first run is the one-thread run, so the eight-thread output must match
                    // it point for point.
                    first_points = surface_points( output );
                }
                else
                {
                    EXPECT_EQ( surface_points( output ), first_points );
                }
            }
        }
    }

    // A size that shrinks toward the corner at the origin down to 1e-4: the
    // line walk puts points within the snapping distance of background
    // vertices the pre-splitting made there, and the output line and
    // surface vertices tied there still coincide.
    TEST( RemeshSection, a_steep_size_keeps_tied_vertices_together )
    {
        // The size is a tenth of the distance to the origin, floored at 1e-4. At (0.3, 0.4) it is
        // 0.05; within 1e-3 of the origin it stays at 1e-4.
        const test::FunctionMetric< 2 > metric{ []( const Point2D& at ) {
            return std::max(
                1e-4, 0.1 * std::hypot( at.value( 0 ), at.value( 1 ) ) );
        } };
        for( const auto& [name, make] :
            std::vector< std::pair< std::string, std::function< Section() > > >{
                { "split square",
                    [] { return test::make_split_square_section( 4 ); } },
                { "circle inclusion", [] {
                     return test::make_circle_inclusion_section( 2 );
                 } } } )
        {
            SCOPED_TRACE( name );
            auto section = make();
            double area{ 0 };
            for( const auto& surface : section.surfaces() )
            {
                area += signed_area( surface.mesh() );
            }
            const auto input = test::copy_of( section );
            const auto [output, mapping] = remesh( section, metric );
            EXPECT_TRUE( test::remeshed_model_is_valid( input, output ) );
            double output_area{ 0 };
            for( const auto& surface : output.surfaces() )
            {
                output_area += signed_area( surface.mesh() );
            }
            // Even with the steep size, the total surface area must be kept to within 1e-9.
            EXPECT_NEAR( output_area, area, 1e-9 );
        }
    }

    // The thin square with its vertices moved by up to 3.5e-4 (its thin
    // triangles are 0.01 wide) and a size graded from 0.074 near the bottom
    // left corner up to 0.41: two front edges that meet at a vertex of the
    // top line run along the same background edge next to it, so the region
    // left between them reaches that vertex only through triangles the
    // front already covers. Its fill must not spread over them.
    TEST( RemeshSection, a_region_pinched_at_a_front_vertex_stays_within_it )
    {
        auto section =
            test::make_square_section( test::SquarePattern::thin, 1 );
        const auto amplitude = 0.049510355825873424 * 0.01 / std::sqrt( 2. );
        // The jitter is seeded, so every run moves the vertices the same way.
        test::jitter_model_by_hash( section, amplitude, 1042 );
        // Measured after jittering, so the check compares against the jittered input.
        const auto area = signed_area( section );
        const Point2D focus{ { 0.066893590279865509, 0.02759634499209726 } };
        // The size grows linearly with the distance to `focus`: from the smaller constant at the
        // focus up to the larger one, which is reached at distance 1 and held beyond it.
        const test::FunctionMetric< 2 > metric{ [focus]( const Point2D& at ) {
            return std::min( 0.4121066185709869,
                0.07358841273599237
                    + ( 0.4121066185709869 - 0.07358841273599237 )
                          * point_point_distance( at, focus ) );
        } };
        const auto input = test::copy_of( section );
        const auto [output, mapping] = remesh( section, metric );
        EXPECT_TRUE( test::remeshed_model_is_valid( input, output ) );
        // The remeshed lines cut the jittered border's bends.
        EXPECT_NEAR( signed_area( output ), area, 1e-3 );
    }

    /// The points of every line and surface mesh, in model order.
    std::vector< std::vector< Point2D > > mesh_points( const Section& model )
    {
        // Surfaces come first, then lines, each list in vertex order.
        auto points = surface_points( model );
        for( const auto& line : model.lines() )
        {
            auto& list = points.emplace_back();
            for( index_t v = 0; v < line.mesh().nb_vertices(); v++ )
            {
                list.push_back( line.mesh().point( v ) );
            }
        }
        return points;
    }

    TEST( RemeshSection, concurrent_calls_on_separate_sections )
    {
        const std::vector< std::function< Section() > > fixtures{
            [] { return test::make_circle_inclusion_section( 2 ); },
            [] { return test::make_split_square_section( 3 ); },
        };
        const std::vector< ConstantMetric2D > metrics{ ConstantMetric2D{ 0.07 },
            ConstantMetric2D{ 0.11 } };
        // Reference results, made one call at a time before any thread starts.
        std::vector< std::vector< std::vector< Point2D > > > expected;
        for( const auto f : { 0u, 1u } )
        {
            auto section = fixtures[f]();
            expected.push_back(
                mesh_points( std::get< 0 >( remesh( section, metrics[f] ) ) ) );
        }
        // Named after the test, given 120 seconds and ticked once per finished round.
        test::Watchdog watchdog{ "concurrent section remeshing",
            std::chrono::seconds{ 120 } };
        for( int round = 0; round < test::scaled( 2 ); round++ )
        {
            // Sized up front, so each thread writes only its own element and the vector is never
            // resized while threads run.
            std::vector< std::vector< std::vector< Point2D > > > results( 2 );
            std::vector< std::thread > threads;
            for( const auto f : { 0u, 1u } )
            {
                // `f` is captured by value because each thread needs its own fixture index; the
                // rest is shared by reference and outlives the join below.
                threads.emplace_back( [&, f] {
                    // A failure shows as a missing result.
                    const auto failure = test::failure_of( [&] {
                        auto section = fixtures[f]();
                        results[f] = mesh_points(
                            std::get< 0 >( remesh( section, metrics[f] ) ) );
                    } );
                    // `failure_of` gives "no exception" when the call returns normally; anything
                    // else is the failure's message.
                    EXPECT_EQ( failure, "no exception" );
                } );
            }
            for( auto& thread : threads )
            {
                thread.join();
            }
            // Both threads' outputs must match the serial ones exactly. A thread that threw left
            // its entry empty, so it fails here too.
            EXPECT_EQ( results, expected );
            watchdog.tick();
        }
    }

    TEST( RemeshSection, failure_of_the_first_stage_leaves_the_input_alone )
    {
        auto section = test::make_circle_inclusion_section( 2 );
        const auto before = vertex_counts( section );
        const auto metric = test::throwing_metric< 2 >();
        EXPECT_EQ( test::failure_of( [&] { (void)remesh( section, metric ); } ),
            "lumbra: [ThrowingMetric] No value" );
        // The same vertex counts in every corner, line and surface: nothing was inserted before
        // the throw.
        EXPECT_EQ( vertex_counts( section ), before );
        EXPECT_MODEL_VALID( section );
    }

    TEST( RemeshSection, failure_of_a_late_stage_keeps_the_earlier_edits )
    {
        auto section = test::make_circle_inclusion_section( 2 );
        std::vector< index_t > line_sizes;
        for( const auto& line : section.lines() )
        {
            line_sizes.push_back( line.mesh().nb_vertices() );
        }
        // The metric fails from the line relaxation on, after every stage
        // that edits the input.
        std::atomic< bool > failing{ false };
        // `failing` is atomic because it is set from the thread that starts the "Relaxing Lines"
        // logger and read wherever the metric is evaluated, possibly in worker threads.
        const test::FunctionMetric< 2 > metric{ [&]( const Point2D& ) {
            if( failing.load() )
            {
                throw lumbra_exception( "[LateMetric] No value" );
            }
            // Until then, every point gets a size of 0.05.
            return 0.05;
        } };
        const StartedTitles started{ [&]( std::string_view title ) {
            if( title == "Relaxing Lines" )
            {
                failing.store( true );
            }
        } };
        EXPECT_EQ( test::failure_of( [&] { (void)remesh( section, metric ); } ),
            "lumbra: [LateMetric] No value" );
        // Every stage title but the last: the run throws during "Relaxing Lines", so "Relaxing
        // Surfaces" never starts.
        EXPECT_EQ( started.among( STAGE_TITLES ),
            std::vector< std::string >(
                STAGE_TITLES.begin(), STAGE_TITLES.end() - 1 ) );
        // The input keeps the points the line stage inserted.
        index_t l{ 0 };
        for( const auto& line : section.lines() )
        {
            // Lines are visited in the same order as when `line_sizes` was filled, so `l` pairs
            // each line with its earlier count.
            EXPECT_GT( line.mesh().nb_vertices(), line_sizes[l++] );
        }
        EXPECT_MODEL_VALID( section );
    }

    // Sizes under the floor, and sizes that ask a component for more
    // elements than 32-bit indices hold (a unit square: 1 / size^2), are
    // refused with the section untouched.
    TEST( RemeshSection, refuses_sizes_it_cannot_honour_before_any_edit )
    {
        // For a refused value, builds the expected message as a function of the surface uuid,
        // which is known only once each section is made.
        const auto floor_refusal = []( const std::string& value ) {
            return [value]( const std::string& surface ) {
                return "lumbra: [Splitter] Metric value " + value
                       + " at point (0.5 0.5) on Surface " + surface
                       + " is not a finite number larger than 1e-06";
            };
        };
        struct Case
        {
            double size;
            std::function< std::string( const std::string& ) > failure;
        };
        // 1e-9 and 1e-300 fall under the 1e-6 floor. 1.5e-5 passes the floor, but on the unit
        // square it asks for about 1 / (1.5e-5)^2 = 4.44e9 elements, above the 2^32 ≈ 4.29e9 that
        // 32-bit indices reach.
        const std::vector< Case > cases{
            { 1e-9, floor_refusal( "1e-09" ) },
            { 1e-300, floor_refusal( "1e-300" ) },
            { 1.5e-5,
                []( const std::string& surface ) {
                    return "lumbra: [remesh] Surface " + surface
                           + ": about 4.44444e+09 elements at metric values "
                             "down to 1.5e-05, more than 32-bit indices hold";
                } },
        };
        for( const auto& test : cases )
        {
            SCOPED_TRACE( test.size );
            // A fresh section per case, so each refusal is checked against an untouched input.
            auto section =
                test::make_square_section( test::SquarePattern::regular, 1 );
            const auto surface = section.surfaces()[0].id().string();
            const auto before = vertex_counts( section );
            const ConstantMetric2D metric{ test.size };
            EXPECT_EQ(
                test::failure_of( [&] { (void)remesh( section, metric ); } ),
                test.failure( surface ) );
            // The same vertex counts: the refusal came before any stage edited the section.
            EXPECT_EQ( vertex_counts( section ), before );
            EXPECT_MODEL_VALID( section );
        }
    }
} // namespace
