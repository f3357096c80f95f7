// The line stage (corners, lines, repair, relaxation) run from several
// application threads at once, each on its own model, gives exactly what it
// gives when run alone on one thread.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <task/async/thread_limit.hpp>

#include <fenwold/corner/remesh.hpp>
#include <fenwold/line/2d/relax.hpp>
#include <fenwold/line/2d/remesh.hpp>
#include <fenwold/line/2d/repair.hpp>
#include <fenwold/line/3d/relax.hpp>
#include <fenwold/line/3d/remesh.hpp>
#include <fenwold/line/3d/repair.hpp>

#include <support/fixtures.hpp>
#include <support/test_scale.hpp>
#include <support/watchdog.hpp>

#include "../../core/core_test_helpers.hpp"
#include "line_repair_test_helpers.hpp"

namespace
{
    using namespace morvel;

    // Every output line in model order: its points in vertex order, then
    // its active edges; and the number of unique vertices. Compared exactly.
    template < index_t dimension >
    std::vector< double > fingerprint( const test::ModelOf< dimension >& model )
    {
        // Values are kept as doubles so counts, coordinates and vertex indices all fit one vector
        // and compare with ==; each line's vertex count comes before its points, so vertices
        // shifting from one line to the next change the fingerprint.
        std::vector< double > values;
        values.push_back( model.nb_unique_vertices() );
        for( const auto& line : model.lines() )
        {
            const auto& mesh = line.mesh();
            values.push_back( mesh.nb_vertices() );
            for( index_t v = 0; v < mesh.nb_vertices(); v++ )
            {
                for( index_t d = 0; d < dimension; d++ )
                {
                    values.push_back( mesh.point( v ).value( d ) );
                }
            }
            // Only active edges are recorded, so edges the stage leaves inactive do not affect the
            // comparison.
            for( index_t e = 0; e < mesh.nb_edges(); e++ )
            {
                if( mesh.is_edge_active( e ) )
                {
                    values.push_back( mesh.edge_vertex( { e, 0 } ) );
                    values.push_back( mesh.edge_vertex( { e, 1 } ) );
                }
            }
        }
        return values;
    }

    // The model is taken by value and moved into a Run of this call alone, so concurrent callers
    // never share a model, metric or output.
    template < index_t dimension >
    std::vector< double > run_line_stage( test::ModelOf< dimension > model )
    {
        // From 0.05 at x = 0 to 0.15 at x = 1.
        const auto metric = test::linear_metric< dimension >( 0.05, 0.1 );
        test::Run< dimension > run{ std::move( model ),
            std::make_unique< test::FunctionMetric< dimension > >( metric ) };
        // Corners go first because output lines tie their end vertices to the output corners'
        // unique vertices; repair then works on the remeshed lines, and relaxation moves output
        // points through the output modifier.
        remesh_corners( run.data );
        remesh_lines( run.data );
        repair_lines( run.data );
        relax_lines( run.output, run.data.output_modifier(), metric );
        return fingerprint< dimension >( run.output );
    }

    // Each call of run builds a fresh model, so every round and every thread starts from the same
    // input.
    struct StageFixture
    {
        std::string name;
        std::function< std::vector< double >() > run;
    };

    // Gives the first index where the two differ, or the shorter size when one is a prefix of the
    // other: expected {1, 2, 3} and found {1, 2} give "fingerprints of 3 and 2 values differ from
    // value 2".
    std::string difference( const std::vector< double >& expected,
        const std::vector< double >& found )
    {
        std::size_t first = 0;
        while( first < expected.size() && first < found.size()
               && expected[first] == found[first] )
        {
            first++;
        }
        return "fingerprints of " + std::to_string( expected.size() ) + " and "
               + std::to_string( found.size() ) + " values differ from value "
               + std::to_string( first );
    }

    TEST( LineStageConcurrency, ThreadsOnDistinctModelsMatchOneThreadRuns )
    {
        const std::vector< StageFixture > fixtures{
            { "split square section",
                [] {
                    return run_line_stage< 2 >(
                        test::make_split_square_section( 10 ) );
                } },
            { "circle inclusion section",
                [] {
                    return run_line_stage< 2 >(
                        test::make_circle_inclusion_section( 4 ) );
                } },
            { "cube brep",
                [] {
                    return run_line_stage< 3 >(
                        test::make_cube_brep( 4, false ) );
                } },
            { "internal line brep",
                [] {
                    return run_line_stage< 3 >(
                        test::make_internal_line_brep( 4 ) );
                } },
        };
        // Baselines are computed one fixture after another under a limit of one; the inner block
        // ends that limit before the concurrent rounds begin.
        std::vector< std::vector< double > > alone;
        {
            const async::ThreadLimit one{ 1 };
            for( const auto& fixture : fixtures )
            {
                alone.push_back( fixture.run() );
            }
        }
        const int nb_rounds = test::scaled( 2 );
        // 0: the pool as it is; 2: fewer pool threads than callers.
        for( const std::size_t cap : { 0, 2 } )
        {
            // Emplaced only for a nonzero cap and destroyed at the end of each cap's iteration, so
            // the cap-0 pass runs with no limit set here.
            std::optional< async::ThreadLimit > limit;
            if( cap != 0 )
            {
                limit.emplace( cap );
            }
            std::mutex mutex;
            std::vector< std::string > failures;
            {
                // Declared before callers, so on leaving the block the jthreads are destroyed
                // first and joined, and only then does the watchdog go.
                test::Watchdog watchdog{
                    "line stage from " + std::to_string( fixtures.size() )
                        + " threads, cap " + std::to_string( cap ),
                    std::chrono::seconds{ 120 }
                };
                std::vector< std::jthread > callers;
                for( std::size_t f = 0; f < fixtures.size(); f++ )
                {
                    // Everything is captured by reference except f, which is copied because the
                    // loop variable changes while the thread runs.
                    callers.emplace_back( [&, f] {
                        for( int round = 0; round < nb_rounds; round++ )
                        {
                            // An empty string means the round matched; exceptions are caught so
                            // that a throwing run is reported instead of escaping the thread,
                            // which would call std::terminate.
                            std::string failure;
                            try
                            {
                                const auto found = fixtures[f].run();
                                if( found != alone[f] )
                                {
                                    failure = difference( alone[f], found );
                                }
                            }
                            catch( const std::exception& error )
                            {
                                failure = error.what();
                            }
                            if( !failure.empty() )
                            {
                                // The lock guards only the shared failures vector; runs themselves
                                // share nothing.
                                const std::lock_guard< std::mutex > lock{
                                    mutex
                                };
                                failures.push_back( fixtures[f].name + ", cap "
                                                    + std::to_string( cap )
                                                    + ": " + failure );
                            }
                            // Ticked once per round, whether it passed or failed.
                            watchdog.tick();
                        }
                    } );
                }
            }
            // Read without the mutex because every caller has already been joined; failures are
            // reported from the test's own thread.
            for( const auto& failure : failures )
            {
                ADD_FAILURE() << failure;
            }
        }
    }
} // namespace
