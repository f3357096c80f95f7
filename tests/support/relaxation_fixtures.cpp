/*
 * Builds small test models for surface relaxation and measures how good their triangulations are.
 * The sphere cap is laid out as rings of points on the unit sphere, zipped into triangles between
 * consecutive rings and bounded by one closed line at a single corner. Models built from a
 * triangle list share one template, which can optionally turn every border edge into a one-edge
 * line. Both builders tie vertices by position last, and jitter_free_vertices relies on that tying
 * to recognise corner and line vertices and leave them fixed. The figures scan every active
 * triangle of every surface for its smallest angle and for the share of edges that fit the metric
 * band.
 */
#include <support/relaxation_fixtures.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include <absl/container/flat_hash_map.h>

#include <lumbra/basic/component_mesh_vertex.hpp>
#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/geometry/distance.hpp>
#include <lumbra/model/brep_builder.hpp>
#include <lumbra/model/section_builder.hpp>

#include <support/model_building.hpp>

namespace
{
    using namespace morvel;
    using namespace morvel::test;

    // Polar angle of the cap's base, measured from the +z axis: 60 degrees.
    constexpr double CAP_ANGLE = std::numbers::pi / 3.;

    // Unit-sphere point at a polar angle from +z and an azimuth from +x; polar 0 gives the pole
    // (0, 0, 1) whatever the azimuth.
    Point3D sphere_point( double polar, double azimuth )
    {
        return Point3D{ { std::sin( polar ) * std::cos( azimuth ),
            std::sin( polar ) * std::sin( azimuth ), std::cos( polar ) } };
    }

    /// A value in [-1, 1] from the seed and two integers (splitmix64).
    double noise( unsigned seed, index_t a, index_t b )
    {
        // The seed and both integers are packed into one 64-bit key by shifts and xor before
        // mixing.
        std::uint64_t x = ( static_cast< std::uint64_t >( seed ) << 40 )
                          ^ ( static_cast< std::uint64_t >( a ) << 8 ) ^ b;
        x += 0x9e3779b97f4a7c15ULL;
        x = ( x ^ ( x >> 30 ) ) * 0xbf58476d1ce4e5b9ULL;
        x = ( x ^ ( x >> 27 ) ) * 0x94d049bb133111ebULL;
        x ^= x >> 31;
        // The top 53 bits, x >> 11, lie in [0, 2^53); dividing by 2^52 gives [0, 2), and
        // subtracting 1 gives [-1, 1).
        return static_cast< double >( x >> 11 )
                   / static_cast< double >( 1ULL << 52 )
               - 1.;
    }

    template < typename Model, typename Builder, index_t dimension >
    Model triangles_model( std::span< const Point< dimension > > points,
        std::span< const std::array< index_t, 3 > > triangles,
        bool border_lines )
    {
        Model model;
        {
            Builder builder{ model };
            const auto surface =
                add_triangle_surface< dimension >( builder, points, triangles );
            // Each border edge is found once, because it has no neighbouring polygon, and it
            // becomes its own two-point line.
            if( border_lines )
            {
                const auto& surface_mesh = model.surface( surface ).mesh();
                absl::flat_hash_map< index_t, uuid > corners;
                // Creates at most one corner per surface vertex, so the two border lines that end
                // at the same vertex share that corner.
                const auto corner_of = [&]( index_t vertex ) {
                    const auto found = corners.find( vertex );
                    if( found != corners.end() )
                    {
                        return found->second;
                    }
                    const auto id =
                        add_corner( builder, surface_mesh.point( vertex ) );
                    corners.emplace( vertex, id );
                    return id;
                };
                for( index_t p = 0; p < surface_mesh.nb_polygons(); p++ )
                {
                    for( local_index_t e = 0; e < 3; e++ )
                    {
                        const PolygonEdge edge{ p, e };
                        if( !surface_mesh.is_edge_on_border( edge ) )
                        {
                            continue;
                        }
                        const auto v0 =
                            surface_mesh.polygon_edge_vertex( edge, 0 );
                        const auto v1 =
                            surface_mesh.polygon_edge_vertex( edge, 1 );
                        const std::array< Point< dimension >, 2 > ends{
                            surface_mesh.point( v0 ), surface_mesh.point( v1 )
                        };
                        const auto line = add_polyline< dimension >( builder,
                            std::span< const Point< dimension > >{ ends } );
                        builder.add_corner_line_boundary_relationship(
                            corner_of( v0 ), line );
                        builder.add_corner_line_boundary_relationship(
                            corner_of( v1 ), line );
                        builder.add_line_surface_boundary_relationship(
                            line, surface );
                    }
                }
            }
        }
        // Gives surface, line and corner vertices at the same position one unique vertex each.
        tie_vertices_by_position( model );
        return model;
    }

    template < typename Model, index_t dimension >
    TriangulationFigures figures(
        const Model& model, const Metric< dimension >& metric )
    {
        TriangulationFigures result;
        // Starts at the largest possible value so that any triangle lowers it; a model with no
        // active triangle reports 180.
        result.min_angle = 180.;
        index_t nb_edges{ 0 };
        index_t in_band{ 0 };
        for( const auto& surface : model.surfaces() )
        {
            const auto& mesh = surface.mesh();
            for( index_t p = 0; p < mesh.nb_polygons(); p++ )
            {
                if( !mesh.is_polygon_active( p ) )
                {
                    continue;
                }
                result.nb_triangles++;
                for( local_index_t e = 0; e < 3; e++ )
                {
                    const PolygonEdge edge{ p, e };
                    // Each pass measures the angle at the edge's first vertex, between that edge
                    // and the previous one; the three edges cover the triangle's three corners.
                    const auto& apex =
                        mesh.point( mesh.polygon_edge_vertex( edge, 0 ) );
                    const auto& next =
                        mesh.point( mesh.polygon_edge_vertex( edge, 1 ) );
                    const auto& previous = mesh.point( mesh.polygon_edge_vertex(
                        mesh.previous_polygon_edge( edge ), 0 ) );
                    const Vector< dimension > u{ apex, next };
                    const Vector< dimension > v{ apex, previous };
                    // Clamped because rounding can push the cosine slightly past ±1, which would
                    // make acos return NaN.
                    const auto cosine = std::clamp(
                        u.dot( v ) / ( u.length() * v.length() ), -1., 1. );
                    result.min_angle = std::min( result.min_angle,
                        std::acos( cosine ) * 180. / std::numbers::pi );
                    const auto twin = mesh.polygon_adjacent( edge );
                    // An inner edge is counted only from the lower-indexed polygon of its pair; a
                    // border edge has no twin and is always counted.
                    if( twin && *twin < p )
                    {
                        continue;
                    }
                    nb_edges++;
                    const auto ratio = mesh.edge_length( edge )
                                       / metric.metric( ( apex + next ) * 0.5 );
                    // Example: with a metric of 0.1, an edge of 0.13 gives a ratio of 1.3 and
                    // counts, while an edge of 0.15 gives 1.5 and does not; the band is about
                    // [0.707, 1.414].
                    if( ratio >= 1. / std::numbers::sqrt2
                        && ratio <= std::numbers::sqrt2 )
                    {
                        in_band++;
                    }
                }
            }
        }
        // A model with no edges reports a share of 0 instead of dividing by zero.
        result.edges_in_band = nb_edges == 0
                                   ? 0.
                                   : static_cast< double >( in_band )
                                         / static_cast< double >( nb_edges );
        return result;
    }
} // namespace

namespace morvel::test
{
    BRep make_sphere_cap_brep( index_t resolution )
    {
        if( resolution == 0 )
        {
            throw lumbra_exception(
                "[make_sphere_cap_brep] The resolution must be positive" );
        }
        // ring[k][j]: vertex j of ring k, at azimuth 2 pi j / (6 k).
        std::vector< Point3D > points{ sphere_point( 0., 0. ) };
        // Ring 0 is the pole alone. Ring k sits at polar angle CAP_ANGLE k / resolution, so the
        // last ring lies on the base circle.
        std::vector< std::vector< index_t > > rings{ { 0 } };
        for( index_t k = 1; k <= resolution; k++ )
        {
            const auto polar = CAP_ANGLE * k / resolution;
            rings.emplace_back();
            for( index_t j = 0; j < 6 * k; j++ )
            {
                rings.back().push_back(
                    static_cast< index_t >( points.size() ) );
                points.push_back( sphere_point(
                    polar, 2. * std::numbers::pi * j / ( 6 * k ) ) );
            }
        }
        // Between two rings, advance along whichever ring's next vertex
        // comes first in azimuth; triangles turn counter-clockwise seen from
        // outside the sphere.
        std::vector< std::array< index_t, 3 > > triangles;
        for( index_t k = 1; k <= resolution; k++ )
        {
            const auto& inner = rings[k - 1];
            const auto& outer = rings[k];
            const auto inner_size = inner.size();
            const auto outer_size = outer.size();
            index_t i = 0;
            index_t o = 0;
            while( i < inner_size || o < outer_size )
            {
                // Positions are fractions of a turn to each ring's next vertex. A lone pole
                // reports 2, beyond any outer fraction, so the first ring is a fan advancing only
                // along the outer ring.
                const auto next_inner =
                    inner_size == 1
                        ? 2.
                        : static_cast< double >( i + 1 ) / inner_size;
                const auto next_outer =
                    static_cast< double >( o + 1 ) / outer_size;
                // Ties go to the outer ring. Example, k = 2 (6 inner, 12 outer): 1/12 and 2/12
                // both satisfy <= 1/6, so two outer triangles come first, then an inner one. Ring
                // k adds 6(k - 1) + 6k triangles, or 6 for the fan.
                if( o < outer_size
                    && ( next_outer <= next_inner || i >= inner_size ) )
                {
                    // The modulo wraps the last triangles back to vertex 0 of each ring, closing
                    // the band at azimuth 0.
                    triangles.push_back( { inner[i % inner_size], outer[o],
                        outer[( o + 1 ) % outer_size] } );
                    o++;
                }
                else
                {
                    triangles.push_back(
                        { inner[i % inner_size], outer[o % outer_size],
                            inner[( i + 1 ) % inner_size] } );
                    i++;
                }
                // Stops the pole's fan after its 6 triangles. Otherwise i = 0 < 1 would keep the
                // loop going and add a triangle that uses the pole twice.
                if( inner_size == 1 && o == outer_size )
                {
                    break;
                }
            }
        }
        BRep model;
        {
            BRepBuilder builder{ model };
            const auto surface = add_triangle_surface< 3 >( builder,
                std::span< const Point3D >{ points },
                std::span< const std::array< index_t, 3 > >{ triangles } );
            std::vector< Point3D > border;
            // The last ring's vertices in azimuth order. The first one, at azimuth 0, is (sqrt(3)
            // / 2, 0, 0.5), where the corner is placed.
            for( const auto vertex : rings.back() )
            {
                border.push_back( points[vertex] );
            }
            const auto corner = add_corner( builder, border.front() );
            const auto line = add_polyline< 3 >(
                builder, std::span< const Point3D >{ border }, true );
            builder.add_corner_line_boundary_relationship( corner, line );
            builder.add_line_surface_boundary_relationship( line, surface );
        }
        tie_vertices_by_position( model );
        return model;
    }

    void jitter_free_vertices(
        BRep& model, double length, double ratio, unsigned seed )
    {
        // Vertices are moved through the builder, and a moved vertex is copied to every mesh
        // vertex sharing its unique vertex, so tied copies stay at the same place.
        BRepBuilder builder{ model };
        const auto corner_type = Corner3D::component_type_static();
        const auto line_type = Line3D::component_type_static();
        index_t surface_index{ 0 };
        for( const auto& surface : model.surfaces() )
        {
            const auto& mesh = surface.mesh();
            for( index_t v = 0; v < mesh.nb_vertices(); v++ )
            {
                const auto unique = model.unique_vertex(
                    ComponentMeshVertex{ surface.component_id(), v } );
                // A vertex tied to a corner or a line stays put, so borders keep their shape. An
                // untied vertex (NO_ID) is always free.
                if( unique != NO_ID
                    && ( model.has_component_mesh_vertices(
                             unique, corner_type )
                         || model.has_component_mesh_vertices(
                             unique, line_type ) ) )
                {
                    continue;
                }
                // Only x and y move; z is left as is. Example: ratio 0.2 and length 0.1 give an
                // offset of up to 0.02 on each axis.
                auto point = mesh.point( v );
                point.set_value(
                    0, point.value( 0 )
                           + ratio * length
                                 * noise( seed, surface_index, 2 * v ) );
                point.set_value(
                    1, point.value( 1 )
                           + ratio * length
                                 * noise( seed, surface_index, 2 * v + 1 ) );
                if( unique == NO_ID )
                {
                    builder.surface_mesh_builder( surface.id() )
                        ->set_point( v, point );
                    continue;
                }
                for( const auto& cmv : model.component_mesh_vertices( unique ) )
                {
                    // Corner and line vertices were excluded above, so any other component sharing
                    // this unique vertex is handled as a block.
                    if( cmv.component_id.type() == surface.component_type() )
                    {
                        builder.surface_mesh_builder( cmv.component_id.id() )
                            ->set_point( cmv.vertex, point );
                    }
                    else
                    {
                        builder.block_mesh_builder( cmv.component_id.id() )
                            ->set_point( cmv.vertex, point );
                    }
                }
            }
            // Counts surfaces in iteration order, so the noise depends on that order as well as on
            // the seed.
            surface_index++;
        }
    }

    Section triangles_section( std::span< const Point2D > points,
        std::span< const std::array< index_t, 3 > > triangles,
        bool border_lines )
    {
        return triangles_model< Section, SectionBuilder, 2 >(
            points, triangles, border_lines );
    }

    BRep triangles_brep( std::span< const Point3D > points,
        std::span< const std::array< index_t, 3 > > triangles,
        bool border_lines )
    {
        return triangles_model< BRep, BRepBuilder, 3 >(
            points, triangles, border_lines );
    }

    TriangulationFigures triangulation_figures(
        const BRep& model, const Metric< 3 >& metric )
    {
        // Both overloads share the template; only the dimension of the points and the metric
        // differs.
        return figures< BRep, 3 >( model, metric );
    }

    TriangulationFigures triangulation_figures(
        const Section& model, const Metric< 2 >& metric )
    {
        return figures< Section, 2 >( model, metric );
    }
} // namespace morvel::test
