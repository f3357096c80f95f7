/*
 * Builds closed test surfaces as plain point and triangle lists and turns them into models whose
 * one surface carries internal lines and corners. octahedron_mesh, UVSphere and torus_mesh each
 * fill a MeshTriangles, with add_cell splitting a four-point cell into two triangles oriented by a
 * flag. add_surface_with_lines adds the surface, one polyline per MeshLine and one corner per mesh
 * point to a BRepBuilder. make_closed_surface_brep and the seamed-sphere makers wrap it, add
 * blocks, and tie vertices by position once the builder is done. The UVSphere numbering, with
 * poles at 0 and 1 and circles after them, is what point, meridian and circle rely on to name
 * seams.
 */
#include <support/closed_surface_fixtures.hpp>

#include <cmath>
#include <numbers>
#include <utility>

#include <absl/container/flat_hash_map.h>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/geometry/vector.hpp>
#include <lumbra/mesh/surface_mesh_builder.hpp>

#include <support/model_building.hpp>

namespace
{
    using namespace morvel;
    using namespace morvel::test;

    /// Two triangles over the cell (a, b, c, d), counter-clockwise in this
    /// order seen from outside, or clockwise when not `outward`.
    void add_cell( MeshTriangles& mesh, const std::array< index_t, 4 >& cell,
        bool outward )
    {
        // Swapping the last two indices reverses the turning direction, so one flag flips both
        // triangles of the cell.
        const auto add = [&]( index_t a, index_t b, index_t c ) {
            mesh.triangles.push_back(
                outward ? std::array{ a, b, c } : std::array{ a, c, b } );
        };
        // Both triangles share the diagonal from cell[0] to cell[2]; a cell with two equal points,
        // as at a pole, would give a degenerate triangle here.
        add( cell[0], cell[1], cell[2] );
        add( cell[0], cell[2], cell[3] );
    }
} // namespace

namespace morvel::test
{
    MeshTriangles octahedron_mesh()
    {
        MeshTriangles mesh;
        mesh.points = { Point3D{ { 0., 0., -1. } }, Point3D{ { 0., 0., 1. } },
            Point3D{ { 1., 0., 0. } }, Point3D{ { 0., 1., 0. } },
            Point3D{ { -1., 0., 0. } }, Point3D{ { 0., -1., 0. } } };
        // Points 2 to 5 go round the equator; for i = 3, next wraps back to point 2, closing the
        // ring.
        for( index_t i = 0; i < 4; i++ )
        {
            const auto here = 2 + i;
            const auto next = 2 + ( i + 1 ) % 4;
            // From the north pole, (0, 0, 1), (1, 0, 0), (0, 1, 0) has normal (1, 1, 1), outward;
            // the southern triangle swaps here and next so it faces down and out too.
            mesh.triangles.push_back( { 1, here, next } );
            mesh.triangles.push_back( { 0, next, here } );
        }
        return mesh;
    }

    UVSphere::UVSphere( const Sphere3D& sphere, index_t nb_longitudes,
        index_t nb_bands, bool outward )
        : nb_longitudes_( nb_longitudes ), nb_bands_( nb_bands )
    {
        // With fewer bands no circle would be created between the poles, and fewer longitudes
        // would give a flat ring.
        if( nb_longitudes < 3 || nb_bands < 2 )
        {
            throw lumbra_exception( "[UVSphere] A sphere needs at least 3 "
                                    "longitudes and 2 bands" );
        }
        const auto& centre = sphere.origin();
        const auto radius = sphere.radius();
        const auto at = [&]( double polar, double azimuth ) {
            return centre
                   + Vector3D{ { std::sin( polar ) * std::cos( azimuth ),
                         std::sin( polar ) * std::sin( azimuth ),
                         std::cos( polar ) } }
                         * radius;
        };
        // The poles come first, as points 0 (south) and 1 (north), which is what UVSphere::point
        // returns for circles 0 and nb_bands.
        mesh_.points.push_back( centre + Vector3D{ { 0., 0., -radius } } );
        mesh_.points.push_back( centre + Vector3D{ { 0., 0., radius } } );
        for( index_t r = 1; r < nb_bands; r++ )
        {
            // Circle r lies at polar angle pi (1 - r / nb_bands), so r = 1 is nearest the south
            // pole; with 4 bands, circles 1 to 3 lie at 3 pi / 4, pi / 2 and pi / 4.
            const auto polar = std::numbers::pi * ( 1. - 1. * r / nb_bands );
            for( index_t i = 0; i < nb_longitudes; i++ )
            {
                mesh_.points.push_back(
                    at( polar, 2. * std::numbers::pi * i / nb_longitudes ) );
            }
        }
        // Band r lies between circles r and r + 1; at r = 0 both lower cell points are the south
        // pole, and at r = nb_bands - 1 both upper ones are the north pole, so those bands get one
        // triangle per cell. With 2 bands only these two cases run.
        for( index_t r = 0; r < nb_bands; r++ )
        {
            for( index_t i = 0; i < nb_longitudes; i++ )
            {
                // Eastwards then northwards: counter-clockwise from outside.
                const std::array< index_t, 4 > cell{ point( r, i ),
                    point( r, i + 1 ), point( r + 1, i + 1 ),
                    point( r + 1, i ) };
                if( r == 0 )
                {
                    // Leaves out cell[1], which equals cell[0] here, giving a fan round the south
                    // pole.
                    mesh_.triangles.push_back(
                        outward ? std::array{ cell[0], cell[2], cell[3] }
                                : std::array{ cell[0], cell[3], cell[2] } );
                }
                else if( r + 1 == nb_bands )
                {
                    // Leaves out cell[3], which equals cell[2], the north pole.
                    mesh_.triangles.push_back(
                        outward ? std::array{ cell[0], cell[1], cell[2] }
                                : std::array{ cell[0], cell[2], cell[1] } );
                }
                else
                {
                    add_cell( mesh_, cell, outward );
                }
            }
        }
    }

    index_t UVSphere::point( index_t circle, index_t i ) const
    {
        // Circle 0 and every circle from nb_bands up stand for a pole, whatever i.
        if( circle == 0 )
        {
            return 0;
        }
        if( circle >= nb_bands_ )
        {
            return 1;
        }
        // i wraps, so the last longitude's cell reaches back to longitude 0: with 8 longitudes,
        // point(2, 8) = 2 + 8 + 0 = 10, the same as point(2, 0).
        return 2 + ( circle - 1 ) * nb_longitudes_ + i % nb_longitudes_;
    }

    std::vector< index_t > UVSphere::meridian(
        index_t i, index_t from, index_t to ) const
    {
        std::vector< index_t > points;
        // A signed counter lets the walk step down to 0 without unsigned wrap-around; it stops on
        // reaching `to`, so both ends are kept and from == to gives one point. With 4 bands,
        // meridian(0, 4, 0) gives 1, point(3, 0), point(2, 0), point(1, 0), 0.
        const auto step = from <= to ? 1 : -1;
        for( auto r = static_cast< long >( from );; r += step )
        {
            points.push_back( point( static_cast< index_t >( r ), i ) );
            if( r == static_cast< long >( to ) )
            {
                return points;
            }
        }
    }

    std::vector< index_t > UVSphere::circle( index_t r ) const
    {
        std::vector< index_t > points;
        // For r = 0 or r >= nb_bands every entry is the same pole index.
        for( index_t i = 0; i < nb_longitudes_; i++ )
        {
            points.push_back( point( r, i ) );
        }
        return points;
    }

    MeshTriangles torus_mesh(
        double major, double minor, index_t nb_around, index_t nb_tube )
    {
        MeshTriangles mesh;
        for( index_t j = 0; j < nb_tube; j++ )
        {
            const auto tube = 2. * std::numbers::pi * j / nb_tube;
            for( index_t i = 0; i < nb_around; i++ )
            {
                const auto around = 2. * std::numbers::pi * i / nb_around;
                // Distance from the z axis: at j = 0 the tube angle is 0, so those points lie at
                // major + minor, on the outer equator.
                const auto distance = major + minor * std::cos( tube );
                mesh.points.push_back( Point3D{ { distance * std::cos( around ),
                    distance * std::sin( around ),
                    minor * std::sin( tube ) } } );
            }
        }
        const auto point = [&]( index_t i, index_t j ) {
            // Both indices wrap, so the last cell in each direction reuses column or row 0; the
            // torus closes with no poles and every cell is a full quad.
            return i % nb_around + nb_around * ( j % nb_tube );
        };
        for( index_t j = 0; j < nb_tube; j++ )
        {
            for( index_t i = 0; i < nb_around; i++ )
            {
                // Around z, then up the outer side: counter-clockwise from
                // outside.
                add_cell( mesh,
                    { point( i, j ), point( i + 1, j ), point( i + 1, j + 1 ),
                        point( i, j + 1 ) },
                    true );
            }
        }
        return mesh;
    }

    uuid add_surface_with_lines( BRepBuilder& builder,
        const MeshTriangles& mesh, std::span< const MeshLine > lines,
        std::span< const index_t > corner_points )
    {
        const auto surface =
            add_triangle_surface< 3 >( builder, mesh.points, mesh.triangles );
        // One corner per mesh point, shared by the lines ending there.
        absl::flat_hash_map< index_t, uuid > corners;
        const auto corner_at = [&]( index_t point ) {
            // Corners are made lazily: try_emplace adds an entry only for a new point, and only
            // then is a corner created, so a point that ends several lines gets a single corner.
            const auto [found, inserted] = corners.try_emplace( point );
            if( inserted )
            {
                found->second = add_corner( builder, mesh.points.at( point ) );
            }
            return found->second;
        };
        for( const auto& line : lines )
        {
            std::vector< Point3D > points;
            for( const auto point : line.points )
            {
                // at throws std::out_of_range on an index past the mesh points rather than reading
                // beyond them.
                points.push_back( mesh.points.at( point ) );
            }
            const auto id = add_polyline< 3 >( builder, points, line.closed );
            // Every line is internal to the surface, whether or not corners bound it.
            builder.add_line_surface_internal_relationship( id, surface );
            if( !line.corners )
            {
                continue;
            }
            builder.add_corner_line_boundary_relationship(
                corner_at( line.points.front() ), id );
            // A closed line starts and ends at its first point, so it gets only that corner; an
            // open line gets one at each end.
            if( !line.closed )
            {
                builder.add_corner_line_boundary_relationship(
                    corner_at( line.points.back() ), id );
            }
        }
        // A point that also ends a line reuses that corner, which then both bounds the line and
        // lies inside the surface.
        for( const auto point : corner_points )
        {
            builder.add_corner_surface_internal_relationship(
                corner_at( point ), surface );
        }
        return surface;
    }

    BRep make_closed_surface_brep( const MeshTriangles& mesh,
        std::span< const MeshLine > lines,
        std::span< const index_t > corner_points, bool block )
    {
        BRep model;
        {
            // The builder lives in this inner scope, so every component and relation is added
            // before tie_vertices_by_position runs.
            BRepBuilder builder{ model };
            const auto surface =
                add_surface_with_lines( builder, mesh, lines, corner_points );
            if( block )
            {
                // The new block is bounded by this closed surface alone.
                builder.add_surface_block_boundary_relationship(
                    surface, builder.add_block() );
            }
        }
        tie_vertices_by_position( model );
        return model;
    }

    BRep make_seamed_sphere_brep( index_t resolution )
    {
        // With 0, the sphere would get 0 longitudes and bands, which UVSphere rejects too; this
        // check reports it under this function's name.
        if( resolution == 0 )
        {
            throw lumbra_exception( "[make_seamed_sphere_brep] The resolution "
                                    "must be at least 1" );
        }
        // Resolution 1 gives 8 longitudes and 4 bands, so meridian(0, 0, 4) runs from the south
        // pole through 3 circle points to the north pole: 5 points and 4 edges, open, so corners
        // bound both poles.
        const UVSphere sphere{ Sphere3D{ Point3D{ { 0., 0., 0. } }, 1. },
            8 * resolution, 4 * resolution, true };
        const std::array< MeshLine, 1 > seam{ MeshLine{
            sphere.meridian( 0, 0, 4 * resolution ) } };
        return make_closed_surface_brep( sphere.mesh(), seam, {}, true );
    }

    BRep make_cube_with_seamed_sphere_brep(
        index_t resolution, SphereInside inside )
    {
        constexpr double RADIUS = 0.25;
        auto model = make_cube_brep( resolution, false );
        {
            BRepBuilder builder{ model };
            // With outward false, the triangles turn so their normals point into the ball of
            // radius 0.25 centred at (0.5, 0.5, 0.5).
            const UVSphere sphere{ Sphere3D{
                                       Point3D{ { 0.5, 0.5, 0.5 } }, RADIUS },
                8 * resolution, 4 * resolution, false };
            const std::array< MeshLine, 1 > seam{ MeshLine{
                sphere.meridian( 0, 0, 4 * resolution ) } };
            const auto surface =
                add_surface_with_lines( builder, sphere.mesh(), seam, {} );
            // The first block is read before the sphere's own block can be added, so it is the one
            // already in the cube model.
            const auto cube = model.blocks().begin()->id();
            builder.add_surface_block_boundary_relationship( surface, cube );
            // Otherwise the ball inside the sphere has no block, and the sphere bounds only the
            // cube's block.
            if( inside == SphereInside::block )
            {
                builder.add_surface_block_boundary_relationship(
                    surface, builder.add_block() );
            }
        }
        // Ties by position over the whole model, cube and sphere alike, once the sphere's
        // components are in.
        tie_vertices_by_position( model );
        return model;
    }
} // namespace morvel::test
