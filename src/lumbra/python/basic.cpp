// Identifiers and component mappings.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <pybind11/operators.h>
#include <pybind11/stl.h>

#include <lumbra/basic/component_id.hpp>
#include <lumbra/basic/model_mapping.hpp>
#include <lumbra/basic/uuid.hpp>
#include <lumbra/python/internal/definitions.hpp>

namespace py = pybind11;

namespace
{
    using namespace morvel;

    // Registers uuid for Python. __hash__ is defined before py::self == py::self because pybind11
    // sets __hash__ to None when __eq__ is added to a class that has none yet, which would make
    // uuids unusable as dict keys or set members. The < operator lets Python sort lists of uuids.
    void define_uuid( py::module_& module )
    {
        py::class_< uuid >( module, "uuid",
            "A component or model identifier: 128 random bits written as "
            "8-4-4-4-12 hexadecimal digits." )
            .def( py::init<>(), "A new random identifier." )
            .def( py::init< std::string_view >(),
                "Reads the text form; RuntimeError for any other text." )
            .def( "string", python::method< uuid >( &uuid::string ) )
            .def( "__str__", python::method< uuid >( &uuid::string ) )
            .def( "__repr__",
                []( const uuid& id ) { return "uuid('" + id.string() + "')"; } )
            .def( "__hash__",
                []( const uuid& id ) { return std::hash< uuid >{}( id ); } )
            .def( py::self == py::self )
            .def( py::self != py::self )
            .def( py::self < py::self );
    }

    // Registers ComponentType and ComponentID. As for uuid, each __hash__ is defined before its ==
    // operator so that both classes stay hashable.
    void define_component_identity( py::module_& module )
    {
        py::class_< ComponentType >( module, "ComponentType",
            "The name of a kind of component: \"Corner\", \"Line\", "
            "\"Surface\" or \"Block\"." )
            .def( py::init< std::string_view >() )
            .def(
                "get", python::method< ComponentType >( &ComponentType::get ) )
            .def( "__str__",
                python::method< ComponentType >( &ComponentType::get ) )
            .def( "__repr__",
                []( const ComponentType& type ) {
                    // The repr quotes the type name, so ComponentType("Line") prints as
                    // ComponentType('Line').
                    return "ComponentType('" + type.get() + "')";
                } )
            .def( "__hash__",
                []( const ComponentType& type ) {
                    // Hashes the text returned by get, so the hash follows the type's name.
                    return std::hash< std::string >{}( type.get() );
                } )
            .def( py::self == py::self )
            .def( py::self != py::self );
        // Mapping look-ups read best with the type's name: at("Corner").
        py::implicitly_convertible< py::str, ComponentType >();

        // A ComponentID is built from a ComponentType and a uuid. Because of the implicit
        // conversion above, Python may pass a plain string such as "Surface" as the type.
        py::class_< ComponentID >( module, "ComponentID",
            "The identity of one component: its type and its uuid." )
            .def( py::init< ComponentType, const uuid& >() )
            .def( "type", python::method< ComponentID >( &ComponentID::type ) )
            .def( "id", python::method< ComponentID >( &ComponentID::id ) )
            .def( "string",
                python::method< ComponentID >( &ComponentID::string ) )
            .def( "__str__",
                python::method< ComponentID >( &ComponentID::string ) )
            .def( "__hash__",
                []( const ComponentID& component ) {
                    // Hashes the text form returned by string, so the hash depends on both the
                    // type and the uuid that string renders.
                    return std::hash< std::string >{}( component.string() );
                } )
            .def( py::self == py::self )
            .def( py::self != py::self );
    }

    // Registers read-only views of the mappings returned by the model builders' copy methods. No
    // constructor is bound, so Python only receives these objects and never creates them.
    void define_mappings( py::module_& module )
    {
        using Mapping = BijectiveMapping< uuid >;
        // in2out and out2in each give the partner of one uuid. The has_mapping_ methods let a
        // caller test first instead of catching IndexError.
        py::class_< Mapping >( module, "BijectiveMapping",
            "A one-to-one correspondence between input and output uuids. "
            "Look-ups of absent uuids raise IndexError." )
            .def( "has_mapping_input",
                python::method< Mapping >( &Mapping::has_mapping_input ) )
            .def( "has_mapping_output",
                python::method< Mapping >( &Mapping::has_mapping_output ) )
            .def( "in2out", python::method< Mapping >( &Mapping::in2out ) )
            .def( "out2in", python::method< Mapping >( &Mapping::out2in ) )
            .def( "size", python::method< Mapping >( &Mapping::size ) )
            .def( "__len__", python::method< Mapping >( &Mapping::size ) )
            .def(
                "in2out_map",
                []( const Mapping& mapping ) {
                    // Builds a new dict on every call, so changing the dict afterwards leaves the
                    // mapping untouched.
                    py::dict pairs;
                    for( const auto& [in, out] : mapping.in2out_map() )
                    {
                        // Each uuid is cast to the Python uuid class registered in define_uuid.
                        pairs[py::cast( in )] = py::cast( out );
                    }
                    return pairs;
                },
                "Every pair as a dict from input to output uuid." );

        // at returns a reference into the ModelMapping; reference_internal keeps the ModelMapping
        // alive for as long as the returned BijectiveMapping is in use in Python.
        py::class_< ModelMapping >( module, "ModelMapping",
            "Per component type, the mapping between the components of two "
            "models." )
            .def( "has_mapping_type", python::method< ModelMapping >(
                                          &ModelMapping::has_mapping_type ) )
            .def( "at",
                python::method< ModelMapping >(
                    py::overload_cast< const ComponentType& >(
                        &ModelMapping::at, py::const_ ) ),
                py::return_value_policy::reference_internal,
                "The mapping of a component type; IndexError when it has "
                "none." )
            .def(
                "size", python::method< ModelMapping >( &ModelMapping::size ) )
            .def(
                "types",
                []( const ModelMapping& mappings ) {
                    // Iterating a ModelMapping yields entries whose first member is the component
                    // type. Only those keys are collected here.
                    std::vector< ComponentType > types;
                    for( const auto& entry : mappings )
                    {
                        types.push_back( entry.first );
                    }
                    // Sorting gives callers a fixed order that does not depend on how ModelMapping
                    // iterates. It relies on ComponentType having a < operator.
                    std::sort( types.begin(), types.end() );
                    return types;
                },
                "The component types with a mapping, sorted by name." );
    }
} // namespace

namespace morvel::python
{
    // uuid is registered first so that the signatures pybind11 builds for ComponentID and the
    // mappings show the Python name uuid.
    void define_basic( py::module_& module )
    {
        define_uuid( module );
        define_component_identity( module );
        define_mappings( module );
    }
} // namespace morvel::python
