// Pre-splitting a 100k-triangle surface with a metric of one eighth of its
// edge length, against the same work on a 50k-triangle surface measured in
// the same run: "ratio_2n_over_n" is the time for 100k over the time for
// 50k (linear work gives 2). "splits_per_s" counts the triangles split
// (each split adds one triangle net) per second on the 100k surface.

#include <chrono>
#include <cmath>

#include <benchmark/benchmark.h>

#include <lumbra/basic/progress_logger.hpp>
#include <lumbra/model/brep_builder.hpp>

#include <fenwold/core/splitter.hpp>
#include <fenwold/metric/constant_metric.hpp>

namespace
{
    using namespace morvel;
    using Clock = std::chrono::steady_clock;

    constexpr index_t NB_TRIANGLES = 100'000;

    /// A BRep holding one square surface of about nb_triangles triangles of
    /// legs `cell`, and nothing else.
    BRep make_grid( index_t nb_triangles, double cell )
    {
        const auto n = static_cast< index_t >(
            std::lround( std::sqrt( nb_triangles / 2. ) ) );
        BRep model;
        BRepBuilder builder{ model };
        auto mesh = builder.surface_mesh_builder( builder.add_surface() );
        for( index_t j = 0; j <= n; j++ )
        {
            for( index_t i = 0; i <= n; i++ )
            {
                mesh->create_point( Point3D{ { cell * i, cell * j, 0 } } );
            }
        }
        for( index_t j = 0; j < n; j++ )
        {
            for( index_t i = 0; i < n; i++ )
            {
                const auto v = j * ( n + 1 ) + i;
                const std::array< index_t, 3 > lower{ v, v + 1, v + n + 2 };
                const std::array< index_t, 3 > upper{ v, v + n + 2, v + n + 1 };
                mesh->create_polygon( lower );
                mesh->create_polygon( upper );
            }
        }
        mesh->compute_polygon_adjacencies();
        return model;
    }

    index_t nb_polygons( const BRep& model )
    {
        return model.surfaces()[0].mesh().nb_polygons();
    }

    struct Run
    {
        double seconds;
        index_t nb_split;
    };

    Run presplit( index_t nb_triangles )
    {
        constexpr double cell = 1;
        auto model = make_grid( nb_triangles, cell );
        const auto before = nb_polygons( model );
        const ConstantMetric3D metric{ cell / 8 };
        const auto start = Clock::now();
        {
            detail::Splitter< BRep, BRepGeometricModifier > splitter{ model,
                metric };
            splitter.split();
        }
        const std::chrono::duration< double > elapsed = Clock::now() - start;
        return { elapsed.count(), nb_polygons( model ) - before };
    }

    void Presplit( benchmark::State& state )
    {
        ProgressLogger::set_sink( nullptr );
        double small_time{ 0 };
        double large_time{ 0 };
        double nb_split{ 0 };
        for( auto _ : state )
        {
            const auto small = presplit( NB_TRIANGLES / 2 );
            const auto large = presplit( NB_TRIANGLES );
            state.SetIterationTime( large.seconds );
            small_time += small.seconds;
            large_time += large.seconds;
            nb_split += large.nb_split;
        }
        state.counters["ratio_2n_over_n"] = large_time / small_time;
        state.counters["splits_per_s"] = nb_split / large_time;
        state.counters["triangles_split"] = nb_split / state.iterations();
    }
} // namespace

BENCHMARK( Presplit )
    ->UseManualTime()
    ->Iterations( 3 )
    ->Unit( benchmark::kMillisecond );
