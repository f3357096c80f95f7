// Remeshes a model through the installed package: the libraries load, the
// library classes initialise and a whole run returns.
#include <cstdlib>
#include <iostream>

#include <fenwold/brep/common.hpp>
#include <fenwold/brep/remesh.hpp>
#include <fenwold/metric/constant_metric.hpp>

int main()
{
    morvel::FenwoldBRep::initialize();
    morvel::BRep model;
    const morvel::ConstantMetric3D metric{ 0.5 };
    auto [output, mapping] = morvel::remesh( model, metric );
    std::cout << "remeshed into " << output.nb_surfaces() << " surfaces\n";
    return output.nb_surfaces() == model.nb_surfaces() ? EXIT_SUCCESS
                                                       : EXIT_FAILURE;
}
