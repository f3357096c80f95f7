// The section module: the initialisation of the section driver library and
// remesh_section, which remeshes a Section with a two-dimensional metric.
//
// It registers no class of models, mappings or metrics: Section and
// ModelMapping come from the platform module, which is imported here so that
// results can always be returned, and the metric classes from the metric
// module, which a program imports before it makes a metric (this module does
// not import it: without it no metric can be passed). All of them share
// pybind11's type registry.
//
// remesh_section keeps the interpreter lock for the whole run: the stages'
// pool threads never call into Python.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <fenwold/metric/metric.hpp>
#include <fenwold/section/common.hpp>
#include <fenwold/section/remesh.hpp>
#include <lumbra/basic/model_mapping.hpp>
#include <lumbra/model/section.hpp>

namespace py = pybind11;

namespace morvel::python
{
    /// The metric argument of remesh_section.
    struct SectionMetric
    {
        const Metric< 2 >* metric{ nullptr };
    };
} // namespace morvel::python

namespace pybind11::detail
{
    /// Loads the metric as pybind11 loads a Metric<2> reference, and names
    /// it by its Python class in the signature also when the metric module
    /// is imported after this one (pybind11 writes a signature when the
    /// function is defined, with the native name of a class not registered
    /// yet). None and objects of other classes do not load: TypeError.
    template <>
    struct type_caster< morvel::python::SectionMetric >
    {
        PYBIND11_TYPE_CASTER( morvel::python::SectionMetric,
            const_name( "morvel_fenwold_py_metric.Metric2D" ) );

        bool load( handle source, bool convert )
        {
            make_caster< morvel::Metric< 2 > > metric;
            if( source.is_none() || !metric.load( source, convert ) )
            {
                return false;
            }
            value.metric = &cast_op< const morvel::Metric< 2 >& >( metric );
            return true;
        }
    };
} // namespace pybind11::detail

// PYBIND11_MODULE refuses, before anything is defined, an interpreter of
// another version than the one the module is built for (ImportError "Python
// version mismatch: module was compiled for Python 3.11, but the
// interpreter version is incompatible: <version>."), and turns a failure
// while defining into ImportError ("initialization failed" with the Python
// error as its cause, or the native exception's text).
PYBIND11_MODULE( morvel_fenwold_py_section, module )
{
    using namespace morvel;

    module.doc() = "Morvel-Fenwold Python binding for section";
    py::module_::import( "morvel_lumbra_py" );

    py::class_< FenwoldSection >( module, "FenwoldSection" )
        .def_static( "initialize", &FenwoldSection::initialize );
    // Both arguments are taken by reference, so None and objects of other
    // classes raise TypeError before the driver runs.
    module.def(
        "remesh_section",
        []( Section& section, const python::SectionMetric& metric ) {
            return remesh( section, *metric.metric );
        },
        "Remeshes the section (changed in place as the background of the "
        "run) to follow the metric; returns the output section and the "
        "mapping from input to output components." );
}
