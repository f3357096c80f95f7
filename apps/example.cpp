// Example program: builds two fixture models, checks them and reports what
// they hold, then queries a size field on them.

#include <cstdlib>
#include <iostream>
#include <string>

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
} // namespace

int main()
{
    try
    {
        morvel::FenwoldMetric::initialize();
        const auto brep = morvel::test::make_two_blocks_brep( 3, true );
        const auto section =
            morvel::test::make_circle_inclusion_section( 2 );
        bool valid = report( "Two blocks sharing a face (BRep)", brep );
        valid = report( "Square with a circular inclusion (Section)", section )
                && valid;

        const morvel::ConstantMetric3D metric{ 0.25 };
        const auto center = brep.bounding_box().center();
        std::cout << "Constant size field: " << metric.metric( center )
                  << " at [" << center.string() << "], average "
                  << metric.average_metric() << "\n";
        return valid ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    catch( const std::exception& error )
    {
        std::cerr << "error: " << error.what() << "\n";
        return EXIT_FAILURE;
    }
}
