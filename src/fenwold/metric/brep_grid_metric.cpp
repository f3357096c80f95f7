/*
 * Paints the cells of a 3D grid metric that lie inside one block of a BRep, by casting rays along
 * x. paint_block first gathers the block's boundary surfaces into one triangulated surface with
 * repaired orientations. It then projects each triangle onto the (y, z) plane and records, for
 * every grid column (j, k) whose centre falls in the projection, the cell along x where the
 * triangle's plane crosses that column. Each column's crossings are sorted, deduplicated and taken
 * in consecutive pairs as entry and exit, and the cells of each pair are painted with the given
 * size. Impl keeps a reference to the BRep, so the model must stay alive while paint_block is
 * called.
 */
#include <fenwold/metric/brep_grid_metric.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include <fenwold/metric/internal/grid_metric_impl.hpp>
#include <lumbra/geometry/position.hpp>
#include <lumbra/geometry/triangle.hpp>
#include <lumbra/geometry/vector.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <lumbra/mesh/triangulated_surface_builder.hpp>
#include <lumbra/model/brep.hpp>

namespace morvel
{
    // Builds on GridMetricImpl< 3 >, using its grid(), flat_index and paint_cell, and adds the ray
    // casting of one block.
    struct BRepGridMetric::Impl : public detail::GridMetricImpl< 3 >
    {
        /// One crossing of a column with the block surface.
        struct Cell
        {
            /// Cell along x; signed and wide so that crossings before the
            /// grid (index -1 in the first half of the first cell, or below)
            /// keep their order.
            std::int64_t index;
            /// 1 when the triangle turns counter-clockwise seen along (y, z).
            local_index_t orientation;

            [[nodiscard]] friend auto operator<=>(
                const Cell&, const Cell& ) = default;
        };

        using ColumnKey = std::pair< index_t, index_t >;
        using ColumnMap =
            absl::flat_hash_map< ColumnKey, absl::InlinedVector< Cell, 2 > >;

        Impl( const BRep& brep, const Grid< 3 >& grid )
            : detail::GridMetricImpl< 3 >( grid, "metric", "BRepGridMetric" ),
              model( brep )
        {
        }

        /// The block's boundary surfaces as one triangulated surface, its
        /// triangles consistently oriented.
        [[nodiscard]] std::unique_ptr< TriangulatedSurface< 3 > > block_surface(
            const Block< 3 >& block ) const
        {
            auto surface = TriangulatedSurface< 3 >::create();
            auto builder = TriangulatedSurfaceBuilder< 3 >::create( *surface );
            // Surface vertex per model unique vertex, shared by all boundary surfaces so that
            // triangles of adjacent surfaces join at their common vertices.
            absl::flat_hash_map< index_t, index_t > unique_to_new;
            // Surface vertex per mesh vertex of the current boundary, used for vertices that have
            // no unique vertex.
            absl::flat_hash_map< index_t, index_t > untied_to_new;
            // On the first sight of key, maps it to the current vertex count and creates the
            // point, so the map value and the new point's index agree; later sights of the same
            // key reuse that vertex.
            const auto new_vertex =
                [&]( absl::flat_hash_map< index_t, index_t >& map, index_t key,
                    const Point< 3 >& point ) {
                    const auto [found, inserted] =
                        map.try_emplace( key, surface->nb_vertices() );
                    if( inserted )
                    {
                        builder->create_point( point );
                    }
                    return found->second;
                };
            for( const auto& boundary : model.boundaries( block ) )
            {
                // A reference dynamic_cast throws std::bad_cast when a boundary mesh is not a
                // TriangulatedSurface< 3 >.
                const auto& mesh =
                    dynamic_cast< const TriangulatedSurface< 3 >& >(
                        boundary.get_mesh() );
                // Untied vertices are merged within their own surface only.
                untied_to_new.clear();
                for( index_t polygon = 0; polygon < mesh.nb_polygons();
                     polygon++ )
                {
                    std::array< index_t, 3 > vertices;
                    for( local_index_t corner = 0; corner < 3; corner++ )
                    {
                        const auto vertex =
                            mesh.polygon_vertex( { polygon, corner } );
                        const auto unique = model.unique_vertex(
                            { boundary.component_id(), vertex } );
                        vertices[corner] =
                            unique == NO_ID ? new_vertex(
                                untied_to_new, vertex, mesh.point( vertex ) )
                                            : new_vertex( unique_to_new, unique,
                                                mesh.point( vertex ) );
                    }
                    builder->create_triangle( vertices );
                }
            }
            // Adjacencies must exist before orientations can be made consistent. The consistent
            // winding is what gives each crossing its orientation in add_crossings.
            builder->compute_polygon_adjacencies();
            builder->repair_polygon_orientations();
            return surface;
        }

        /// The crossings of every column that meets the block surface.
        [[nodiscard]] ColumnMap paint_block_surface(
            const Block< 3 >& block ) const
        {
            const auto surface = block_surface( block );
            const auto& origin = grid().origin();
            const std::array< double, 3 > lengths{
                grid().cell_length_in_direction( 0 ),
                grid().cell_length_in_direction( 1 ),
                grid().cell_length_in_direction( 2 )
            };
            std::vector< Point< 3 > > points;
            points.reserve( surface->nb_vertices() );
            for( index_t v = 0; v < surface->nb_vertices(); v++ )
            {
                // Positions are taken relative to the grid origin, so column j has its centre at
                // lengths[1] * (j + 0.5), and cell_along_x uses the same convention along x.
                points.push_back( surface->point( v ) - origin );
            }
            ColumnMap columns;
            for( index_t triangle = 0; triangle < surface->nb_polygons();
                 triangle++ )
            {
                // Degenerate triangles with no normal are skipped too. The x computation in
                // add_crossings divides by the normal's x component.
                const auto normal = surface->polygon_normal( triangle );
                // A triangle parallel to x meets no column in one point.
                if( !normal || std::fabs( normal->value( 0 ) ) < 1e-6 )
                {
                    continue;
                }
                const auto vertices = surface->triangle_vertices( triangle );
                add_crossings( points[vertices[0]], points[vertices[1]],
                    points[vertices[2]], *normal, lengths, columns );
            }
            return columns;
        }

        // Records, for each column whose centre lies in the triangle's (y, z) projection, the cell
        // along x where the plane through q0 with this normal meets the column's line.
        void add_crossings( const Point< 3 >& q0, const Point< 3 >& q1,
            const Point< 3 >& q2, const Vector< 3 >& normal,
            const std::array< double, 3 >& lengths, ColumnMap& columns ) const
        {
            const auto project = []( const Point< 3 >& q ) {
                return Point< 2 >{ { q.value( 1 ), q.value( 2 ) } };
            };
            auto a0 = project( q0 );
            auto a1 = project( q1 );
            auto a2 = project( q2 );
            // The projection is made counter-clockwise by swapping a1 and a2 when needed.
            // orientation keeps the original winding, 1 when the triangle already turned
            // counter-clockwise.
            local_index_t orientation = 1;
            if( !( dot_perpendicular(
                       Vector< 2 >{ a0, a1 }, Vector< 2 >{ a0, a2 } )
                    > 0. ) )
            {
                std::swap( a1, a2 );
                orientation = 0;
            }
            BoundingBox< 2 > box;
            box.add_point( a0 );
            box.add_point( a1 );
            box.add_point( a2 );
            // Only columns whose centres fall in the projection's bounding box are tested; when no
            // such column lies inside the grid, the triangle adds nothing.
            const auto j_range = column_range(
                box.min().value( 0 ), box.max().value( 0 ), lengths[1], 1 );
            const auto k_range = column_range(
                box.min().value( 1 ), box.max().value( 1 ), lengths[2], 2 );
            if( !j_range || !k_range )
            {
                return;
            }
            const Triangle< 2 > projected{ a0, a1, a2 };
            // Indexed by the edge number that is_crossing derives from the position, each edge run
            // in the counter-clockwise direction, as the tie rule requires.
            const std::array< std::pair< const Point< 2 >*, const Point< 2 >* >,
                3 >
                edges{ { { &a0, &a1 }, { &a1, &a2 }, { &a2, &a0 } } };
            for( auto j = j_range->first; j <= j_range->second; j++ )
            {
                for( auto k = k_range->first; k <= k_range->second; k++ )
                {
                    // Column centre in origin-relative (y, z), matching the shifted points.
                    const Point< 2 > centre{ { lengths[1] * ( j + 0.5 ),
                        lengths[2] * ( k + 0.5 ) } };
                    if( !is_crossing(
                            point_triangle_position( centre, projected ),
                            edges ) )
                    {
                        continue;
                    }
                    // The plane equation n · (p − q0) = 0 solved for x at the centre's (y, z): x =
                    // q0x − (ny (y − q0y) + nz (z − q0z)) / nx.
                    const auto x =
                        q0.value( 0 )
                        - ( normal.value( 1 )
                                  * ( centre.value( 0 ) - q0.value( 1 ) )
                              + normal.value( 2 )
                                    * ( centre.value( 1 ) - q0.value( 2 ) ) )
                              / normal.value( 0 );
                    // A column collects crossings from many triangles in any order; paint_block
                    // sorts them.
                    columns[{ j, k }].push_back(
                        { cell_along_x( x, lengths[0] ), orientation } );
                }
            }
        }

        /// The columns along `axis` whose centres lie in [min, max], cut to
        /// the grid; none when no such column exists (or for a non-finite
        /// bound).
        [[nodiscard]] std::optional< std::pair< index_t, index_t > >
        column_range(
            double min, double max, double length, local_index_t axis ) const
        {
            // Example: for length 1, min 0.2 and max 2.7, ceil(−0.3) gives 0 and floor(2.2) gives
            // 2. Columns 0 to 2, with centres 0.5, 1.5 and 2.5, are kept; the ends are then cut to
            // 0 and nb_cells − 1.
            const auto first = std::max( 0., std::ceil( min / length - 0.5 ) );
            const auto last = std::min(
                static_cast< double >( grid().nb_cells_in_direction( axis ) )
                    - 1.,
                std::floor( max / length - 0.5 ) );
            // The finiteness test comes after the arithmetic but before the casts, so a NaN or
            // infinite bound never reaches the conversion to index_t.
            if( !std::isfinite( min ) || !std::isfinite( max )
                || !( first <= last ) )
            {
                return std::nullopt;
            }
            return std::pair{ static_cast< index_t >( first ),
                static_cast< index_t >( last ) };
        }

        /// A centre on an edge counts for only one of the two triangles
        /// sharing it: these run along it in opposite directions once both
        /// turn counter-clockwise, and only the one going down in z (or, for
        /// a level edge, down in y) takes it.
        [[nodiscard]] static bool is_crossing( Position position,
            const std::array< std::pair< const Point< 2 >*, const Point< 2 >* >,
                3 >& edges )
        {
            if( position == Position::outside )
            {
                return false;
            }
            // Maps the three edge positions to 0, 1 and 2. Every other position that is not
            // outside gives -1 and counts as a crossing.
            const auto edge = [&]() -> int {
                switch( position )
                {
                case Position::edge0:
                    return 0;
                case Position::edge1:
                    return 1;
                case Position::edge2:
                    return 2;
                default:
                    return -1;
                }
            }();
            if( edge < 0 )
            {
                return true;
            }
            // In the projected points value(1) is z and value(0) is y. The edge is taken when it
            // goes down in z, or is level in z and goes down in y.
            const auto& from = *edges[edge].first;
            const auto& to = *edges[edge].second;
            return from.value( 1 ) > to.value( 1 )
                   || ( from.value( 1 ) == to.value( 1 )
                        && from.value( 0 ) > to.value( 0 ) );
        }

        /// The last cell whose centre is at or before x.
        [[nodiscard]] static std::int64_t cell_along_x(
            double x, double length )
        {
            // Far beyond any grid: clamped so that the conversion is defined.
            constexpr double far = 4e18;
            // Example: length 2 and x 3 give floor(1.0) = 1, cell 1, whose centre is at 3. x 0.5
            // gives floor(−0.25) = −1, the first half of cell 0.
            return static_cast< std::int64_t >(
                std::clamp( std::floor( x / length - 0.5 ), -far, far ) );
        }

        void paint_block( const Block< 3 >& block, double size ) const
        {
            auto columns = paint_block_surface( block );
            const auto nb_x = static_cast< std::int64_t >(
                grid().nb_cells_in_direction( 0 ) );
            for( auto& [column, cells] : columns )
            {
                // Sorting orders crossings by cell, then by orientation. unique then keeps one
                // crossing of each equal (cell, orientation) pair, while crossings in one cell
                // with different orientations both stay.
                std::sort( cells.begin(), cells.end() );
                cells.erase(
                    std::unique( cells.begin(), cells.end() ), cells.end() );
                // Consecutive crossings are paired as entry and exit, so an odd count leaves an
                // interval open. The exception is thrown mid-loop, and columns handled earlier
                // stay painted.
                if( cells.size() % 2 != 0 )
                {
                    throw lumbra_exception( "[BRepGridMetric::paint_block] "
                                            "Wrong number of intervals to "
                                            "paint" );
                }
                // The cells of one column are reached as first_cell + x, starting from the flat
                // index of cell (0, j, k).
                const auto first_cell =
                    flat_index( { 0, column.first, column.second } );
                for( std::size_t pair = 0; pair < cells.size(); pair += 2 )
                {
                    const auto begin = cells[pair].index;
                    const auto end = cells[pair + 1].index;
                    // Index -1 is the first half of cell 0; below it, or
                    // past the last cell, lies outside the grid.
                    if( end < -1 || begin >= nb_x )
                    {
                        continue;
                    }
                    // Each pair is cut to the grid. Example: with 10 cells along x, begin −1 and
                    // end 12 paint cells 0 to 9.
                    const auto last =
                        std::clamp< std::int64_t >( end, 0, nb_x - 1 );
                    for( auto x = std::max< std::int64_t >( begin, 0 );
                         x <= last; x++ )
                    {
                        paint_cell(
                            first_cell + static_cast< index_t >( x ), size );
                    }
                }
            }
        }

        const BRep& model;
    };

    // The default metric goes to GridMetric< 3 >; the Impl receives the grid and the model.
    BRepGridMetric::BRepGridMetric(
        const BRep& model, const Grid< 3 >& grid, double default_metric )
        : GridMetric< 3 >( grid, default_metric ),
          impl_{ std::make_unique< Impl >( model, grid ) }
    {
    }

    BRepGridMetric::~BRepGridMetric() = default;

    // Each call rebuilds the block's surface from the model and paints that block's columns.
    void BRepGridMetric::paint_block( const Block< 3 >& block, double size )
    {
        impl_->paint_block( block, size );
    }
} // namespace morvel
