#pragma once
// The two flags that tell mesh edits what to do with an attribute's values.
//
// - assignable: when an element is split or replaced, each new piece takes
//   the value of the element it comes from (AttributeManager::assign_value).
//   Without it the pieces keep the default value.
// - interpolable: when an edit creates a vertex on an edge or inside a
//   polygon, the vertex takes the weighted sum of the values of the vertices
//   around it (AttributeManager::interpolate_value). Only floating values
//   (double, float, Point, Vector) are ever interpolated; integral values
//   such as indices, booleans and lists are not, whatever the flag says.

namespace morvel
{
    struct AttributeProperties
    {
        AttributeProperties() = default;

        AttributeProperties( bool is_assignable, bool is_interpolable )
            : assignable( is_assignable ), interpolable( is_interpolable )
        {
        }

        [[nodiscard]] bool operator==(
            const AttributeProperties& ) const = default;

        bool assignable{ false };
        bool interpolable{ false };
    };
} // namespace morvel
