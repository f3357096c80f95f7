#pragma once
// Edits of a SurfaceMesh. A builder holds a reference to its mesh, which
// must outlive it.
//
// Edits never rewrite a polygon for later editors to discover: an edit
// deactivates the polygons it replaces and appends new ones, and
// delete_inactive_elements() removes what was deactivated.
//
// Vertex seeds (see surface_mesh.hpp) are kept up to date: creating a
// polygon, or setting one of its vertices, gives the vertex a seed in that
// polygon when it has none or when its seed no longer uses it or was
// deactivated; deactivating a polygon moves the seeds it holds to another
// active polygon of the same fan, or clears them when there is none. An edit
// that replaces polygons should therefore deactivate the old polygons before
// creating the new ones, or call associate_polygon_vertex_to_vertex.
//
// Indices given to creations and setters are checked (LumbraException);
// other calls expect existing elements.

#include <array>
#include <memory>
#include <span>
#include <vector>

#include <lumbra/mesh/surface_mesh.hpp>
#include <lumbra/mesh/vertex_set_builder.hpp>

namespace morvel
{
    template < index_t dimension >
    class SurfaceMeshBuilder : public VertexSetBuilder< dimension >
    {
    public:
        explicit SurfaceMeshBuilder( SurfaceMesh< dimension >& mesh );
        ~SurfaceMeshBuilder() override;

        /// The builder of the mesh's own kind (TriangulatedSurfaceBuilder or
        /// PolygonalSurfaceBuilder).
        [[nodiscard]] static std::unique_ptr< SurfaceMeshBuilder > create(
            SurfaceMesh< dimension >& mesh );

        /// A new polygon of the vertices in order, without adjacency. A
        /// triangulated surface takes exactly 3 vertices; a polygon takes 3
        /// to 255; else LumbraException.
        index_t create_polygon( std::span< const index_t > vertices );
        /// New triangles of the vertex triples in order, as many calls of
        /// create_polygon would make them, growing the per-polygon arrays
        /// and attributes once; returns the index of the first. Nothing is
        /// created when a vertex is out of range (LumbraException).
        index_t create_triangles(
            std::span< const std::array< index_t, 3 > > triangles );
        /// Room for `nb_vertices` vertices and `nb_polygons` polygons in
        /// every per-vertex and per-polygon array and attribute (those
        /// created later included), so that growing up to those counts
        /// copies no array; a polygon counts as 3 corners. Counts, not
        /// additions; never shrinks; nothing is created.
        void reserve( index_t nb_vertices, index_t nb_polygons );
        /// Replaces one corner's vertex (seeds are kept up to date).
        void set_polygon_vertex(
            const PolygonVertex& polygon_vertex, index_t vertex );
        /// Sets one side only: the adjacent polygon's own edge is untouched.
        void set_polygon_adjacent(
            const PolygonEdge& polygon_edge, index_t adjacent_polygon );
        void unset_polygon_adjacent( const PolygonEdge& polygon_edge );
        /// Recomputes every adjacency of the active polygons from their
        /// vertices: two polygon edges on the same pair of vertices become
        /// adjacent when no other edge uses that pair, whether they run in
        /// opposite directions (consistent orientation) or not (so that
        /// repair_polygon_orientations can mend them). An edge shared by
        /// more than two polygons (non-manifold) gets no adjacency and is on
        /// the border. Vertices without a valid seed get one.
        void compute_polygon_adjacencies();

        /// Every corner of the fan of `old_vertex` (polygons_around_vertex)
        /// now uses `new_vertex`, which takes that fan as its seed; the
        /// other fans of a non-manifold `old_vertex` keep it, and its seed
        /// is cleared.
        void replace_vertex( index_t old_vertex, index_t new_vertex );
        /// The vertex's seed becomes the corner, which must be in an active
        /// polygon and hold the vertex (LumbraException otherwise).
        void associate_polygon_vertex_to_vertex(
            const PolygonVertex& polygon_vertex, index_t vertex );

        /// The polygon stays readable, is no longer adjacent to any active
        /// polygon (their edges across it become border edges) and gives
        /// away its seeds.
        void deactivate_polygon( index_t polygon );
        /// Removes the flagged polygons (one flag per polygon) and renumbers
        /// the others in order, moving their attribute values and fixing
        /// adjacencies (edges across a removed polygon become border
        /// edges); returns old-to-new, NO_ID for the removed. Vertices are
        /// kept.
        std::vector< index_t > delete_polygons(
            const std::vector< bool >& to_delete );
        /// delete_polygons of the inactive polygons.
        std::vector< index_t > delete_inactive_elements();
        /// Removes the flagged vertices; a flagged vertex still used by a
        /// polygon (active or not) fails with LumbraException before
        /// anything changes. Returns old-to-new for vertices.
        std::vector< index_t > delete_vertices(
            const std::vector< bool >& to_delete );
        /// Removes the vertices used by no polygon; returns old-to-new.
        std::vector< index_t > delete_isolated_vertices();

        /// Flips polygons so that adjacent polygons run along their shared
        /// edges in opposite directions. Each set of polygons connected by
        /// adjacencies is handled on its own, and its lowest-index polygon
        /// keeps its orientation. On a non-orientable set some adjacent
        /// pairs stay inconsistent.
        void repair_polygon_orientations();

    private:
        void create_vertex_data( index_t nb ) override;
        /// Reverses the vertex order of the polygon, keeping its
        /// adjacencies on the same edges.
        void reverse_polygon( index_t polygon );

    private:
        SurfaceMesh< dimension >& mesh_;
    };

    using SurfaceMeshBuilder2D = SurfaceMeshBuilder< 2 >;
    using SurfaceMeshBuilder3D = SurfaceMeshBuilder< 3 >;
} // namespace morvel
