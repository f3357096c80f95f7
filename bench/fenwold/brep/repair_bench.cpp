// What the surface intersection repair does in a real run: the sphere
// (two hemispheres) and the two-block fixtures remeshed with a coarse
// constant metric (a tenth of the model's size), stage by stage as
// detail::remesh runs them up to the edge-swap post-process; then the
// crossings between output surfaces are counted, the repair is timed, and
// the crossings are counted again.
//
// A crossing is an edge of one output surface passing through a triangle of
// another (either order), or an edge one surface repeats of another, as
// the repair's own detection reports them. Counters: crossings before and
// after, the repair's time, the time of the run up to it, and the repair's
// share of the run with it.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <lumbra/basic/progress_logger.hpp>
#include <lumbra/model/brep.hpp>

#include <fenwold/brep/internal/pipeline.hpp>
#include <fenwold/brep/internal/swap_post_process.hpp>
#include <fenwold/brep/repair/internal/surface_pair_detection.hpp>
#include <fenwold/brep/repair/internal/surface_trees.hpp>
#include <fenwold/brep/repair/repair_brep_surfaces.hpp>
#include <fenwold/corner/remesh.hpp>
#include <fenwold/line/3d/remesh.hpp>
#include <fenwold/line/3d/repair.hpp>
#include <fenwold/metric/constant_metric.hpp>
#include <fenwold/surface/3d/remesh.hpp>

#include <support/fixtures.hpp>

namespace
{
    using namespace morvel;
    using Clock = std::chrono::steady_clock;

    struct Fixture
    {
        std::string name;
        std::function< BRep() > make;
        double size;
    };

    const std::vector< Fixture >& fixtures()
    {
        static const std::vector< Fixture > all{
            { "sphere", [] { return test::make_hemispheres_brep( 8 ); }, 0.2 },
            { "two blocks",
                [] { return test::make_two_blocks_brep( 4, false ); }, 0.2 },
        };
        return all;
    }

    double seconds_since( Clock::time_point start )
    {
        return std::chrono::duration< double >( Clock::now() - start ).count();
    }

    // Edges of one surface through triangles of another, and repeated
    // edges, over every ordered pair of output surfaces.
    index_t count_crossings( const BRep& output )
    {
        index_t count = 0;
        for( const auto& a : output.surfaces() )
        {
            const auto tree_a =
                detail::create_aabb_tree( detail::triangulated_mesh( a ) );
            for( const auto& b : output.surfaces() )
            {
                if( a.id() == b.id() )
                {
                    continue;
                }
                const auto tree_b =
                    detail::create_aabb_tree( detail::triangulated_mesh( b ) );
                detail::SegmentTriangleIntersection detection{ output, a, b };
                if( tree_a.nb_bboxes() > 0 && tree_b.nb_bboxes() > 0 )
                {
                    tree_a.compute_other_element_bbox_intersections(
                        tree_b, detection );
                }
                count +=
                    static_cast< index_t >( detection.intersections().size()
                                            + detection.duplicates().size() );
            }
        }
        return count;
    }

    void RepairInRun( benchmark::State& state )
    {
        const auto& fixture = fixtures().at( state.range( 0 ) );
        const auto previous = ProgressLogger::set_sink( nullptr );
        for( auto _ : state )
        {
            auto model = fixture.make();
            const ConstantMetric3D metric{ fixture.size };
            BRep output;
            detail::BRepRemeshingData data{ model, output, metric };
            const auto start = Clock::now();
            remesh_corners( data );
            remesh_lines( data );
            repair_lines( data );
            remesh_surfaces( data );
            detail::post_process_swap_step( data );
            const auto before_repair = seconds_since( start );
            const auto crossings_before = count_crossings( data.output() );
            state.counters["crossings_before"] = crossings_before;
            const auto repair_start = Clock::now();
            try
            {
                detail::RepairBRepSurfaces repairer{ data };
                repairer.repair();
            }
            catch( const std::exception& error )
            {
                // An errored run shows no counters: its figures go into the
                // message.
                const auto message =
                    std::string{ error.what() } + "; crossings before "
                    + std::to_string( crossings_before ) + ", left "
                    + std::to_string( count_crossings( data.output() ) )
                    + ", repair "
                    + std::to_string( seconds_since( repair_start ) )
                    + " s, run before it " + std::to_string( before_repair )
                    + " s";
                state.SkipWithError( message.c_str() );
                break;
            }
            const auto repair = seconds_since( repair_start );
            state.SetIterationTime( repair );
            state.counters["crossings_after"] =
                count_crossings( data.output() );
            state.counters["repair_s"] = repair;
            state.counters["run_s"] = before_repair;
            state.counters["repair_share"] =
                repair / ( repair + before_repair );
        }
        ProgressLogger::set_sink( previous );
        state.SetLabel( fixture.name );
    }
} // namespace

BENCHMARK( RepairInRun )
    ->Arg( 0 )
    ->Arg( 1 )
    ->UseManualTime()
    ->Iterations( 1 )
    ->Unit( benchmark::kMillisecond );
