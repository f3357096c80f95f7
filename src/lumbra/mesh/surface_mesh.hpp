#pragma once
// Surfaces made of polygons: the common queries of TriangulatedSurface and
// PolygonalSurface. Built through SurfaceMeshBuilder and its kinds.
//
// Polygon edge k runs from local vertex k to k + 1. Each polygon edge knows
// the polygon across it (its adjacency), set by the builder; an edge without
// one is on the border.
//
// Fans: every vertex keeps one corner of a polygon that uses it (its seed).
// polygons_around_vertex walks adjacencies from that corner and returns the
// corners of one fan in turning order: for an inner vertex, starting at the
// seed and going on across the edge that enters the vertex in the current
// polygon (counter-clockwise around an outward normal, for consistently
// oriented polygons); for a vertex on the border, starting at the polygon
// whose edge leaving the vertex is on the border and ending at the polygon
// whose edge entering it is on the border. At a non-manifold vertex (fans
// that only meet at the vertex, as in a bow-tie) only the seed's fan is
// returned; the other fans are left to the caller, through
// SurfaceMeshBuilder::associate_polygon_vertex_to_vertex. A vertex without
// a valid seed (no polygon, or its seed polygon was deactivated with no
// other polygon found in its fan) has an empty fan.
//
// Deactivated polygons keep their vertices readable until the builder
// deletes inactive elements; no active polygon is adjacent to them, and
// adjacency queries on them (polygon_adjacent, polygon_adjacent_edge) are
// empty: an editor that needs the old neighbours reads them before the edit
// or from its edit records.
//
// Indices given to queries must exist; PolygonEdge/PolygonVertex local
// indices must be below the polygon size.

#include <array>
#include <memory>
#include <optional>

#include <absl/container/inlined_vector.h>

#include <lumbra/geometry/bounding_box.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/geometry/segment.hpp>
#include <lumbra/geometry/vector.hpp>
#include <lumbra/mesh/mesh_element.hpp>
#include <lumbra/mesh/vertex_set.hpp>

namespace morvel
{
    template < index_t dimension >
    class SurfaceMeshBuilder;

    using PolygonsAroundVertex = absl::InlinedVector< PolygonVertex, 10 >;
    using PolygonVertices = absl::InlinedVector< index_t, 4 >;

    namespace detail
    {
        template < index_t dimension >
        struct SurfaceMeshImpl;
    }

    template < index_t dimension >
    class SurfaceMesh : public VertexSet
    {
        friend class SurfaceMeshBuilder< dimension >;

    public:
        ~SurfaceMesh() override;

        /// A new, empty TriangulatedSurface.
        [[nodiscard]] static std::unique_ptr< SurfaceMesh > create();
        /// A deep copy of the same kind, attributes and inactive polygons
        /// included.
        [[nodiscard]] std::unique_ptr< SurfaceMesh > clone() const;

        [[nodiscard]] index_t nb_vertices() const override;
        [[nodiscard]] AttributeManager&
        vertex_attribute_manager() const override;
        [[nodiscard]] const Point< dimension >& point( index_t vertex ) const;
        [[nodiscard]] BoundingBox< dimension > bounding_box() const;

        /// Counts inactive polygons too.
        [[nodiscard]] index_t nb_polygons() const;
        [[nodiscard]] AttributeManager& polygon_attribute_manager() const;
        [[nodiscard]] bool is_polygon_active( index_t polygon ) const;

        [[nodiscard]] local_index_t nb_polygon_vertices(
            index_t polygon ) const;
        [[nodiscard]] local_index_t nb_polygon_edges( index_t polygon ) const;
        [[nodiscard]] index_t polygon_vertex(
            const PolygonVertex& polygon_vertex ) const;
        [[nodiscard]] PolygonVertices polygon_vertices( index_t polygon ) const;
        /// Vertex 0 (start) or 1 (end) of the edge.
        [[nodiscard]] index_t polygon_edge_vertex(
            const PolygonEdge& polygon_edge, local_index_t vertex ) const;
        [[nodiscard]] PolygonVertex next_polygon_vertex(
            const PolygonVertex& polygon_vertex ) const;
        [[nodiscard]] PolygonVertex previous_polygon_vertex(
            const PolygonVertex& polygon_vertex ) const;
        [[nodiscard]] PolygonEdge next_polygon_edge(
            const PolygonEdge& polygon_edge ) const;
        [[nodiscard]] PolygonEdge previous_polygon_edge(
            const PolygonEdge& polygon_edge ) const;

        /// The polygon across the edge; empty on the border.
        [[nodiscard]] std::optional< index_t > polygon_adjacent(
            const PolygonEdge& polygon_edge ) const;
        /// The same edge seen from the polygon across it (the twin
        /// half-edge); empty on the border.
        [[nodiscard]] std::optional< PolygonEdge > polygon_adjacent_edge(
            const PolygonEdge& polygon_edge ) const;
        [[nodiscard]] bool is_edge_on_border(
            const PolygonEdge& polygon_edge ) const;
        /// True when an edge at the vertex, in its seed's fan, is on the
        /// border. False for a vertex without polygon.
        [[nodiscard]] bool is_vertex_on_border( index_t vertex ) const;
        /// The border edge that starts where this border edge ends, found by
        /// turning around that vertex; LumbraException when the edge is not
        /// on the border. Meant for consistently oriented polygons.
        [[nodiscard]] PolygonEdge next_on_border(
            const PolygonEdge& polygon_edge ) const;
        /// The border edge that ends where this border edge starts.
        [[nodiscard]] PolygonEdge previous_on_border(
            const PolygonEdge& polygon_edge ) const;

        /// One fan of corners at the vertex, in the order described above.
        [[nodiscard]] PolygonsAroundVertex polygons_around_vertex(
            index_t vertex ) const;
        /// The seed corner of the vertex; empty when it has none.
        [[nodiscard]] std::optional< PolygonVertex > seed_polygon_vertex(
            index_t vertex ) const;
        /// The corners of active polygons that use the vertex, in all its
        /// fans: more than polygons_around_vertex returns exactly when the
        /// vertex is non-manifold (several fans).
        [[nodiscard]] index_t nb_vertex_corners( index_t vertex ) const;
        /// An edge running from v0 to v1, in whichever fan of v0 holds it:
        /// searched in the fan of v0; where v0 has other fans, in the fan of
        /// v1; where v1 has other fans too, over all polygons.
        [[nodiscard]] std::optional< PolygonEdge > polygon_edge_from_vertices(
            index_t v0, index_t v1 ) const;

        [[nodiscard]] Point< dimension > polygon_barycenter(
            index_t polygon ) const;
        /// Unsigned area (of the vector area in 3D).
        [[nodiscard]] double polygon_area( index_t polygon ) const;
        [[nodiscard]] double edge_length(
            const PolygonEdge& polygon_edge ) const;
        [[nodiscard]] Segment< dimension > segment(
            const PolygonEdge& polygon_edge ) const;
        /// Unit normal from Newell's formula (right-hand rule over the vertex
        /// order); empty when the polygon has no area.
        [[nodiscard]] std::optional< Vector< 3 > > polygon_normal(
            index_t polygon ) const requires( dimension == 3 );
        /// Unit normal at the vertex: the normalised sum of the unit normals
        /// of the polygons of its fan (polygons_around_vertex), each added
        /// when it has one. Empty for a vertex without polygon, or when the
        /// sum is no longer than 1e-30 (opposite normals cancelling).
        [[nodiscard]] std::optional< Vector< 3 > > polygon_vertex_normal(
            index_t vertex ) const requires( dimension == 3 );

    protected:
        explicit SurfaceMesh( bool triangulated );

    private:
        [[nodiscard]] virtual std::unique_ptr< SurfaceMesh >
        clone_mesh() const = 0;

    protected:
        std::unique_ptr< detail::SurfaceMeshImpl< dimension > > impl_;
    };

    using SurfaceMesh2D = SurfaceMesh< 2 >;
    using SurfaceMesh3D = SurfaceMesh< 3 >;
} // namespace morvel
