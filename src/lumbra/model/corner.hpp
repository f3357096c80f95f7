#pragma once
// A corner of a model: a component whose mesh is a point set.

#include <lumbra/mesh/point_set.hpp>
#include <lumbra/model/mesh_component.hpp>

namespace morvel
{
    template < index_t dimension >
    class Corner final
        : public detail::MeshComponent< dimension, PointSet< dimension > >
    {
        friend class detail::ComponentAccess;

    public:
        ~Corner() override;

        /// "Corner".
        [[nodiscard]] static ComponentType component_type_static();

    private:
        Corner( const uuid& id, std::unique_ptr< PointSet< dimension > > mesh );
    };

    using Corner2D = Corner< 2 >;
    using Corner3D = Corner< 3 >;
} // namespace morvel
