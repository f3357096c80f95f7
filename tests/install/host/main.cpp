// A first program: builds a small model with the public builders, remeshes
// it to a constant size and fails unless every line of the result keeps
// edges and every surface triangles.
#include <array>
#include <cstdlib>
#include <iostream>

#include <lumbra/model/brep.hpp>
#include <lumbra/model/brep_builder.hpp>

#include <fenwold/brep/common.hpp>
#include <fenwold/brep/remesh.hpp>
#include <fenwold/metric/constant_metric.hpp>

int main()
{
    using namespace morvel;
    FenwoldBRep::initialize();
    BRep model;
    BRepBuilder builder{ model };

    // Two unit squares side by side in the plane z = 0. Every point is a
    // corner, and every vertex at point p is tied to unique vertex p.
    const std::array< Point3D, 6 > points{ Point3D{ { 0, 0, 0 } },
        Point3D{ { 1, 0, 0 } }, Point3D{ { 2, 0, 0 } }, Point3D{ { 2, 1, 0 } },
        Point3D{ { 1, 1, 0 } }, Point3D{ { 0, 1, 0 } } };
    builder.create_unique_vertices( points.size() );
    std::array< uuid, 6 > corners;
    for( index_t p = 0; p < points.size(); p++ )
    {
        corners[p] = builder.add_corner();
        builder.corner_mesh_builder( corners[p] )->create_point( points[p] );
        builder.set_unique_vertex(
            { model.corner( corners[p] ).component_id(), 0 }, p );
    }

    // The lines, one edge each: the outer border, then the shared side.
    const std::array< std::array< index_t, 2 >, 7 > sides{ { { 0, 1 }, { 1, 2 },
        { 2, 3 }, { 3, 4 }, { 4, 5 }, { 5, 0 }, { 1, 4 } } };
    std::array< uuid, 7 > lines;
    for( index_t l = 0; l < sides.size(); l++ )
    {
        lines[l] = builder.add_line();
        {
            auto mesh = builder.line_mesh_builder( lines[l] );
            mesh->create_point( points[sides[l][0]] );
            mesh->create_point( points[sides[l][1]] );
            mesh->create_edge( 0, 1 );
        }
        for( index_t end = 0; end < 2; end++ )
        {
            builder.set_unique_vertex(
                { model.line( lines[l] ).component_id(), end }, sides[l][end] );
            builder.add_corner_line_boundary_relationship(
                corners[sides[l][end]], lines[l] );
        }
    }

    // The surfaces, two triangles each: their points counter-clockwise
    // seen from +z, and the lines that bound them.
    struct Square
    {
        std::array< index_t, 4 > points;
        std::array< index_t, 4 > lines;
    };
    for( const auto& square : { Square{ { 0, 1, 4, 5 }, { 0, 6, 4, 5 } },
             Square{ { 1, 2, 3, 4 }, { 1, 2, 3, 6 } } } )
    {
        const auto surface = builder.add_surface();
        {
            auto mesh = builder.surface_mesh_builder( surface );
            for( const auto p : square.points )
            {
                mesh->create_point( points[p] );
            }
            const std::array< std::array< index_t, 3 >, 2 > triangles{
                { { 0, 1, 2 }, { 0, 2, 3 } }
            };
            mesh->create_triangles( triangles );
            mesh->compute_polygon_adjacencies();
        }
        for( index_t v = 0; v < 4; v++ )
        {
            builder.set_unique_vertex(
                { model.surface( surface ).component_id(), v },
                square.points[v] );
            builder.add_line_surface_boundary_relationship(
                lines[square.lines[v]], surface );
        }
    }

    // The run edits `model` and does not restore it: copy it first if you
    // need it as it was.
    const ConstantMetric3D metric{ 0.1 };
    const auto [output, mapping] = remesh( model, metric );

    bool sound = output.nb_lines() == model.nb_lines()
                 && output.nb_surfaces() == model.nb_surfaces();
    for( const auto& line : output.lines() )
    {
        std::cout << line.component_id().string() << ": "
                  << line.mesh().nb_edges() << " edges\n";
        sound = sound && line.mesh().nb_edges() > 0;
    }
    for( const auto& surface : output.surfaces() )
    {
        std::cout << surface.component_id().string() << ": "
                  << surface.mesh().nb_polygons() << " triangles\n";
        sound = sound && surface.mesh().nb_polygons() > 0;
    }
    return sound ? EXIT_SUCCESS : EXIT_FAILURE;
}
