// The main job: remesh whole models from one call each, with a graded size
// field and their blocks meshed, and report the time of every stage and
// how good the result is.
//
// For each fixture model: size constraints (a default size and a small
// size at one corner, smoothed with a gradation) give a grid metric;
// remesh() runs every stage; a progress sink times the stages by their
// titles (block meshing, which reports no progress, is the time between
// the stage before it and the line relaxation). Then the result is
// measured: component and element counts, the share of surface edges
// within [1/sqrt2, sqrt2] of the metric, the smallest surface angle, the
// worst tetrahedron, and the model validator's verdict.

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iomanip>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <lumbra/basic/progress_logger.hpp>
#include <lumbra/model/brep.hpp>

#include <fenwold/brep/common.hpp>
#include <fenwold/brep/remesh.hpp>
#include <fenwold/metric/brep_metric_constraints.hpp>

#include <support/fixtures.hpp>
#include <support/model_checks.hpp>
#include <support/relaxation_fixtures.hpp>
#include <support/tetrahedra_figures.hpp>

namespace
{
    using Clock = std::chrono::steady_clock;

    // Start and end of every progress logger, in start order.
    class StageClock final : public morvel::ProgressSink
    {
    public:
        // One entry per started progress logger. end keeps its value-initialized time point until
        // end() is called with the matching id.
        struct Stage
        {
            std::string title;
            Clock::time_point start;
            Clock::time_point end;
        };

        // Appends the title and start time to stages_ and the id to ids_ under one lock, so
        // ids_[s] always names stages_[s]. The count argument is ignored.
        void start(
            morvel::uuid id, std::string_view title, morvel::index_t ) override
        {
            const std::lock_guard< std::mutex > lock{ mutex_ };
            stages_.push_back( { std::string{ title }, Clock::now(), {} } );
            ids_.push_back( id );
        }
        // Progress updates carry nothing the timing needs.
        void update( morvel::uuid, morvel::index_t, morvel::index_t ) override
        {
        }
        // The time is read before taking the lock, so waiting on the mutex does not lengthen the
        // stage. Every entry with this id gets the time; an id that was never started changes
        // nothing.
        void end( morvel::uuid id, morvel::index_t, morvel::index_t ) override
        {
            const auto now = Clock::now();
            const std::lock_guard< std::mutex > lock{ mutex_ };
            for( std::size_t s = 0; s < ids_.size(); s++ )
            {
                if( ids_[s] == id )
                {
                    stages_[s].end = now;
                }
            }
        }
        // Returns a copy taken under the lock, so the caller can read it while other threads may
        // still report.
        [[nodiscard]] std::vector< Stage > stages() const
        {
            const std::lock_guard< std::mutex > lock{ mutex_ };
            return stages_;
        }

    private:
        // Mutable so that the const stages() can lock it.
        mutable std::mutex mutex_;
        std::vector< Stage > stages_;
        std::vector< morvel::uuid > ids_;
    };

    // Converts a steady_clock duration to floating seconds; for example, 1500 ms gives 1.5.
    double seconds( Clock::duration duration )
    {
        return std::chrono::duration< double >( duration ).count();
    }

    void print_stages( const std::vector< StageClock::Stage >& stages,
        Clock::time_point begin, Clock::time_point end )
    {
        std::cout << "  stages (s):\n";
        for( std::size_t s = 0; s < stages.size(); s++ )
        {
            const auto& stage = stages[s];
            // Block meshing reports no progress, so its time is the gap from the previous stage's
            // end to this stage's start. For example, a previous end at 2.0 s and a start at 3.5 s
            // print 1.5. When "Relaxing Lines" is the first stage, there is nothing before it and
            // no gap line is printed.
            if( stage.title == "Relaxing Lines" && s > 0 )
            {
                std::cout << "    " << std::setw( 34 ) << std::left
                          << "Meshing blocks (no progress)"
                          << seconds( stage.start - stages[s - 1].end ) << "\n";
            }
            std::cout << "    " << std::setw( 34 ) << std::left << stage.title
                      << seconds( stage.end - stage.start ) << "\n";
        }
        // Covers the whole interval from begin to end, including the time outside every titled
        // stage.
        std::cout << "    " << std::setw( 34 ) << std::left << "whole call"
                  << seconds( end - begin ) << "\n";
    }

    // Returns true only when the validator lists no problem and no tetrahedron has a non-positive
    // volume. The band share and the angles are printed but do not affect the verdict.
    bool report_result(
        const morvel::BRep& output, const morvel::Metric3D& metric )
    {
        // Total edge count over all lines of the output.
        morvel::index_t line_edges = 0;
        for( const auto& line : output.lines() )
        {
            line_edges += line.mesh().nb_edges();
        }
        const auto surfaces =
            morvel::test::triangulation_figures( output, metric );
        const auto tetrahedra = morvel::test::tetrahedra_figures( output );
        const auto problems = morvel::test::validate_model( output );
        std::cout << "  result: corners " << output.nb_corners() << ", lines "
                  << output.nb_lines() << " (" << line_edges
                  << " edges), surfaces " << output.nb_surfaces() << " ("
                  << surfaces.nb_triangles << " triangles), blocks "
                  << output.nb_blocks() << " (" << tetrahedra.nb_tetrahedra
                  << " tetrahedra), unique vertices "
                  << output.nb_unique_vertices() << "\n"
                  << "  surface edges within [1/sqrt2, sqrt2] of the metric: "
                  << 100. * surfaces.edges_in_band << "%\n"
                  << "  smallest surface angle: " << surfaces.min_angle
                  << " degrees\n"
                  << "  worst tetrahedron (mean ratio, 1 = regular): "
                  << tetrahedra.worst_quality
                  << ", non-positive volumes: " << tetrahedra.nb_non_positive
                  << "\n"
                  << "  model validator: "
                  << ( problems.empty()
                             ? std::string{ "valid" }
                             : std::to_string( problems.size() ) + " problems" )
                  << "\n";
        // At most ten problems are printed; the full count is shown above.
        for( std::size_t p = 0; p < problems.size() && p < 10; p++ )
        {
            std::cout << "    " << problems[p] << "\n";
        }
        return problems.empty() && tetrahedra.nb_non_positive == 0;
    }

    // make builds a fresh model on each call. The two sizes feed the metric constraints in run().
    struct Job
    {
        std::string name;
        std::function< morvel::BRep() > make;
        double default_size;
        double corner_size;
    };

    // The model must have at least one corner, because the small size goes on the first corner in
    // the model's iteration order. The gradation of 1.3 smooths the step from corner_size up to
    // default_size.
    bool run( const Job& job )
    {
        auto model = job.make();
        std::cout << job.name << ": size " << job.default_size << ", down to "
                  << job.corner_size << " at its first corner, gradation 1.3\n";
        morvel::BRepMetricConstraints constraints{ model };
        constraints.set_default_metric( job.default_size );
        constraints.set_corner_metric(
            *model.corners().begin(), job.corner_size );
        constraints.set_gradation( 1.3 );
        const auto& metric = constraints.build_metric();

        auto clock = std::make_shared< StageClock >();
        // set_sink returns the sink that was installed before. restore puts it back on both the
        // success path and the exception path, so a failing remesh never leaves this clock
        // installed.
        const auto previous = morvel::ProgressLogger::set_sink( clock );
        const auto begin = Clock::now();
        const auto restore = [&] {
            morvel::ProgressLogger::set_sink( previous );
            print_stages( clock->stages(), begin, Clock::now() );
        };
        try
        {
            auto [output, mapping] = morvel::remesh( model, metric );
            // The end time for "whole call" is taken here, so the measuring done by report_result
            // stays outside it.
            restore();
            return report_result( output, metric );
        }
        catch( ... )
        {
            restore();
            // Rethrows after restoring, so the per-job handler in main prints the failure.
            throw;
        }
    }
} // namespace

int main()
{
    try
    {
        // Runs once, before any model is built.
        morvel::FenwoldBRep::initialize();
        const std::vector< Job > jobs{
            { "Two blocks sharing a face, [0, 2] x [0, 1] x [0, 1]",
                [] { return morvel::test::make_two_blocks_brep( 4, false ); },
                0.2, 0.05 },
            { "Cylinder of radius 0.5 and height 1 closed by two caps",
                [] { return morvel::test::make_cylinder_brep( 8 ); }, 0.1,
                0.03 },
        };
        bool valid = true;
        for( const auto& job : jobs )
        {
            // One failing model does not hide the others' reports.
            try
            {
                // run(job) is evaluated first, so every job still runs after an earlier one has
                // failed; with valid on the left, && would skip them.
                valid = run( job ) && valid;
            }
            catch( const std::exception& error )
            {
                std::cout << "  failed: " << error.what() << "\n";
                valid = false;
            }
        }
        // Any failed or invalid model makes the process exit with failure.
        return valid ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    catch( const std::exception& error )
    {
        // Catches standard exceptions from initialization and from building the job list.
        std::cerr << "error: " << error.what() << "\n";
        return EXIT_FAILURE;
    }
}
