// Cutting a 200k-triangle grid surface along straight paths that each cross
// a set number of triangles: triangles cut per second, and how the time per
// cut grows with the number of triangles it crosses (it should grow
// linearly: the cutter touches only what the path crosses).
//
// The surface is the grid of 317 x 317 vertices one apart (199 712
// triangles, two per square split along the diagonal from (i, j) to
// (i + 1, j + 1)); in 3D it is bent along x. A path runs from vertex
// (x, j) to vertex (x + L, j + 1) and crosses 2 L - 2 triangles. Paths lie in
// separate rows of squares, so that every path of a grid is cut on the
// surface it was traced on; when a grid has no room left for another path
// a fresh one is built, outside the timed region.

#include <memory>
#include <span>
#include <vector>

#include <benchmark/benchmark.h>

#include <calvex/cutter_surface/cut_along_path.hpp>
#include <calvex/cutter_surface/determine_cuts.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <lumbra/mesh/triangulated_surface_builder.hpp>

#include <calvex/cutter_surface/cutter_grids.hpp>

namespace
{
    using namespace morvel;

    constexpr index_t GRID_SIZE = 317;

    struct Path
    {
        index_t from;
        index_t to;
        std::vector< SurfacePath > steps;
    };

    // The path from (x, j) to (x + length, j + 1): in the first square it
    // runs under the diagonal and leaves through the right side; in each
    // next square it enters through the left side, crosses the diagonal and
    // leaves through the right side; the last square takes it to its end.
    template < index_t dimension >
    Path row_path( const TriangulatedSurface< dimension >& surface, index_t x,
        index_t j, index_t length )
    {
        const auto n = GRID_SIZE;
        const auto vertex = [n]( index_t i, index_t row ) {
            return row * n + i;
        };
        Path path{ vertex( x, j ), vertex( x + length, j + 1 ), {} };
        path.steps.emplace_back( path.from );
        const auto step = [&]( index_t v0, index_t v1 ) {
            path.steps.emplace_back( surface,
                *surface.polygon_edge_from_vertices( v0, v1 ),
                Position::inside );
        };
        for( index_t i = 1; i < length; i++ )
        {
            if( i > 1 )
            {
                step( vertex( x + i - 1, j ), vertex( x + i, j + 1 ) );
            }
            step( vertex( x + i, j ), vertex( x + i, j + 1 ) );
        }
        path.steps.emplace_back( path.to );
        return path;
    }

    template < index_t dimension >
    std::vector< GeometricSurfacePath< dimension > > cuts_of(
        const TriangulatedSurface< dimension >& surface, const Path& path )
    {
        const std::span< const SurfacePath > steps{ path.steps };
        if constexpr( dimension == 2 )
        {
            return determine_cuts( surface, path.from, path.to, steps );
        }
        else
        {
            const Vector3D along{ surface.point( path.from ),
                surface.point( path.to ) };
            const Plane plane{ along.cross( Vector3D{ { 0., 0., 1. } } ),
                surface.point( path.to ) };
            return determine_cuts( surface, path.from, path.to, plane, steps );
        }
    }

    // Every path a fresh grid has room for, as cut points.
    template < index_t dimension >
    std::vector<
        std::pair< Path, std::vector< GeometricSurfacePath< dimension > > > >
    grid_paths(
        const TriangulatedSurface< dimension >& surface, index_t length )
    {
        std::vector< std::pair< Path,
            std::vector< GeometricSurfacePath< dimension > > > >
            paths;
        for( index_t j = 0; j + 1 < GRID_SIZE; j += 2 )
        {
            for( index_t x = 0; x + length < GRID_SIZE; x += length + 1 )
            {
                auto path = row_path( surface, x, j, length );
                auto cuts = cuts_of( surface, path );
                paths.emplace_back( std::move( path ), std::move( cuts ) );
            }
        }
        return paths;
    }

    template < index_t dimension >
    void cut_crossing( benchmark::State& state )
    {
        const auto crossed = static_cast< index_t >( state.range( 0 ) );
        const auto length = crossed / 2 + 1;
        test::TestGrid< dimension > grid;
        std::vector< std::pair< Path,
            std::vector< GeometricSurfacePath< dimension > > > >
            paths;
        std::size_t next = 0;
        std::int64_t nb_crossed = 0;
        for( auto _ : state )
        {
            if( next == paths.size() )
            {
                state.PauseTiming();
                grid = test::make_grid< dimension >( GRID_SIZE );
                paths = grid_paths( *grid.surface, length );
                next = 0;
                state.ResumeTiming();
            }
            const auto& [path, cuts] = paths[next++];
            auto info = cut_along_path( *grid.surface, *grid.builder, path.from,
                path.to,
                std::span< const GeometricSurfacePath< dimension > >{ cuts } );
            benchmark::DoNotOptimize( info );
            nb_crossed += 2 * length - 2;
        }
        state.counters["crossed_triangles"] = benchmark::Counter(
            static_cast< double >( nb_crossed ) / state.iterations() );
        state.counters["cut_triangles_per_s"] = benchmark::Counter(
            static_cast< double >( nb_crossed ), benchmark::Counter::kIsRate );
    }
} // namespace

BENCHMARK( cut_crossing< 2 > )
    ->Name( "cut_along_path_2d" )
    ->Arg( 100 )
    ->Arg( 200 )
    ->Unit( benchmark::kMicrosecond );
BENCHMARK( cut_crossing< 3 > )
    ->Name( "cut_along_path_bent_3d" )
    ->Arg( 100 )
    ->Arg( 200 )
    ->Unit( benchmark::kMicrosecond );
