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

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <tuple>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/remesh.h>
#include <CGAL/Surface_mesh.h>

#include <lumbra/basic/progress_logger.hpp>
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

    // Stage time by progress title.
    class StageTimes final : public ProgressSink
    {
    public:
        void start( uuid id, std::string_view title, index_t ) override
        {
            const std::lock_guard< std::mutex > lock{ mutex_ };
            open_.insert_or_assign( id, Open{ std::string{ title }, Clock::now() } );
        }
        void update( uuid, index_t, index_t ) override {}
        void end( uuid id, index_t, index_t ) override
        {
            const auto now = Clock::now();
            const std::lock_guard< std::mutex > lock{ mutex_ };
            const auto found = open_.find( id );
            if( found != open_.end() )
            {
                times_[found->second.title] +=
                    std::chrono::duration< double >( now - found->second.start )
                        .count();
                open_.erase( found );
            }
        }
        [[nodiscard]] std::map< std::string, double > times() const
        {
            const std::lock_guard< std::mutex > lock{ mutex_ };
            return times_;
        }

    private:
        struct Open
        {
            std::string title;
            Clock::time_point start;
        };
        mutable std::mutex mutex_;
        std::map< uuid, Open > open_;
        std::map< std::string, double > times_;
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
            const auto unique = model.unique_vertex( { surface.component_id(), v } );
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
                    cgal_vertex( surface, v[1] ), cgal_vertex( surface, v[2] ) );
            }
        }
        constrained =
            mesh.add_property_map< CgalMesh::Edge_index, bool >( "e:constrained", false )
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
                const auto halfedge = mesh.halfedge( vertices.at( from ), vertices.at( to ) );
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
            const auto ratio = std::sqrt( CGAL::squared_distance( a, b ) ) / target;
            if( ratio >= 1. / std::numbers::sqrt2 && ratio <= std::numbers::sqrt2 )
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
                    u * v / std::sqrt( u.squared_length() * v.squared_length() ),
                    -1., 1. );
                figures.min_angle = std::min(
                    figures.min_angle, std::acos( cosine ) * 180. / std::numbers::pi );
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

BENCHMARK( Ours )->Apply( []( benchmark::internal::Benchmark* bench ) {
    arguments( bench, true );
} );
BENCHMARK( Cgal )->Apply( []( benchmark::internal::Benchmark* bench ) {
    arguments( bench, false );
} );
