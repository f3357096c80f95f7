/*
 * Builds the background triangulated surfaces used by the advancing-front tests, and measures how
 * good a triangulation is for a metric. Each fixture fills the mesh of a fresh FrontBackground
 * through its builder. It creates all points before the triangles that use them and computes
 * polygon adjacencies last. Both square_grid overloads go through grid and differ only in the map
 * from unit-square coordinates to a point; bent_square_point is one such map. front_figures reads
 * a surface that is already built: it takes angle figures from each active triangle and length
 * figures from each edge shared by two active triangles.
 */
#include <support/frontal_fixtures.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>

#include <lumbra/geometry/vector.hpp>

namespace morvel::test
{
    namespace
    {
        // Builds (cells + 1)^2 points and 2 * cells^2 triangles. place maps unit-square
        // coordinates (x, y) to the stored point, so the same connectivity serves both the plane
        // and a surface in space.
        template < index_t dimension >
        FrontBackground< dimension > grid( index_t cells, index_t lock_every,
            const std::function< Point< dimension >( double, double ) >& place )
        {
            FrontBackground< dimension > result;
            // Spacing in unit-square coordinates: cells = 4 gives step 0.25, so vertex (3, 1) is
            // placed from (0.75, 0.25).
            const auto step = 1. / static_cast< double >( cells );
            // Points are created row by row with i varying fastest, and the id lambda below relies
            // on that order.
            for( index_t j = 0; j <= cells; j++ )
            {
                for( index_t i = 0; i <= cells; i++ )
                {
                    result.builder->create_point( place( i * step, j * step ) );
                }
            }
            // Index of grid vertex (i, j) in creation order: with cells = 2, id(1, 0) = 1 and
            // id(2, 1) = 5.
            const auto id = [cells]( index_t i, index_t j ) {
                return j * ( cells + 1 ) + i;
            };
            for( index_t j = 0; j < cells; j++ )
            {
                for( index_t i = 0; i < cells; i++ )
                {
                    // Both triangles of a cell run counter-clockwise in (x, y) and share the
                    // diagonal from (i, j) to (i + 1, j + 1).
                    result.builder->create_triangle(
                        { id( i, j ), id( i + 1, j ), id( i + 1, j + 1 ) } );
                    result.builder->create_triangle(
                        { id( i, j ), id( i + 1, j + 1 ), id( i, j + 1 ) } );
                }
            }
            // Computed only after every triangle exists, so that each shared edge links both of
            // its triangles.
            result.builder->compute_polygon_adjacencies();
            // Counter-clockwise along the four sides from (0, 0).
            for( index_t k = 0; k < cells; k += lock_every )
            {
                // Each side starts at its first corner and stops before its last one, which is
                // where the next side starts, so each corner is locked once. With cells = 4 and
                // lock_every = 2 the locks are 0, 2, 4, 14, 24, 22, 20, 10. When lock_every does
                // not divide cells, the last lock on a side falls short of that side's end corner.
                result.locks.push_back( id( k, 0 ) );
            }
            for( index_t k = 0; k < cells; k += lock_every )
            {
                result.locks.push_back( id( cells, k ) );
            }
            for( index_t k = 0; k < cells; k += lock_every )
            {
                result.locks.push_back( id( cells - k, cells ) );
            }
            for( index_t k = 0; k < cells; k += lock_every )
            {
                result.locks.push_back( id( 0, cells - k ) );
            }
            return result;
        }
    } // namespace

    FrontBackground< 2 > square_grid( index_t cells, index_t lock_every )
    {
        // In the plane, each grid vertex sits at its own unit-square coordinates.
        return grid< 2 >( cells, lock_every, []( double x, double y ) {
            return Point2D{ { x, y } };
        } );
    }

    FrontBackground< 3 > square_grid( index_t cells, index_t lock_every,
        const std::function< Point3D( double, double ) >& place )
    {
        return grid< 3 >( cells, lock_every, place );
    }

    // Points with x <= 0.5 stay in z = 0. Beyond that, the distance x - 0.5 is laid along a
    // direction rising by pi / 6, so the map is continuous at the fold and keeps distances along
    // x. At x = 1 the point is about (0.933, y, 0.25).
    Point3D bent_square_point( double x, double y )
    {
        if( x <= 0.5 )
        {
            return Point3D{ { x, y, 0. } };
        }
        const auto angle = std::numbers::pi / 6.;
        return Point3D{ { 0.5 + ( x - 0.5 ) * std::cos( angle ), y,
            ( x - 0.5 ) * std::sin( angle ) } };
    }

    FrontBackground< 3 > subdivided_octahedron( index_t divisions )
    {
        FrontBackground< 3 > result;
        const std::array< Point3D, 6 > corners{ Point3D{ { 1, 0, 0 } },
            Point3D{ { -1, 0, 0 } }, Point3D{ { 0, 1, 0 } },
            Point3D{ { 0, -1, 0 } }, Point3D{ { 0, 0, 1 } },
            Point3D{ { 0, 0, -1 } } };
        // Each face lists its three corners, and that order sets the orientation of every small
        // triangle cut from the face.
        const std::array< std::array< index_t, 3 >, 8 > faces{ { { 0, 2, 4 },
            { 2, 1, 4 }, { 1, 3, 4 }, { 3, 0, 4 }, { 2, 0, 5 }, { 1, 2, 5 },
            { 3, 1, 5 }, { 0, 3, 5 } } };
        // Points shared by two faces are found by their integer barycentric
        // coordinates over the six corners, which both faces compute alike.
        std::map< std::array< index_t, 6 >, index_t > known;
        const auto n = divisions;
        for( const auto& face : faces )
        {
            // Maps a lattice point of the face, a steps toward face[1] and b steps toward face[2],
            // to a vertex id, creating each point at most once over all faces. The six weights in
            // key always sum to n, and the point is the weighted mean of the corners, so it lies
            // on the flat face. A point on a shared edge has weight only on that edge's two
            // corners, so both faces build the same key.
            const auto vertex = [&]( index_t a, index_t b ) {
                std::array< index_t, 6 > key{};
                key[face[0]] += n - a - b;
                key[face[1]] += a;
                key[face[2]] += b;
                const auto found = known.find( key );
                if( found != known.end() )
                {
                    return found->second;
                }
                Point3D point;
                for( index_t c = 0; c < 6; c++ )
                {
                    point += corners[c]
                             * ( static_cast< double >( key[c] )
                                 / static_cast< double >( n ) );
                }
                const auto id = result.builder->create_point( point );
                known.emplace( key, id );
                return id;
            };
            // Row b holds n - b upward triangles (a, b), (a + 1, b), (a, b + 1), plus a downward
            // triangle after each one except the last. Each face therefore gets n(n+1)/2 +
            // n(n-1)/2 = n^2 triangles: with n = 2, rows give 2 + 1 upward and 1 downward, 4 in
            // all. For n = 0, no point or triangle is made.
            for( index_t b = 0; b < n; b++ )
            {
                for( index_t a = 0; a + b < n; a++ )
                {
                    result.builder->create_triangle( { vertex( a, b ),
                        vertex( a + 1, b ), vertex( a, b + 1 ) } );
                    if( a + b + 1 < n )
                    {
                        result.builder->create_triangle( { vertex( a + 1, b ),
                            vertex( a + 1, b + 1 ), vertex( a, b + 1 ) } );
                    }
                }
            }
        }
        // Run once after all eight faces, so that edges on the creases link triangles of
        // neighbouring faces.
        result.builder->compute_polygon_adjacencies();
        return result;
    }

    // Linear in the clamped x only: with left 0.1 and right 0.3, the metric is 0.2 at x = 0.5 and
    // 0.3 for any x >= 1.
    double XGradedMetric::metric( const Point2D& point ) const
    {
        const auto x = std::clamp( point.value( 0 ), 0., 1. );
        return left_ + ( right_ - left_ ) * x;
    }

    // Collects the smallest angle of each active triangle and counts, for each undirected edge,
    // the active triangles using it. The edge figures are then read from those counts.
    template < index_t dimension >
    FrontFigures front_figures( const TriangulatedSurface< dimension >& mesh,
        const Metric< dimension >& metric )
    {
        FrontFigures figures;
        index_t well_shaped{ 0 };
        // Keyed by the vertex pair in ascending order, so both orientations of an edge land in one
        // entry.
        std::map< std::pair< index_t, index_t >, index_t > edge_uses;
        for( index_t t = 0; t < mesh.nb_polygons(); t++ )
        {
            if( !mesh.is_polygon_active( t ) )
            {
                continue;
            }
            figures.nb_triangles++;
            double smallest{ 180. };
            // Each pass measures the angle at the edge's first vertex, between the edge and the
            // direction to local vertex (e + 2) % 3, and keeps the smallest of the three.
            for( local_index_t e = 0; e < 3; e++ )
            {
                const PolygonEdge edge{ t, e };
                const auto v0 = mesh.polygon_edge_vertex( edge, 0 );
                const auto v1 = mesh.polygon_edge_vertex( edge, 1 );
                const auto v2 = mesh.polygon_vertex(
                    { t, static_cast< local_index_t >( ( e + 2 ) % 3 ) } );
                const Vector< dimension > u{ mesh.point( v0 ),
                    mesh.point( v1 ) };
                const Vector< dimension > v{ mesh.point( v0 ),
                    mesh.point( v2 ) };
                // Clamped because rounding can push the quotient slightly outside [-1, 1], where
                // acos yields NaN.
                const auto cosine = std::clamp(
                    u.dot( v ) / ( u.length() * v.length() ), -1., 1. );
                smallest = std::min(
                    smallest, std::acos( cosine ) * 180. / std::numbers::pi );
                edge_uses[std::minmax( v0, v1 )]++;
            }
            figures.min_angle = std::min( figures.min_angle, smallest );
            // A triangle counts as well shaped when even its smallest angle reaches 30 degrees.
            if( smallest >= 30. )
            {
                well_shaped++;
            }
        }
        index_t in_band{ 0 };
        for( const auto& [vertices, uses] : edge_uses )
        {
            // An edge used once lies on the border, and an edge used more than twice is not a
            // simple interior edge; neither is counted.
            if( uses != 2 )
            {
                continue;
            }
            figures.nb_interior_edges++;
            const auto& p0 = mesh.point( vertices.first );
            const auto& p1 = mesh.point( vertices.second );
            // Length divided by the metric at the midpoint. With metric 0.1, an edge of 0.12 gives
            // 1.2, inside [0.707, 1.414], while an edge of 0.15 gives 1.5, outside.
            const auto ratio = Vector< dimension >{ p0, p1 }.length()
                               / metric.metric( ( p0 + p1 ) * 0.5 );
            if( ratio >= 1. / std::numbers::sqrt2
                && ratio <= std::numbers::sqrt2 )
            {
                in_band++;
            }
        }
        // Zero out of zero gives 0, so an empty mesh reports shares of 0 while min_angle keeps its
        // initial 180.
        const auto share = []( index_t part, index_t whole ) {
            return whole == 0 ? 0.
                              : static_cast< double >( part )
                                    / static_cast< double >( whole );
        };
        figures.well_shaped = share( well_shaped, figures.nb_triangles );
        figures.interior_edges_in_band =
            share( in_band, figures.nb_interior_edges );
        return figures;
    }

    // The template is defined in this file, so the two dimensions the tests use are instantiated
    // here for other files to link against.
    template FrontFigures front_figures(
        const TriangulatedSurface< 2 >&, const Metric< 2 >& );
    template FrontFigures front_figures(
        const TriangulatedSurface< 3 >&, const Metric< 3 >& );
} // namespace morvel::test
