/*
 * Defines the component classes and instantiates them. Component keeps its ComponentID behind a
 * pointer, and MeshComponent adds sole ownership of a mesh. A macro gives Corner, Line, Surface
 * and Block their constructor, destructor and type name, each name derived from the class's
 * ComponentKind through component_kind_name. Only the listed dimensions exist: corners, lines and
 * surfaces in 2D and 3D, and blocks in 3D alone.
 */
#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/mesh/edged_curve.hpp>
#include <lumbra/mesh/point_set.hpp>
#include <lumbra/mesh/polygonal_surface.hpp>
#include <lumbra/mesh/solid_mesh.hpp>
#include <lumbra/mesh/surface_mesh.hpp>
#include <lumbra/model/block.hpp>
#include <lumbra/model/component.hpp>
#include <lumbra/model/corner.hpp>
#include <lumbra/model/internal/component_access.hpp>
#include <lumbra/model/line.hpp>
#include <lumbra/model/mesh_component.hpp>
#include <lumbra/model/surface.hpp>

namespace morvel
{
    template < index_t dimension >
    struct Component< dimension >::Impl
    {
        // Holds both the uuid and the type name; id() and component_type() return references into
        // it, valid as long as the component lives.
        ComponentID component_id;
    };

    template < index_t dimension >
    Component< dimension >::Component( ComponentType type, const uuid& id )
        : impl_{ new Impl{ ComponentID{ std::move( type ), id } } }
    {
    }

    template < index_t dimension >
    Component< dimension >::~Component() = default;

    template < index_t dimension >
    const uuid& Component< dimension >::id() const
    {
        return impl_->component_id.id();
    }

    template < index_t dimension >
    const ComponentType& Component< dimension >::component_type() const
    {
        return impl_->component_id.type();
    }

    template < index_t dimension >
    const ComponentID& Component< dimension >::component_id() const
    {
        return impl_->component_id;
    }

    namespace detail
    {
        std::string_view component_kind_name( ComponentKind kind )
        {
            switch( kind )
            {
            case ComponentKind::corner:
                return "Corner";
            case ComponentKind::line:
                return "Line";
            case ComponentKind::surface:
                return "Surface";
            case ComponentKind::block:
                return "Block";
            }
            // Reached only for a value outside the four enumerators, such as one cast from an
            // arbitrary integer.
            return "Unknown";
        }

        template < index_t dimension, typename Mesh >
        struct MeshComponent< dimension, Mesh >::Impl
        {
            std::unique_ptr< Mesh > mesh;
        };

        template < index_t dimension, typename Mesh >
        MeshComponent< dimension, Mesh >::MeshComponent(
            ComponentType type, const uuid& id, std::unique_ptr< Mesh > mesh )
            : Component< dimension >( std::move( type ), id ),
              impl_{ new Impl{ std::move( mesh ) } }
        {
            // A null mesh is refused at construction, so mesh() and modifiable_mesh() dereference
            // without checking. The message reads the type name from the Component base, which is
            // already built at this point.
            if( !impl_->mesh )
            {
                throw lumbra_exception( "[", this->component_type().get(),
                    "] Component ", id.string(), " created without a mesh" );
            }
        }

        template < index_t dimension, typename Mesh >
        MeshComponent< dimension, Mesh >::~MeshComponent() = default;

        template < index_t dimension, typename Mesh >
        const Mesh& MeshComponent< dimension, Mesh >::mesh() const
        {
            return *impl_->mesh;
        }

        template < index_t dimension, typename Mesh >
        Mesh& MeshComponent< dimension, Mesh >::modifiable_mesh()
        {
            return *impl_->mesh;
        }

        template < index_t dimension, typename Mesh >
        std::unique_ptr< Mesh > MeshComponent< dimension, Mesh >::replace_mesh(
            std::unique_ptr< Mesh > mesh )
        {
            // After the swap the new mesh is in place and the former one sits in the parameter,
            // which goes back to the caller; the caller decides when it is destroyed.
            std::swap( impl_->mesh, mesh );
            return mesh;
        }
    } // namespace detail

// Expands once per component class. Example: Corner<3>::component_type_static() reads
// ComponentTraits<Corner<3>>::kind, which is corner, and returns "Corner". The constructor passes
// that name to MeshComponent, so every instance carries it.
#define MORVEL_MESH_COMPONENT( Class, Mesh )                                   \
    template < index_t dimension >                                             \
    Class< dimension >::Class(                                                 \
        const uuid& id, std::unique_ptr< Mesh< dimension > > mesh )            \
        : detail::MeshComponent< dimension, Mesh< dimension > >(               \
            component_type_static(), id, std::move( mesh ) )                   \
    {                                                                          \
    }                                                                          \
                                                                               \
    template < index_t dimension >                                             \
    Class< dimension >::~Class() = default;                                    \
                                                                               \
    template < index_t dimension >                                             \
    ComponentType Class< dimension >::component_type_static()                  \
    {                                                                          \
        return ComponentType{ detail::component_kind_name(                     \
            detail::ComponentTraits< Class< dimension > >::kind ) };           \
    }

    MORVEL_MESH_COMPONENT( Corner, PointSet )
    MORVEL_MESH_COMPONENT( Line, EdgedCurve )
    MORVEL_MESH_COMPONENT( Surface, SurfaceMesh )
    MORVEL_MESH_COMPONENT( Block, SolidMesh )
#undef MORVEL_MESH_COMPONENT

    template < index_t dimension >
    SurfaceMeshType Surface< dimension >::mesh_type() const
    {
        // Decided by the mesh's dynamic type: a PolygonalSurface, or any class derived from it,
        // gives polygonal, and every other SurfaceMesh gives triangulated.
        if( dynamic_cast< const PolygonalSurface< dimension >* >(
                &this->mesh() ) )
        {
            return SurfaceMeshType::polygonal;
        }
        return SurfaceMeshType::triangulated;
    }

    // Explicit instantiations; a combination not listed here, such as a 2D Block, has no
    // definitions for its members and fails at link time.
    template class Component< 2 >;
    template class Component< 3 >;
    template class detail::MeshComponent< 2, PointSet< 2 > >;
    template class detail::MeshComponent< 3, PointSet< 3 > >;
    template class detail::MeshComponent< 2, EdgedCurve< 2 > >;
    template class detail::MeshComponent< 3, EdgedCurve< 3 > >;
    template class detail::MeshComponent< 2, SurfaceMesh< 2 > >;
    template class detail::MeshComponent< 3, SurfaceMesh< 3 > >;
    template class detail::MeshComponent< 3, SolidMesh< 3 > >;
    template class Corner< 2 >;
    template class Corner< 3 >;
    template class Line< 2 >;
    template class Line< 3 >;
    template class Surface< 2 >;
    template class Surface< 3 >;
    template class Block< 3 >;
} // namespace morvel
