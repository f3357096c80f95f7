// The platform's Python module: identifiers, mappings, points, models with
// their components, and the builders that make models from point and index
// lists. Other modules of the project take and return these classes through
// pybind11's shared type registry, so this module is imported first.

#include <lumbra/python/internal/definitions.hpp>

PYBIND11_MODULE( morvel_lumbra_py, module )
{
    module.doc() = "Morvel-Lumbra Python binding for the platform: "
                   "identifiers, points, models and their builders";
    morvel::python::define_basic( module );
    morvel::python::define_geometry( module );
    morvel::python::define_model( module );
    morvel::python::define_builders( module );
}
