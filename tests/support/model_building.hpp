#pragma once
// Tools to build small test models by hand: corners, polylines, structured
// triangulations of rectangles, and the tying of component mesh vertices to
// unique vertices by position.
//
// Nothing here checks that the result is a sound model; see
// model_validator.hpp for that.

#include <array>
#include <span>
#include <vector>

#include <lumbra/basic/types.hpp>
#include <lumbra/basic/uuid.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/geometry/vector.hpp>
#include <lumbra/mesh/surface_mesh_builder.hpp>
#include <lumbra/model/brep.hpp>
#include <lumbra/model/model_builder_base.hpp>
#include <lumbra/model/section.hpp>

namespace morvel::test
{
    /// nb_segments + 1 points evenly spaced from `from` to `to`; the two ends
    /// are `from` and `to` exactly. nb_segments must be at least 1.
    template < index_t dimension >
    [[nodiscard]] std::vector< Point< dimension > > segment_points(
        const Point< dimension >& from, const Point< dimension >& to,
        index_t nb_segments );

    /// max(1, round(length * resolution)): the number of edges given to a
    /// side of that length at that resolution (edges per unit length).
    [[nodiscard]] index_t nb_segments( double length, index_t resolution );

    /// A new corner whose mesh holds the one point.
    template < index_t dimension >
    uuid add_corner( detail::ModelBuilderBase< dimension >& builder,
        const Point< dimension >& point );

    /// A new line with one vertex per point and one edge from each point to
    /// the next. When `closed`, a last edge goes from the last vertex back to
    /// vertex 0 (which then has two edges), so the line is a loop.
    template < index_t dimension >
    uuid add_polyline( detail::ModelBuilderBase< dimension >& builder,
        std::span< const Point< dimension > > points, bool closed = false );

    /// A new surface whose mesh holds the points and the triangles (numbers
    /// into the points), adjacencies computed.
    template < index_t dimension >
    uuid add_triangle_surface( detail::ModelBuilderBase< dimension >& builder,
        std::span< const Point< dimension > > points,
        std::span< const std::array< index_t, 3 > > triangles );

    /// The vertices of a grid made by mesh_rectangle: vertex (i, j), with i
    /// from 0 to nb_u and j from 0 to nb_v.
    struct GridVertices
    {
        [[nodiscard]] index_t operator()( index_t i, index_t j ) const
        {
            return first + i + ( nb_u + 1 ) * j;
        }

        index_t first{ 0 };
        index_t nb_u{ 0 };
        index_t nb_v{ 0 };
    };

    /// Adds to the mesh the points origin + u * i / nb_u + v * j / nb_v and
    /// two triangles per cell, cut along the diagonal from (i, j) to
    /// (i + 1, j + 1) and turning counter-clockwise from u to v (in 3D their
    /// normals point along u x v; in 2D they have a positive area when v
    /// turns counter-clockwise from u). Then recomputes every adjacency of
    /// the mesh. nb_u and nb_v must be at least 1.
    template < index_t dimension >
    GridVertices mesh_rectangle( SurfaceMeshBuilder< dimension >& builder,
        const Point< dimension >& origin, const Vector< dimension >& u,
        const Vector< dimension >& v, index_t nb_u, index_t nb_v );

    /// A line of a surface piece: its points as node numbers, and the
    /// corners (numbers into the piece's corners) it ends at.
    struct PieceLine
    {
        bool closed;
        std::vector< index_t > corners;
        std::vector< index_t > nodes;
    };

    /// A surface of a piece: its boundary and internal lines (numbers into
    /// the piece's lines) and its triangles (node numbers).
    struct PieceSurface
    {
        std::vector< index_t > boundary;
        std::vector< index_t > internal;
        std::vector< std::array< index_t, 3 > > triangles;
    };

    /// Which points a surface of a piece creates, and in which order: the
    /// remeshing of a surface may depend on the order of its vertices.
    enum struct PieceVertices
    {
        /// Those its triangles use, as the triangles meet them.
        as_met,
        /// Every point of the piece, in node order (for a piece of one
        /// surface whose triangles use every point).
        every_point
    };

    /// Surfaces over numbered points (a piece cut from a larger model),
    /// with their lines and the lines' corners (node numbers); every vertex
    /// tied by position.
    [[nodiscard]] BRep make_model_piece(
        std::span< const std::array< double, 3 > > points,
        std::span< const index_t > corners, std::span< const PieceLine > lines,
        std::span< const PieceSurface > surfaces,
        PieceVertices vertices = PieceVertices::as_met );

    /// A piece of one surface.
    [[nodiscard]] BRep make_surface_piece(
        std::span< const std::array< double, 3 > > points,
        std::span< const index_t > corners, std::span< const PieceLine > lines,
        std::span< const index_t > boundary,
        std::span< const index_t > internal,
        std::span< const std::array< index_t, 3 > > triangles );

    /// Ties every vertex of every component mesh to a unique vertex, one per
    /// position: vertices closer than 1e-9 times the model's bounding box
    /// diagonal share one. Unique vertices are created as positions are met,
    /// visiting corners, lines, surfaces (and blocks) in model order and
    /// their vertices in order, so corner k of a model whose corners hold one
    /// point each gets unique vertex k. A vertex with a NaN coordinate gets a
    /// unique vertex of its own. Meant for models without ties: the ties a
    /// vertex had are replaced.
    void tie_vertices_by_position( BRep& model );
    void tie_vertices_by_position( Section& model );
} // namespace morvel::test
