// remesh_surface (the 2D advancing front) on the unit square with a constant
// metric, beside an isotropic remeshing of the same background to the same
// target edge length by a general-purpose geometry library (bench-only, for
// comparison). The background is the square grid of the front tests with
// cells of the metric's size, its border vertices locked; the metric gives
// about 20,000 output triangles (h = 0.0107) and, at half the size, about
// 80,000. Counters: "front_tri_per_s" and "reference_tri_per_s", output
// triangles over the calling thread's processor time on the smaller run;
// "front_over_reference", their ratio; "front_ratio_80k" and
// "reference_ratio_80k", the time of the larger run over the smaller;
// "front_triangles" and "reference_triangles", the output sizes of the
// smaller run. Everything runs in the calling thread.

#include <cmath>
#include <ctime>
#include <vector>

#include <benchmark/benchmark.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/remesh.h>
#include <CGAL/Surface_mesh.h>

#include <fenwold/metric/constant_metric.hpp>
#include <fenwold/surface/2d/remesh_surface.hpp>
#include <support/frontal_fixtures.hpp>

#include "cpu_time.hpp"

namespace
{
    using namespace morvel;
    using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
    using ReferenceMesh = CGAL::Surface_mesh< Kernel::Point_3 >;

    /// Edge length of the equilateral triangles of which about `triangles`
    /// cover the unit square.
    double target_length( double triangles )
    {
        return std::sqrt( 4. / ( std::sqrt( 3. ) * triangles ) );
    }

    using morvel::bench::thread_cpu_seconds;

    struct Run
    {
        double cpu_seconds{ 0. };
        double nb_triangles{ 0. };
    };

    index_t cells_for( double length )
    {
        return static_cast< index_t >( std::lround( 1. / length ) );
    }

    Run front( double triangles )
    {
        const auto length = target_length( triangles );
        auto background = test::square_grid( cells_for( length ), 1 );
        const ConstantMetric< 2 > metric{ length };
        const auto start = thread_cpu_seconds();
        const auto result = remesh_surface(
            *background.mesh, *background.builder, metric, background.locks );
        Run run;
        run.cpu_seconds = thread_cpu_seconds() - start;
        run.nb_triangles = static_cast< double >( result.mesh->nb_polygons() );
        return run;
    }

    Run reference( double triangles )
    {
        const auto length = target_length( triangles );
        const auto background = test::square_grid( cells_for( length ), 1 );
        ReferenceMesh mesh;
        std::vector< ReferenceMesh::Vertex_index > vertices;
        for( index_t v = 0; v < background.mesh->nb_vertices(); v++ )
        {
            const auto& point = background.mesh->point( v );
            vertices.push_back( mesh.add_vertex(
                Kernel::Point_3{ point.value( 0 ), point.value( 1 ), 0. } ) );
        }
        for( index_t t = 0; t < background.mesh->nb_polygons(); t++ )
        {
            mesh.add_face(
                vertices[background.mesh->polygon_vertex( { t, 0 } )],
                vertices[background.mesh->polygon_vertex( { t, 1 } )],
                vertices[background.mesh->polygon_vertex( { t, 2 } )] );
        }
        const auto start = thread_cpu_seconds();
        CGAL::Polygon_mesh_processing::isotropic_remeshing(
            faces( mesh ), length, mesh );
        Run run;
        run.cpu_seconds = thread_cpu_seconds() - start;
        run.nb_triangles = static_cast< double >( mesh.number_of_faces() );
        return run;
    }

    void RemeshSurfaceFront( benchmark::State& state )
    {
        constexpr double small_size = 20000.;
        constexpr double large_size = 80000.;
        Run front_small;
        Run reference_small;
        double front_large{ 0. };
        double reference_large{ 0. };
        for( auto _ : state )
        {
            front_small = front( small_size );
            front_large += front( large_size ).cpu_seconds;
            reference_small = reference( small_size );
            reference_large += reference( large_size ).cpu_seconds;
            state.SetIterationTime( front_small.cpu_seconds );
        }
        const auto iterations = static_cast< double >( state.iterations() );
        const auto front_rate =
            front_small.nb_triangles / front_small.cpu_seconds;
        const auto reference_rate =
            reference_small.nb_triangles / reference_small.cpu_seconds;
        state.counters["front_triangles"] = front_small.nb_triangles;
        state.counters["reference_triangles"] = reference_small.nb_triangles;
        state.counters["front_tri_per_s"] = front_rate;
        state.counters["reference_tri_per_s"] = reference_rate;
        state.counters["front_over_reference"] = front_rate / reference_rate;
        state.counters["front_ratio_80k"] =
            front_large / iterations / front_small.cpu_seconds;
        state.counters["reference_ratio_80k"] =
            reference_large / iterations / reference_small.cpu_seconds;
    }
} // namespace

BENCHMARK( RemeshSurfaceFront )
    ->UseManualTime()
    ->Iterations( 1 )
    ->Unit( benchmark::kMillisecond );
