#pragma once
// The vertex attribute that ties each vertex of a component mesh to its
// unique vertex in the model.
//
// Every component mesh of a model carries it, as an unsigned attribute with
// default NO_ID (untied), neither assignable nor interpolable: a vertex made
// by an edit starts untied. Its values move with the vertices when a mesh is
// cleaned, so a mesh stays correctly tied right after a cleaning; the
// model's reverse table (unique vertex to component mesh vertices) catches
// up through the builders' update_unique_vertices. Write it only through the
// model builders.

#include <string_view>

namespace morvel
{
    inline constexpr std::string_view UNIQUE_VERTEX_ATTRIBUTE_NAME =
        "unique_vertex";
} // namespace morvel
