// The block stage against the tetrahedral generator run directly, side by
// side in one run, on the same boundaries and sizes.
//
// Models: the unit box, the two blocks and the cylinder of the test
// fixtures, remeshed once at a constant size (every stage but block
// meshing, outside timing). Ours: mesh_blocks on a fresh copy of the
// remeshed model, at all threads. Generator: per block, the boundary that
// mesh_blocks gathers and the sizes it takes, handed to the generator's
// library with the switches given; only its tetrahedralize call is timed.
// The generator runs with the switches of the block stage and with the
// radius-edge refinement alone ("pzQYqm"), for the shape before and after
// the sliver removal.
//
// Counters: seconds (wall), cpu_seconds (of every thread of the process),
// tetrahedra, and for ours the ratios of both times to the generator's
// with the same switches (run before it) and the shape of the tetrahedra
// (apart with no vertex on a surface and with one). On a loaded machine
// run with --benchmark_repetitions=3: the ratios are taken to the
// generator's fastest repetition; read the smallest ratio of ours.
//
// Relaxation: the whole remesh of each model and of a sphere at a coarser
// size, with and without block meshing, with and without the relaxation of
// lines and surfaces that follows it; counters: the smallest surface angle
// and the share of surface edges within [1/sqrt2, sqrt2] of the size.

#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <lumbra/model/brep.hpp>
#include <lumbra/model/brep_builder.hpp>

#include <fenwold/brep/common.hpp>
#include <fenwold/brep/remesh.hpp>
#include <fenwold/metric/constant_metric.hpp>
#include <fenwold/solid/internal/block_boundary.hpp>
#include <fenwold/solid/internal/tetgen_mesher.hpp>
#include <fenwold/solid/mesh_blocks.hpp>

#include <support/fixtures.hpp>
#include <support/relaxation_fixtures.hpp>
#include <support/tetrahedra_figures.hpp>

#define TETLIBRARY
#include <tetgen.h>

namespace
{
    using namespace morvel;
    using Clock = std::chrono::steady_clock;

    constexpr double SIZE = 0.02;
    constexpr char RADIUS_EDGE_ONLY[] = "pzQYqm";

    struct Model
    {
        std::string name;
        std::function< BRep() > make;
    };

    const std::vector< Model >& models()
    {
        static const std::vector< Model > all{
            { "box", [] { return test::make_cube_brep( 4, false ); } },
            { "two_blocks",
                [] { return test::make_two_blocks_brep( 4, false ); } },
            { "cylinder", [] { return test::make_cylinder_brep( 4 ); } },
        };
        return all;
    }

    /// The models and a sphere in two hemispheres, whose surfaces are
    /// curved everywhere.
    const std::vector< Model >& relaxation_models()
    {
        static const std::vector< Model > all = [] {
            auto list = models();
            list.push_back(
                { "sphere", [] { return test::make_hemispheres_brep( 8 ); } } );
            return list;
        }();
        return all;
    }

    const BRep& remeshed( std::size_t index )
    {
        static std::map< std::size_t, BRep > cache;
        auto found = cache.find( index );
        if( found == cache.end() )
        {
            FenwoldBRep::initialize();
            auto input = models()[index].make();
            detail::BRepRemeshOptions options;
            options.repair_lines = true;
            options.repair_surfaces = true;
            auto [output, mapping] =
                detail::remesh( input, ConstantMetric3D{ SIZE }, options );
            found = cache.emplace( index, std::move( output ) ).first;
        }
        return found->second;
    }

    /// Wall and processor seconds.
    struct Times
    {
        double wall{ 0. };
        double cpu{ 0. };
    };

    /// Processor seconds of every thread of the process so far.
    double process_cpu_seconds()
    {
        rusage usage{};
        getrusage( RUSAGE_SELF, &usage );
        const auto seconds = []( const timeval& time ) {
            return static_cast< double >( time.tv_sec )
                   + 1e-6 * static_cast< double >( time.tv_usec );
        };
        return seconds( usage.ru_utime ) + seconds( usage.ru_stime );
    }

    /// Times of a call, from the wall clock and the process's processor
    /// time.
    class Stopwatch
    {
    public:
        [[nodiscard]] Times elapsed() const
        {
            return {
                std::chrono::duration< double >( Clock::now() - wall_ ).count(),
                process_cpu_seconds() - cpu_
            };
        }

    private:
        Clock::time_point wall_{ Clock::now() };
        double cpu_{ process_cpu_seconds() };
    };

    std::map< std::size_t, Times >& generator_times()
    {
        static std::map< std::size_t, Times > times;
        return times;
    }

    /// Times of the generator's call alone, summed over the blocks, and the
    /// tetrahedra it made.
    std::pair< Times, double > run_generator(
        const BRep& model, const std::string& switches )
    {
        const ConstantMetric3D metric{ SIZE };
        Times times;
        double nb_tetrahedra = 0.;
        for( const auto& block : model.blocks() )
        {
            const auto boundary = detail::gather_block_boundary( model, block );
            tetgenio in;
            in.firstnumber = 0;
            in.numberofpoints = static_cast< int >( boundary.points.size() );
            in.pointlist = new REAL[3 * boundary.points.size()];
            in.numberofpointmtrs = 1;
            in.pointmtrlist = new REAL[boundary.points.size()];
            for( std::size_t p = 0; p < boundary.points.size(); p++ )
            {
                for( local_index_t c = 0; c < 3; c++ )
                {
                    in.pointlist[3 * p + c] = boundary.points[p].value( c );
                }
                in.pointmtrlist[p] = detail::SIZE_TO_CIRCUMRADIUS
                                     * metric.metric( boundary.points[p] );
            }
            in.numberoffacets = static_cast< int >( boundary.triangles.size() );
            in.facetlist = new tetgenio::facet[boundary.triangles.size()];
            for( std::size_t t = 0; t < boundary.triangles.size(); t++ )
            {
                auto& facet = in.facetlist[t];
                tetgenio::init( &facet );
                facet.numberofpolygons = 1;
                facet.polygonlist = new tetgenio::polygon[1];
                tetgenio::init( facet.polygonlist );
                facet.polygonlist->numberofvertices = 3;
                facet.polygonlist->vertexlist = new int[3];
                for( local_index_t v = 0; v < 3; v++ )
                {
                    facet.polygonlist->vertexlist[v] =
                        static_cast< int >( boundary.triangles[t][v] );
                }
            }
            tetgenbehavior behavior;
            std::vector< char > text( switches.begin(), switches.end() );
            text.push_back( '\0' );
            behavior.parse_commandline( text.data() );
            tetgenio out;
            const Stopwatch stopwatch;
            tetrahedralize( &behavior, &in, &out );
            const auto call = stopwatch.elapsed();
            times.wall += call.wall;
            times.cpu += call.cpu;
            nb_tetrahedra += out.numberoftetrahedra;
        }
        return { times, nb_tetrahedra };
    }

    void Generator( benchmark::State& state )
    {
        const auto index = static_cast< std::size_t >( state.range( 0 ) );
        const bool stage_switches = state.range( 1 ) == 1;
        const auto& model = remeshed( index );
        const std::string switches =
            stage_switches ? detail::GENERATOR_SWITCHES : RADIUS_EDGE_ONLY;
        for( auto _ : state )
        {
            const auto [times, nb_tetrahedra] =
                run_generator( model, switches );
            state.SetIterationTime( times.wall );
            state.counters["seconds"] = times.wall;
            state.counters["cpu_seconds"] = times.cpu;
            state.counters["tetrahedra"] = nb_tetrahedra;
            if( stage_switches )
            {
                // The fastest of the repetitions: a loaded machine only
                // slows runs down.
                auto& best = generator_times()[index];
                if( best.wall == 0. || times.wall < best.wall )
                {
                    best.wall = times.wall;
                }
                if( best.cpu == 0. || times.cpu < best.cpu )
                {
                    best.cpu = times.cpu;
                }
            }
        }
        state.SetLabel( models()[index].name + " " + switches );
    }

    void set_shape( benchmark::State& state, const std::string& group,
        const test::TetrahedraShape& shape )
    {
        state.counters[group + "_count"] = shape.nb_tetrahedra;
        state.counters[group + "_min_dihedral"] = shape.min_dihedral;
        state.counters[group + "_max_dihedral"] = shape.max_dihedral;
        state.counters[group + "_worst_quality"] = shape.worst_quality;
        state.counters[group + "_share_below_0.2"] = shape.share_below_0_2;
    }

    void Ours( benchmark::State& state )
    {
        const auto index = static_cast< std::size_t >( state.range( 0 ) );
        const auto& prepared = remeshed( index );
        const ConstantMetric3D metric{ SIZE };
        for( auto _ : state )
        {
            BRep model;
            BRepBuilder builder{ model };
            builder.copy( prepared );
            const Stopwatch stopwatch;
            mesh_blocks( model, builder, metric );
            const auto times = stopwatch.elapsed();
            state.SetIterationTime( times.wall );
            state.counters["seconds"] = times.wall;
            state.counters["cpu_seconds"] = times.cpu;
            const auto found = generator_times().find( index );
            if( found != generator_times().end() )
            {
                state.counters["ratio_to_generator"] =
                    times.wall / found->second.wall;
                state.counters["cpu_ratio_to_generator"] =
                    times.cpu / found->second.cpu;
            }
            const auto shapes = test::tetrahedra_shapes( model );
            state.counters["tetrahedra"] =
                shapes.interior.nb_tetrahedra + shapes.boundary.nb_tetrahedra;
            set_shape( state, "interior", shapes.interior );
            set_shape( state, "boundary", shapes.boundary );
        }
        state.SetLabel( models()[index].name );
    }

    void Relaxation( benchmark::State& state )
    {
        constexpr double RELAXATION_SIZE = 0.05;
        const auto index = static_cast< std::size_t >( state.range( 0 ) );
        detail::BRepRemeshOptions options;
        options.repair_lines = true;
        options.repair_surfaces = true;
        options.mesh_blocks = state.range( 1 ) == 1;
        options.relax_lines = state.range( 2 ) == 1;
        options.relax_surfaces = options.relax_lines;
        const ConstantMetric3D metric{ RELAXATION_SIZE };
        FenwoldBRep::initialize();
        for( auto _ : state )
        {
            auto input = relaxation_models()[index].make();
            const auto start = Clock::now();
            auto [output, mapping] = detail::remesh( input, metric, options );
            state.SetIterationTime(
                std::chrono::duration< double >( Clock::now() - start )
                    .count() );
            const auto figures = test::triangulation_figures( output, metric );
            state.counters["min_angle"] = figures.min_angle;
            state.counters["in_band"] = figures.edges_in_band;
        }
        state.SetLabel( relaxation_models()[index].name
                        + ( options.mesh_blocks ? " blocks" : " no blocks" )
                        + ( options.relax_lines ? " relaxed" : " unrelaxed" ) );
    }

    void each_model( benchmark::internal::Benchmark* bench, bool with_switches )
    {
        for( std::size_t m = 0; m < models().size(); m++ )
        {
            if( with_switches )
            {
                bench->Args( { static_cast< long >( m ), 0 } );
                bench->Args( { static_cast< long >( m ), 1 } );
            }
            else
            {
                bench->Arg( static_cast< long >( m ) );
            }
        }
        bench->UseManualTime()->Iterations( 1 )->Unit( benchmark::kSecond );
    }
} // namespace

BENCHMARK( Generator )->Apply( []( benchmark::internal::Benchmark* bench ) {
    each_model( bench, true );
} );
BENCHMARK( Ours )->Apply( []( benchmark::internal::Benchmark* bench ) {
    each_model( bench, false );
} );
BENCHMARK( Relaxation )->Apply( []( benchmark::internal::Benchmark* bench ) {
    for( long m = 0; m < static_cast< long >( relaxation_models().size() );
         m++ )
    {
        for( const long blocks : { 0, 1 } )
        {
            bench->Args( { m, blocks, 0 } );
            bench->Args( { m, blocks, 1 } );
        }
    }
    bench->UseManualTime()->Iterations( 1 )->Unit( benchmark::kSecond );
} );
