#pragma once
// The parts of the platform module, each defining its classes on the module
// in the order the module calls them: basic types first, then points, then
// models and components, then builders, so that every signature names
// classes already registered.

#include <pybind11/pybind11.h>

#include <lumbra/python/binding.hpp>

namespace morvel::python
{
    void define_basic( pybind11::module_& module );
    void define_geometry( pybind11::module_& module );
    void define_model( pybind11::module_& module );
    void define_builders( pybind11::module_& module );
} // namespace morvel::python
