// Pieces cut from CAD solids converted to models, remeshed by the whole
// call without block meshing: each once left line edges that no triangle of
// its surface has.
#include <array>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/model/brep.hpp>
#include <lumbra/model/brep_builder.hpp>

#include <fenwold/brep/common.hpp>
#include <fenwold/brep/remesh.hpp>
#include <fenwold/metric/constant_metric.hpp>

#include "../../support/model_building.hpp"
#include "../../support/model_validator.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;

    // A line of the piece: closed marks a loop, corners are positions in make_piece's corners span
    // (not point numbers) tied to the line as its boundary, and nodes are the point numbers along
    // it, in order.
    struct PieceLine
    {
        bool closed;
        std::vector< index_t > corners;
        std::vector< index_t > nodes;
    };

    /// One surface, its lines and their corners, over numbered points; every
    /// vertex tied by position.
    BRep make_piece( std::span< const std::array< double, 3 > > points,
        std::span< const index_t > corners, std::span< const PieceLine > lines,
        std::span< const index_t > boundary,
        std::span< const index_t > internal,
        std::span< const std::array< index_t, 3 > > triangles )
    {
        // Looks a point number up in points, so every node, corner and triangle index passed in
        // must be below points.size().
        const auto point = [&]( index_t node ) {
            const auto& xyz = points[node];
            return Point3D{ { xyz[0], xyz[1], xyz[2] } };
        };
        BRep model;
        {
            // The braces end the builder's life before tie_vertices_by_position and the return
            // work on the model.
            BRepBuilder builder{ model };
            std::vector< uuid > corner_ids;
            // corner_ids follows the order of corners, which is what PieceLine::corners indexes;
            // in make_seamed_band the corners are points 0 to 5, so both numberings agree there.
            for( const auto node : corners )
            {
                corner_ids.push_back(
                    add_corner< 3 >( builder, point( node ) ) );
            }
            std::vector< uuid > line_ids;
            for( const auto& line : lines )
            {
                // Each line gets its own polyline mesh from its nodes' coordinates, sharing no
                // vertex with other components until the tie at the end.
                std::vector< Point3D > polyline;
                for( const auto node : line.nodes )
                {
                    polyline.push_back( point( node ) );
                }
                // line_ids follows the order of lines, which is what boundary and internal index
                // into.
                line_ids.push_back( add_polyline< 3 >( builder,
                    std::span< const Point3D >{ polyline }, line.closed ) );
                for( const auto corner : line.corners )
                {
                    builder.add_corner_line_boundary_relationship(
                        corner_ids[corner], line_ids.back() );
                }
            }
            // A single surface: boundary lines bound it, internal lines lie inside it.
            const auto surface = builder.add_surface();
            for( const auto line : boundary )
            {
                builder.add_line_surface_boundary_relationship(
                    line_ids[line], surface );
            }
            for( const auto line : internal )
            {
                builder.add_line_surface_internal_relationship(
                    line_ids[line], surface );
            }
            auto mesh = builder.surface_mesh_builder( surface );
            // local maps a point number to its surface vertex and stays NO_ID until a triangle
            // first uses that point: each used point becomes one vertex shared by all its
            // triangles, points in no triangle get none, and vertices are numbered in order of
            // first use.
            std::vector< index_t > local( points.size(), NO_ID );
            for( const auto& triangle : triangles )
            {
                std::array< index_t, 3 > vertices{};
                for( index_t k = 0; k < 3; k++ )
                {
                    auto& vertex = local[triangle[k]];
                    if( vertex == NO_ID )
                    {
                        vertex = mesh->create_point( point( triangle[k] ) );
                    }
                    vertices[k] = vertex;
                }
                // Triangles keep the given vertex order, so their orientation is the table's.
                mesh->create_polygon( vertices );
            }
            // Adjacencies are computed once, after every triangle exists, so each edge shared by
            // two triangles, the seam's included, is linked.
            mesh->compute_polygon_adjacencies();
        }
        // Corners, lines and the surface were built with separate vertices at equal coordinates;
        // tying by position joins them, which is what puts the seam's polyline onto edges of the
        // surface.
        tie_vertices_by_position( model );
        return model;
    }

    /// A cylindrical band (radius 0.28 about the x axis) between a circle
    /// and the curve where it meets a sphere, with a seam from the one to
    /// the other as its internal line. The seam's middle point stands 3e-6
    /// from where a size of 0.015, 0.02 or 0.03 puts a line point, so the
    /// surface around that point holds a vertex a hair's breadth from it.
    BRep make_seamed_band()
    {
        const std::vector< std::array< double, 3 > > points{
            { -0.39998, 6.857679174121415e-17, 0.27998599999999996 },
            { -0.279986, 6.857679174121415e-17, 0.27998599999999996 },
            { -0.19797999923729523, -0.19797999923729523, 0.19797999923729862 },
            { -0.19797999923729798, -0.1979799992372963, -0.1979799992372944 },
            { -0.1979799992372944, 0.19797999923729795, -0.19797999923729628 },
            { -0.19797999923729542, 0.19797999923729523, 0.19797999923729834 },
            { -0.39997999999999995, -0.09576084517708112, 0.2631007805518088 },
            { -0.39998000000000006, -0.17997152836634078, 0.21448172223637935 },
            { -0.39998, -0.24247498871113318, 0.13999299998762724 },
            { -0.39998, -0.275732384259087, 0.04861905456504868 },
            { -0.39998, -0.2757323831969566, -0.04861906058868987 },
            { -0.3999799999999999, -0.24247498869440035, -0.1399930000166093 },
            { -0.39997999999999995, -0.17997153626516413,
                -0.21448171560847945 },
            { -0.39997999999999995, -0.09576085264555848,
                -0.26310077783350544 },
            { -0.39998, 2.6182759664076603e-15, -0.27998599999999996 },
            { -0.39998, 0.09576085264556322, -0.2631007778335038 },
            { -0.39998000000000006, 0.17997153626516765, -0.2144817156084766 },
            { -0.39998, 0.24247498869440243, -0.1399930000166058 },
            { -0.39998, 0.27573238319695725, -0.04861906058868585 },
            { -0.39998, 0.2757323842590863, 0.04861905456505271 },
            { -0.39998000000000006, 0.24247498871113127, 0.1399929999876306 },
            { -0.39997999999999995, 0.17997152836633915, 0.21448172223638054 },
            { -0.39998, 0.0957608451770791, 0.2631007805518095 },
            { -0.3399829999999999, 6.857679174121415e-17, 0.27998599999999996 },
            { -0.26904925013894304, -0.07748974897154086, 0.26904925013894304 },
            { -0.2396123844608271, -0.14483806616009737, 0.2396123844608271 },
            { -0.24667062206517743, -0.24667062206517743, 0.13246042581079973 },
            { -0.2759690626023239, -0.2759690626023239, 0.047257133666723614 },
            { -0.2759690626023248, -0.2759690626023248, -0.04725713366671871 },
            { -0.24667062206517942, -0.24667062206517942, -0.132460425810796 },
            { -0.2466706220651786, -0.13246042581079753, -0.2466706220651786 },
            { -0.27596906260232446, -0.04725713366672045,
                -0.27596906260232446 },
            { -0.2759690626023241, 0.047257133666722156, -0.2759690626023241 },
            { -0.24667062206517787, 0.13246042581079898, -0.24667062206517787 },
            { -0.24667062206517862, 0.24667062206517862, -0.13246042581079753 },
            { -0.27596906260232446, 0.27596906260232446, -0.04725713366672043 },
            { -0.27596906260232423, 0.27596906260232423, 0.047257133666722344 },
            { -0.2466706220651777, 0.2466706220651777, 0.13246042581079925 },
            { -0.2396123844608273, 0.1448380661600971, 0.2396123844608273 },
            { -0.2690492501389431, 0.07748974897154079, 0.2690492501389431 },
            { -0.30650141559172894, 0.2056272044478776, -0.19002529565021264 },
            { -0.3065014152324168, -0.20562720448347926, -0.1900252956116879 },
            { -0.31947991934619674, 0.12928502616584678, 0.24834963701462553 },
            { -0.3196140627309366, -0.12918777208259663, 0.2484002410231018 },
            { -0.32476047313369816, 0.21440929312340104, 0.1800578107673294 },
            { -0.32481055007141035, -0.2144433316616437, 0.18001727056550507 },
            { -0.32559457747340537, 0.13512140405185724, -0.24522309508497506 },
            { -0.32559457740718434, -0.13512140406506926,
                -0.24522309507769502 },
            { -0.3265980595319172, -0.2599966662501407, -0.10389366551822553 },
            { -0.32658639260314754, 0.2600233278287179, -0.10382691934599178 },
            { -0.32916369955350566, 0.26194151809652194, 0.09888782176430741 },
            { -0.32918563357524677, -0.26197792146382887, 0.09879134001263404 },
            { -0.33703980982495496, 0.2799858961467028,
                0.00024115332832305424 },
            { -0.33713141485910214, -0.27998582822231216,
                -0.0003101462008496021 },
            { -0.30989685982786236, 0.044018598326509444, 0.27650411063376507 },
            { -0.30998450000000005, -0.043293659739776634, 0.2766185446103287 },
            { -0.3620887221289468, -0.051759887658433965, 0.27516008835873396 },
            { -0.36294349305871726, 0.05168435023863535, 0.275174286837288 },
            { -0.3342532601886936, -1.6708856520608606e-14,
                -0.2799859999999999 },
            { -0.26214650234281023, 0.191210411689619, 0.20452564303159235 },
            { -0.2612741351768736, -0.19130026366206498, 0.20444160368874134 },
        };
        // Point 0 stands on the circle, point 1 where the seam meets the other boundary, and 2 to
        // 5 further along that boundary.
        const std::vector< index_t > corners{ 0, 1, 2, 3, 4, 5 };
        const std::vector< PieceLine > lines{
            { true, { 0 },
                { 0, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                    22 } },
            { false, { 0, 1 }, { 0, 23, 1 } },
            { false, { 1, 2 }, { 1, 24, 25, 2 } },
            { false, { 2, 3 }, { 2, 26, 27, 28, 29, 3 } },
            { false, { 3, 4 }, { 3, 30, 31, 32, 33, 4 } },
            { false, { 4, 5 }, { 4, 34, 35, 36, 37, 5 } },
            { false, { 1, 5 }, { 5, 38, 39, 1 } },
        };
        const std::vector< index_t > boundary{ 2, 3, 4, 5, 6, 0 };
        const std::vector< index_t > internal{ 1 };
        // Each seam edge lies in two triangles that take it in opposite directions, {23, 0, 57}
        // and {0, 23, 56}, {1, 23, 54} and {23, 1, 55}, so the seam has surface on both sides
        // under one orientation; edge 22-0, which closes the circle, is in {0, 22, 57}.
        const std::vector< std::array< index_t, 3 > > triangles{
            { 32, 15, 58 },
            { 13, 31, 58 },
            { 15, 32, 46 },
            { 31, 13, 47 },
            { 17, 16, 40 },
            { 12, 11, 41 },
            { 17, 40, 49 },
            { 41, 11, 48 },
            { 6, 0, 56 },
            { 55, 43, 56 },
            { 0, 22, 57 },
            { 42, 54, 57 },
            { 15, 14, 58 },
            { 14, 13, 58 },
            { 24, 43, 55 },
            { 42, 39, 54 },
            { 9, 51, 53 },
            { 32, 33, 46 },
            { 30, 31, 47 },
            { 18, 49, 52 },
            { 50, 19, 52 },
            { 51, 27, 53 },
            { 48, 10, 53 },
            { 49, 35, 52 },
            { 36, 50, 52 },
            { 42, 21, 44 },
            { 7, 43, 45 },
            { 28, 48, 53 },
            { 22, 21, 42 },
            { 7, 6, 43 },
            { 43, 6, 56 },
            { 21, 20, 44 },
            { 8, 7, 45 },
            { 29, 41, 48 },
            { 40, 34, 49 },
            { 22, 42, 57 },
            { 40, 16, 46 },
            { 12, 41, 47 },
            { 33, 4, 40 },
            { 3, 30, 41 },
            { 37, 5, 59 },
            { 2, 26, 60 },
            { 4, 34, 40 },
            { 29, 3, 41 },
            { 1, 24, 55 },
            { 39, 1, 54 },
            { 8, 45, 51 },
            { 44, 20, 50 },
            { 9, 8, 51 },
            { 20, 19, 50 },
            { 18, 17, 49 },
            { 11, 10, 48 },
            { 38, 39, 42 },
            { 24, 25, 43 },
            { 45, 43, 60 },
            { 42, 44, 59 },
            { 43, 25, 60 },
            { 38, 42, 59 },
            { 37, 44, 50 },
            { 45, 26, 51 },
            { 44, 37, 59 },
            { 26, 45, 60 },
            { 16, 15, 46 },
            { 13, 12, 47 },
            { 33, 40, 46 },
            { 41, 30, 47 },
            { 28, 29, 48 },
            { 34, 35, 49 },
            { 36, 37, 50 },
            { 26, 27, 51 },
            { 27, 28, 53 },
            { 35, 36, 52 },
            { 19, 18, 52 },
            { 10, 9, 53 },
            { 23, 0, 57 },
            { 0, 23, 56 },
            { 1, 23, 54 },
            { 23, 1, 55 },
            { 31, 32, 58 },
            { 25, 2, 60 },
            { 5, 38, 59 },
            { 23, 55, 56 },
            { 54, 23, 57 },
        };
        // Arguments in make_piece's order: corners by point number, boundary and internal by index
        // into lines.
        return make_piece(
            points, corners, lines, boundary, internal, triangles );
    }

    TEST( CadPieces, SeamBesideALineVertexStaysMadeOfSurfaceEdges )
    {
        // Set up before any remesh call in this test.
        FenwoldBRep::initialize();
        // Each size builds a fresh model, so no run starts from another's output; std::to_string
        // prints the size with six decimals, as in "size 0.015000".
        for( const double size : { 0.015, 0.02, 0.03 } )
        {
            SCOPED_TRACE( "size " + std::to_string( size ) );
            auto model = make_seamed_band();
            // The input is checked first, so a failure further down belongs to the remesh.
            ASSERT_MODEL_VALID( model );
            // All four repair and relax stages are switched on; every other option field keeps its
            // default.
            detail::BRepRemeshOptions options;
            options.repair_lines = true;
            options.repair_surfaces = true;
            options.relax_lines = true;
            options.relax_surfaces = true;
            // output is the remeshed model and mapping its link to the input; only output is
            // checked.
            const auto [output, mapping] =
                detail::remesh( model, ConstantMetric3D{ size }, options );
            // EXPECT rather than ASSERT, so the remaining sizes still run after one fails.
            EXPECT_MODEL_VALID( output );
        }
    }
} // namespace
