#pragma once
// Edits of one surface or solid mesh through its builder, used by the model
// modifiers: replacement of elements (deactivate, append, re-pair the
// adjacencies), edge split, edge collapse and the in-place swap.

#include <array>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/surface_mesh_builder.hpp>
#include <lumbra/mesh/tetrahedral_solid_builder.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <calvex/modifier_model/model_edit_info.hpp>

namespace morvel::detail
{
    /// The vertices of a new element and the old element it comes from.
    template < std::size_t size >
    struct Replacement
    {
        std::array< index_t, size > vertices;
        index_t parent;
    };

    /// Deactivates the old polygons (all before any creation, so that vertex
    /// seeds stay valid), creates the new ones in order with their parents'
    /// assignable polygon values, then pairs the sides of the new polygons
    /// with each other and with the outer neighbours of the old polygons by
    /// their vertices. Returns the new polygon indices.
    template < index_t dimension >
    std::vector< index_t > replace_polygons(
        const SurfaceMesh< dimension >& mesh,
        SurfaceMeshBuilder< dimension >& builder,
        std::span< const index_t > old_polygons,
        std::span< const Replacement< 3 > > replacements );

    /// The same for tetrahedra.
    std::vector< index_t > replace_tetrahedra( const SolidMesh< 3 >& mesh,
        TetrahedralSolidBuilder< 3 >& builder,
        std::span< const index_t > old_tetrahedra,
        std::span< const Replacement< 4 > > replacements );

    /// Splits the edge (and its twin) at a new vertex at `point`.
    template < index_t dimension >
    SplitPolygonEdgeRecord split_polygon_edge(
        const TriangulatedSurface< dimension >& mesh,
        SurfaceMeshBuilder< dimension >& builder,
        const PolygonEdge& edge,
        const Point< dimension >& point );

    /// Splits every tetrahedron around the edge (v0, v1) at a new vertex at
    /// `point`. The record is empty (vertex NO_ID) when no active
    /// tetrahedron holds the edge.
    SplitPolyhedronEdgeRecord split_tetrahedron_edge(
        const TetrahedralSolid< 3 >& mesh,
        TetrahedralSolidBuilder< 3 >& builder,
        index_t v0,
        index_t v1,
        const Point3D& point );

    /// Merges `removed` into `kept` (joined by an edge) and moves `kept` to
    /// `point`: the polygons around `removed` that hold `kept` are dropped,
    /// the others replaced by polygons using `kept`.
    template < index_t dimension >
    void collapse_polygon_edge( const TriangulatedSurface< dimension >& mesh,
        SurfaceMeshBuilder< dimension >& builder,
        index_t kept,
        index_t removed,
        const Point< dimension >& point );

    /// The same for tetrahedra.
    void collapse_tetrahedron_edge( const TetrahedralSolid< 3 >& mesh,
        TetrahedralSolidBuilder< 3 >& builder,
        index_t kept,
        index_t removed,
        const Point3D& point );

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

    /// Rewrites in place the two triangles on the inner edge (see
    /// BRepGeometricModifier::swap_edge).
    template < index_t dimension >
    SwapEdgeInfo swap_polygon_edge(
        const TriangulatedSurface< dimension >& mesh,
        SurfaceMeshBuilder< dimension >& builder,
        const PolygonEdge& edge );
} // namespace morvel::detail
