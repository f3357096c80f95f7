// A block bounded by several shells: the unit cube holding five balls, each
// ball a block of its own (radius 0.15, four around the centre in a
// tetrahedral pattern and one at the centre), remeshed whole by remesh
// (every option, block meshing included) to a constant size.
//
// Counters: the seconds of the whole call, the seconds of meshing the
// output's blocks once more on their final surfaces (mesh, as the block
// stage does it), the number of tetrahedra, the worst mean-ratio quality,
// and the output surface triangles.

#include <array>
#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <tuple>

#include <benchmark/benchmark.h>

#include <lumbra/model/brep.hpp>

#include <fenwold/brep/common.hpp>
#include <fenwold/brep/mesh.hpp>
#include <fenwold/brep/remesh.hpp>
#include <fenwold/metric/constant_metric.hpp>

#include <support/fixtures.hpp>
#include <support/relaxation_fixtures.hpp>
#include <support/tetrahedra_figures.hpp>

namespace
{
    using namespace morvel;
    using Clock = std::chrono::steady_clock;

    BRep five_inclusions()
    {
        constexpr double RADIUS = 0.15;
        const std::array< Sphere3D, 5 > balls{
            Sphere3D{ Point3D{ { 0.25, 0.25, 0.25 } }, RADIUS },
            Sphere3D{ Point3D{ { 0.75, 0.75, 0.25 } }, RADIUS },
            Sphere3D{ Point3D{ { 0.75, 0.25, 0.75 } }, RADIUS },
            Sphere3D{ Point3D{ { 0.25, 0.75, 0.75 } }, RADIUS },
            Sphere3D{ Point3D{ { 0.5, 0.5, 0.5 } }, RADIUS }
        };
        return test::make_cube_with_spheres_brep(
            4, balls, test::SphereInside::block );
    }

    void FiveInclusions( benchmark::State& state )
    {
        FenwoldBRep::initialize();
        const ConstantMetric3D metric{
            1. / static_cast< double >( state.range( 0 ) )
        };
        const auto elapsed = []( Clock::time_point start ) {
            return std::chrono::duration< double >( Clock::now() - start )
                .count();
        };
        for( auto _ : state )
        {
            auto model = five_inclusions();
            const auto start = Clock::now();
            std::optional< std::tuple< BRep, ModelMapping > > run;
            try
            {
                run.emplace( remesh( model, metric ) );
            }
            catch( const std::exception& error )
            {
                state.SkipWithError( error.what() );
                break;
            }
            const auto seconds = elapsed( start );
            auto& output = std::get< 0 >( *run );
            const auto blocks_start = Clock::now();
            mesh( output, metric );
            state.counters["blocks_s"] = elapsed( blocks_start );
            const auto tetrahedra = test::tetrahedra_figures( output );
            state.counters["tetrahedra"] = tetrahedra.nb_tetrahedra;
            state.counters["worst_quality"] = tetrahedra.worst_quality;
            state.counters["triangles"] =
                test::triangulation_figures( output, metric ).nb_triangles;
            state.SetIterationTime( seconds );
        }
        state.SetLabel( "cube with five ball blocks, size 1/"
                        + std::to_string( state.range( 0 ) ) );
    }
} // namespace

BENCHMARK( FiveInclusions )
    ->Arg( 10 )
    ->Arg( 20 )
    ->Arg( 40 )
    ->UseManualTime()
    ->Iterations( 1 )
    ->Unit( benchmark::kSecond );
