#pragma once
// Volumes made of polyhedra. TetrahedralSolid is the one kind; SolidMesh
// holds the queries that do not depend on it. Built through SolidMeshBuilder.
//
// Facet f of a tetrahedron is the facet opposite its local vertex f. Each
// facet knows the polyhedron across it (its adjacency), set by the builder.
//
// Like surfaces, every vertex keeps one corner of a polyhedron that uses it
// (its seed); polyhedra_around_vertex gathers the polyhedra reachable from
// it through facets that contain the vertex, in breadth-first order from
// the seed. Deactivated polyhedra stay readable until the builder deletes
// inactive elements; no active polyhedron is adjacent to them.

#include <array>
#include <memory>
#include <optional>

#include <absl/container/inlined_vector.h>

#include <lumbra/geometry/bounding_box.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/mesh_element.hpp>
#include <lumbra/mesh/vertex_set.hpp>

namespace morvel
{
    template < index_t dimension >
    class SolidMeshBuilder;

    using PolyhedraAroundVertex = absl::InlinedVector< PolyhedronVertex, 20 >;

    namespace detail
    {
        template < index_t dimension >
        struct SolidMeshImpl;
    }

    template < index_t dimension >
    class SolidMesh : public VertexSet
    {
        static_assert( dimension == 3 );
        friend class SolidMeshBuilder< dimension >;

    public:
        ~SolidMesh() override;

        /// A new, empty TetrahedralSolid.
        [[nodiscard]] static std::unique_ptr< SolidMesh > create();
        [[nodiscard]] std::unique_ptr< SolidMesh > clone() const;

        [[nodiscard]] index_t nb_vertices() const override;
        [[nodiscard]] AttributeManager&
        vertex_attribute_manager() const override;
        [[nodiscard]] const Point< dimension >& point( index_t vertex ) const;
        [[nodiscard]] BoundingBox< dimension > bounding_box() const;

        /// Counts inactive polyhedra too.
        [[nodiscard]] index_t nb_polyhedra() const;
        [[nodiscard]] AttributeManager& polyhedron_attribute_manager() const;
        [[nodiscard]] bool is_polyhedron_active( index_t polyhedron ) const;
        [[nodiscard]] local_index_t nb_polyhedron_vertices(
            index_t polyhedron ) const;
        [[nodiscard]] local_index_t nb_polyhedron_facets(
            index_t polyhedron ) const;
        [[nodiscard]] index_t polyhedron_vertex(
            const PolyhedronVertex& polyhedron_vertex ) const;
        /// The three vertices of the facet, ordered so that the facets of a
        /// positively oriented tetrahedron turn counter-clockwise seen from
        /// outside.
        [[nodiscard]] std::array< index_t, 3 > polyhedron_facet_vertices(
            const PolyhedronFacet& facet ) const;
        [[nodiscard]] std::optional< index_t > polyhedron_adjacent(
            const PolyhedronFacet& facet ) const;
        [[nodiscard]] bool is_polyhedron_facet_on_border(
            const PolyhedronFacet& facet ) const;
        [[nodiscard]] PolyhedraAroundVertex polyhedra_around_vertex(
            index_t vertex ) const;
        [[nodiscard]] std::optional< PolyhedronVertex >
        polyhedron_around_vertex( index_t vertex ) const;
        [[nodiscard]] Point< dimension > polyhedron_barycenter(
            index_t polyhedron ) const;

    protected:
        SolidMesh();

    private:
        [[nodiscard]] virtual std::unique_ptr< SolidMesh >
        clone_mesh() const = 0;

    protected:
        std::unique_ptr< detail::SolidMeshImpl< dimension > > impl_;
    };

    using SolidMesh3D = SolidMesh< 3 >;
} // namespace morvel
