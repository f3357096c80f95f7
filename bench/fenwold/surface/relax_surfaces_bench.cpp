// relax_surfaces on a perturbed grid surface: the unit square of the BRep
// fixtures, n x n cells of two triangles, its free vertices jittered by 30 %
// of the cell size, relaxed with a metric of one cell size. The timed run
// has about 100,000 triangles (n = 224); the same run on about 400,000
// (n = 448) gives "ratio_400k", the time of the larger run over the
// smaller. "vertices_per_s" counts the surface vertices of the smaller run
// over its time; "cpu_vertices_per_s" the same over the calling thread's
// processor time, which a loaded machine does not stretch. The relaxation
// runs in the calling thread.

#include <chrono>
#include <ctime>

#include <benchmark/benchmark.h>

#include <calvex/modifier_model/brep_geometric_modifier.hpp>
#include <fenwold/metric/constant_metric.hpp>
#include <fenwold/surface/3d/relax.hpp>
#include <lumbra/basic/progress_logger.hpp>
#include <support/fixtures.hpp>
#include <support/relaxation_fixtures.hpp>

#include "cpu_time.hpp"

namespace
{
    using namespace morvel;
    using Clock = std::chrono::steady_clock;

    using morvel::bench::thread_cpu_seconds;

    struct Run
    {
        double seconds{ 0. };
        double cpu_seconds{ 0. };
        index_t nb_vertices{ 0 };
    };

    Run relax_grid( index_t n )
    {
        auto model = test::make_square_brep( test::SquarePattern::regular, n );
        const auto cell = 1. / static_cast< double >( n );
        test::jitter_free_vertices( model, cell, 0.3, 5 );
        BRepGeometricModifier modifier{ model };
        const ConstantMetric3D metric{ cell };
        Run run;
        run.nb_vertices = model.surfaces().begin()->mesh().nb_vertices();
        const auto cpu_start = thread_cpu_seconds();
        const auto start = Clock::now();
        relax_surfaces( model, modifier, metric );
        const std::chrono::duration< double > elapsed = Clock::now() - start;
        run.seconds = elapsed.count();
        run.cpu_seconds = thread_cpu_seconds() - cpu_start;
        return run;
    }

    void RelaxSurfaces( benchmark::State& state )
    {
        ProgressLogger::set_sink( nullptr );
        Run small;
        double large_seconds{ 0. };
        for( auto _ : state )
        {
            small = relax_grid( 224 );
            large_seconds += relax_grid( 448 ).seconds;
            state.SetIterationTime( small.seconds );
        }
        state.counters["vertices_per_s"] = small.nb_vertices / small.seconds;
        state.counters["cpu_vertices_per_s"] =
            small.nb_vertices / small.cpu_seconds;
        state.counters["ratio_400k"] =
            large_seconds / state.iterations() / small.seconds;
    }
} // namespace

BENCHMARK( RelaxSurfaces )
    ->UseManualTime()
    ->Iterations( 1 )
    ->Unit( benchmark::kMillisecond );
