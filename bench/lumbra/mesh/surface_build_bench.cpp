// Building a 1M-triangle surface with its adjacencies, against the baseline
// of sorting its 3M half-edges once.
//
// Memory is the heap growth while the built mesh is alive (mallinfo2: small
// blocks plus mmap'd blocks), so it includes the unused capacity of the
// mesh's arrays; "peak_mb" is the process peak resident size reached while
// building, above the resident size before it.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include <malloc.h>

#include <benchmark/benchmark.h>

#include <lumbra/mesh/triangulated_surface.hpp>
#include <lumbra/mesh/triangulated_surface_builder.hpp>

namespace
{
    using namespace morvel;

    // 708 x 708 vertices: 501 264 vertices, 999 698 triangles.
    constexpr index_t GRID_SIZE = 708;

    // Vertices come in one create_vertices batch, or one create_point at
    // a time.
    std::unique_ptr< TriangulatedSurface3D > build_grid( bool batch )
    {
        auto mesh = TriangulatedSurface3D::create();
        auto builder = TriangulatedSurfaceBuilder3D::create( *mesh );
        const auto n = GRID_SIZE;
        const auto first = batch ? builder->create_vertices( n * n ) : 0;
        for( index_t j = 0; j < n; j++ )
        {
            for( index_t i = 0; i < n; i++ )
            {
                const Point3D point{ { double( i ), double( j ),
                    0.01 * double( i % 7 ) } };
                if( batch )
                {
                    builder->set_point( first + j * n + i, point );
                }
                else
                {
                    builder->create_point( point );
                }
            }
        }
        for( index_t j = 0; j + 1 < n; j++ )
        {
            for( index_t i = 0; i + 1 < n; i++ )
            {
                const auto v = j * n + i;
                builder->create_triangle( { v, v + 1, v + n + 1 } );
                builder->create_triangle( { v, v + n + 1, v + n } );
            }
        }
        builder->compute_polygon_adjacencies();
        return mesh;
    }

    struct HalfEdgeKey
    {
        index_t min;
        index_t max;
        index_t polygon;
        local_index_t edge;

        bool operator<( const HalfEdgeKey& other ) const
        {
            return std::tie( min, max, polygon, edge ) < std::tie(
                       other.min, other.max, other.polygon, other.edge );
        }
    };

    std::vector< HalfEdgeKey > half_edge_keys(
        const TriangulatedSurface3D& mesh )
    {
        std::vector< HalfEdgeKey > keys;
        keys.reserve( 3 * std::size_t{ mesh.nb_polygons() } );
        for( index_t t = 0; t < mesh.nb_polygons(); t++ )
        {
            for( local_index_t e = 0; e < 3; e++ )
            {
                const auto a = mesh.polygon_edge_vertex( { t, e }, 0 );
                const auto b = mesh.polygon_edge_vertex( { t, e }, 1 );
                keys.push_back( { std::min( a, b ), std::max( a, b ), t, e } );
            }
        }
        // A fixed shuffle: the baseline sorts keys in no useful order.
        for( std::size_t i = keys.size() - 1; i > 0; i-- )
        {
            std::swap( keys[i], keys[( i * 2654435761u ) % ( i + 1 )] );
        }
        return keys;
    }

    double heap_bytes()
    {
        const auto info = mallinfo2();
        return static_cast< double >( info.uordblks + info.hblkhd );
    }

    double status_kb( const std::string& field )
    {
        std::ifstream status{ "/proc/self/status" };
        std::string line;
        while( std::getline( status, line ) )
        {
            if( line.rfind( field, 0 ) == 0 )
            {
                return std::stod( line.substr( field.size() + 1 ) );
            }
        }
        return 0.;
    }

    // Writing 5 to clear_refs resets the peak resident size (VmHWM).
    void reset_peak()
    {
        std::ofstream{ "/proc/self/clear_refs" } << "5";
    }

    double seconds_since( std::chrono::steady_clock::time_point start )
    {
        return std::chrono::duration< double >(
            std::chrono::steady_clock::now() - start )
            .count();
    }

    // Each iteration builds the mesh, then sorts a fresh copy of the keys;
    // the iteration time is the build time.
    void BM_BuildVersusSort( benchmark::State& state )
    {
        const bool batch = state.range( 0 ) == 1;
        const auto keys = half_edge_keys( *build_grid( batch ) );
        double build_total{ 0. };
        double sort_total{ 0. };
        double bytes{ 0. };
        double peak_kb{ 0. };
        index_t nb_triangles{ 0 };
        for( auto _ : state )
        {
            reset_peak();
            const auto rss_before = status_kb( "VmRSS:" );
            const auto heap_before = heap_bytes();
            const auto start = std::chrono::steady_clock::now();
            auto mesh = build_grid( batch );
            const auto build_time = seconds_since( start );
            bytes = heap_bytes() - heap_before;
            peak_kb = std::max( peak_kb, status_kb( "VmHWM:" ) - rss_before );
            nb_triangles = mesh->nb_polygons();
            benchmark::DoNotOptimize( mesh.get() );
            mesh.reset();

            auto copy = keys;
            const auto sort_start = std::chrono::steady_clock::now();
            std::sort( copy.begin(), copy.end() );
            const auto sort_time = seconds_since( sort_start );
            benchmark::DoNotOptimize( copy.data() );

            state.SetIterationTime( build_time );
            build_total += build_time;
            sort_total += sort_time;
        }
        const auto iterations = static_cast< double >( state.iterations() );
        state.counters["triangles"] = nb_triangles;
        state.counters["build_ms"] = 1e3 * build_total / iterations;
        state.counters["sort_ms"] = 1e3 * sort_total / iterations;
        state.counters["build_over_sort"] = build_total / sort_total;
        state.counters["mesh_mb"] = bytes / ( 1024. * 1024. );
        state.counters["bytes_per_triangle"] = bytes / nb_triangles;
        state.counters["peak_mb"] = peak_kb / 1024.;
    }
    BENCHMARK( BM_BuildVersusSort )
        ->ArgName( "vertex_batch" )
        ->Arg( 1 )
        ->Arg( 0 )
        ->UseManualTime()
        ->Unit( benchmark::kMillisecond )
        ->Iterations( 5 );
} // namespace
