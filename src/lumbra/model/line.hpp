#pragma once
// A line of a model: a component whose mesh is an edged curve.

#include <lumbra/mesh/edged_curve.hpp>
#include <lumbra/model/mesh_component.hpp>

namespace morvel
{
    template < index_t dimension >
    class Line final
        : public detail::MeshComponent< dimension, EdgedCurve< dimension > >
    {
        friend class detail::ComponentAccess;

    public:
        ~Line() override;

        /// "Line".
        [[nodiscard]] static ComponentType component_type_static();

    private:
        Line( const uuid& id, std::unique_ptr< EdgedCurve< dimension > > mesh );
    };

    using Line2D = Line< 2 >;
    using Line3D = Line< 3 >;
} // namespace morvel
