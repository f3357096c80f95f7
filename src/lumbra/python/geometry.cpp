// Points of dimension 2 and 3.

#include <array>
#include <string>

#include <pybind11/operators.h>
#include <pybind11/stl.h>

#include <lumbra/geometry/point.hpp>
#include <lumbra/python/internal/definitions.hpp>

namespace py = pybind11;

namespace
{
    using namespace morvel;

    /// The coordinate index, checked: Python sees IndexError past the end,
    /// which also ends iteration over a point.
    template < index_t dimension >
    local_index_t checked_coordinate( py::ssize_t index )
    {
        // Negative indices are rejected rather than counted from the end, so p[-1] raises
        // IndexError. For a 3D point, p[3] raises too, and the message names both the index and
        // the dimension.
        if( index < 0 || index >= static_cast< py::ssize_t >( dimension ) )
        {
            throw py::index_error( "coordinate index " + std::to_string( index )
                                   + " out of range for a point of dimension "
                                   + std::to_string( dimension ) );
        }
        return static_cast< local_index_t >( index );
    }

    template < index_t dimension >
    void define_point( py::module_& module )
    {
        using P = Point< dimension >;
        // The same name is captured by __repr__ below, so the printed text starts with the class
        // name Python sees.
        const auto name = python::dimension_name( "Point", dimension );
        py::class_< P >( module, name.c_str(),
            "A point given by its coordinates; p[i] reads coordinate i." )
            .def( py::init<>(), "The origin." )
            .def( py::init< const std::array< double, dimension >& >(),
                "The point of these coordinates." )
            .def( "value",
                []( const P& point, py::ssize_t index ) {
                    // value, set_value and __getitem__ all go through checked_coordinate, so every
                    // index is range-checked before it reaches the point.
                    return point.value(
                        checked_coordinate< dimension >( index ) );
                } )
            .def( "set_value",
                []( P& point, py::ssize_t index, double value ) {
                    point.set_value(
                        checked_coordinate< dimension >( index ), value );
                } )
            .def( "values", python::method< P >( &P::values ) )
            .def( "__getitem__",
                []( const P& point, py::ssize_t index ) {
                    // Together with __len__, this gives Python the sequence protocol. Iteration
                    // calls __getitem__ with 0, 1 and so on, and stops at the IndexError raised at
                    // index dimension, so x, y = p unpacks a 2D point.
                    return point.value(
                        checked_coordinate< dimension >( index ) );
                } )
            .def( "__len__", []( const P& ) { return dimension; } )
            .def( "inexact_equal", python::method< P >( &P::inexact_equal ),
                py::arg( "other" ), py::arg( "epsilon" ) = 1e-8 )
            .def( py::self == py::self )
            .def( py::self != py::self )
            .def( "__repr__", [name]( const P& point ) {
                std::string text = name + "([";
                // Each coordinate goes through Python's float repr, so 1 and 2.5 print as 1.0 and
                // 2.5, giving ([1.0, 2.5]) after the class name.
                for( index_t c = 0; c < dimension; c++ )
                {
                    text += ( c == 0 ? "" : ", " )
                            + py::repr( py::float_( point.value( c ) ) )
                                  .cast< std::string >();
                }
                return text + "])";
            } );
    }
} // namespace

namespace morvel::python
{
    void define_geometry( py::module_& module )
    {
        // Both dimensions are registered here, before define_model runs, so model signatures can
        // name these point classes.
        define_point< 2 >( module );
        define_point< 3 >( module );
    }
} // namespace morvel::python
