/*
 * Builds small test models by hand and ties their component mesh vertices together by position.
 * Helpers add corners, polylines and triangle surfaces through a model builder, lay out structured
 * rectangle grids, and assemble BRep pieces from numbered points, which make_model_piece then ties
 * with tie_vertices_by_position. Tying walks every component mesh in model order and asks a
 * PositionIndex, a hash grid of cells as wide as the tolerance, for each point's unique vertex,
 * creating one when no stored point lies within the tolerance. Explicit instantiations at the end
 * supply the 2D and 3D templates that the header declares.
 */
#include <support/model_building.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/geometry/distance.hpp>
#include <lumbra/mesh/edged_curve_builder.hpp>
#include <lumbra/mesh/point_set_builder.hpp>
#include <lumbra/model/brep_builder.hpp>
#include <lumbra/model/section_builder.hpp>

#include <support/internal/component_meshes.hpp>

namespace
{
    using namespace morvel;

    /// Unique vertices by position: points closer than the tolerance find
    /// the same one. Points are bucketed in cells as wide as the tolerance,
    /// so a match lies in the point's cell or in a neighbouring one.
    template < index_t dimension >
    class PositionIndex
    {
        using Cell = std::array< std::int64_t, dimension >;
        // A point already met, with the unique vertex created for it; the point is kept so that
        // later points are compared by true distance, not only by cell.
        struct Entry
        {
            Point< dimension > point;
            index_t unique_vertex;
        };

    public:
        // tie_model passes the same builder it ties with, so the vertices created here and the
        // ties it sets land in one model; the builder must outlive the index.
        PositionIndex(
            detail::ModelBuilderBase< dimension >& builder, double tolerance )
            : builder_( builder ), tolerance_( tolerance )
        {
        }

        // The first stored entry found within the tolerance wins. Matching is not transitive: with
        // tolerance t, a point at 0.6t joins one at 0, but a later point at 1.2t is farther than t
        // from 0 and gets a new vertex.
        [[nodiscard]] index_t unique_vertex( const Point< dimension >& point )
        {
            const auto cell = cell_of( point );
            if( const auto found = find_near( cell, point ) )
            {
                return *found;
            }
            const auto created = builder_.create_unique_vertex();
            // Only newly created vertices are stored; a point that matched adds no entry, so it
            // cannot pull later points in.
            cells_[cell].push_back( Entry{ point, created } );
            return created;
        }

    private:
        [[nodiscard]] Cell cell_of( const Point< dimension >& point ) const
        {
            // Converting NaN, or a value beyond the 64-bit range, to an
            // integer is undefined: such coordinates go to the outermost
            // cells (with room left for their neighbours), where distances
            // still decide and NaN never matches.
            constexpr double outermost = 9e18;
            Cell cell;
            for( index_t c = 0; c < dimension; c++ )
            {
                // std::floor, unlike truncation, keeps every cell the same width across zero: with
                // tolerance 0.5, x = -0.2 falls in cell -1 and x = 0.2 in cell 0, where truncation
                // would put both in cell 0.
                const auto scaled = std::floor( point.value( c ) / tolerance_ );
                cell[c] = static_cast< std::int64_t >(
                    std::isnan( scaled )
                        ? outermost
                        : std::clamp( scaled, -outermost, outermost ) );
            }
            return cell;
        }

        // Two points closer than the tolerance differ by less than it in each coordinate, so their
        // cells differ by at most one per axis. Searching the point's cell and its neighbours,
        // 3^dimension cells in all, therefore finds every possible match.
        [[nodiscard]] std::optional< index_t > find_near(
            const Cell& cell, const Point< dimension >& point ) const
        {
            // 3^dimension cells: 9 in 2D, 27 in 3D.
            index_t nb_neighbours = 1;
            for( index_t c = 0; c < dimension; c++ )
            {
                nb_neighbours *= 3;
            }
            for( index_t n = 0; n < nb_neighbours; n++ )
            {
                Cell neighbour = cell;
                // n is read as base-3 digits, one per axis, each mapped from 0, 1, 2 to an offset
                // of -1, 0, +1. In 2D, n = 5 gives digits 2 then 1, so the offset is (+1, 0).
                auto code = n;
                for( index_t c = 0; c < dimension; c++ )
                {
                    neighbour[c] += static_cast< std::int64_t >( code % 3 ) - 1;
                    code /= 3;
                }
                const auto found = cells_.find( neighbour );
                if( found == cells_.end() )
                {
                    continue;
                }
                for( const auto& entry : found->second )
                {
                    // The comparison is strict: a point at exactly the tolerance is not a match.
                    if( point_point_distance( entry.point, point )
                        < tolerance_ )
                    {
                        return entry.unique_vertex;
                    }
                }
            }
            return std::nullopt;
        }

    private:
        detail::ModelBuilderBase< dimension >& builder_;
        double tolerance_;
        // Cells are hashed by their integer coordinates; an inline capacity of one holds a single
        // entry per cell without a heap allocation.
        absl::flat_hash_map< Cell, absl::InlinedVector< Entry, 1 > > cells_;
    };

    // dimension must match the Model and its Builder so that the cells, points and builder calls
    // agree.
    template < index_t dimension, typename Model, typename Builder >
    void tie_model( Model& model )
    {
        Builder builder{ model };
        // The tolerance is relative to the model's size: a bounding box diagonal of 1000 merges
        // points closer than 1e-6.
        const auto diagonal = model.bounding_box().diagonal().length();
        // A model of one point (or none) has no size to be relative to.
        const auto tolerance =
            std::isfinite( diagonal ) && diagonal > 0. ? 1e-9 * diagonal : 1e-9;
        PositionIndex< dimension > positions{ builder, tolerance };
        // Within each mesh, vertices are visited by index, so unique vertices are numbered in the
        // order positions are first met during the visit.
        detail::visit_component_meshes(
            model, [&]( const auto& component, const auto& mesh ) {
                for( index_t v = 0; v < mesh.nb_vertices(); v++ )
                {
                    builder.set_unique_vertex(
                        ComponentMeshVertex{ component.component_id(), v },
                        positions.unique_vertex( mesh.point( v ) ) );
                }
            } );
    }
} // namespace

namespace morvel::test
{
    // Interior points are from + (to - from) * i / n, while both ends are pushed as given so they
    // match the inputs exactly. With n = 4 from 0 to 1 this gives 0, 0.25, 0.5, 0.75, 1.
    template < index_t dimension >
    std::vector< Point< dimension > > segment_points(
        const Point< dimension >& from, const Point< dimension >& to,
        index_t nb_segments )
    {
        // With zero segments the loop would skip and both ends would still be pushed, two points
        // where nb_segments + 1 asks for one.
        if( nb_segments == 0 )
        {
            throw lumbra_exception(
                "[segment_points] At least one segment is needed" );
        }
        std::vector< Point< dimension > > points;
        points.reserve( nb_segments + 1 );
        points.push_back( from );
        for( index_t i = 1; i < nb_segments; i++ )
        {
            const auto t = static_cast< double >( i ) / nb_segments;
            points.push_back( from + ( to - from ) * t );
        }
        points.push_back( to );
        return points;
    }

    index_t nb_segments( double length, index_t resolution )
    {
        // llround rounds halves away from zero, so length 2.5 at resolution 1 gives 3. A length
        // that rounds below 1, zero or negative included, still gets one segment.
        const auto rounded = std::llround( length * resolution );
        return rounded < 1 ? 1 : static_cast< index_t >( rounded );
    }

    template < index_t dimension >
    uuid add_corner( detail::ModelBuilderBase< dimension >& builder,
        const Point< dimension >& point )
    {
        const auto id = builder.add_corner();
        builder.corner_mesh_builder( id )->create_point( point );
        return id;
    }

    template < index_t dimension >
    uuid add_polyline( detail::ModelBuilderBase< dimension >& builder,
        std::span< const Point< dimension > > points, bool closed )
    {
        // Vertex k of the line mesh is point k, because the points are created in order before the
        // edges that refer to them.
        const auto id = builder.add_line();
        auto mesh = builder.line_mesh_builder( id );
        for( const auto& point : points )
        {
            mesh->create_point( point );
        }
        const auto nb_points = static_cast< index_t >( points.size() );
        for( index_t v = 1; v < nb_points; v++ )
        {
            mesh->create_edge( v - 1, v );
        }
        // The check on nb_points keeps a single point from getting an edge from vertex 0 to
        // itself; with two points, the closing edge repeats the first edge in reverse.
        if( closed && nb_points > 1 )
        {
            mesh->create_edge( nb_points - 1, 0 );
        }
        return id;
    }

    template < index_t dimension >
    uuid add_triangle_surface( detail::ModelBuilderBase< dimension >& builder,
        std::span< const Point< dimension > > points,
        std::span< const std::array< index_t, 3 > > triangles )
    {
        // The triangles are not renumbered: their numbers go to create_polygon as they are, as
        // vertex indices of this mesh.
        const auto surface = builder.add_surface();
        auto mesh = builder.surface_mesh_builder( surface );
        for( const auto& point : points )
        {
            mesh->create_point( point );
        }
        for( const auto& triangle : triangles )
        {
            mesh->create_polygon( triangle );
        }
        // Adjacencies are computed once, after every triangle exists, so each shared edge can be
        // linked.
        mesh->compute_polygon_adjacencies();
        return surface;
    }

    template < index_t dimension >
    GridVertices mesh_rectangle( SurfaceMeshBuilder< dimension >& builder,
        const Point< dimension >& origin, const Vector< dimension >& u,
        const Vector< dimension >& v, index_t nb_u, index_t nb_v )
    {
        if( nb_u == 0 || nb_v == 0 )
        {
            throw lumbra_exception(
                "[mesh_rectangle] At least one cell per side is needed" );
        }
        // first starts unset and takes the first vertex created; grid(i, j) = first + i + (nb_u +
        // 1) j then relies on the points of this call being created consecutively, with i varying
        // fastest. With nb_u = 2, grid(1, 1) = first + 4.
        GridVertices grid{ NO_ID, nb_u, nb_v };
        for( index_t j = 0; j <= nb_v; j++ )
        {
            const auto along_v = v * ( static_cast< double >( j ) / nb_v );
            for( index_t i = 0; i <= nb_u; i++ )
            {
                const auto along_u = u * ( static_cast< double >( i ) / nb_u );
                const auto vertex =
                    builder.create_point( origin + along_u + along_v );
                if( grid.first == NO_ID )
                {
                    grid.first = vertex;
                }
            }
        }
        // Each cell (i, j) gives two triangles sharing the diagonal from (i, j) to (i + 1, j + 1),
        // both listing their corners in the same turning order, from u towards v.
        for( index_t j = 0; j < nb_v; j++ )
        {
            for( index_t i = 0; i < nb_u; i++ )
            {
                const std::array< index_t, 3 > lower{ grid( i, j ),
                    grid( i + 1, j ), grid( i + 1, j + 1 ) };
                const std::array< index_t, 3 > upper{ grid( i, j ),
                    grid( i + 1, j + 1 ), grid( i, j + 1 ) };
                builder.create_polygon( lower );
                builder.create_polygon( upper );
            }
        }
        // Computed after every triangle exists, so the diagonals and the edges between cells are
        // linked.
        builder.compute_polygon_adjacencies();
        return grid;
    }

    // Builds corners, then lines, then surfaces, because each later pass refers by index to ids
    // the earlier ones created. Node, corner and line indices must be in range, as points,
    // corner_ids and line_ids are indexed directly.
    BRep make_model_piece( std::span< const std::array< double, 3 > > points,
        std::span< const index_t > corners, std::span< const PieceLine > lines,
        std::span< const PieceSurface > surfaces, PieceVertices vertices )
    {
        const auto point = [&]( index_t node ) {
            const auto& xyz = points[node];
            return Point3D{ { xyz[0], xyz[1], xyz[2] } };
        };
        BRep model;
        {
            // The builder lives in this block, so it is destroyed before tie_vertices_by_position
            // makes its own builder on the same model.
            BRepBuilder builder{ model };
            std::vector< uuid > corner_ids;
            for( const auto node : corners )
            {
                corner_ids.push_back(
                    add_corner< 3 >( builder, point( node ) ) );
            }
            std::vector< uuid > line_ids;
            for( const auto& line : lines )
            {
                std::vector< Point3D > polyline;
                for( const auto node : line.nodes )
                {
                    polyline.push_back( point( node ) );
                }
                line_ids.push_back( add_polyline< 3 >( builder,
                    std::span< const Point3D >{ polyline }, line.closed ) );
                // A line's corners are indices into the piece's corners list, which map to
                // corner_ids.
                for( const auto corner : line.corners )
                {
                    builder.add_corner_line_boundary_relationship(
                        corner_ids[corner], line_ids.back() );
                }
            }
            for( const auto& piece : surfaces )
            {
                const auto surface = builder.add_surface();
                for( const auto line : piece.boundary )
                {
                    builder.add_line_surface_boundary_relationship(
                        line_ids[line], surface );
                }
                for( const auto line : piece.internal )
                {
                    builder.add_line_surface_internal_relationship(
                        line_ids[line], surface );
                }
                auto mesh = builder.surface_mesh_builder( surface );
                // local maps a node number to this surface's mesh vertex. It is rebuilt for each
                // surface, so a node that two surfaces use becomes a vertex in each mesh, joined
                // only later through unique vertices.
                std::vector< index_t > local( points.size(), NO_ID );
                // every_point makes vertex k of the mesh node k, even for a node that no triangle
                // of this surface uses.
                if( vertices == PieceVertices::every_point )
                {
                    for( index_t node = 0; node < points.size(); node++ )
                    {
                        local[node] = mesh->create_point( point( node ) );
                    }
                }
                for( const auto& triangle : piece.triangles )
                {
                    std::array< index_t, 3 > polygon{};
                    for( index_t k = 0; k < 3; k++ )
                    {
                        // In as_met order, a node's vertex is created the first time a triangle
                        // corner names it, so the vertex order follows the triangles.
                        auto& vertex = local[triangle[k]];
                        if( vertex == NO_ID )
                        {
                            vertex = mesh->create_point( point( triangle[k] ) );
                        }
                        polygon[k] = vertex;
                    }
                    mesh->create_polygon( polygon );
                }
                mesh->compute_polygon_adjacencies();
            }
        }
        // A corner, the line vertices and the surface vertices made from one node share its exact
        // position, so tying by position joins them into one unique vertex.
        tie_vertices_by_position( model );
        return model;
    }

    BRep make_surface_piece( std::span< const std::array< double, 3 > > points,
        std::span< const index_t > corners, std::span< const PieceLine > lines,
        std::span< const index_t > boundary,
        std::span< const index_t > internal,
        std::span< const std::array< index_t, 3 > > triangles )
    {
        // Copies the spans into one PieceSurface and builds with the default as_met vertex order.
        const PieceSurface surface{ { boundary.begin(), boundary.end() },
            { internal.begin(), internal.end() },
            { triangles.begin(), triangles.end() } };
        return make_model_piece(
            points, corners, lines, std::span{ &surface, 1 } );
    }

    void tie_vertices_by_position( BRep& model )
    {
        // Pairs the BRep with its point dimension and builder type.
        tie_model< 3, BRep, BRepBuilder >( model );
    }

    void tie_vertices_by_position( Section& model )
    {
        tie_model< 2, Section, SectionBuilder >( model );
    }

    // These explicit instantiations let the header declare the 2D and 3D templates while their
    // bodies stay in this file; any other dimension has no definition to link against.
    template std::vector< Point2D > segment_points(
        const Point2D&, const Point2D&, index_t );
    template std::vector< Point3D > segment_points(
        const Point3D&, const Point3D&, index_t );
    template uuid add_corner( detail::ModelBuilderBase< 2 >&, const Point2D& );
    template uuid add_corner( detail::ModelBuilderBase< 3 >&, const Point3D& );
    template uuid add_polyline(
        detail::ModelBuilderBase< 2 >&, std::span< const Point2D >, bool );
    template uuid add_polyline(
        detail::ModelBuilderBase< 3 >&, std::span< const Point3D >, bool );
    template uuid add_triangle_surface( detail::ModelBuilderBase< 2 >&,
        std::span< const Point2D >,
        std::span< const std::array< index_t, 3 > > );
    template uuid add_triangle_surface( detail::ModelBuilderBase< 3 >&,
        std::span< const Point3D >,
        std::span< const std::array< index_t, 3 > > );
    template GridVertices mesh_rectangle( SurfaceMeshBuilder< 2 >&,
        const Point2D&, const Vector2D&, const Vector2D&, index_t, index_t );
    template GridVertices mesh_rectangle( SurfaceMeshBuilder< 3 >&,
        const Point3D&, const Vector3D&, const Vector3D&, index_t, index_t );
} // namespace morvel::test
