#pragma once
// The record that the line stage leaves on every background line for the
// later stages: the vertex attribute named remeshed_line_attribute on the
// line's mesh, one unsigned value per vertex. A value other than NO_ID at a
// background line vertex is the output unique vertex of the output line
// vertex standing at that vertex; NO_ID (the default, also for vertices
// created later by splits) says the vertex is not a point of the output
// line.
//
// Writers obtain it through find_or_create_remeshed_line_attribute, which
// keeps the values of an existing attribute; readers that must not create
// it look it up by name (AttributeManager::find_attribute< index_t >).

#include <memory>
#include <string_view>

#include <lumbra/basic/types.hpp>
#include <lumbra/mesh/attribute_manager.hpp>
#include <lumbra/mesh/attribute_properties.hpp>
#include <lumbra/mesh/edged_curve.hpp>
#include <lumbra/mesh/variable_attribute.hpp>

namespace morvel
{
    inline constexpr std::string_view remeshed_line_attribute =
        "remeshed_line_attribute";

    namespace detail
    {
        /// The attribute on the vertices of a background line mesh, created
        /// (every value NO_ID, assignable, not interpolable) when absent.
        template < index_t dimension >
        [[nodiscard]] std::shared_ptr< VariableAttribute< index_t > >
        find_or_create_remeshed_line_attribute(
            const EdgedCurve< dimension >& mesh )
        {
            return mesh.vertex_attribute_manager()
                .template find_or_create_attribute< VariableAttribute,
                    index_t >( remeshed_line_attribute, NO_ID,
                    AttributeProperties{ true, false } );
        }
    } // namespace detail
} // namespace morvel
