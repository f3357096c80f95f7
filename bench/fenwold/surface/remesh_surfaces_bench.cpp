// The surface stage on a BRep of 16 unit squares (a 4 x 4 grid in the
// plane z = 0, each square one surface bounded by four lines) remeshed to
// about 200,000 output triangles in all, with one thread against a capped
// or the whole pool, measured in the same run: "speedup" is the one-thread
// time over the parallel time, "busy_threads" the processor time of the
// parallel run over its wall time (below the pool's size on a machine
// loaded by others), "cpu_ratio" the processor time of the parallel run
// over the serial one (above 1: the threads get in each other's way). The
// stage's linking continuation ties the output vertices to unique vertices
// surface after surface in one thread; its cost is measured apart
// ("linking_s"), by tying the output surfaces of the run again with the
// records the stage would build for them.

#include <chrono>
#include <sys/resource.h>
#include <vector>

#include <benchmark/benchmark.h>

#include <lumbra/basic/progress_logger.hpp>
#include <lumbra/model/brep_builder.hpp>
#include <lumbra/model/corner.hpp>
#include <lumbra/model/line.hpp>
#include <task/async/thread_limit.hpp>

#include <fenwold/corner/remesh.hpp>
#include <fenwold/line/3d/remesh.hpp>
#include <fenwold/metric/constant_metric.hpp>
#include <fenwold/surface/2d/detail_remesh.hpp>
#include <fenwold/surface/3d/remesh.hpp>

#include <support/model_building.hpp>

namespace
{
    using namespace morvel;
    using Clock = std::chrono::steady_clock;
    using BRepData = RemeshingData< BRep, BRepGeometricModifier >;

    constexpr index_t GRID = 4;
    /// Background cells per side of a square.
    constexpr index_t CELLS = 8;
    /// About 12,800 triangles per unit square.
    constexpr double METRIC = 0.0135;

    Point3D at( double x, double y )
    {
        return Point3D{ { x, y, 0. } };
    }

    BRep make_squares()
    {
        BRep model;
        {
            BRepBuilder builder{ model };
            std::vector< uuid > corners;
            for( index_t j = 0; j <= GRID; j++ )
            {
                for( index_t i = 0; i <= GRID; i++ )
                {
                    corners.push_back(
                        test::add_corner< 3 >( builder, at( i, j ) ) );
                }
            }
            const auto corner = [&]( index_t i, index_t j ) {
                return corners[i + ( GRID + 1 ) * j];
            };
            const auto line = [&]( index_t i0, index_t j0, index_t i1,
                                  index_t j1 ) {
                const auto points = test::segment_points< 3 >(
                    at( i0, j0 ), at( i1, j1 ), CELLS );
                const auto id = test::add_polyline< 3 >( builder, points );
                builder.add_corner_line_boundary_relationship(
                    corner( i0, j0 ), id );
                builder.add_corner_line_boundary_relationship(
                    corner( i1, j1 ), id );
                return id;
            };
            // horizontal[i][j] from (i, j) to (i + 1, j); vertical[i][j]
            // from (i, j) to (i, j + 1).
            std::vector< std::vector< uuid > > horizontal( GRID );
            std::vector< std::vector< uuid > > vertical( GRID + 1 );
            for( index_t i = 0; i <= GRID; i++ )
            {
                for( index_t j = 0; j <= GRID; j++ )
                {
                    if( i < GRID )
                    {
                        horizontal[i].push_back( line( i, j, i + 1, j ) );
                    }
                    if( j < GRID )
                    {
                        vertical[i].push_back( line( i, j, i, j + 1 ) );
                    }
                }
            }
            for( index_t j = 0; j < GRID; j++ )
            {
                for( index_t i = 0; i < GRID; i++ )
                {
                    const auto surface = builder.add_surface();
                    test::mesh_rectangle< 3 >(
                        *builder.surface_mesh_builder( surface ), at( i, j ),
                        Vector3D{ { 1., 0., 0. } }, Vector3D{ { 0., 1., 0. } },
                        CELLS, CELLS );
                    for( const auto& boundary :
                        { horizontal[i][j], horizontal[i][j + 1],
                            vertical[i][j], vertical[i + 1][j] } )
                    {
                        builder.add_line_surface_boundary_relationship(
                            boundary, surface );
                    }
                }
            }
        }
        test::tie_vertices_by_position( model );
        return model;
    }

    /// Processor time of the whole process so far, every thread counted.
    double process_cpu_seconds()
    {
        rusage usage{};
        getrusage( RUSAGE_SELF, &usage );
        const auto seconds = []( const timeval& time ) {
            return static_cast< double >( time.tv_sec ) + 1e-6 * time.tv_usec;
        };
        return seconds( usage.ru_utime ) + seconds( usage.ru_stime );
    }

    struct Timing
    {
        double stage{ 0 };
        /// Processor time of every thread during the stage.
        double stage_cpu{ 0 };
        double linking{ 0 };
        double parallel_cpu{ 0 };
        index_t nb_triangles{ 0 };
    };

    /// The records the stage hands to its continuation, rebuilt from the
    /// output: line and corner points keep their unique vertex, the others
    /// get new ones.
    std::vector< detail::RemeshedCMV > linking_records( const BRep& output )
    {
        std::vector< detail::RemeshedCMV > records;
        for( const auto& surface : output.surfaces() )
        {
            auto& record = records.emplace_back(
                detail::RemeshedCMV{ surface.component_id(), {} } );
            for( index_t v = 0; v < surface.mesh().nb_vertices(); v++ )
            {
                const auto unique_vertex =
                    output.unique_vertex( { surface.component_id(), v } );
                record.unique_vertices.push_back(
                    output.has_component_mesh_vertices(
                        unique_vertex, Line3D::component_type_static() )
                        ? unique_vertex
                        : NO_ID );
            }
        }
        return records;
    }

    Timing remesh_surfaces_seconds( std::size_t nb_threads )
    {
        auto background = make_squares();
        BRep output;
        const ConstantMetric3D metric{ METRIC };
        BRepData data{ background, output, metric };
        remesh_corners( data );
        remesh_lines( data );
        Timing timing;
        {
            const async::ThreadLimit limit{ nb_threads };
            const auto cpu_start = process_cpu_seconds();
            const auto start = Clock::now();
            remesh_surfaces( data );
            timing.stage =
                std::chrono::duration< double >( Clock::now() - start ).count();
            timing.stage_cpu = process_cpu_seconds() - cpu_start;
        }
        const auto records = linking_records( output );
        const auto start = Clock::now();
        for( const auto& record : records )
        {
            detail::update_unique_vertices( data.output_builder(), record );
        }
        timing.linking =
            std::chrono::duration< double >( Clock::now() - start ).count();
        for( const auto& surface : output.surfaces() )
        {
            timing.nb_triangles += surface.mesh().nb_polygons();
        }
        return timing;
    }

    void RemeshSurfaces( benchmark::State& state )
    {
        ProgressLogger::set_sink( nullptr );
        double one_thread{ 0 };
        double one_thread_cpu{ 0 };
        double all_threads{ 0 };
        double linking{ 0 };
        double parallel_cpu{ 0 };
        index_t nb_triangles{ 0 };
        for( auto _ : state )
        {
            const auto serial = remesh_surfaces_seconds( 1 );
            one_thread += serial.stage;
            one_thread_cpu += serial.stage_cpu;
            const auto nb_threads =
                state.range( 0 ) == 0
                    ? async::max_concurrency()
                    : static_cast< std::size_t >( state.range( 0 ) );
            const auto parallel = remesh_surfaces_seconds( nb_threads );
            state.SetIterationTime( parallel.stage );
            all_threads += parallel.stage;
            linking += parallel.linking;
            parallel_cpu += parallel.stage_cpu;
            nb_triangles = parallel.nb_triangles;
        }
        state.counters["speedup"] = one_thread / all_threads;
        state.counters["one_thread_s"] = one_thread / state.iterations();
        state.counters["linking_s"] = linking / state.iterations();
        // Threads kept busy on average: on a loaded machine, fewer than
        // the pool's.
        state.counters["busy_threads"] = parallel_cpu / all_threads;
        // Processor time of the parallel run over the serial one: above 1,
        // the threads get in each other's way.
        state.counters["cpu_ratio"] = parallel_cpu / one_thread_cpu;
        state.counters["triangles"] = static_cast< double >( nb_triangles );
        state.counters["threads"] = static_cast< double >(
            state.range( 0 ) == 0
                ? async::max_concurrency()
                : static_cast< std::size_t >( state.range( 0 ) ) );
    }
} // namespace

// The argument caps the threads of the parallel run; 0: all of the pool.
BENCHMARK( RemeshSurfaces )
    ->Arg( 0 )
    ->Arg( 2 )
    ->UseManualTime()
    ->Iterations( 2 )
    ->Unit( benchmark::kMillisecond );
