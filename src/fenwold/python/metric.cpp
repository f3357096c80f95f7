// The metric module: the library initialisation, the metric of each
// dimension, the constant metric and the two constraint builders.
//
// Ownership: constructed objects own their native object. A constraints
// object keeps its Python model alive. The metric returned by build_metric
// belongs to the constraints object, which it keeps alive; the next
// build_metric call on that object replaces it, and from then on every use
// of the earlier Python metric object raises RuntimeError (here, in the
// other modules that take metrics, and in the native code they call),
// instead of reaching freed memory.

#include <string>
#include <unordered_map>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <fenwold/metric/brep_metric_constraints.hpp>
#include <fenwold/metric/common.hpp>
#include <fenwold/metric/constant_metric.hpp>
#include <fenwold/metric/metric.hpp>
#include <fenwold/metric/section_metric_constraints.hpp>
#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/model/brep.hpp>
#include <lumbra/model/section.hpp>
#include <lumbra/python/binding.hpp>

namespace py = pybind11;

namespace morvel::python
{
    /// A metric handed out by build_metric, with the constraints object
    /// that owns it.
    template < index_t dimension >
    struct IssuedMetric
    {
        const Metric< dimension >* metric;
        const void* owner;
    };
} // namespace morvel::python

namespace
{
    using namespace morvel;

    constexpr std::string_view REPLACED_METRIC_MESSAGE =
        "[MetricConstraints::build_metric] This metric was replaced by a "
        "later build_metric call on its constraints object and can no longer "
        "be used";

    /// What a replaced metric's Python object refers to from then on: any
    /// query fails, wherever the object is passed.
    template < index_t dimension >
    class ReplacedMetric final : public Metric< dimension >
    {
    public:
        [[nodiscard]] double metric(
            const Point< dimension >& /*point*/ ) const override
        {
            throw lumbra_exception( REPLACED_METRIC_MESSAGE );
        }

        [[nodiscard]] double average_metric() const override
        {
            throw lumbra_exception( REPLACED_METRIC_MESSAGE );
        }
    };

    template < index_t dimension >
    ReplacedMetric< dimension >& replaced_metric()
    {
        // Never destroyed: stale Python objects may outlive any static.
        static auto* replaced = new ReplacedMetric< dimension >;
        return *replaced;
    }

    /// Per constraints object, a weak reference to the Python object of the
    /// last metric it handed out. Intentionally leaked: Python objects must
    /// not be released after the interpreter ends.
    std::unordered_map< const void*, py::weakref >& issued_metrics()
    {
        static auto* issued =
            new std::unordered_map< const void*, py::weakref >;
        return *issued;
    }

    /// Points the Python object of the metric last handed out by `owner`, if
    /// it still lives, at the replaced-metric stand-in, before the native
    /// metric goes. The object is unregistered so that pybind11 never hands
    /// it out again for a new metric at the same address.
    template < index_t dimension >
    void retire_issued_metric( const void* owner )
    {
        auto& issued = issued_metrics();
        const auto found = issued.find( owner );
        if( found == issued.end() )
        {
            return;
        }
        const py::object metric = found->second();
        issued.erase( found );
        if( metric.is_none() )
        {
            return;
        }
        auto* instance =
            reinterpret_cast< py::detail::instance* >( metric.ptr() );
        auto holder = instance->get_value_and_holder(
            py::detail::get_type_info( Py_TYPE( metric.ptr() ) ) );
        if( holder.instance_registered() )
        {
            py::detail::deregister_instance(
                instance, holder.value_ptr(), holder.type );
            holder.set_instance_registered( false );
        }
        holder.value_ptr() = &replaced_metric< dimension >();
    }

    /// The constant metric, unless its Python object was retired: the
    /// stand-in it then refers to is no constant metric and must not be read
    /// as one.
    template < index_t dimension >
    const ConstantMetric< dimension >& usable(
        const ConstantMetric< dimension >& metric )
    {
        if( static_cast< const void* >( &metric )
            == static_cast< const void* >( &replaced_metric< dimension >() ) )
        {
            throw lumbra_exception( REPLACED_METRIC_MESSAGE );
        }
        return metric;
    }
} // namespace

namespace pybind11::detail
{
    /// Returns the issued metric as the Python class of its dynamic type,
    /// keeping the constraints object (the call's parent) alive, and
    /// remembers the Python object so that the next build_metric on the same
    /// constraints object retires it.
    template < morvel::index_t dimension >
    struct type_caster< morvel::python::IssuedMetric< dimension > >
    {
        using Base = make_caster< morvel::Metric< dimension > >;
        static constexpr auto name = Base::name;

        static handle cast(
            const morvel::python::IssuedMetric< dimension >& issued,
            return_value_policy /*policy*/, handle parent )
        {
            auto result = Base::cast( issued.metric,
                return_value_policy::reference_internal, parent );
            if( result )
            {
                issued_metrics().insert_or_assign(
                    issued.owner, weakref( result ) );
            }
            return result;
        }
    };
} // namespace pybind11::detail

namespace
{
    template < index_t dimension >
    void define_metric( py::module_& module )
    {
        const auto name = python::dimension_name( "Metric", dimension );
        py::class_< Metric< dimension > >( module, name.c_str(),
            "A size field: the target edge length at every point." )
            .def( "metric",
                python::method< Metric< dimension > >(
                    &Metric< dimension >::metric ),
                "The target edge length at the point." );
    }

    template < index_t dimension >
    void define_constant_metric( py::module_& module )
    {
        const auto name = python::dimension_name( "ConstantMetric", dimension );
        py::class_< ConstantMetric< dimension >, Metric< dimension > >(
            module, name.c_str(), "The metric of one value everywhere." )
            .def( py::init< double >(),
                "The value is stored as given, without any check." )
            .def(
                "constant_metric",
                []( const ConstantMetric< dimension >& metric ) {
                    return usable( metric ).constant_metric();
                },
                "The value." );
    }

    template < typename Constraints, typename Model, index_t dimension >
    py::class_< Constraints > define_constraints(
        py::module_& module, const char* name, const char* doc )
    {
        py::class_< Constraints > constraints( module, name, doc );
        constraints.def( py::init< const Model& >(), py::keep_alive< 1, 2 >() )
            .def( "import_constraints", python::method< Constraints >(
                                            &Constraints::import_constraints ) )
            .def( "export_constraints", python::method< Constraints >(
                                            &Constraints::export_constraints ) )
            .def( "set_default_metric", python::method< Constraints >(
                                            &Constraints::set_default_metric ) )
            .def( "default_metric",
                python::method< Constraints >( &Constraints::default_metric ) )
            .def( "set_gradation",
                python::method< Constraints >( &Constraints::set_gradation ) )
            .def( "gradation",
                python::method< Constraints >( &Constraints::gradation ) )
            .def( "set_corner_metric", python::method< Constraints >(
                                           &Constraints::set_corner_metric ) )
            .def( "corner_metric",
                python::method< Constraints >( &Constraints::corner_metric ) )
            .def( "set_line_metric",
                python::method< Constraints >( &Constraints::set_line_metric ) )
            .def( "line_metric",
                python::method< Constraints >( &Constraints::line_metric ) )
            .def( "set_surface_metric", python::method< Constraints >(
                                            &Constraints::set_surface_metric ) )
            .def( "surface_metric",
                python::method< Constraints >( &Constraints::surface_metric ) );
        return constraints;
    }

    template < typename Constraints, index_t dimension >
    void define_build_metric( py::class_< Constraints >& constraints )
    {
        constraints.def(
            "build_metric",
            []( Constraints& self ) {
                // The earlier metric is retired first: a failed build may
                // already have replaced the grid it reads.
                retire_issued_metric< dimension >( &self );
                return python::IssuedMetric< dimension >{ &self.build_metric(),
                    &self };
            },
            "Builds the metric of the constraints. It stays owned by this "
            "object; the next build_metric call replaces it." );
    }
} // namespace

// PYBIND11_MODULE refuses, before anything is defined, an interpreter of
// another version than the one the module is built for (ImportError "Python
// version mismatch: module was compiled for Python 3.11, but the
// interpreter version is incompatible: <version>."), and turns a failure
// while defining into ImportError ("initialization failed" with the Python
// error as its cause, or the native exception's text).
PYBIND11_MODULE( morvel_fenwold_py_metric, module )
{
    module.doc() = "Morvel-Fenwold Python binding for metric";
    // The platform's classes are registered first, so that the signatures
    // below name them and calls can take them.
    py::module_::import( "morvel_lumbra_py" );

    py::class_< FenwoldMetric >( module, "FenwoldMetric" )
        .def_static( "initialize", &FenwoldMetric::initialize );
    define_metric< 2 >( module );
    define_metric< 3 >( module );
    define_constant_metric< 2 >( module );
    define_constant_metric< 3 >( module );

    auto section = define_constraints< SectionMetricConstraints, Section, 2 >(
        module, "SectionMetricConstraints",
        "The size constraints of a Section and the metric built from them." );
    define_build_metric< SectionMetricConstraints, 2 >( section );

    auto brep = define_constraints< BRepMetricConstraints, BRep, 3 >( module,
        "BRepMetricConstraints",
        "The size constraints of a BRep and the metric built from them." );
    brep.def(
            "set_block_metric", python::method< BRepMetricConstraints >(
                                    &BRepMetricConstraints::set_block_metric ) )
        .def( "block_metric", python::method< BRepMetricConstraints >(
                                  &BRepMetricConstraints::block_metric ) );
    define_build_metric< BRepMetricConstraints, 3 >( brep );
}
