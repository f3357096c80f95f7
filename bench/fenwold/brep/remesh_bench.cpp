// Whole-model remeshing against CGAL's isotropic remeshing, side by side in
// one run, on the same surfaces and to the same constant target length.
//
// Models: the unit cube made of 6 surfaces, and a closed sphere, each given
// at a coarse resolution; targets chosen for about 50k and 200k output
// triangles. Ours: detail::remesh with every option but block meshing, at
// one thread and at all threads. CGAL (bench-only code): the surfaces
// merged into one Surface_mesh through their unique vertices, the line
// edges marked as constrained (kept as feature polylines, still split and
// collapsed), three iterations, one thread.
//
// Counters of each run: output triangles, triangles per second (of wall
// time), the share of edges within [1/sqrt2, sqrt2] of the target, the
// smallest angle (degrees), and for ours the share of each stage in the
// call's time (from the progress titles; the time outside every titled
// stage is "other").

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <absl/strings/str_cat.h>
#include <benchmark/benchmark.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/remesh.h>
#include <CGAL/Surface_mesh.h>

#include <lumbra/basic/progress_logger.hpp>
#include <lumbra/mesh/edged_curve.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <lumbra/model/brep.hpp>
#include <task/async/thread_limit.hpp>

#include <fenwold/brep/remesh.hpp>
#include <fenwold/metric/constant_metric.hpp>

#include <support/fixtures.hpp>
#include <support/relaxation_fixtures.hpp>

namespace
{
    using namespace morvel;
    using Clock = std::chrono::steady_clock;
    using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
    using CgalMesh = CGAL::Surface_mesh< Kernel::Point_3 >;

    struct Model
    {
        std::string name;
        std::function< BRep() > make;
        // Output triangles per 1 / target^2.
        double area;
    };

    const std::vector< Model >& models()
    {
        static const std::vector< Model > all{
            { "box", [] { return test::make_cube_brep( 4, false ); }, 6. },
            { "sphere", [] { return test::make_hemispheres_brep( 8 ); },
                4. * std::numbers::pi },
        };
        return all;
    }

    double target_for( double area, double triangles )
    {
        // An equilateral triangle of side h covers sqrt(3) / 4 h^2.
        return std::sqrt( area / ( triangles * std::numbers::sqrt3 / 4. ) );
    }

    // CPU seconds of the calling thread (CLOCK_THREAD_CPUTIME_ID) or of the
    // process (CLOCK_PROCESS_CPUTIME_ID).
    double cpu_seconds( clockid_t clock )
    {
        timespec now{};
        clock_gettime( clock, &now );
        return static_cast< double >( now.tv_sec )
               + 1e-9 * static_cast< double >( now.tv_nsec );
    }

    double thread_cpu_seconds()
    {
        return cpu_seconds( CLOCK_THREAD_CPUTIME_ID );
    }

    // Stage time by progress title, wall and, for a stage that starts and
    // ends in one thread, that thread's CPU time (which load from other
    // processes does not inflate).
    class StageTimes final : public ProgressSink
    {
    public:
        void start( uuid id, std::string_view title, index_t ) override
        {
            const auto cpu = thread_cpu_seconds();
            const std::lock_guard< std::mutex > lock{ mutex_ };
            open_.insert_or_assign(
                id, Open{ std::string{ title }, Clock::now(), cpu,
                        std::this_thread::get_id() } );
        }
        void update( uuid, index_t, index_t ) override {}
        void end( uuid id, index_t, index_t ) override
        {
            const auto now = Clock::now();
            const auto cpu = thread_cpu_seconds();
            const std::lock_guard< std::mutex > lock{ mutex_ };
            const auto found = open_.find( id );
            if( found != open_.end() )
            {
                times_[found->second.title] +=
                    std::chrono::duration< double >( now - found->second.start )
                        .count();
                if( found->second.thread == std::this_thread::get_id() )
                {
                    cpu_times_[found->second.title] += cpu - found->second.cpu;
                }
                open_.erase( found );
            }
        }
        [[nodiscard]] std::map< std::string, double > times() const
        {
            const std::lock_guard< std::mutex > lock{ mutex_ };
            return times_;
        }
        [[nodiscard]] std::map< std::string, double > cpu_times() const
        {
            const std::lock_guard< std::mutex > lock{ mutex_ };
            return cpu_times_;
        }

    private:
        struct Open
        {
            std::string title;
            Clock::time_point start;
            double cpu;
            std::thread::id thread;
        };
        mutable std::mutex mutex_;
        std::map< uuid, Open > open_;
        std::map< std::string, double > times_;
        std::map< std::string, double > cpu_times_;
    };

    struct Figures
    {
        double seconds{ 0. };
        double triangles{ 0. };
        double in_band{ 0. };
        double min_angle{ 0. };
    };

    void set_counters( benchmark::State& state, const Figures& figures )
    {
        state.counters["triangles"] = figures.triangles;
        state.counters["triangles_per_s"] = figures.triangles / figures.seconds;
        state.counters["in_band"] = figures.in_band;
        state.counters["min_angle"] = figures.min_angle;
        state.SetIterationTime( figures.seconds );
    }

    void Ours( benchmark::State& state )
    {
        const auto& model_case = models().at( state.range( 0 ) );
        const auto target = target_for(
            model_case.area, static_cast< double >( state.range( 1 ) ) );
        const auto threads = state.range( 2 ) == 0
                                 ? std::thread::hardware_concurrency()
                                 : static_cast< unsigned >( state.range( 2 ) );
        const async::ThreadLimit limit{ threads };
        const ConstantMetric3D metric{ target };
        detail::BRepRemeshOptions options;
        options.repair_lines = true;
        options.relax_lines = true;
        options.repair_surfaces = true;
        options.relax_surfaces = true;
        for( auto _ : state )
        {
            auto model = model_case.make();
            auto times = std::make_shared< StageTimes >();
            const auto previous = ProgressLogger::set_sink( times );
            const auto start = Clock::now();
            std::optional< std::tuple< BRep, ModelMapping > > run;
            try
            {
                run.emplace( detail::remesh( model, metric, options ) );
            }
            catch( const std::exception& error )
            {
                ProgressLogger::set_sink( previous );
                state.SkipWithError( error.what() );
                break;
            }
            auto& result = *run;
            Figures figures;
            figures.seconds =
                std::chrono::duration< double >( Clock::now() - start ).count();
            ProgressLogger::set_sink( previous );
            const auto measured =
                test::triangulation_figures( std::get< 0 >( result ), metric );
            figures.triangles = measured.nb_triangles;
            figures.in_band = measured.edges_in_band;
            figures.min_angle = measured.min_angle;
            set_counters( state, figures );
            double titled = 0.;
            for( const auto& [title, seconds] : times->times() )
            {
                if( title == "Model split" )
                {
                    // Runs beside the copy inside the run context; counted
                    // under "other".
                    continue;
                }
                state.counters["share " + title] = seconds / figures.seconds;
                titled += seconds;
            }
            state.counters["share other"] = 1. - titled / figures.seconds;
        }
        state.SetLabel( model_case.name );
    }

    // The surfaces of the model as one CGAL mesh, the line edges marked.
    CgalMesh to_cgal( const BRep& model,
        CgalMesh::Property_map< CgalMesh::Edge_index, bool >& constrained )
    {
        CgalMesh mesh;
        std::vector< CgalMesh::Vertex_index > vertices(
            model.nb_unique_vertices(), CgalMesh::null_vertex() );
        const auto cgal_vertex = [&]( const Surface3D& surface, index_t v ) {
            const auto unique =
                model.unique_vertex( { surface.component_id(), v } );
            auto& vertex = vertices.at( unique );
            if( vertex == CgalMesh::null_vertex() )
            {
                const auto& p = surface.mesh().point( v );
                vertex = mesh.add_vertex(
                    { p.value( 0 ), p.value( 1 ), p.value( 2 ) } );
            }
            return vertex;
        };
        for( const auto& surface : model.surfaces() )
        {
            const auto& surface_mesh =
                dynamic_cast< const TriangulatedSurface3D& >( surface.mesh() );
            for( index_t t = 0; t < surface_mesh.nb_polygons(); t++ )
            {
                const auto v = surface_mesh.triangle_vertices( t );
                mesh.add_face( cgal_vertex( surface, v[0] ),
                    cgal_vertex( surface, v[1] ),
                    cgal_vertex( surface, v[2] ) );
            }
        }
        constrained = mesh.add_property_map< CgalMesh::Edge_index, bool >(
                              "e:constrained", false )
                          .first;
        for( const auto& line : model.lines() )
        {
            const auto& curve = line.mesh();
            for( index_t e = 0; e < curve.nb_edges(); e++ )
            {
                const auto from = model.unique_vertex(
                    { line.component_id(), curve.edge_vertex( { e, 0 } ) } );
                const auto to = model.unique_vertex(
                    { line.component_id(), curve.edge_vertex( { e, 1 } ) } );
                const auto halfedge =
                    mesh.halfedge( vertices.at( from ), vertices.at( to ) );
                if( halfedge != CgalMesh::null_halfedge() )
                {
                    constrained[mesh.edge( halfedge )] = true;
                }
            }
        }
        return mesh;
    }

    Figures cgal_figures( const CgalMesh& mesh, double target )
    {
        Figures figures;
        figures.triangles = static_cast< double >( mesh.number_of_faces() );
        figures.min_angle = 180.;
        std::size_t in_band = 0;
        for( const auto edge : mesh.edges() )
        {
            const auto& a = mesh.point( mesh.vertex( edge, 0 ) );
            const auto& b = mesh.point( mesh.vertex( edge, 1 ) );
            const auto ratio =
                std::sqrt( CGAL::squared_distance( a, b ) ) / target;
            if( ratio >= 1. / std::numbers::sqrt2
                && ratio <= std::numbers::sqrt2 )
            {
                in_band++;
            }
        }
        figures.in_band = static_cast< double >( in_band )
                          / static_cast< double >( mesh.number_of_edges() );
        for( const auto face : mesh.faces() )
        {
            auto halfedge = mesh.halfedge( face );
            for( int k = 0; k < 3; k++ )
            {
                const auto& apex = mesh.point( mesh.target( halfedge ) );
                const auto& next =
                    mesh.point( mesh.target( mesh.next( halfedge ) ) );
                const auto& previous = mesh.point( mesh.source( halfedge ) );
                const auto u = next - apex;
                const auto v = previous - apex;
                const auto cosine = std::clamp(
                    u * v
                        / std::sqrt( u.squared_length() * v.squared_length() ),
                    -1., 1. );
                figures.min_angle = std::min( figures.min_angle,
                    std::acos( cosine ) * 180. / std::numbers::pi );
                halfedge = mesh.next( halfedge );
            }
        }
        return figures;
    }

    void Cgal( benchmark::State& state )
    {
        const auto& model_case = models().at( state.range( 0 ) );
        const auto target = target_for(
            model_case.area, static_cast< double >( state.range( 1 ) ) );
        for( auto _ : state )
        {
            const auto model = model_case.make();
            CgalMesh::Property_map< CgalMesh::Edge_index, bool > constrained;
            auto mesh = to_cgal( model, constrained );
            const auto start = Clock::now();
            CGAL::Polygon_mesh_processing::isotropic_remeshing( faces( mesh ),
                target, mesh,
                CGAL::parameters::number_of_iterations( 3 )
                    .edge_is_constrained_map( constrained ) );
            auto figures = Figures{};
            const auto seconds =
                std::chrono::duration< double >( Clock::now() - start ).count();
            figures = cgal_figures( mesh, target );
            figures.seconds = seconds;
            set_counters( state, figures );
        }
        state.SetLabel( model_case.name );
    }

    void arguments( benchmark::internal::Benchmark* bench, bool threads )
    {
        for( const auto& [model, count] : std::vector< std::pair< int, int > >{
                 { 0, 50000 }, { 0, 200000 }, { 1, 50000 }, { 1, 200000 } } )
        {
            if( threads )
            {
                bench->Args( { model, count, 1 } );
                bench->Args( { model, count, 0 } );
            }
            else
            {
                bench->Args( { model, count } );
            }
        }
        bench->UseManualTime()->Iterations( 1 )->Unit( benchmark::kSecond );
    }
} // namespace

BENCHMARK( Ours )->Apply(
    []( benchmark::internal::Benchmark* bench ) { arguments( bench, true ); } );
BENCHMARK( Cgal )->Apply( []( benchmark::internal::Benchmark* bench ) {
    arguments( bench, false );
} );

// Side-by-side cases at fixed target sizes, and the row of eight cubes.
//
// Compare/<side>/<case>: ours (detail::remesh, every option but block
// meshing, one thread) or CGAL (five iterations, one thread) on the same
// input and target size. Counters: output triangles, microseconds per
// triangle, the band share, the smallest angle, for ours the caller's thread
// CPU seconds in the stages that run in it alone, and the process's peak
// resident memory so far (MB, from getrusage): it is one side's alone only
// when one case runs per process (peak_memory.sh does so). Our peak
// includes the caller's input model, which the run grows (cut along every
// new edge) and leaves grown. Our label carries a fingerprint of the
// output meshes: the same input must give the same one.
//
// Row/ours/cubes_8: the row of eight unit cubes (41 surfaces, 8 blocks) at
// 0.02 (about 239k triangles), run at one thread then at eight. Counters:
// both wall times and process CPU times, the speed-up (of wall time), the
// caller's thread CPU time in the stages that run in it alone (line and
// surface relaxation, the edge-swap post-process), their share of the
// one-thread CPU time and the bounds that share sets on the speed-up
// (1 / share; at eight threads 1 / (share + (1 - share) / 8)). CPU times,
// because other processes on the machine inflate wall times.

namespace
{
    struct SizedCase
    {
        std::string name;
        std::function< BRep() > make;
        double size;
    };

    const std::vector< SizedCase >& comparison_cases()
    {
        static const std::vector< SizedCase > all{
            { "sphere_0.02", [] { return test::make_hemispheres_brep( 8 ); },
                0.02 },
            { "sphere_0.01", [] { return test::make_hemispheres_brep( 8 ); },
                0.01 },
            { "sphere_0.005", [] { return test::make_hemispheres_brep( 8 ); },
                0.005 },
            { "box_0.02", [] { return test::make_cube_brep( 4, false ); },
                0.02 },
            { "two_blocks_0.02",
                [] { return test::make_two_blocks_brep( 4, false ); }, 0.02 },
        };
        return all;
    }

    // Titles of the stages that run in the caller's thread alone. The model
    // split overlaps only the copy of the input, so it is counted whole.
    constexpr std::array< std::string_view, 4 > SERIAL_STAGES{ "Model split",
        "Relaxing Lines", "Relaxing Surfaces", "Post-process Surfaces" };

    double peak_rss_mb()
    {
        rusage usage{};
        getrusage( RUSAGE_SELF, &usage );
        // Kilobytes on Linux.
        return static_cast< double >( usage.ru_maxrss ) / 1024.;
    }

    // FNV-1a over the bytes of the meshes of every line and surface, each
    // component hashed alone and the sorted hashes combined, so that the
    // order of the components in the model does not matter.
    class Fingerprint
    {
    public:
        template < typename T >
        void add( const T& value )
        {
            unsigned char bytes[sizeof( T )];
            std::memcpy( bytes, &value, sizeof( T ) );
            for( const auto byte : bytes )
            {
                hash_ = ( hash_ ^ byte ) * 1099511628211ULL;
            }
        }
        [[nodiscard]] std::uint64_t value() const
        {
            return hash_;
        }

    private:
        std::uint64_t hash_{ 14695981039346656037ULL };
    };

    std::uint64_t output_fingerprint( const BRep& model )
    {
        std::vector< std::uint64_t > parts;
        for( const auto& line : model.lines() )
        {
            Fingerprint part;
            const auto& curve = line.mesh();
            for( index_t v = 0; v < curve.nb_vertices(); v++ )
            {
                for( local_index_t c = 0; c < 3; c++ )
                {
                    part.add( curve.point( v ).value( c ) );
                }
            }
            for( index_t e = 0; e < curve.nb_edges(); e++ )
            {
                part.add( curve.edge_vertex( { e, 0 } ) );
                part.add( curve.edge_vertex( { e, 1 } ) );
            }
            parts.push_back( part.value() );
        }
        for( const auto& surface : model.surfaces() )
        {
            Fingerprint part;
            const auto& mesh =
                dynamic_cast< const TriangulatedSurface3D& >( surface.mesh() );
            for( index_t v = 0; v < mesh.nb_vertices(); v++ )
            {
                for( local_index_t c = 0; c < 3; c++ )
                {
                    part.add( mesh.point( v ).value( c ) );
                }
            }
            for( index_t t = 0; t < mesh.nb_polygons(); t++ )
            {
                if( mesh.is_polygon_active( t ) )
                {
                    part.add( mesh.triangle_vertices( t ) );
                }
            }
            parts.push_back( part.value() );
        }
        std::sort( parts.begin(), parts.end() );
        Fingerprint whole;
        for( const auto part : parts )
        {
            whole.add( part );
        }
        return whole.value();
    }

    struct OurRun
    {
        Figures figures;
        std::map< std::string, double > stage_seconds;
        // Caller's thread CPU time of the stages that run in it alone.
        std::map< std::string, double > stage_cpu_seconds;
        // Process CPU time of the call.
        double cpu_seconds{ 0. };
        std::uint64_t fingerprint{ 0 };
    };

    // One call of detail::remesh without block meshing, under a thread cap.
    OurRun run_ours( const SizedCase& model_case, std::size_t threads )
    {
        const async::ThreadLimit limit{ threads };
        const ConstantMetric3D metric{ model_case.size };
        detail::BRepRemeshOptions options;
        options.repair_lines = true;
        options.relax_lines = true;
        options.repair_surfaces = true;
        options.relax_surfaces = true;
        auto model = model_case.make();
        auto times = std::make_shared< StageTimes >();
        const auto previous = ProgressLogger::set_sink( times );
        OurRun run;
        const auto start = Clock::now();
        const auto cpu_start = cpu_seconds( CLOCK_PROCESS_CPUTIME_ID );
        try
        {
            const auto [output, mapping] =
                detail::remesh( model, metric, options );
            run.figures.seconds =
                std::chrono::duration< double >( Clock::now() - start ).count();
            run.cpu_seconds =
                cpu_seconds( CLOCK_PROCESS_CPUTIME_ID ) - cpu_start;
            ProgressLogger::set_sink( previous );
            const auto measured = test::triangulation_figures( output, metric );
            run.figures.triangles = measured.nb_triangles;
            run.figures.in_band = measured.edges_in_band;
            run.figures.min_angle = measured.min_angle;
            run.fingerprint = output_fingerprint( output );
        }
        catch( ... )
        {
            ProgressLogger::set_sink( previous );
            throw;
        }
        run.stage_seconds = times->times();
        run.stage_cpu_seconds = times->cpu_times();
        return run;
    }

    void set_compare_counters( benchmark::State& state, const Figures& figures )
    {
        state.counters["triangles"] = figures.triangles;
        state.counters["us_per_triangle"] =
            1e6 * figures.seconds / figures.triangles;
        state.counters["in_band"] = figures.in_band;
        state.counters["min_angle"] = figures.min_angle;
        state.counters["peak_rss_mb"] = peak_rss_mb();
        state.SetIterationTime( figures.seconds );
    }

    double serial_seconds( const std::map< std::string, double >& stages )
    {
        double total = 0.;
        for( const auto& title : SERIAL_STAGES )
        {
            const auto found = stages.find( std::string{ title } );
            if( found != stages.end() )
            {
                total += found->second;
            }
        }
        return total;
    }

    void compare_ours( benchmark::State& state, const SizedCase& model_case )
    {
        for( auto _ : state )
        {
            try
            {
                const auto run = run_ours( model_case, 1 );
                set_compare_counters( state, run.figures );
                state.counters["serial_cpu_s"] =
                    serial_seconds( run.stage_cpu_seconds );
                state.SetLabel( absl::StrCat( model_case.name, " fingerprint ",
                    absl::Hex( run.fingerprint, absl::kZeroPad16 ) ) );
            }
            catch( const std::exception& error )
            {
                state.SkipWithError( error.what() );
                break;
            }
        }
    }

    void compare_cgal( benchmark::State& state, const SizedCase& model_case )
    {
        for( auto _ : state )
        {
            CgalMesh::Property_map< CgalMesh::Edge_index, bool > constrained;
            auto mesh = to_cgal( model_case.make(), constrained );
            const auto start = Clock::now();
            CGAL::Polygon_mesh_processing::isotropic_remeshing( faces( mesh ),
                model_case.size, mesh,
                CGAL::parameters::number_of_iterations( 5 )
                    .edge_is_constrained_map( constrained ) );
            const auto seconds =
                std::chrono::duration< double >( Clock::now() - start ).count();
            auto figures = cgal_figures( mesh, model_case.size );
            figures.seconds = seconds;
            set_compare_counters( state, figures );
        }
        state.SetLabel( model_case.name );
    }

    void row_speed_up( benchmark::State& state )
    {
        const SizedCase row{ "cubes_8",
            [] { return test::make_cube_row_brep( 8, 4 ); }, 0.02 };
        for( auto _ : state )
        {
            try
            {
                const auto one = run_ours( row, 1 );
                const auto eight = run_ours( row, 8 );
                // CPU times: the machine's load inflates wall times.
                const auto serial = serial_seconds( one.stage_cpu_seconds );
                const auto share = serial / one.cpu_seconds;
                state.counters["triangles"] = one.figures.triangles;
                state.counters["s_1_thread"] = one.figures.seconds;
                state.counters["s_8_threads"] = eight.figures.seconds;
                state.counters["speed_up"] =
                    one.figures.seconds / eight.figures.seconds;
                state.counters["cpu_1_thread"] = one.cpu_seconds;
                state.counters["cpu_8_threads"] = eight.cpu_seconds;
                state.counters["serial_cpu_s"] = serial;
                state.counters["serial_share"] = share;
                state.counters["bound_8"] =
                    1. / ( share + ( 1. - share ) / 8. );
                state.counters["bound"] = 1. / share;
                for( const auto& title : SERIAL_STAGES )
                {
                    const auto found =
                        one.stage_cpu_seconds.find( std::string{ title } );
                    if( found != one.stage_cpu_seconds.end() )
                    {
                        state.counters["cpu " + std::string{ title }] =
                            found->second;
                    }
                }
                state.SetIterationTime( one.figures.seconds );
                state.SetLabel( absl::StrCat( row.name, " fingerprint ",
                    absl::Hex( one.fingerprint, absl::kZeroPad16 ),
                    one.fingerprint == eight.fingerprint
                        ? ""
                        : " (differs at eight threads)" ) );
            }
            catch( const std::exception& error )
            {
                state.SkipWithError( error.what() );
                break;
            }
        }
    }

    const bool registered = [] {
        for( const auto& model_case : comparison_cases() )
        {
            for( const auto& [side, run] : std::vector< std::pair< std::string,
                     void ( * )( benchmark::State&, const SizedCase& ) > >{
                     { "ours", compare_ours }, { "cgal", compare_cgal } } )
            {
                benchmark::RegisterBenchmark(
                    absl::StrCat( "Compare/", side, "/", model_case.name )
                        .c_str(),
                    run, model_case )
                    ->UseManualTime()
                    ->Iterations( 1 )
                    ->Unit( benchmark::kSecond );
            }
        }
        benchmark::RegisterBenchmark( "Row/ours/cubes_8", row_speed_up )
            ->UseManualTime()
            ->Iterations( 1 )
            ->Unit( benchmark::kSecond );
        return true;
    }();
} // namespace
