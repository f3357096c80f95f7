// Grid metric speed, each figure a ratio against a baseline measured in the
// same run:
// - PaintMesh: painting a 1M-triangle sphere on a 200^3 grid, one thread
//   against eight (counter "speedup").
// - Optimize: optimize on a 256^3 grid on one thread against a plain loop
//   reading and writing every cell six times ("vs_floor"), and one thread
//   against eight ("speedup").
// - Query: GridMetric::metric at random points against ConstantMetric::metric,
//   both through Metric<3> ("vs_constant").

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include <fenwold/metric/constant_metric.hpp>
#include <fenwold/metric/grid_metric.hpp>
#include <lumbra/basic/progress_logger.hpp>
#include <lumbra/grid/light_regular_grid.hpp>
#include <lumbra/mesh/triangulated_surface_builder.hpp>
#include <task/async/thread_limit.hpp>

namespace
{
    using namespace morvel;
    using Clock = std::chrono::steady_clock;

    // Default value of the "metric" attribute, and the value `repaint` writes into every cell
    // before seeding, so unseeded cells hold the largest double.
    constexpr double LARGEST = std::numeric_limits< double >::max();

    // Measures wall-clock time on the steady clock, not processor time, so an eight-thread run is
    // charged only its elapsed time.
    template < typename Function >
    double seconds( Function&& function )
    {
        const auto start = Clock::now();
        function();
        return std::chrono::duration< double >( Clock::now() - start ).count();
    }

    // The first run under a new thread cap also wakes the pool's threads:
    // only the second, after `prepare`, is timed.
    template < typename Prepare, typename Function >
    double seconds_with_threads(
        std::size_t threads, Prepare&& prepare, Function&& function )
    {
        // The limit lives until this function returns, so both the warm-up call and the timed call
        // run under the same thread cap.
        const async::ThreadLimit limit{ threads };
        prepare();
        function();
        // Resets the input so the timed call starts from the state the warm-up saw. In Optimize,
        // skipping this would time `optimize` on a grid the warm-up has already optimized.
        prepare();
        return seconds( function );
    }

    void silence_progress()
    {
        // A null sink turns off progress output for the benchmark.
        ProgressLogger::set_sink( nullptr );
    }

    // A latitude-longitude sphere of 2 * rings * sectors triangles.
    std::unique_ptr< TriangulatedSurface3D > sphere(
        const Point3D& center, double radius, index_t rings, index_t sectors )
    {
        // With rings = 500 and sectors = 1000 this gives 501 rows of 1000 points (501,000 points)
        // and 2 * 500 * 1000 = 1,000,000 triangles.
        auto mesh = TriangulatedSurface3D::create();
        auto builder = TriangulatedSurfaceBuilder3D::create( *mesh );
        for( index_t r = 0; r <= rings; r++ )
        {
            const auto theta = std::numbers::pi * r / rings;
            for( index_t s = 0; s < sectors; s++ )
            {
                const auto phi = 2. * std::numbers::pi * s / sectors;
                const Point3D direction{ { std::sin( theta ) * std::cos( phi ),
                    std::sin( theta ) * std::sin( phi ), std::cos( theta ) } };
                builder->create_point( center + direction * radius );
            }
        }
        // `s % sectors` wraps the last column back to the first, closing each ring: with sectors =
        // 1000, vertex(r, 1000) is r * 1000, the same point as vertex(r, 0).
        const auto vertex = [&]( index_t r, index_t s ) {
            return r * sectors + s % sectors;
        };
        for( index_t r = 0; r < rings; r++ )
        {
            for( index_t s = 0; s < sectors; s++ )
            {
                // Two triangles split each quad between row r and row r + 1.
                builder->create_triangle( { vertex( r, s ), vertex( r + 1, s ),
                    vertex( r + 1, s + 1 ) } );
                builder->create_triangle( { vertex( r, s ),
                    vertex( r + 1, s + 1 ), vertex( r, s + 1 ) } );
            }
        }
        return mesh;
    }

    void PaintMesh( benchmark::State& state )
    {
        silence_progress();
        // 200^3 cells of unit size; the sphere of radius 90 centred at 100 stays 10 cells away
        // from every face of the grid.
        const LightRegularGrid3D grid{ Point3D{}, { 200, 200, 200 },
            { 1., 1., 1. } };
        const auto surface =
            sphere( Point3D{ { 100., 100., 100. } }, 90., 500, 1000 );
        GridMetric3D metric{ grid, 1000. };
        // Each painting is smaller than the last, so every one writes.
        double size = 500.;
        double serial = 0.;
        double parallel = 0.;
        for( auto _ : state )
        {
            // `size--` hands out one value per call. In the first iteration the one-thread warm-up
            // paints with 500 and its timed call with 499, then the eight-thread runs use 498 and
            // 497.
            const auto paint = [&] { metric.paint_mesh( *surface, size-- ); };
            // The empty `prepare` resets nothing, because the shrinking size already makes every
            // call write.
            const auto one = seconds_with_threads(
                1, [] {}, paint );
            const auto eight = seconds_with_threads(
                8, [] {}, paint );
            serial += one;
            parallel += eight;
            state.SetIterationTime( one + eight );
        }
        state.counters["triangles"] = surface->nb_polygons();
        state.counters["threads_1_ms"] = 1e3 * serial / state.iterations();
        state.counters["threads_8_ms"] = 1e3 * parallel / state.iterations();
        // For example, 3 s on one thread over 0.5 s on eight gives a speedup of 6.
        state.counters["speedup"] = serial / parallel;
    }

    void Optimize( benchmark::State& state )
    {
        silence_progress();
        const LightRegularGrid3D grid{ Point3D{}, { 256, 256, 256 },
            { 1., 1., 1. } };
        GridMetric3D metric{ grid, 50. };
        // Looks up the grid's cell attribute named "metric", creating it with LARGEST as the
        // default if it is absent. `repaint` writes through it.
        auto attribute =
            grid.cell_attribute_manager()
                .find_or_create_attribute< VariableAttribute, double >(
                    "metric", LARGEST );
        const auto nb_cells = static_cast< index_t >( grid.nb_cells() );
        // Fixed seed, so the sequence of cells repeats from run to run. The generator keeps
        // advancing across calls, so each `repaint` seeds different cells.
        std::mt19937 random{ 5 };
        // Both bounds are inclusive, hence `nb_cells - 1`.
        std::uniform_int_distribution< index_t > cell{ 0, nb_cells - 1 };
        const auto repaint = [&] {
            for( index_t c = 0; c < nb_cells; c++ )
            {
                attribute->set_value( c, LARGEST );
            }
            // Draws may repeat, so at most 1000 cells end up holding 1.
            for( int p = 0; p < 1000; p++ )
            {
                attribute->set_value( cell( random ), 1. );
            }
        };
        // 256^3 = 16,777,216 doubles (128 MiB), one per grid cell, as the floor's working set.
        std::vector< double > plain( nb_cells, 3. );
        double floor = 0.;
        double serial = 0.;
        double parallel = 0.;
        for( auto _ : state )
        {
            const auto loop = seconds( [&] {
                for( int pass = 0; pass < 6; pass++ )
                {
                    for( auto& value : plain )
                    {
                        // From 3 the value goes 2.5, 2.25, 2.125 and so on toward 2, so every pass
                        // reads and writes every element.
                        value = std::min( value, 0.5 * value + 1. );
                    }
                    // Makes the pass's writes observable, so the six passes are neither merged nor
                    // dropped.
                    benchmark::ClobberMemory();
                }
            } );
            const auto optimize = [&] { metric.optimize( 1.2 ); };
            const auto one = seconds_with_threads( 1, repaint, optimize );
            const auto eight = seconds_with_threads( 8, repaint, optimize );
            floor += loop;
            serial += one;
            parallel += eight;
            state.SetIterationTime( loop + one + eight );
        }
        // Marks `plain` as used, so the floor loop cannot be discarded as dead code.
        benchmark::DoNotOptimize( plain.data() );
        state.counters["floor_ms"] = 1e3 * floor / state.iterations();
        state.counters["threads_1_ms"] = 1e3 * serial / state.iterations();
        state.counters["threads_8_ms"] = 1e3 * parallel / state.iterations();
        // For example, 0.6 s of optimize over a 0.2 s floor gives 3: optimize costs three six-pass
        // sweeps of the grid.
        state.counters["vs_floor"] = serial / floor;
        state.counters["speedup"] = serial / parallel;
    }

    double sum_queries(
        const Metric3D& metric, const std::vector< Point3D >& points )
    {
        // Summing makes each query's result used, and every call goes through the virtual
        // `Metric3D::metric`.
        double sum = 0.;
        for( const auto& point : points )
        {
            sum += metric.metric( point );
        }
        return sum;
    }

    void Query( benchmark::State& state )
    {
        silence_progress();
        // 256 KB of cell values: the queries measure the look-up, not the
        // memory latency of random reads.
        const LightRegularGrid3D grid{ Point3D{}, { 32, 32, 32 },
            { 3., 3., 3. } };
        // 32^3 = 32,768 cells of 8 bytes; with spacing 3 the grid spans 0 to 96 on each axis, the
        // range the random coordinates are drawn from.
        auto grid_metric = std::make_unique< GridMetric3D >( grid, 2. );
        // Painting one point and then optimizing makes the cell values differ across the grid
        // rather than stay uniform.
        grid_metric->paint_point( Point3D{ { 40., 40., 40. } }, 0.5 );
        grid_metric->optimize( 1.2 );
        std::vector< std::unique_ptr< Metric3D > > metrics;
        metrics.push_back( std::make_unique< ConstantMetric3D >( 2. ) );
        metrics.push_back( std::move( grid_metric ) );
        std::mt19937 random{ 11 };
        std::uniform_real_distribution< double > coordinate{ 0., 96. };
        // 1 << 20 = 1,048,576 query points, drawn once and shared by both metrics.
        std::vector< Point3D > points( 1 << 20 );
        for( auto& point : points )
        {
            point = Point3D{ { coordinate( random ), coordinate( random ),
                coordinate( random ) } };
        }
        double constant = 0.;
        double sampled = 0.;
        for( auto _ : state )
        {
            const Metric3D* first = metrics[0].get();
            const Metric3D* second = metrics[1].get();
            // Hiding the pointers from the optimizer stops the compiler from knowing the concrete
            // types and devirtualizing the calls, which would favour the constant metric.
            benchmark::DoNotOptimize( first );
            benchmark::DoNotOptimize( second );
            const auto fixed = seconds( [&] {
                benchmark::DoNotOptimize( sum_queries( *first, points ) );
            } );
            const auto grid_read = seconds( [&] {
                benchmark::DoNotOptimize( sum_queries( *second, points ) );
            } );
            constant += fixed;
            sampled += grid_read;
            state.SetIterationTime( fixed + grid_read );
        }
        // With 5 iterations this is 1,048,576 * 5 = 5,242,880 queries per metric.
        const auto nb_queries =
            static_cast< double >( points.size() * state.iterations() );
        state.counters["constant_ns"] = 1e9 * constant / nb_queries;
        state.counters["grid_ns"] = 1e9 * sampled / nb_queries;
        // A ratio above 1 means a grid look-up costs more than a constant one; for example, 12 ns
        // over 4 ns gives 3.
        state.counters["vs_constant"] = sampled / constant;
    }
} // namespace

// A fixed count of three iterations. Manual time makes each iteration report the time measured
// inside the function.
BENCHMARK( PaintMesh )
    ->UseManualTime()
    ->Iterations( 3 )
    ->Unit( benchmark::kMillisecond );
BENCHMARK( Optimize )
    ->UseManualTime()
    ->Iterations( 3 )
    ->Unit( benchmark::kMillisecond );
BENCHMARK( Query )->UseManualTime()->Iterations( 5 )->Unit(
    benchmark::kMillisecond );
