// The line stage on a Section of 1,000 lines of 1,000 background edges
// each, with one thread against every thread of the pool, measured in the
// same run: "speedup" is the one-thread time over the all-thread time.
// The argument is the number of output edges per line (the metric is the
// line length over it, not a multiple of the background edge length, so
// that nearly every new point splits a background edge): resampling walks
// every background edge in parallel, while the insertion splits one
// background edge per new point in one thread.

#include <chrono>

#include <benchmark/benchmark.h>

#include <lumbra/basic/progress_logger.hpp>
#include <lumbra/model/section_builder.hpp>
#include <task/async/thread_limit.hpp>

#include <fenwold/corner/remesh.hpp>
#include <fenwold/line/2d/remesh.hpp>
#include <fenwold/metric/constant_metric.hpp>

namespace
{
    using namespace morvel;
    using Clock = std::chrono::steady_clock;

    constexpr index_t NB_LINES = 1'000;
    constexpr index_t NB_EDGES = 1'000;

    /// Lines from (0, k) to (1, k), each bounded by two corners; every
    /// vertex tied to a unique vertex, the corners to those of the line
    /// ends.
    Section make_lines()
    {
        Section model;
        SectionBuilder builder{ model };
        for( index_t k = 0; k < NB_LINES; k++ )
        {
            const auto line = builder.add_line();
            auto mesh = builder.line_mesh_builder( line );
            const auto first = mesh->create_vertices( NB_EDGES + 1 );
            for( index_t v = 0; v <= NB_EDGES; v++ )
            {
                mesh->set_point(
                    first + v, Point2D{ { static_cast< double >( v ) / NB_EDGES,
                                   static_cast< double >( k ) } } );
            }
            for( index_t e = 0; e < NB_EDGES; e++ )
            {
                mesh->create_edge( first + e, first + e + 1 );
            }
            const auto unique = builder.create_unique_vertices( NB_EDGES + 1 );
            const ComponentID line_id{ ComponentType{ "Line" }, line };
            for( index_t v = 0; v <= NB_EDGES; v++ )
            {
                builder.set_unique_vertex( { line_id, v }, unique + v );
            }
            for( const auto v : { index_t{ 0 }, NB_EDGES } )
            {
                const auto corner = builder.add_corner();
                builder.corner_mesh_builder( corner )->create_point(
                    model.line( line ).mesh().point( v ) );
                builder.set_unique_vertex(
                    { { ComponentType{ "Corner" }, corner }, 0 }, unique + v );
                builder.add_corner_line_boundary_relationship( corner, line );
            }
        }
        return model;
    }

    double remesh_lines_seconds( std::size_t nb_threads, double metric_value )
    {
        auto background = make_lines();
        Section output;
        const ConstantMetric2D metric{ metric_value };
        RemeshingData< Section, SectionGeometricModifier > data{ background,
            output, metric };
        remesh_corners( data );
        const async::ThreadLimit limit{ nb_threads };
        const auto start = Clock::now();
        remesh_lines( data );
        const std::chrono::duration< double > elapsed = Clock::now() - start;
        return elapsed.count();
    }

    void RemeshLines( benchmark::State& state )
    {
        ProgressLogger::set_sink( nullptr );
        const auto metric =
            1. / ( static_cast< double >( state.range( 0 ) ) + 0.37 );
        double one_thread{ 0 };
        double all_threads{ 0 };
        for( auto _ : state )
        {
            one_thread += remesh_lines_seconds( 1, metric );
            const auto parallel =
                remesh_lines_seconds( async::max_concurrency(), metric );
            state.SetIterationTime( parallel );
            all_threads += parallel;
        }
        state.counters["speedup"] = one_thread / all_threads;
        state.counters["one_thread_s"] = one_thread / state.iterations();
        state.counters["threads"] =
            static_cast< double >( async::max_concurrency() );
    }
} // namespace

BENCHMARK( RemeshLines )
    ->Arg( 10 )
    ->Arg( 100 )
    ->UseManualTime()
    ->Iterations( 3 )
    ->Unit( benchmark::kMillisecond );
