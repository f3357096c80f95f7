// Example program: builds two fixture models, checks them and reports what
// they hold, then remeshes the corners and lines of one of them with a size
// field and reports how well the new line edges follow it.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <string>

#include <fenwold/corner/common.hpp>
#include <fenwold/corner/remesh.hpp>
#include <fenwold/line/3d/common.hpp>
#include <fenwold/line/3d/relax.hpp>
#include <fenwold/line/3d/remesh.hpp>
#include <fenwold/line/3d/repair.hpp>
#include <fenwold/metric/common.hpp>
#include <fenwold/metric/constant_metric.hpp>
#include <lumbra/model/brep.hpp>
#include <lumbra/model/section.hpp>
#include <support/fixtures.hpp>
#include <support/model_validator.hpp>

namespace
{
    template < typename Model >
    void print_meshes( const Model& model )
    {
        morvel::index_t line_edges = 0;
        for( const auto& line : model.lines() )
        {
            line_edges += line.mesh().nb_edges();
        }
        morvel::index_t triangles = 0;
        for( const auto& surface : model.surfaces() )
        {
            triangles += surface.mesh().nb_polygons();
        }
        std::cout << "  corners " << model.nb_corners() << ", lines "
                  << model.nb_lines() << " (" << line_edges << " edges)"
                  << ", surfaces " << model.nb_surfaces() << " ("
                  << triangles << " triangles)";
    }

    template < typename Model >
    bool report( const std::string& name, const Model& model )
    {
        std::cout << name << ":\n";
        print_meshes( model );
        if constexpr( requires { model.blocks(); } )
        {
            morvel::index_t tetrahedra = 0;
            for( const auto& block : model.blocks() )
            {
                tetrahedra += block.mesh().nb_polyhedra();
            }
            std::cout << ", blocks " << model.nb_blocks() << " ("
                      << tetrahedra << " tetrahedra)";
        }
        std::cout << "\n  unique vertices " << model.nb_unique_vertices()
                  << "\n";
        const auto box = model.bounding_box();
        std::cout << "  bounding box [" << box.min().string() << "] to ["
                  << box.max().string() << "]\n";
        const auto problems = morvel::test::validate_model( model );
        std::cout << "  validation: "
                  << ( problems.empty() ? std::string{ "valid" }
                                        : std::to_string( problems.size() )
                                              + " problems" )
                  << "\n";
        for( const auto& problem : problems )
        {
            std::cout << "    " << problem << "\n";
        }
        return problems.empty();
    }

    // Ratio of every output line edge's length to the metric at its midpoint.
    void report_line_edges(
        const morvel::BRep& output, const morvel::Metric3D& metric )
    {
        const double low = 1. / std::sqrt( 2. );
        const double high = std::sqrt( 2. );
        morvel::index_t nb_edges = 0;
        morvel::index_t within = 0;
        double min_ratio = std::numeric_limits< double >::max();
        double max_ratio = 0.;
        double sum = 0.;
        for( const auto& line : output.lines() )
        {
            const auto& mesh = line.mesh();
            for( morvel::index_t e = 0; e < mesh.nb_edges(); e++ )
            {
                const auto segment = mesh.segment( e );
                const auto ratio =
                    segment.length() / metric.metric( segment.barycenter() );
                nb_edges++;
                sum += ratio;
                min_ratio = std::min( min_ratio, ratio );
                max_ratio = std::max( max_ratio, ratio );
                if( ratio >= low && ratio <= high )
                {
                    within++;
                }
            }
        }
        std::cout << "  output line edges " << nb_edges
                  << ", length / metric: min " << min_ratio << ", mean "
                  << ( nb_edges == 0 ? 0. : sum / nb_edges ) << ", max "
                  << max_ratio << "\n  within [1/sqrt2, sqrt2]: " << within
                  << " (" << ( nb_edges == 0 ? 0. : 100. * within / nb_edges )
                  << "%)\n";
    }
} // namespace

int main()
{
    try
    {
        morvel::FenwoldMetric::initialize();
        morvel::FenwoldCorner::initialize();
        morvel::FenwoldLine3d::initialize();
        auto brep = morvel::test::make_two_blocks_brep( 4, true );
        const auto section =
            morvel::test::make_circle_inclusion_section( 2 );
        bool valid = report( "Two blocks sharing a face (BRep)", brep );
        valid = report( "Square with a circular inclusion (Section)", section )
                && valid;

        const morvel::ConstantMetric3D metric{ 0.15 };
        std::cout << "Remeshing corners and lines of the two blocks with a "
                     "constant size of "
                  << metric.constant_metric() << "\n";
        morvel::BRep output;
        {
            morvel::RemeshingData< morvel::BRep,
                morvel::BRepGeometricModifier >
                data{ brep, output, metric };
            morvel::remesh_corners( data );
            morvel::remesh_lines( data );
            std::cout << "After remeshing:\n";
            report_line_edges( output, metric );
            morvel::repair_lines( data );
            morvel::relax_lines( data.output(), data.output_modifier(), metric );
        }
        std::cout << "After repair and relaxation:\n";
        report_line_edges( output, metric );
        valid = report( "Background after pre-splitting and line insertion",
                    brep )
                && valid;
        return valid ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    catch( const std::exception& error )
    {
        std::cerr << "error: " << error.what() << "\n";
        return EXIT_FAILURE;
    }
}
