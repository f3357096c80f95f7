/*
 * Gathers what generic model code needs to know about each component class at compile time, plus
 * the access it is otherwise denied. ComponentTraits maps a class to its ComponentKind and its
 * mesh builder type. ComponentAccess reaches the private constructor and the members that change a
 * mesh. empty_mesh_like makes an empty mesh whose kind depends only on the dynamic type of an
 * existing one.
 */
#pragma once
// What the model and its builders need of the component classes beyond
// their public interface: creation, the modifiable mesh, mesh replacement,
// and compile-time facts (kind, mesh builder, empty mesh of the same kind).

#include <memory>
#include <string_view>

#include <lumbra/mesh/edged_curve_builder.hpp>
#include <lumbra/mesh/point_set_builder.hpp>
#include <lumbra/mesh/polygonal_surface.hpp>
#include <lumbra/mesh/solid_mesh_builder.hpp>
#include <lumbra/mesh/surface_mesh_builder.hpp>
#include <lumbra/model/block.hpp>
#include <lumbra/model/corner.hpp>
#include <lumbra/model/line.hpp>
#include <lumbra/model/surface.hpp>

namespace morvel
{
    namespace detail
    {
        /// Component kinds, in the order models list them.
        enum class ComponentKind : local_index_t
        {
            // The values double as indices into per-kind arrays of size NB_COMPONENT_KINDS, such
            // as the internals and embeddings of a component record.
            corner = 0,
            line = 1,
            surface = 2,
            block = 3
        };
        // Must equal the number of enumerators above, or arrays indexed by kind would be too
        // short.
        inline constexpr index_t NB_COMPONENT_KINDS = 4;

        /// "Corner", "Line", "Surface" or "Block".
        [[nodiscard]] std::string_view component_kind_name(
            ComponentKind kind );

        // Left undefined, so naming a class without one of the specializations below fails to
        // compile.
        template < typename C >
        struct ComponentTraits;

        template < index_t dimension >
        struct ComponentTraits< Corner< dimension > >
        {
            static constexpr ComponentKind kind = ComponentKind::corner;
            using Builder = PointSetBuilder< dimension >;
        };

        template < index_t dimension >
        struct ComponentTraits< Line< dimension > >
        {
            static constexpr ComponentKind kind = ComponentKind::line;
            using Builder = EdgedCurveBuilder< dimension >;
        };

        template < index_t dimension >
        struct ComponentTraits< Surface< dimension > >
        {
            static constexpr ComponentKind kind = ComponentKind::surface;
            using Builder = SurfaceMeshBuilder< dimension >;
        };

        template < index_t dimension >
        struct ComponentTraits< Block< dimension > >
        {
            static constexpr ComponentKind kind = ComponentKind::block;
            using Builder = SolidMeshBuilder< dimension >;
        };

        // Corner names this class a friend, so create can call its private constructor.
        class ComponentAccess
        {
        public:
            template < typename C >
            [[nodiscard]] static std::unique_ptr< C > create(
                const uuid& id, std::unique_ptr< typename C::MeshType > mesh )
            {
                // Uses new inside this friend rather than std::make_unique, which could not reach
                // the private constructor.
                return std::unique_ptr< C >{ new C{ id, std::move( mesh ) } };
            }

            template < index_t dimension, typename Mesh >
            [[nodiscard]] static Mesh& modifiable_mesh(
                MeshComponent< dimension, Mesh >& component )
            {
                return component.modifiable_mesh();
            }

            template < index_t dimension, typename Mesh >
            static std::unique_ptr< Mesh > replace_mesh(
                MeshComponent< dimension, Mesh >& component,
                std::unique_ptr< Mesh > mesh )
            {
                // Returns the mesh that was replaced. update_mesh unties the old mesh before this
                // call and attaches the new one after it.
                return component.replace_mesh( std::move( mesh ) );
            }
        };

        /// A new mesh of the same kind as `mesh`, without any content. Only
        /// the dynamic type of `mesh` is read.
        template < index_t dimension >
        [[nodiscard]] std::unique_ptr< PointSet< dimension > > empty_mesh_like(
            const PointSet< dimension >& /*mesh*/ )
        {
            // The argument is ignored; the new point set depends on nothing in the mesh given.
            return PointSet< dimension >::create();
        }

        template < index_t dimension >
        [[nodiscard]] std::unique_ptr< EdgedCurve< dimension > >
        empty_mesh_like( const EdgedCurve< dimension >& /*mesh*/ )
        {
            return EdgedCurve< dimension >::create();
        }

        template < index_t dimension >
        [[nodiscard]] std::unique_ptr< SurfaceMesh< dimension > >
        empty_mesh_like( const SurfaceMesh< dimension >& mesh )
        {
            // Only the polygonal distinction is kept: a PolygonalSurface gives a new
            // PolygonalSurface, and any other surface mesh gives the result of
            // SurfaceMesh::create().
            if( dynamic_cast< const PolygonalSurface< dimension >* >( &mesh ) )
            {
                return PolygonalSurface< dimension >::create();
            }
            return SurfaceMesh< dimension >::create();
        }

        template < index_t dimension >
        [[nodiscard]] std::unique_ptr< SolidMesh< dimension > > empty_mesh_like(
            const SolidMesh< dimension >& /*mesh*/ )
        {
            return SolidMesh< dimension >::create();
        }
    } // namespace detail
} // namespace morvel
