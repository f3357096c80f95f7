#pragma once
// The edits of one surface mesh through its builder that every surface
// editor shares (the model modifiers, the epsilon modifier, the surface
// modifier, the cutter): replacement of polygons (deactivate, append,
// re-pair the adjacencies), edge split, edge collapse, the in-place swap,
// and finding an edge again by its vertex pair once its polygon was
// replaced.
//
// Every edit keeps the mesh valid for the queries: adjacencies symmetric,
// no active polygon adjacent to an inactive one, vertex seeds on active
// corners. Replaced polygons stay in the mesh, inactive, until it is
// cleaned. Edits take active polygons; a split or swap of an inactive
// polygon fails with LumbraException "[GeometricModifier] Triangle <t> is
// not active". Nothing here tests the geometric validity of an edit.
//
// Not thread safe: one editor at a time per mesh.

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <calvex/modifier_surface/surface_edit_records.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/surface_mesh_builder.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>

namespace morvel
{
    /// The vertices of a new element and the old element it comes from
    /// (whose assignable values it copies).
    template < std::size_t size >
    struct ElementReplacement
    {
        std::array< index_t, size > vertices;
        index_t parent;
    };

    /// Deactivates the old polygons (all before any creation, so that vertex
    /// seeds stay valid), creates the new ones in order with their parents'
    /// assignable polygon values, then pairs the sides of the new polygons
    /// with each other and with the outer neighbours of the old polygons by
    /// their vertices (a pair of vertices met by more than two sides stays
    /// on the border). Returns the new polygon indices, in the order of the
    /// replacements.
    template < index_t dimension >
    std::vector< index_t > replace_polygons(
        const SurfaceMesh< dimension >& mesh,
        SurfaceMeshBuilder< dimension >& builder,
        std::span< const index_t > old_polygons,
        std::span< const ElementReplacement< 3 > > replacements );

    /// Splits the edge (and its twin) at a new vertex at `point`, which gets
    /// the interpolation of the ends' interpolable vertex values.
    template < index_t dimension >
    SplitPolygonEdgeRecord split_polygon_edge(
        const TriangulatedSurface< dimension >& mesh,
        SurfaceMeshBuilder< dimension >& builder, const PolygonEdge& edge,
        const Point< dimension >& point );

    /// The new vertex of a triangle split and the three triangles around it.
    struct SplitTriangleRecord
    {
        index_t vertex{ NO_ID };
        /// Triangle k is (v_k, v_k+1, new vertex): its edge 0 lies on edge
        /// k of the old triangle (v_0, v_1, v_2); its edges 1 and 2 are new.
        std::array< index_t, 3 > triangles{ NO_ID, NO_ID, NO_ID };
    };

    /// Splits the active triangle into three around a new vertex at
    /// `point`, which gets the barycentric interpolation of the corners'
    /// interpolable vertex values (weights of the point's projection onto
    /// the triangle's plane, clamped to the triangle). The caller decides
    /// where the point may be; nothing here snaps.
    template < index_t dimension >
    SplitTriangleRecord split_triangle(
        const TriangulatedSurface< dimension >& mesh,
        SurfaceMeshBuilder< dimension >& builder, index_t triangle,
        const Point< dimension >& point );

    /// Barycentric coordinates of the point's projection onto the plane of
    /// the triangle (p0, p1, p2); empty for a triangle without area.
    template < index_t dimension >
    [[nodiscard]] std::optional< std::array< double, 3 > >
    barycentric_coordinates( const Point< dimension >& point,
        const Point< dimension >& p0, const Point< dimension >& p1,
        const Point< dimension >& p2 );

    /// Every active corner using the vertex, in all its fans: the fan of
    /// polygons_around_vertex for a manifold vertex; for a non-manifold one,
    /// the corners found by a pass over the polygons, in polygon order.
    template < index_t dimension >
    [[nodiscard]] PolygonsAroundVertex vertex_corners(
        const SurfaceMesh< dimension >& mesh, index_t vertex );

    /// Merges `removed` into `kept` (joined by an edge) and moves `kept` to
    /// `point`: the polygons around `removed`, in every fan, that hold
    /// `kept` are dropped, the others replaced by polygons using `kept`.
    /// No validity test: a degenerate or non-manifold outcome is built as
    /// it comes (sides met by more than two polygons stay on the border).
    template < index_t dimension >
    void collapse_polygon_edge( const TriangulatedSurface< dimension >& mesh,
        SurfaceMeshBuilder< dimension >& builder, index_t kept, index_t removed,
        const Point< dimension >& point );

    /// Old-to-new numberings of a cleaning (NO_ID for what was removed).
    struct SurfaceCleanMappings
    {
        std::vector< index_t > vertices;
        std::vector< index_t > polygons;
    };

    /// Removes the inactive polygons, renumbering the others in order with
    /// their attribute values; returns old-to-new (the identity when there
    /// was nothing to remove, and then nothing is touched).
    template < index_t dimension >
    std::vector< index_t > remove_inactive_polygons(
        const SurfaceMesh< dimension >& mesh,
        SurfaceMeshBuilder< dimension >& builder );

    /// remove_inactive_polygons, then removes the vertices no polygon uses;
    /// adjacencies and vertex seeds are valid afterwards.
    template < index_t dimension >
    SurfaceCleanMappings clean_surface( const SurfaceMesh< dimension >& mesh,
        SurfaceMeshBuilder< dimension >& builder );

    /// The vertex of the edge's triangle that is not on the edge.
    template < index_t dimension >
    [[nodiscard]] index_t opposite_vertex(
        const SurfaceMesh< dimension >& mesh, const PolygonEdge& edge );

    /// The quadrilateral around an inner edge A-B: its triangle (A, B, C)
    /// and the twin edge in the triangle (B, A, D).
    struct SwapQuad
    {
        PolygonEdge twin;
        index_t a{ NO_ID };
        index_t b{ NO_ID };
        index_t c{ NO_ID };
        index_t d{ NO_ID };
    };

    /// Empty for a border edge.
    template < index_t dimension >
    [[nodiscard]] std::optional< SwapQuad > swap_quad(
        const SurfaceMesh< dimension >& mesh, const PolygonEdge& edge );

    /// Rewrites in place the two triangles on the inner edge A-B, (A, B, C)
    /// and (B, A, D), as (C, A, D) and (D, B, C). A border edge fails with
    /// LumbraException "[GeometricModifier::swap_edge] Edge <e> of triangle
    /// <t> is on the border".
    template < index_t dimension >
    SwapEdgeInfo swap_polygon_edge(
        const TriangulatedSurface< dimension >& mesh,
        SurfaceMeshBuilder< dimension >& builder, const PolygonEdge& edge );

    /// An active edge between the two vertices, running from v0 to v1 when
    /// there is one, else from v1 to v0; empty when they share no edge.
    template < index_t dimension >
    [[nodiscard]] std::optional< PolygonEdge > polygon_edge_between(
        const SurfaceMesh< dimension >& mesh, index_t v0, index_t v1 );

    namespace detail
    {
        /// The elements of the corners around a vertex removed by a collapse
        /// into `kept`, and the replacements of those that do not hold `kept`
        /// (the others vanish). Shared with the solid edits.
        template < std::size_t size, typename Corners, typename VerticesOf,
            typename CornerOf >
        std::pair< std::vector< index_t >,
            std::vector< ElementReplacement< size > > >
        replacements_around( const Corners& corners, index_t kept,
            const VerticesOf& vertices_of, const CornerOf& corner_of )
        {
            std::pair< std::vector< index_t >,
                std::vector< ElementReplacement< size > > >
                result;
            for( const auto& corner : corners )
            {
                const auto [element, local] = corner_of( corner );
                result.first.push_back( element );
                auto vertices = vertices_of( element );
                if( std::find( vertices.begin(), vertices.end(), kept )
                    != vertices.end() )
                {
                    continue;
                }
                vertices[local] = kept;
                result.second.push_back( { vertices, element } );
            }
            return result;
        }
    } // namespace detail
} // namespace morvel
