// AABB tree speed on 1M random boxes in the unit cube (sides up to 2e-2),
// each figure a ratio against a baseline measured in the same run:
// - Build: building the tree against sorting the 1M box centres along x
//   with std::sort ("vs_sort").
// - BoxQueries: 1M box queries of the same size ("query_ns" per query)
//   against a linear scan of all boxes per query, measured on a few queries
//   ("scan_ns", "speedup").

#include <algorithm>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include <lumbra/geometry/aabb.hpp>

#include "wall_time.hpp"

namespace
{
    using namespace morvel;
    using bench::seconds;

    // The scan costs one test per stored box for each query, so only NB_SCANS queries are scanned:
    // 50 × 1,000,000 = 50 million box tests per iteration.
    constexpr index_t NB_BOXES = 1000000;
    constexpr index_t NB_QUERIES = 1000000;
    constexpr index_t NB_SCANS = 50;

    // Each box starts at a point drawn uniformly in the unit cube and grows by up to 2e-2 along
    // each axis, so a box can reach 1.02; the same seed always gives the same boxes.
    std::vector< BoundingBox3D > random_boxes( index_t count, unsigned seed )
    {
        std::mt19937_64 random{ seed };
        std::uniform_real_distribution< double > unit{ 0., 1. };
        std::uniform_real_distribution< double > side{ 0., 2e-2 };
        std::vector< BoundingBox3D > boxes( count );
        for( auto& box : boxes )
        {
            Point3D low{ std::array< double, 3 >{
                unit( random ), unit( random ), unit( random ) } };
            box.add_point( low );
            box.add_point( low
                           + Point3D{ std::array< double, 3 >{ side( random ),
                               side( random ), side( random ) } } );
        }
        return boxes;
    }

    void Build( benchmark::State& state )
    {
        const auto boxes = random_boxes( NB_BOXES, 1 );
        double build_time = 0.;
        double sort_time = 0.;
        for( auto _ : state )
        {
            // The centres are rebuilt on every iteration because std::sort works in place, so a
            // later iteration would otherwise sort data that is already sorted; extracting them
            // stays outside the timed part.
            std::vector< double > centers( boxes.size() );
            std::transform( boxes.begin(), boxes.end(), centers.begin(),
                []( const BoundingBox3D& box ) {
                    return box.center().value( 0 );
                } );
            // The sort is timed first, then the build, each in its own timed call, so neither time
            // includes the other.
            const auto sort_once =
                seconds( [&] { std::sort( centers.begin(), centers.end() ); } );
            index_t nb_bboxes = 0;
            // The tree lives only inside the timed lambda, so build_once also includes destroying
            // it.
            const auto build_once = seconds( [&] {
                const AABBTree3D tree{ boxes };
                nb_bboxes = tree.nb_bboxes();
            } );
            // nb_bboxes is read from the tree and kept observable, so the compiler cannot drop the
            // build as unused.
            benchmark::DoNotOptimize( nb_bboxes );
            sort_time += sort_once;
            build_time += build_once;
            // With UseManualTime, only the build time becomes the reported iteration time; the
            // sort time only feeds the counters.
            state.SetIterationTime( build_once );
        }
        state.counters["build_ms"] = 1e3 * build_time / state.iterations();
        state.counters["sort_ms"] = 1e3 * sort_time / state.iterations();
        // The ratio is taken over summed times: for example, 300 ms of build against 100 ms of
        // sort gives vs_sort = 3.
        state.counters["vs_sort"] = build_time / sort_time;
    }

    void BoxQueries( benchmark::State& state )
    {
        // Seed 1 gives the same boxes as Build, and seed 2 gives queries drawn apart from them but
        // of the same size.
        const auto boxes = random_boxes( NB_BOXES, 1 );
        const auto queries = random_boxes( NB_QUERIES, 2 );
        // The tree is built once, outside the loop, so its construction is not part of query_time.
        const AABBTree3D tree{ boxes };
        double query_time = 0.;
        double scan_time = 0.;
        std::size_t hits = 0;
        std::size_t scan_hits = 0;
        for( auto _ : state )
        {
            const auto query_once = seconds( [&] {
                for( const auto& query : queries )
                {
                    // Every box the tree reports for a query adds one to hits, which feeds
                    // hits_per_query.
                    tree.compute_bbox_element_bbox_intersections(
                        query, [&hits]( index_t ) {
                            hits++;
                            return false;
                        } );
                }
            } );
            const auto scan_once = seconds( [&] {
                for( index_t q = 0; q < NB_SCANS; q++ )
                {
                    for( const auto& box : boxes )
                    {
                        // Only the first NB_SCANS queries are scanned, and each one is tested
                        // against all 1M boxes.
                        scan_hits += box.intersects( queries[q] ) ? 1 : 0;
                    }
                }
            } );
            query_time += query_once;
            scan_time += scan_once;
            state.SetIterationTime( query_once );
        }
        // The scan count is kept observable so the scan loop is not optimised away; hits needs no
        // such call because it is used in a counter.
        benchmark::DoNotOptimize( scan_hits );
        const auto query_ns =
            1e9 * query_time
            / ( static_cast< double >( NB_QUERIES ) * state.iterations() );
        // This is per scanned query: for example, 2.5 s over 50 scans in one iteration gives 5e7
        // ns, and speedup divides that by query_ns.
        const auto scan_ns =
            1e9 * scan_time
            / ( static_cast< double >( NB_SCANS ) * state.iterations() );
        state.counters["query_ns"] = query_ns;
        state.counters["hits_per_query"] =
            static_cast< double >( hits )
            / ( static_cast< double >( NB_QUERIES ) * state.iterations() );
        state.counters["scan_ns"] = scan_ns;
        state.counters["speedup"] = scan_ns / query_ns;
    }
} // namespace

// Build runs 5 iterations and BoxQueries runs 3, each with the manual time set in its loop.
BENCHMARK( Build )->UseManualTime()->Iterations( 5 )->Unit(
    benchmark::kMillisecond );
BENCHMARK( BoxQueries )
    ->UseManualTime()
    ->Iterations( 3 )
    ->Unit( benchmark::kMillisecond );
