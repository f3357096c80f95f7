/*
 * Builds the models the tests share: rows of unit cubes (optionally with tetrahedral block
 * meshes), unit squares in 2D or 3D, a square with an internal line and corner, a split square, a
 * circular inclusion, a cylinder, hemispheres and spheres inside a cube. Small helpers place
 * corners, draw straight lines between them, mesh rectangles, ring layers and polar caps, and make
 * lines the boundaries of surfaces. Each public maker checks its resolution, builds inside a
 * scoped builder, then calls tie_vertices_by_position once every component exists. The finders
 * return the first component that passes a test and throw when none does.
 */
#include <support/fixtures.hpp>

#include <array>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <absl/strings/str_cat.h>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/geometry/predicates.hpp>
#include <lumbra/mesh/tetrahedral_solid.hpp>
#include <lumbra/mesh/tetrahedral_solid_builder.hpp>
#include <lumbra/model/brep_builder.hpp>
#include <lumbra/model/section_builder.hpp>

#include <support/model_building.hpp>

namespace
{
    using namespace morvel;
    using namespace morvel::test;

    // The resolution sets the number of edges per line and divides coordinates (i / n, count / (2
    // n)). Zero is therefore refused before any component is made, and the caller's name goes into
    // the message.
    void check_resolution( index_t resolution, std::string_view caller )
    {
        if( resolution == 0 )
        {
            throw lumbra_exception(
                "[", caller, "] The resolution must be at least 1" );
        }
    }

    template < index_t dimension >
    Point< dimension > planar( double x, double y )
    {
        // Only the first two coordinates are set; the rest keep what Point's constructor gives.
        // The same code thus builds 2D Section squares and 3D BRep squares.
        Point< dimension > point;
        point.set_value( 0, x );
        point.set_value( 1, y );
        return point;
    }

    template < index_t dimension >
    Vector< dimension > planar_vector( double x, double y )
    {
        return Vector< dimension >{ planar< dimension >( x, y ) };
    }

    /// A corner and its position, to draw lines between corners.
    template < index_t dimension >
    struct PlacedCorner
    {
        uuid id;
        Point< dimension > point;
    };

    template < index_t dimension >
    PlacedCorner< dimension > place_corner(
        detail::ModelBuilderBase< dimension >& builder,
        const Point< dimension >& point )
    {
        // Keeps the position with the id, so that add_straight_line can take its end points from
        // the corners themselves.
        return { add_corner( builder, point ), point };
    }

    /// A straight line of nb_edges edges between the two corners, which
    /// bound it.
    template < index_t dimension >
    uuid add_straight_line( detail::ModelBuilderBase< dimension >& builder,
        const PlacedCorner< dimension >& from,
        const PlacedCorner< dimension >& to, index_t nb_edges )
    {
        // The points run from `from` to `to`, so the line has that direction, with nb_edges passed
        // to segment_points.
        const auto points = segment_points( from.point, to.point, nb_edges );
        const auto line = add_polyline< dimension >( builder, points );
        builder.add_corner_line_boundary_relationship( from.id, line );
        builder.add_corner_line_boundary_relationship( to.id, line );
        return line;
    }

    template < index_t dimension >
    void add_boundaries( detail::ModelBuilderBase< dimension >& builder,
        const uuid& surface, std::initializer_list< uuid > lines )
    {
        for( const auto& line : lines )
        {
            builder.add_line_surface_boundary_relationship( line, surface );
        }
    }

    template < index_t dimension >
    uuid add_rectangle_surface( detail::ModelBuilderBase< dimension >& builder,
        const Point< dimension >& origin, const Vector< dimension >& u,
        const Vector< dimension >& v, index_t nb_u, index_t nb_v )
    {
        // mesh_rectangle fills the new surface with nb_u by nb_v cells spanning origin + u and
        // origin + v.
        const auto surface = builder.add_surface();
        mesh_rectangle< dimension >( *builder.surface_mesh_builder( surface ),
            origin, u, v, nb_u, nb_v );
        return surface;
    }

    // ---------------------------------------------------------------------
    // Rows of unit cubes along x

    Point3D point3( double x, double y, double z )
    {
        return Point3D{ { x, y, z } };
    }

    const Vector3D X_AXIS{ { 1., 0., 0. } };
    const Vector3D Y_AXIS{ { 0., 1., 0. } };
    const Vector3D Z_AXIS{ { 0., 0., 1. } };

    /// The structured tetrahedra of [x0, x0 + 1] x [0, 1]^2: each grid cube
    /// is cut into the 6 tetrahedra that go from its lowest corner to its
    /// highest one by unit steps along the three axes in some order. Every
    /// face of a grid cube is then cut along its diagonal from its lowest to
    /// its highest corner, which is how mesh_rectangle cuts cells when its
    /// two directions are positive axes.
    std::unique_ptr< TetrahedralSolid3D > cube_tetrahedra(
        double x0, index_t n )
    {
        auto mesh = TetrahedralSolid3D::create();
        TetrahedralSolidBuilder3D builder{ *mesh };
        // Grid vertex (i, j, k) has index i + (n + 1)(j + (n + 1) k), matching the creation loop
        // below. For n = 2, (1, 2, 0) is 1 + 3·2 = 7.
        const auto vertex = [n]( const std::array< index_t, 3 >& ijk ) {
            return ijk[0] + ( n + 1 ) * ( ijk[1] + ( n + 1 ) * ijk[2] );
        };
        const auto coordinate = [n]( index_t i ) {
            // Steps of 1 / n, so the cube spans [x0, x0 + 1] × [0, 1]².
            return static_cast< double >( i ) / n;
        };
        // k outermost and i innermost, the order the vertex lambda assumes.
        for( index_t k = 0; k <= n; k++ )
        {
            for( index_t j = 0; j <= n; j++ )
            {
                for( index_t i = 0; i <= n; i++ )
                {
                    builder.create_point( point3( x0 + coordinate( i ),
                        coordinate( j ), coordinate( k ) ) );
                }
            }
        }
        // One tetrahedron per order in which the three axes are stepped.
        constexpr std::array< std::array< index_t, 3 >, 6 > AXIS_ORDERS{ {
            { 0, 1, 2 },
            { 0, 2, 1 },
            { 1, 0, 2 },
            { 1, 2, 0 },
            { 2, 0, 1 },
            { 2, 1, 0 },
        } };
        for( index_t k = 0; k < n; k++ )
        {
            for( index_t j = 0; j < n; j++ )
            {
                for( index_t i = 0; i < n; i++ )
                {
                    for( const auto& order : AXIS_ORDERS )
                    {
                        std::array< index_t, 3 > ijk{ i, j, k };
                        std::array< index_t, 4 > corners;
                        corners[0] = vertex( ijk );
                        // Takes one unit step along each axis in the given order. Order {1, 0, 2}
                        // from (i, j, k) visits (i, j + 1, k), then (i + 1, j + 1, k), then (i +
                        // 1, j + 1, k + 1).
                        for( index_t step = 0; step < 3; step++ )
                        {
                            ijk[order[step]]++;
                            corners[step + 1] = vertex( ijk );
                        }
                        // The walk's sign follows the parity of the axis order, so three of the
                        // six orders come out negative. Swapping two corners flips the sign, so
                        // every tetrahedron is created with positive volume as
                        // tetrahedron_volume_sign sees it.
                        if( tetrahedron_volume_sign( mesh->point( corners[0] ),
                                mesh->point( corners[1] ),
                                mesh->point( corners[2] ),
                                mesh->point( corners[3] ) )
                            == Side::negative )
                        {
                            std::swap( corners[2], corners[3] );
                        }
                        builder.create_tetrahedron( corners );
                    }
                }
            }
        }
        // Done once every tetrahedron exists, so that every shared face is matched.
        builder.compute_polyhedron_adjacencies();
        return mesh;
    }

    /// nb_boxes unit cubes along x: corners at (i, y, z) for i from 0 to
    /// nb_boxes and y, z in {0, 1}; lines along x between consecutive
    /// corners, along y and z in every plane x = i; surfaces on every plane
    /// x = i and on the four sides of each cube; one block per cube.
    BRep make_box_row( index_t nb_boxes, index_t n, bool with_tetrahedra,
        std::string_view caller )
    {
        check_resolution( n, caller );
        BRep model;
        {
            // The builder lives in this block, so it is gone before tie_vertices_by_position runs
            // on the model.
            BRepBuilder builder{ model };
            // corners[i][y][z]
            std::vector< std::array< std::array< PlacedCorner< 3 >, 2 >, 2 > >
                corners;
            // nb_boxes + 1 planes x = i, each with four corners at y, z in {0, 1}.
            for( index_t i = 0; i <= nb_boxes; i++ )
            {
                auto& plane = corners.emplace_back();
                for( index_t y = 0; y < 2; y++ )
                {
                    for( index_t z = 0; z < 2; z++ )
                    {
                        plane[y][z] =
                            place_corner< 3 >( builder, point3( i, y, z ) );
                    }
                }
            }
            // x_lines[c][y][z], y_lines[i][z], z_lines[i][y]
            std::vector< std::array< std::array< uuid, 2 >, 2 > > x_lines(
                nb_boxes );
            std::vector< std::array< uuid, 2 > > y_lines( nb_boxes + 1 );
            std::vector< std::array< uuid, 2 > > z_lines( nb_boxes + 1 );
            // Each cube c gets four lines along x, one at each (y, z), from plane c to plane c +
            // 1.
            for( index_t c = 0; c < nb_boxes; c++ )
            {
                for( index_t y = 0; y < 2; y++ )
                {
                    for( index_t z = 0; z < 2; z++ )
                    {
                        x_lines[c][y][z] = add_straight_line< 3 >( builder,
                            corners[c][y][z], corners[c + 1][y][z], n );
                    }
                }
            }
            // In each plane x = i, y_lines[i][z] joins (i, 0, z) to (i, 1, z) and z_lines[i][y]
            // joins (i, y, 0) to (i, y, 1).
            for( index_t i = 0; i <= nb_boxes; i++ )
            {
                for( index_t side = 0; side < 2; side++ )
                {
                    y_lines[i][side] = add_straight_line< 3 >(
                        builder, corners[i][0][side], corners[i][1][side], n );
                    z_lines[i][side] = add_straight_line< 3 >(
                        builder, corners[i][side][0], corners[i][side][1], n );
                }
            }
            // Every surface is meshed along two positive axes (so that its
            // cells are cut as the tetrahedra cut them), ordered to give the
            // normal wanted.
            const auto add_face = [&]( const Point3D& origin, const Vector3D& u,
                                      const Vector3D& v,
                                      std::initializer_list< uuid > lines ) {
                const auto surface =
                    add_rectangle_surface< 3 >( builder, origin, u, v, n, n );
                add_boundaries< 3 >( builder, surface, lines );
                return surface;
            };
            std::vector< uuid > x_planes;
            for( index_t i = 0; i <= nb_boxes; i++ )
            {
                // Taking u × v as the normal, plane 0 uses (Z, Y) and gets −X, out of the first
                // cube. Every other plane uses (Y, Z) and gets +X, so a plane between two cubes
                // points into the next one.
                const auto outward_minus_x = i == 0;
                x_planes.push_back( add_face( point3( i, 0, 0 ),
                    outward_minus_x ? Z_AXIS : Y_AXIS,
                    outward_minus_x ? Y_AXIS : Z_AXIS,
                    { y_lines[i][0], y_lines[i][1], z_lines[i][0],
                        z_lines[i][1] } ) );
            }
            for( index_t c = 0; c < nb_boxes; c++ )
            {
                // The side faces use (X, Z) for −Y, (Z, X) for +Y, (Y, X) for −Z and (X, Y) for
                // +Z, so each points out of its cube.
                const auto minus_y =
                    add_face( point3( c, 0, 0 ), X_AXIS, Z_AXIS,
                        { x_lines[c][0][0], x_lines[c][0][1], z_lines[c][0],
                            z_lines[c + 1][0] } );
                const auto plus_y = add_face( point3( c, 1, 0 ), Z_AXIS, X_AXIS,
                    { x_lines[c][1][0], x_lines[c][1][1], z_lines[c][1],
                        z_lines[c + 1][1] } );
                const auto minus_z =
                    add_face( point3( c, 0, 0 ), Y_AXIS, X_AXIS,
                        { x_lines[c][0][0], x_lines[c][1][0], y_lines[c][0],
                            y_lines[c + 1][0] } );
                const auto plus_z = add_face( point3( c, 0, 1 ), X_AXIS, Y_AXIS,
                    { x_lines[c][0][1], x_lines[c][1][1], y_lines[c][1],
                        y_lines[c + 1][1] } );
                // Each block is bounded by its two x planes and its four sides. An inner x plane
                // bounds two blocks, which is what shared_surface looks for.
                const auto block = builder.add_block();
                for( const auto& surface : { x_planes[c], x_planes[c + 1],
                         minus_y, plus_y, minus_z, plus_z } )
                {
                    builder.add_surface_block_boundary_relationship(
                        surface, block );
                }
                if( with_tetrahedra )
                {
                    // cube_tetrahedra( c, n ) fills [c, c + 1] × [0, 1]², this block's cube.
                    builder.update_block_mesh( block, cube_tetrahedra( c, n ) );
                }
            }
        }
        tie_vertices_by_position( model );
        return model;
    }

    // ---------------------------------------------------------------------
    // Squares in the plane (z = 0 in 3D)

    /// The 4 corners and 4 lines of the square [0, 1]^2, going around it
    /// counter-clockwise from (0, 0); horizontal lines have nb_u edges,
    /// vertical ones nb_v.
    template < index_t dimension >
    struct SquareFrame
    {
        std::array< PlacedCorner< dimension >, 4 > corners;
        std::array< uuid, 4 > lines;
    };

    template < index_t dimension >
    SquareFrame< dimension > add_square_frame(
        detail::ModelBuilderBase< dimension >& builder, index_t nb_u,
        index_t nb_v )
    {
        SquareFrame< dimension > frame;
        const std::array< std::array< double, 2 >, 4 > positions{ { { 0., 0. },
            { 1., 0. }, { 1., 1. }, { 0., 1. } } };
        for( index_t c = 0; c < 4; c++ )
        {
            frame.corners[c] = place_corner( builder,
                planar< dimension >( positions[c][0], positions[c][1] ) );
        }
        for( index_t l = 0; l < 4; l++ )
        {
            frame.lines[l] = add_straight_line( builder, frame.corners[l],
                frame.corners[( l + 1 ) % 4], l % 2 == 0 ? nb_u : nb_v );
        }
        return frame;
    }

    template < index_t dimension >
    void add_frame_boundaries( detail::ModelBuilderBase< dimension >& builder,
        const SquareFrame< dimension >& frame, const uuid& surface )
    {
        for( const auto& line : frame.lines )
        {
            builder.add_line_surface_boundary_relationship( line, surface );
        }
    }

    /// One vertex at the centre joined to every vertex of the frame's lines.
    template < index_t dimension >
    uuid add_fan_surface( detail::ModelBuilderBase< dimension >& builder,
        const detail::ModelBase< dimension >& model,
        const SquareFrame< dimension >& frame )
    {
        const auto surface = builder.add_surface();
        auto mesh = builder.surface_mesh_builder( surface );
        std::vector< index_t > border;
        for( const auto& line : frame.lines )
        {
            // Points come from the frame lines' own meshes, in each line's direction, which runs
            // counter-clockwise around the square.
            const auto& curve = model.line( line ).mesh();
            // The last vertex of a side is the first of the next one.
            for( index_t v = 0; v + 1 < curve.nb_vertices(); v++ )
            {
                border.push_back( mesh->create_point( curve.point( v ) ) );
            }
        }
        const auto centre =
            mesh->create_point( planar< dimension >( 0.5, 0.5 ) );
        // Each border edge forms a triangle with the centre, and the modulo joins the last border
        // vertex to the first. With 4 n edges per side and n = 1, the border holds 16 vertices,
        // giving 16 triangles. Since the border goes counter-clockwise around the centre, every
        // triangle turns counter-clockwise.
        for( index_t b = 0; b < border.size(); b++ )
        {
            const std::array< index_t, 3 > triangle{ border[b],
                border[( b + 1 ) % border.size()], centre };
            mesh->create_polygon( triangle );
        }
        mesh->compute_polygon_adjacencies();
        return surface;
    }

    template < typename Model, typename Builder >
    Model make_square(
        SquarePattern pattern, index_t n, std::string_view caller )
    {
        // Section models are built in 2D and BRep models in 3D.
        constexpr index_t dimension = std::is_same_v< Model, BRep > ? 3 : 2;
        check_resolution( n, caller );
        Model model;
        {
            Builder builder{ model };
            if( pattern == SquarePattern::fan )
            {
                // The fan pattern takes 4 n edges per side, and its triangles all meet at the
                // centre vertex.
                const auto frame =
                    add_square_frame< dimension >( builder, 4 * n, 4 * n );
                add_frame_boundaries( builder, frame,
                    add_fan_surface< dimension >( builder, model, frame ) );
            }
            else
            {
                // The thin pattern gives 100 n vertical edges against n horizontal ones, so each
                // cell is 1 / n wide and 1 / (100 n) tall. Other non-fan patterns make n by n
                // square cells.
                const auto nb_v = pattern == SquarePattern::thin ? 100 * n : n;
                const auto frame =
                    add_square_frame< dimension >( builder, n, nb_v );
                add_frame_boundaries( builder, frame,
                    add_rectangle_surface( builder,
                        planar< dimension >( 0., 0. ),
                        planar_vector< dimension >( 1., 0. ),
                        planar_vector< dimension >( 0., 1. ), n, nb_v ) );
            }
        }
        tie_vertices_by_position( model );
        return model;
    }

    // ---------------------------------------------------------------------
    // The circular inclusion

    const Point2D CIRCLE_CENTRE{ { 0.5, 0.5 } };
    constexpr double CIRCLE_RADIUS = 0.25;

    /// Point i of k on the circle, counter-clockwise from (0.75, 0.5).
    Point2D circle_point( index_t i, index_t k )
    {
        if( i == 0 )
        {
            return Point2D{ { 0.75, 0.5 } };
        }
        // The angle is 2 π i / k; for k = 8, i = 2 gives π / 2 and the point (0.5, 0.75).
        const auto angle = 2. * std::numbers::pi * i / k;
        return CIRCLE_CENTRE
               + Point2D{ { std::cos( angle ), std::sin( angle ) } }
                     * CIRCLE_RADIUS;
    }

    /// Point q of 8 n on the border of the unit square, evenly spaced
    /// counter-clockwise from (1, 0.5); the square corners are points n,
    /// 3 n, 5 n and 7 n.
    Point2D square_point( index_t q, index_t n )
    {
        // Each side of length 1 holds 2 n steps of 1 / (2 n).
        const auto step = [n]( index_t count ) {
            return static_cast< double >( count ) / ( 2 * n );
        };
        // The branches go up the right side above y = 0.5, then along the top, the left side, the
        // bottom and the right side below y = 0.5. For n = 1, q = 0 is (1, 0.5), q = 1 is (1, 1),
        // q = 3 is (0, 1), q = 5 is (0, 0) and q = 7 is (1, 0).
        if( q < n )
        {
            return Point2D{ { 1., 0.5 + step( q ) } };
        }
        if( q < 3 * n )
        {
            return Point2D{ { 1. - step( q - n ), 1. } };
        }
        if( q < 5 * n )
        {
            return Point2D{ { 0., 1. - step( q - 3 * n ) } };
        }
        if( q < 7 * n )
        {
            return Point2D{ { step( q - 5 * n ), 0. } };
        }
        // q from 7 n up to 8 n climbs the right side from (1, 0); q = 8 n itself would give (1,
        // 0.5), point 0 again.
        return Point2D{ { 1., step( q - 7 * n ) } };
    }

    /// Layers 0 to nb_layers of k points each, point(i, l) being point i of
    /// layer l, with the triangles between consecutive layers; layers go
    /// outwards and points counter-clockwise, so the triangles turn
    /// counter-clockwise. Returns the vertex of point (i, 0).
    template < index_t dimension, typename PointOf >
    index_t mesh_ring_layers( SurfaceMeshBuilder< dimension >& builder,
        index_t k, index_t nb_layers, const PointOf& point_of )
    {
        // Only the index of the first vertex is kept. The vertex lambda reaches every other one by
        // its offset in creation order.
        index_t first = NO_ID;
        for( index_t l = 0; l <= nb_layers; l++ )
        {
            for( index_t i = 0; i < k; i++ )
            {
                const auto vertex = builder.create_point( point_of( i, l ) );
                if( first == NO_ID )
                {
                    first = vertex;
                }
            }
        }
        const auto vertex = [&]( index_t i, index_t l ) {
            // i % k wraps the end of a layer back to its start and closes the ring; with k = 8,
            // vertex( 8, l ) is vertex( 0, l ).
            return first + ( i % k ) + k * l;
        };
        for( index_t l = 0; l < nb_layers; l++ )
        {
            for( index_t i = 0; i < k; i++ )
            {
                const auto inner = vertex( i, l );
                const auto inner_next = vertex( i + 1, l );
                const auto outer = vertex( i, l + 1 );
                const auto outer_next = vertex( i + 1, l + 1 );
                // Each quad between layers is cut along inner–outer_next into two triangles, both
                // in the turning order of (inner, outer, outer_next).
                const std::array< index_t, 3 > first_half{ inner, outer,
                    outer_next };
                const std::array< index_t, 3 > second_half{ inner, outer_next,
                    inner_next };
                builder.create_polygon( first_half );
                builder.create_polygon( second_half );
            }
        }
        // With nb_layers = 0 a single layer of points is created and no triangle.
        return first;
    }

    /// A disk-like cap: a pole, then rings 1 to nb_rings of k points each
    /// around it (point_of( i, ring ), ring 0 being unused), meshed as
    /// mesh_ring_layers does, with a fan of k triangles around the pole.
    /// Points turning counter-clockwise around the pole's normal make
    /// triangles that turn counter-clockwise too.
    template < index_t dimension, typename PointOf >
    void mesh_polar_cap( SurfaceMeshBuilder< dimension >& builder,
        const Point< dimension >& pole, index_t k, index_t nb_rings,
        const PointOf& point_of )
    {
        // The pole is created before the rings, so the offsets taken by mesh_ring_layers start
        // after it.
        const auto centre = builder.create_point( pole );
        // Layers 0 to nb_rings − 1 of mesh_ring_layers are rings 1 to nb_rings, hence the shift to
        // l + 1.
        const auto first_ring =
            mesh_ring_layers< dimension >( builder, k, nb_rings - 1,
                [&]( index_t i, index_t l ) { return point_of( i, l + 1 ); } );
        for( index_t i = 0; i < k; i++ )
        {
            // The fan joins the pole to points i and i + 1 of ring 1, wrapping with % k.
            const std::array< index_t, 3 > triangle{ centre, first_ring + i,
                first_ring + ( i + 1 ) % k };
            builder.create_polygon( triangle );
        }
        // Done here, once the fan and every ring layer exist, so callers need not.
        builder.compute_polygon_adjacencies();
    }

    uuid first_id( std::string_view caller, std::string_view what,
        const auto& components, const auto& matches )
    {
        // Components are scanned in the model's order, so when several match, the first one wins.
        for( const auto& component : components )
        {
            if( matches( component ) )
            {
                return component.id();
            }
        }
        // Reached only when no component matches; the message names the caller and what was
        // sought.
        throw lumbra_exception( "[", caller, "] No ", what, " in the model" );
    }

    template < typename Model, index_t dimension >
    uuid find_corner_at( const Model& model, const Point< dimension >& point )
    {
        return first_id( "corner_at",
            absl::StrCat( "corner at ", point.string() ), model.corners(),
            [&]( const Corner< dimension >& corner ) {
                const auto& mesh = corner.mesh();
                for( index_t v = 0; v < mesh.nb_vertices(); v++ )
                {
                    // Any vertex of the corner within 1e-9 of the point counts as a match.
                    if( mesh.point( v ).inexact_equal( point, 1e-9 ) )
                    {
                        return true;
                    }
                }
                return false;
            } );
    }

    /// A sphere cut by its equator (the plane through its centre normal to
    /// z): 1 corner at centre + (radius, 0, 0), 1 closed line of
    /// 8 * resolution edges starting and ending at it, and the northern then
    /// the southern hemisphere, each bounded by the equator and meshed in
    /// 2 * resolution rings around its pole vertex, their normals pointing
    /// outwards or inwards. Returns the two hemispheres.
    std::array< uuid, 2 > add_sphere( BRepBuilder& builder,
        const Sphere3D& sphere, index_t resolution, bool outward )
    {
        // k = 8 n points around each ring and 2 n rings from pole to equator; n = 1 gives 8 points
        // and 2 rings.
        const auto n = resolution;
        const auto k = 8 * n;
        const auto nb_rings = 2 * n;
        const auto& centre = sphere.origin();
        const auto radius = sphere.radius();
        // Point i of ring `ring` (from the pole) of the northern (sign 1) or
        // southern (sign -1) hemisphere; the last ring is the equator, point
        // 0 of which is the corner. Rings turn counter-clockwise seen from
        // their pole when the normals point outwards.
        const auto sphere_point = [&]( int sign, index_t i, index_t ring ) {
            // Reverses the turning direction where the hemisphere and the wanted normal disagree.
            // For k = 8, i = 1 maps to 7, and i = 0 stays 0, so point 0 of each ring keeps
            // longitude 0. For the equator, built with sign outward ? 1 : −1, both branches keep
            // i.
            const auto around =
                ( sign > 0 ) == outward ? i % k : ( k - i % k ) % k;
            const auto longitude = 2. * std::numbers::pi * around / k;
            const auto on_unit = [&]() {
                // The equator gets z exactly 0 rather than sign · cos( π / 2 ). That value is not
                // exactly zero in floating point, and it would put the northern and southern
                // copies on opposite sides of the plane.
                if( ring == nb_rings )
                {
                    return Vector3D{ { std::cos( longitude ),
                        std::sin( longitude ), 0. } };
                }
                const auto colatitude =
                    0.5 * std::numbers::pi * ring / nb_rings;
                return Vector3D{ { std::sin( colatitude )
                                       * std::cos( longitude ),
                    std::sin( colatitude ) * std::sin( longitude ),
                    sign * std::cos( colatitude ) } };
            }();
            return centre + on_unit * radius;
        };
        std::vector< Point3D > equator;
        for( index_t i = 0; i < k; i++ )
        {
            // The line therefore always runs counter-clockwise seen from +z, whether the normals
            // point outwards or inwards.
            equator.push_back( sphere_point( outward ? 1 : -1, i, nb_rings ) );
        }
        // The corner sits at equator point 0, centre + (radius, 0, 0), and the closed line starts
        // and ends there.
        const auto corner = add_corner( builder, equator.front() );
        const auto line = add_polyline< 3 >( builder, equator, true );
        builder.add_corner_line_boundary_relationship( corner, line );
        std::array< uuid, 2 > hemispheres;
        for( const int sign : { 1, -1 } )
        {
            const auto hemisphere = builder.add_surface();
            auto mesh = builder.surface_mesh_builder( hemisphere );
            // The pole is the centre moved by ± radius along z, matching ring 0 of sphere_point.
            mesh_polar_cap< 3 >( *mesh,
                centre + Vector3D{ { 0., 0., sign * radius } }, k, nb_rings,
                [&]( index_t i, index_t ring ) {
                    return sphere_point( sign, i, ring );
                } );
            builder.add_line_surface_boundary_relationship( line, hemisphere );
            // Slot 0 holds the northern hemisphere and slot 1 the southern one.
            hemispheres[sign > 0 ? 0 : 1] = hemisphere;
        }
        return hemispheres;
    }
} // namespace

namespace morvel::test
{
    BRep make_cube_brep( index_t resolution, bool with_tetrahedra )
    {
        return make_box_row( 1, resolution, with_tetrahedra, "make_cube_brep" );
    }

    BRep make_two_blocks_brep( index_t resolution, bool with_tetrahedra )
    {
        return make_box_row(
            2, resolution, with_tetrahedra, "make_two_blocks_brep" );
    }

    BRep make_cube_row_brep( index_t nb_cubes, index_t resolution )
    {
        // Zero cubes would leave one x plane and no block, so such a row is refused.
        if( nb_cubes == 0 )
        {
            throw lumbra_exception(
                "[make_cube_row_brep] A row needs at least one cube" );
        }
        return make_box_row(
            nb_cubes, resolution, false, "make_cube_row_brep" );
    }

    uuid shared_surface( const BRep& model )
    {
        return first_id( "shared_surface", "surface between two blocks",
            model.surfaces(), [&]( const Surface3D& surface ) {
                // Finds a surface bounding two blocks, such as the inner x plane of
                // make_two_blocks_brep.
                return model.incidences( surface ).size() == 2;
            } );
    }

    BRep make_internal_line_brep( index_t resolution )
    {
        check_resolution( resolution, "make_internal_line_brep" );
        // 4 cells per resolution step put x and y = 0.25, 0.5 and 0.75 on grid nodes; resolution 1
        // gives a spacing of 0.25.
        const auto nb_cells = 4 * resolution;
        BRep model;
        {
            BRepBuilder builder{ model };
            const auto frame =
                add_square_frame< 3 >( builder, nb_cells, nb_cells );
            const auto surface = add_rectangle_surface< 3 >( builder,
                planar< 3 >( 0., 0. ), planar_vector< 3 >( 1., 0. ),
                planar_vector< 3 >( 0., 1. ), nb_cells, nb_cells );
            add_frame_boundaries( builder, frame, surface );
            const auto start =
                place_corner( builder, planar< 3 >( 0.25, 0.5 ) );
            const auto end = place_corner( builder, planar< 3 >( 0.75, 0.5 ) );
            // The line spans 0.5 with nb_cells / 2 edges, the surface's own spacing; resolution 1
            // gives 2 edges of 0.25.
            const auto line =
                add_straight_line( builder, start, end, nb_cells / 2 );
            // The line lies inside the surface rather than on its border, which internal_line
            // finds through embedding_surfaces.
            builder.add_line_surface_internal_relationship( line, surface );
            // (0.5, 0.25) is also a grid node; this corner bounds no line and only lies inside the
            // surface.
            const auto corner = add_corner( builder, planar< 3 >( 0.5, 0.25 ) );
            builder.add_corner_surface_internal_relationship( corner, surface );
        }
        tie_vertices_by_position( model );
        return model;
    }

    uuid internal_line( const BRep& model )
    {
        return first_id( "internal_line", "line inside a surface",
            model.lines(), [&]( const Line3D& line ) {
                return !model.embedding_surfaces( line ).empty();
            } );
    }

    uuid internal_corner( const BRep& model )
    {
        return first_id( "internal_corner", "corner inside a surface",
            model.corners(), [&]( const Corner3D& corner ) {
                return !model.embedding_surfaces( corner ).empty();
            } );
    }

    Section make_split_square_section( index_t resolution )
    {
        check_resolution( resolution, "make_split_square_section" );
        // The lines and both half surfaces use these edge counts for lengths 1 and 0.5, so their
        // vertices line up.
        const auto nb_u = nb_segments( 1., resolution );
        const auto nb_v = nb_segments( 0.5, resolution );
        Section model;
        {
            SectionBuilder builder{ model };
            const auto corner = [&]( double x, double y ) {
                return place_corner( builder, planar< 2 >( x, y ) );
            };
            const auto lower_left = corner( 0., 0. );
            const auto lower_right = corner( 1., 0. );
            const auto middle_right = corner( 1., 0.5 );
            const auto upper_right = corner( 1., 1. );
            const auto upper_left = corner( 0., 1. );
            const auto middle_left = corner( 0., 0.5 );
            const auto line = [&]( const PlacedCorner< 2 >& from,
                                  const PlacedCorner< 2 >& to, index_t nb ) {
                return add_straight_line( builder, from, to, nb );
            };
            const auto bottom = line( lower_left, lower_right, nb_u );
            const auto right_low = line( lower_right, middle_right, nb_v );
            const auto right_up = line( middle_right, upper_right, nb_v );
            const auto top = line( upper_right, upper_left, nb_u );
            const auto left_up = line( upper_left, middle_left, nb_v );
            const auto left_low = line( middle_left, lower_left, nb_v );
            // The middle line bounds both halves, which makes it the line shared_line finds.
            const auto middle = line( middle_left, middle_right, nb_u );
            // Builds a 1 by 0.5 rectangle starting at height y0.
            const auto half = [&]( double y0 ) {
                return add_rectangle_surface( builder, planar< 2 >( 0., y0 ),
                    planar_vector< 2 >( 1., 0. ), planar_vector< 2 >( 0., 0.5 ),
                    nb_u, nb_v );
            };
            add_boundaries(
                builder, half( 0. ), { bottom, right_low, middle, left_low } );
            add_boundaries(
                builder, half( 0.5 ), { middle, right_up, top, left_up } );
        }
        tie_vertices_by_position( model );
        return model;
    }

    Section make_circle_inclusion_section( index_t resolution )
    {
        check_resolution( resolution, "make_circle_inclusion_section" );
        const auto n = resolution;
        const auto k = 8 * n;
        Section model;
        {
            SectionBuilder builder{ model };
            // Square corners and sides, counter-clockwise from (1, 0).
            std::array< PlacedCorner< 2 >, 4 > square_corners;
            // Square points 7 n, n, 3 n and 5 n are the corners (1, 0), (1, 1), (0, 1) and (0, 0).
            const std::array< index_t, 4 > corner_points{ 7 * n, n, 3 * n,
                5 * n };
            for( index_t c = 0; c < 4; c++ )
            {
                square_corners[c] = place_corner(
                    builder, square_point( corner_points[c], n ) );
            }
            std::vector< uuid > sides;
            for( index_t s = 0; s < 4; s++ )
            {
                std::vector< Point2D > points;
                // Each side holds 2 n + 1 points from its corner onwards. The % k lets the right
                // side run from 7 n past 0 to n; for n = 1 that is (1, 0), (1, 0.5), (1, 1).
                for( index_t q = 0; q <= 2 * n; q++ )
                {
                    points.push_back(
                        square_point( ( corner_points[s] + q ) % k, n ) );
                }
                const auto side = add_polyline< 2 >( builder, points );
                builder.add_corner_line_boundary_relationship(
                    square_corners[s].id, side );
                builder.add_corner_line_boundary_relationship(
                    square_corners[( s + 1 ) % 4].id, side );
                sides.push_back( side );
            }
            std::vector< Point2D > circle;
            for( index_t i = 0; i < k; i++ )
            {
                circle.push_back( circle_point( i, k ) );
            }
            // The circle's corner sits at point 0, (0.75, 0.5), and the closed line starts and
            // ends there.
            const auto circle_corner = add_corner( builder, circle.front() );
            const auto circle_line = add_polyline< 2 >( builder, circle, true );
            builder.add_corner_line_boundary_relationship(
                circle_corner, circle_line );

            const auto disk = builder.add_surface();
            {
                auto mesh = builder.surface_mesh_builder( disk );
                // n rings go out from the centre vertex to the circle.
                const auto nb_rings = n;
                const auto centre = mesh->create_point( CIRCLE_CENTRE );
                const auto first_ring = mesh_ring_layers(
                    *mesh, k, nb_rings - 1, [&]( index_t i, index_t l ) {
                        const auto ring = l + 1;
                        // The last ring reuses the circle's own points, so the disk border matches
                        // the line. Inner rings are the circle scaled toward the centre by ring /
                        // n.
                        if( ring == nb_rings )
                        {
                            return circle[i];
                        }
                        return CIRCLE_CENTRE
                               + ( circle[i] - CIRCLE_CENTRE )
                                     * ( static_cast< double >( ring )
                                         / nb_rings );
                    } );
                // A fan of k triangles joins the centre to ring 1, as mesh_polar_cap does.
                for( index_t i = 0; i < k; i++ )
                {
                    const std::array< index_t, 3 > triangle{ centre,
                        first_ring + i, first_ring + ( i + 1 ) % k };
                    mesh->create_polygon( triangle );
                }
                mesh->compute_polygon_adjacencies();
            }
            builder.add_line_surface_boundary_relationship( circle_line, disk );

            const auto outside = builder.add_surface();
            {
                auto mesh = builder.surface_mesh_builder( outside );
                const auto nb_layers = n;
                // Layer 0 is the circle and layer n the square border, with the layers between
                // interpolated point by point. Both start at angle 0, at (0.75, 0.5) and (1, 0.5),
                // and both take k = 8 n points counter-clockwise, so each point i is paired with
                // the one at the same angle step.
                mesh_ring_layers(
                    *mesh, k, nb_layers, [&]( index_t i, index_t l ) {
                        if( l == 0 )
                        {
                            return circle[i];
                        }
                        const auto outer = square_point( i, n );
                        if( l == nb_layers )
                        {
                            return outer;
                        }
                        return circle[i]
                               + ( outer - circle[i] )
                                     * ( static_cast< double >( l )
                                         / nb_layers );
                    } );
                mesh->compute_polygon_adjacencies();
            }
            // The four sides bound only the outside surface.
            for( const auto& side : sides )
            {
                builder.add_line_surface_boundary_relationship( side, outside );
            }
            // The circle line bounds both the disk and the outside, so it is the only line here
            // with two incidences.
            builder.add_line_surface_boundary_relationship(
                circle_line, outside );
        }
        tie_vertices_by_position( model );
        return model;
    }

    uuid shared_line( const Section& model )
    {
        return first_id( "shared_line", "line between two surfaces",
            model.lines(), [&]( const Line2D& line ) {
                return model.incidences( line ).size() == 2;
            } );
    }

    BRep make_square_brep( SquarePattern pattern, index_t resolution )
    {
        return make_square< BRep, BRepBuilder >(
            pattern, resolution, "make_square_brep" );
    }

    Section make_square_section( SquarePattern pattern, index_t resolution )
    {
        return make_square< Section, SectionBuilder >(
            pattern, resolution, "make_square_section" );
    }

    BRep make_cylinder_brep( index_t resolution )
    {
        check_resolution( resolution, "make_cylinder_brep" );
        const auto n = resolution;
        const auto k = 8 * n;
        const auto nb_layers = 2 * n;
        // The circles have radius 0.5 around the z axis.
        constexpr double radius = 0.5;
        // Point i of the circle at height z, counter-clockwise seen from
        // +z; point 0 (angle 0) is the corner of that circle.
        const auto circle_point = [k]( index_t i, double z ) {
            // i % k lets i = k wrap back to point 0, the corner.
            const auto angle = 2. * std::numbers::pi * ( i % k ) / k;
            return point3(
                radius * std::cos( angle ), radius * std::sin( angle ), z );
        };
        BRep model;
        {
            BRepBuilder builder{ model };
            std::array< uuid, 2 > circles;
            // Circles sit at z = 0 and z = 1, each closed, with its corner at angle 0.
            for( const index_t c : { 0, 1 } )
            {
                std::vector< Point3D > points;
                for( index_t i = 0; i < k; i++ )
                {
                    points.push_back( circle_point( i, c ) );
                }
                const auto corner = add_corner( builder, points.front() );
                circles[c] = add_polyline< 3 >( builder, points, true );
                builder.add_corner_line_boundary_relationship(
                    corner, circles[c] );
            }
            // Cells turn from the angle to +z: the normals point outwards.
            const auto side = builder.add_surface();
            {
                auto mesh = builder.surface_mesh_builder( side );
                std::vector< index_t > vertices;
                // 2 n + 1 layers of k points from z = 0 to z = 1. Their indices are kept in
                // `vertices` rather than worked out by offset.
                for( index_t j = 0; j <= nb_layers; j++ )
                {
                    for( index_t i = 0; i < k; i++ )
                    {
                        vertices.push_back( mesh->create_point( circle_point(
                            i, static_cast< double >( j ) / nb_layers ) ) );
                    }
                }
                const auto vertex = [&]( index_t i, index_t j ) {
                    return vertices[i % k + k * j];
                };
                for( index_t j = 0; j < nb_layers; j++ )
                {
                    for( index_t i = 0; i < k; i++ )
                    {
                        // The triangles turn from increasing angle toward increasing z, so by the
                        // right-hand rule their normal is the outward radial direction.
                        const std::array< index_t, 3 > lower{ vertex( i, j ),
                            vertex( i + 1, j ), vertex( i + 1, j + 1 ) };
                        const std::array< index_t, 3 > upper{ vertex( i, j ),
                            vertex( i + 1, j + 1 ), vertex( i, j + 1 ) };
                        mesh->create_polygon( lower );
                        mesh->create_polygon( upper );
                    }
                }
                mesh->compute_polygon_adjacencies();
            }
            // The bottom cap takes the circle clockwise seen from +z, so
            // that its normal points down, out of the cylinder.
            std::array< uuid, 2 > caps;
            for( const index_t c : { 0, 1 } )
            {
                caps[c] = builder.add_surface();
                auto mesh = builder.surface_mesh_builder( caps[c] );
                const auto z = static_cast< double >( c );
                // Each cap has n rings. The bottom cap reverses the angles with (k − i) % k, which
                // keeps point 0 at angle 0, on the corner.
                mesh_polar_cap< 3 >( *mesh, point3( 0, 0, z ), k, n,
                    [&]( index_t i, index_t ring ) {
                        const auto around = c == 0 ? ( k - i ) % k : i;
                        const auto on_circle = circle_point( around, z );
                        // The outer ring lies exactly on the circle's points; inner rings scale x
                        // and y by ring / n.
                        if( ring == n )
                        {
                            return on_circle;
                        }
                        const auto scale = static_cast< double >( ring ) / n;
                        return point3( on_circle.value( 0 ) * scale,
                            on_circle.value( 1 ) * scale, z );
                    } );
            }
            // The side is bounded by both circles, and each cap by its own circle.
            add_boundaries< 3 >( builder, side, { circles[0], circles[1] } );
            add_boundaries< 3 >( builder, caps[0], { circles[0] } );
            add_boundaries< 3 >( builder, caps[1], { circles[1] } );
            const auto block = builder.add_block();
            for( const auto& surface : { side, caps[0], caps[1] } )
            {
                builder.add_surface_block_boundary_relationship(
                    surface, block );
            }
        }
        tie_vertices_by_position( model );
        return model;
    }

    BRep make_hemispheres_brep( index_t resolution )
    {
        check_resolution( resolution, "make_hemispheres_brep" );
        BRep model;
        {
            BRepBuilder builder{ model };
            const auto block = builder.add_block();
            // A unit sphere at the origin with outward normals; both hemispheres bound one block
            // that fills it.
            for( const auto& hemisphere : add_sphere( builder,
                     Sphere3D{ point3( 0, 0, 0 ), 1. }, resolution, true ) )
            {
                builder.add_surface_block_boundary_relationship(
                    hemisphere, block );
            }
        }
        tie_vertices_by_position( model );
        return model;
    }

    BRep make_cube_with_spheres_brep( index_t resolution,
        std::span< const Sphere3D > spheres, SphereInside inside )
    {
        auto model =
            make_box_row( 1, resolution, false, "make_cube_with_spheres_brep" );
        {
            BRepBuilder builder{ model };
            // make_box_row( 1, … ) creates a single block, so the first block is the cube.
            const auto cube = model.blocks().begin()->id();
            for( const auto& sphere : spheres )
            {
                // Pointing into the ball: out of the cube's block, which
                // comes first.
                const auto hemispheres =
                    add_sphere( builder, sphere, resolution, false );
                // With SphereInside::block each ball gets a block of its own, also bounded by its
                // hemispheres. Otherwise the hemispheres bound only the cube's block.
                const auto ball =
                    inside == SphereInside::block
                        ? std::optional< uuid >{ builder.add_block() }
                        : std::nullopt;
                for( const auto& hemisphere : hemispheres )
                {
                    builder.add_surface_block_boundary_relationship(
                        hemisphere, cube );
                    if( ball )
                    {
                        builder.add_surface_block_boundary_relationship(
                            hemisphere, *ball );
                    }
                }
            }
        }
        tie_vertices_by_position( model );
        return model;
    }

    uuid corner_at( const BRep& model, const Point3D& point )
    {
        // Both overloads share find_corner_at, so a corner matches when any of its vertices is
        // within 1e-9 of the point.
        return find_corner_at( model, point );
    }

    uuid corner_at( const Section& model, const Point2D& point )
    {
        return find_corner_at( model, point );
    }
} // namespace morvel::test
