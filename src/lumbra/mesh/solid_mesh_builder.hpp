#pragma once
// Edits of a SolidMesh. A builder holds a reference to its mesh, which must
// outlive it. Seeds follow the same rules as for surfaces (see
// surface_mesh_builder.hpp).

#include <memory>
#include <vector>

#include <lumbra/mesh/solid_mesh.hpp>
#include <lumbra/mesh/vertex_set_builder.hpp>

namespace morvel
{
    template < index_t dimension >
    class SolidMeshBuilder : public VertexSetBuilder< dimension >
    {
    public:
        explicit SolidMeshBuilder( SolidMesh< dimension >& mesh );
        ~SolidMeshBuilder() override;

        /// The builder of the mesh's own kind.
        [[nodiscard]] static std::unique_ptr< SolidMeshBuilder > create(
            SolidMesh< dimension >& mesh );

        void set_polyhedron_vertex(
            const PolyhedronVertex& polyhedron_vertex, index_t vertex );
        /// Sets one side only.
        void set_polyhedron_adjacent(
            const PolyhedronFacet& facet, index_t adjacent_polyhedron );
        void unset_polyhedron_adjacent( const PolyhedronFacet& facet );
        /// Recomputes every adjacency of the active polyhedra from their
        /// vertices: two facets on the same three vertices become adjacent
        /// when no other facet uses them; a facet shared by more than two
        /// polyhedra gets none.
        void compute_polyhedron_adjacencies();
        /// The vertex's seed becomes the corner, which must be in an active
        /// polyhedron and hold the vertex (LumbraException otherwise).
        void associate_polyhedron_vertex_to_vertex(
            const PolyhedronVertex& polyhedron_vertex, index_t vertex );

        void deactivate_polyhedron( index_t polyhedron );

        /// Same contracts as the surface builder's deletions.
        std::vector< index_t > delete_polyhedra(
            const std::vector< bool >& to_delete );
        std::vector< index_t > delete_inactive_elements();
        std::vector< index_t > delete_vertices(
            const std::vector< bool >& to_delete );
        std::vector< index_t > delete_isolated_vertices();

    protected:
        [[nodiscard]] detail::SolidMeshImpl< dimension >& impl();

    private:
        void create_vertex_data( index_t nb ) override;

    private:
        SolidMesh< dimension >& mesh_;
    };

    using SolidMeshBuilder3D = SolidMeshBuilder< 3 >;
} // namespace morvel
