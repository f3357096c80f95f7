/*
 * Tests queries of a surface mesh: fans of corners around a vertex, twin edges, walking along the
 * border, finding an edge from its vertices, geometric measures, vertex normals, non-manifold
 * vertices and edges, and the kinds of mesh and builder. Each fixture is filled through a builder
 * and then has its adjacencies computed. grid gives a regular sheet whose border and inner
 * vertices have known fans, and the other tests build small configurations by hand. check_fan
 * states what a fan is: corners chained by crossing, at each corner, the edge that enters the
 * vertex.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <absl/container/flat_hash_set.h>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/mesh/polygonal_surface.hpp>
#include <lumbra/mesh/polygonal_surface_builder.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <lumbra/mesh/triangulated_surface_builder.hpp>

namespace
{
    using namespace morvel;

    // n x n vertices in the z = 0 plane, two counter-clockwise triangles
    // per square, split along the diagonal from (i, j) to (i+1, j+1).
    std::unique_ptr< TriangulatedSurface3D > grid( index_t n )
    {
        // For n = 4 this makes 16 vertices, indexed v = j * n + i, and 2 * 3 * 3 = 18 triangles;
        // the outer boundary has 4 * 3 = 12 edges.
        auto mesh = TriangulatedSurface3D::create();
        auto builder = TriangulatedSurfaceBuilder3D::create( *mesh );
        for( index_t j = 0; j < n; j++ )
        {
            for( index_t i = 0; i < n; i++ )
            {
                builder->create_point(
                    Point3D{ { double( i ), double( j ), 0. } } );
            }
        }
        for( index_t j = 0; j + 1 < n; j++ )
        {
            for( index_t i = 0; i + 1 < n; i++ )
            {
                const auto v = j * n + i;
                // The first triangle of each square takes its lower right half and the second its
                // upper left half; both hold the diagonal from v to v + n + 1, in opposite
                // directions.
                builder->create_triangle( { v, v + 1, v + n + 1 } );
                builder->create_triangle( { v, v + n + 1, v + n } );
            }
        }
        builder->compute_polygon_adjacencies();
        return mesh;
    }

    // Active polygons holding the vertex, found by brute force; a polygon that repeats the vertex
    // is inserted once.
    absl::flat_hash_set< index_t > polygons_using(
        const SurfaceMesh3D& mesh, index_t vertex )
    {
        absl::flat_hash_set< index_t > result;
        for( index_t p = 0; p < mesh.nb_polygons(); p++ )
        {
            for( const auto v : mesh.polygon_vertices( p ) )
            {
                if( v == vertex && mesh.is_polygon_active( p ) )
                {
                    result.insert( p );
                }
            }
        }
        return result;
    }

    // Every corner holds the vertex, and each next corner is reached across
    // the edge entering the vertex in the previous one.
    void check_fan( const SurfaceMesh3D& mesh, index_t vertex,
        const PolygonsAroundVertex& fan, bool closed )
    {
        // A PolygonEdge built from a corner is the edge leaving the vertex, and its previous edge
        // is the one entering it.
        for( const auto& corner : fan )
        {
            EXPECT_EQ( mesh.polygon_vertex( corner ), vertex );
        }
        for( std::size_t i = 0; i + 1 < fan.size(); i++ )
        {
            const auto entering =
                mesh.previous_polygon_edge( PolygonEdge{ fan[i] } );
            EXPECT_EQ( mesh.polygon_adjacent_edge( entering ),
                PolygonEdge{ fan[i + 1] } );
        }
        const auto first_leaving = PolygonEdge{ fan.front() };
        const auto last_entering =
            mesh.previous_polygon_edge( PolygonEdge{ fan.back() } );
        // A closed fan wraps around: the twin of the last entering edge is the first leaving edge.
        // An open fan must begin and end on border edges.
        if( closed )
        {
            EXPECT_EQ(
                mesh.polygon_adjacent_edge( last_entering ), first_leaving );
        }
        else
        {
            EXPECT_TRUE( mesh.is_edge_on_border( first_leaving ) );
            EXPECT_TRUE( mesh.is_edge_on_border( last_entering ) );
        }
    }

    TEST( SurfaceMesh, FansOfInnerAndBorderVertices )
    {
        const auto mesh = grid( 4 );
        // With n = 4 the border vertices are those with i or j equal to 0 or 3, so the inner ones
        // are 5, 6, 9 and 10.
        for( index_t v = 0; v < mesh->nb_vertices(); v++ )
        {
            const auto i = v % 4;
            const auto j = v / 4;
            const bool border = i == 0 || j == 0 || i == 3 || j == 3;
            SCOPED_TRACE( v );
            const auto fan = mesh->polygons_around_vertex( v );
            EXPECT_EQ( mesh->is_vertex_on_border( v ), border );
            check_fan( *mesh, v, fan, !border );
            absl::flat_hash_set< index_t > in_fan;
            for( const auto& corner : fan )
            {
                in_fan.insert( corner.polygon );
            }
            // No polygon may appear twice in a fan, and for these manifold vertices the single fan
            // covers every active polygon that uses v.
            EXPECT_EQ( in_fan.size(), fan.size() );
            EXPECT_EQ( in_fan, polygons_using( *mesh, v ) );
        }
    }

    TEST( SurfaceMesh, AdjacentEdgesAreSymmetricTwins )
    {
        const auto mesh = grid( 4 );
        index_t nb_border{ 0 };
        for( index_t p = 0; p < mesh->nb_polygons(); p++ )
        {
            for( local_index_t e = 0; e < 3; e++ )
            {
                const PolygonEdge edge{ p, e };
                const auto twin = mesh->polygon_adjacent_edge( edge );
                EXPECT_EQ( twin.has_value(), !mesh->is_edge_on_border( edge ) );
                if( !twin )
                {
                    nb_border++;
                    continue;
                }
                EXPECT_EQ( mesh->polygon_adjacent( edge ), twin->polygon );
                EXPECT_EQ( mesh->polygon_adjacent_edge( *twin ), edge );
                EXPECT_EQ( mesh->polygon_edge_vertex( *twin, 0 ),
                    mesh->polygon_edge_vertex( edge, 1 ) );
                EXPECT_EQ( mesh->polygon_edge_vertex( *twin, 1 ),
                    mesh->polygon_edge_vertex( edge, 0 ) );
            }
        }
        // The outer ring of a 3 by 3 grid of squares has 12 edges, and every other edge has a
        // twin.
        EXPECT_EQ( nb_border, 12 );
    }

    TEST( SurfaceMesh, WalkAlongTheBorder )
    {
        const auto mesh = grid( 4 );
        // Edge 0 of triangle 0 = (0, 1, 5) runs from vertex 0 to vertex 1 along y = 0.
        const PolygonEdge start{ 0, 0 };
        ASSERT_TRUE( mesh->is_edge_on_border( start ) );
        auto edge = start;
        index_t steps{ 0 };
        // Each step moves to the border edge starting where the current one ends, and
        // previous_on_border must undo it; the 100-step cap keeps a broken walk from looping
        // forever.
        do
        {
            const auto next = mesh->next_on_border( edge );
            EXPECT_TRUE( mesh->is_edge_on_border( next ) );
            EXPECT_EQ( mesh->polygon_edge_vertex( next, 0 ),
                mesh->polygon_edge_vertex( edge, 1 ) );
            EXPECT_EQ( mesh->previous_on_border( next ), edge );
            edge = next;
            steps++;
        } while( edge != start && steps < 100 );
        EXPECT_EQ( steps, 12 );
        // Edge 1 of triangle 0 runs from 1 to 5, an inner diagonal, so asking for its border
        // successor throws.
        EXPECT_THROW( static_cast< void >( mesh->next_on_border( { 0, 1 } ) ),
            LumbraException );
    }

    TEST( SurfaceMesh, EdgeFromVerticesAndGeometry )
    {
        const auto mesh = grid( 3 );
        // In grid 3, vertices 4 and 5 are (1, 1) and (2, 1), and their edge lies in triangle (4,
        // 5, 8).
        const auto edge = mesh->polygon_edge_from_vertices( 4, 5 );
        ASSERT_TRUE( edge );
        EXPECT_EQ( mesh->polygon_edge_vertex( *edge, 0 ), 4 );
        EXPECT_EQ( mesh->polygon_edge_vertex( *edge, 1 ), 5 );
        // Vertices 0 and 8 are opposite corners of the grid and share no edge.
        EXPECT_FALSE( mesh->polygon_edge_from_vertices( 0, 8 ) );
        EXPECT_DOUBLE_EQ( mesh->edge_length( *edge ), 1. );
        // Triangle 0 = (0, 1, 4) has corners (0, 0), (1, 0) and (1, 1), giving area 0.5, corner 2
        // at (1, 1) and barycenter (2/3, 1/3).
        EXPECT_DOUBLE_EQ( mesh->triangle_area( 0 ), 0.5 );
        const auto normal = mesh->polygon_normal( 0 );
        ASSERT_TRUE( normal );
        EXPECT_TRUE( normal->inexact_equal( Point3D{ { 0., 0., 1. } } ) );
        EXPECT_EQ(
            mesh->triangle( 0 ).vertices()[2], Point3D( { 1., 1., 0. } ) );
        EXPECT_TRUE( mesh->polygon_barycenter( 0 ).inexact_equal(
            Point3D{ { 2. / 3., 1. / 3., 0. } } ) );
    }

    // Three triangles: the first two touch the third at its vertices 0 and
    // 1, which have two fans each, and the seeds of both lie in the first
    // two. Edges of the third start at a vertex whose seed fan does not
    // hold them (from 0 to 1 at neither end).
    std::unique_ptr< TriangulatedSurface3D > pinched_triangles()
    {
        auto mesh = TriangulatedSurface3D::create();
        auto builder = TriangulatedSurfaceBuilder3D::create( *mesh );
        for( const auto& [x, y] : std::vector< std::pair< double, double > >{
                 { 0, 0 }, { 1, 0 }, { 0.5, 1 }, { -1, 0.5 }, { -1, -0.5 },
                 { 2, -0.5 }, { 2, 0.5 } } )
        {
            builder->create_point( Point3D{ { x, y, 0. } } );
        }
        // Triangle 2 = (0, 1, 2) shares no edge with triangles 0 and 1, only vertices 0 and 1.
        builder->create_triangle( { 0, 3, 4 } );
        builder->create_triangle( { 1, 5, 6 } );
        builder->create_triangle( { 0, 1, 2 } );
        builder->compute_polygon_adjacencies();
        return mesh;
    }

    TEST( SurfaceMesh, EveryEdgeIsFoundFromItsVerticesAndNoOther )
    {
        const std::vector<
            std::pair< std::string, std::unique_ptr< TriangulatedSurface3D > > >
            meshes = [] {
                std::vector< std::pair< std::string,
                    std::unique_ptr< TriangulatedSurface3D > > >
                    list;
                // Border vertices included: their fans are gathered both
                // ways from the seed.
                list.emplace_back( "grid", grid( 4 ) );
                // Vertices with several fans: an edge outside the seed's fan
                // is found too.
                list.emplace_back( "pinched", pinched_triangles() );
                return list;
            }();
        for( const auto& [name, mesh] : meshes )
        {
            SCOPED_TRACE( name );
            // Every directed edge of every triangle must be found from its two vertices; the pairs
            // collected here are then the only ones allowed to give an answer.
            absl::flat_hash_set< std::pair< index_t, index_t > > joined;
            for( index_t p = 0; p < mesh->nb_polygons(); p++ )
            {
                for( const local_index_t e : { 0, 1, 2 } )
                {
                    const PolygonEdge edge{ p, e };
                    const auto v0 = mesh->polygon_edge_vertex( edge, 0 );
                    const auto v1 = mesh->polygon_edge_vertex( edge, 1 );
                    joined.emplace( v0, v1 );
                    SCOPED_TRACE( testing::Message() << v0 << " -> " << v1 );
                    EXPECT_EQ(
                        mesh->polygon_edge_from_vertices( v0, v1 ), edge );
                }
            }
            // All other ordered pairs must find nothing, including reversed border edges and a
            // vertex paired with itself.
            for( index_t v0 = 0; v0 < mesh->nb_vertices(); v0++ )
            {
                for( index_t v1 = 0; v1 < mesh->nb_vertices(); v1++ )
                {
                    if( !joined.contains( std::pair{ v0, v1 } ) )
                    {
                        EXPECT_FALSE(
                            mesh->polygon_edge_from_vertices( v0, v1 ) )
                            << v0 << " -> " << v1;
                    }
                }
            }
        }
    }

    TEST( SurfaceMesh, DegeneratePolygonHasNoNormal )
    {
        auto mesh = TriangulatedSurface3D::create();
        auto builder = TriangulatedSurfaceBuilder3D::create( *mesh );
        builder->create_point( Point3D{ { 0., 0., 0. } } );
        builder->create_point( Point3D{ { 1., 1., 1. } } );
        builder->create_point( Point3D{ { 2., 2., 2. } } );
        builder->create_triangle( { 0, 1, 2 } );
        // Collinear points span no plane, so there is no normal and the area is zero.
        EXPECT_FALSE( mesh->polygon_normal( 0 ) );
        EXPECT_EQ( mesh->polygon_area( 0 ), 0. );
    }

    // A ridge vertex between two symmetric roof slopes gets the vertical;
    // a sheet folded back onto itself and a vertex without triangle get
    // none.
    TEST( SurfaceMesh, PolygonVertexNormal )
    {
        // Vertex 4 is the centre of grid 3, surrounded by six flat triangles.
        const auto flat = grid( 3 );
        const auto inner = flat->polygon_vertex_normal( 4 );
        ASSERT_TRUE( inner );
        EXPECT_TRUE( inner->inexact_equal( Point3D{ { 0., 0., 1. } }, 1e-12 ) );

        auto roof = TriangulatedSurface3D::create();
        auto roof_builder = TriangulatedSurfaceBuilder3D::create( *roof );
        for( const auto& point : { Point3D{ { 0., 0., 0. } },
                 Point3D{ { 0., 1., 0. } }, Point3D{ { 1., 0.5, -1. } },
                 Point3D{ { -1., 0.5, -1. } }, Point3D{ { 5., 5., 5. } } } )
        {
            roof_builder->create_point( point );
        }
        // The cross products of the two slopes at vertex 0 are (1, 0, 1) and (-1, 0, 1), and their
        // sum points straight up.
        roof_builder->create_triangle( { 0, 2, 1 } );
        roof_builder->create_triangle( { 0, 1, 3 } );
        roof_builder->compute_polygon_adjacencies();
        const auto ridge = roof->polygon_vertex_normal( 0 );
        ASSERT_TRUE( ridge );
        EXPECT_TRUE( ridge->inexact_equal( Point3D{ { 0., 0., 1. } }, 1e-12 ) );
        // Vertex 4 is in no triangle.
        EXPECT_FALSE( roof->polygon_vertex_normal( 4 ) );

        auto folded = TriangulatedSurface3D::create();
        auto folded_builder = TriangulatedSurfaceBuilder3D::create( *folded );
        for( const auto& point :
            { Point3D{ { 0., 0., 0. } }, Point3D{ { 1., 0., 0. } },
                Point3D{ { 0.5, 1., 0. } }, Point3D{ { 0.5, 1., 0. } } } )
        {
            folded_builder->create_point( point );
        }
        // Vertices 2 and 3 coincide, so triangle (1, 0, 3) covers triangle (0, 1, 2), facing -z
        // against its +z, and no direction is expected at vertex 0.
        folded_builder->create_triangle( { 0, 1, 2 } );
        folded_builder->create_triangle( { 1, 0, 3 } );
        folded_builder->compute_polygon_adjacencies();
        EXPECT_FALSE( folded->polygon_vertex_normal( 0 ) );
    }

    // Two triangles of one bow-tie wing each meeting at vertex 0 only; a
    // third triangle makes the first wing a fan of two.
    TEST( SurfaceMesh, NonManifoldVertexGivesOneFanAtATime )
    {
        auto mesh = TriangulatedSurface3D::create();
        auto builder = TriangulatedSurfaceBuilder3D::create( *mesh );
        const std::vector< Point3D > points{ Point3D{ { 0., 0., 0. } },
            Point3D{ { 1., 0., 0. } }, Point3D{ { 1., 1., 0. } },
            Point3D{ { -1., 0., 0. } }, Point3D{ { -1., -1., 0. } },
            Point3D{ { 0., 1., 0. } } };
        for( const auto& point : points )
        {
            builder->create_point( point );
        }
        builder->create_triangle( { 0, 1, 2 } );
        builder->create_triangle( { 0, 3, 4 } );
        builder->create_triangle( { 0, 2, 5 } );
        // Triangles 0 and 2 share edge 0 to 2; triangle 1 touches them only at vertex 0, which
        // makes a second fan there.
        builder->compute_polygon_adjacencies();

        // The fan starts at the seed and gives triangles 0 then 2, open at both ends; triangle 1
        // is left out.
        const auto fan = mesh->polygons_around_vertex( 0 );
        ASSERT_EQ( fan.size(), 2 );
        check_fan( *mesh, 0, fan, false );
        EXPECT_EQ( fan[0].polygon, 0 );
        EXPECT_EQ( fan[1].polygon, 2 );
        EXPECT_TRUE( mesh->is_vertex_on_border( 0 ) );

        // Moving the seed to corner 0 of triangle 1 switches the reported fan to that wing.
        builder->associate_polygon_vertex_to_vertex( { 1, 0 }, 0 );
        EXPECT_EQ( mesh->polygons_around_vertex( 0 ),
            PolygonsAroundVertex{ PolygonVertex( 1, 0 ) } );
        // Corner 1 of triangle 1 holds vertex 3, not 0, so it is refused.
        EXPECT_THROW(
            builder->associate_polygon_vertex_to_vertex( { 1, 1 }, 0 ),
            LumbraException );

        // Splitting the vertex: the current fan moves to a copy.
        const auto copy = builder->create_point( mesh->point( 0 ) );
        // Only the fan of the current seed moves: triangle 1's corner now holds the copy, while
        // triangles 0 and 2 keep vertex 0, which has no seed left and reports an empty fan.
        builder->replace_vertex( 0, copy );
        EXPECT_EQ( mesh->polygon_vertex( { 1, 0 } ), copy );
        EXPECT_EQ( mesh->polygon_vertex( { 0, 0 } ), 0 );
        EXPECT_TRUE( mesh->polygons_around_vertex( 0 ).empty() );
        EXPECT_EQ( mesh->polygons_around_vertex( copy ),
            PolygonsAroundVertex{ PolygonVertex( 1, 0 ) } );
        // Seeding vertex 0 again in triangle 2 brings back the wing of triangles 0 and 2.
        builder->associate_polygon_vertex_to_vertex( { 2, 0 }, 0 );
        EXPECT_EQ( mesh->polygons_around_vertex( 0 ).size(), 2 );
    }

    TEST( SurfaceMesh, NonManifoldEdgeGetsNoAdjacency )
    {
        auto mesh = TriangulatedSurface3D::create();
        auto builder = TriangulatedSurfaceBuilder3D::create( *mesh );
        builder->create_point( Point3D{ { 0., 0., 0. } } );
        builder->create_point( Point3D{ { 1., 0., 0. } } );
        builder->create_point( Point3D{ { 0., 1., 0. } } );
        builder->create_point( Point3D{ { 0., -1., 0. } } );
        builder->create_point( Point3D{ { 0., 0., 1. } } );
        builder->create_point( Point3D{ { 1., 1., 0. } } );
        // Edge 0 to 1 lies in triangles 0, 1 and 2, so none of its three sides gets a twin, while
        // edge 1 to 2 is shared only by triangles 0 and 3.
        builder->create_triangle( { 0, 1, 2 } );
        builder->create_triangle( { 1, 0, 3 } );
        builder->create_triangle( { 0, 1, 4 } );
        builder->create_triangle( { 1, 5, 2 } );
        builder->compute_polygon_adjacencies();
        EXPECT_TRUE( mesh->is_edge_on_border( { 0, 0 } ) );
        EXPECT_TRUE( mesh->is_edge_on_border( { 1, 0 } ) );
        EXPECT_TRUE( mesh->is_edge_on_border( { 2, 0 } ) );
        // Edge 1 of triangle 0 runs from 1 to 2, and edge 2 of triangle 3 runs from 2 to 1.
        EXPECT_EQ( mesh->polygon_adjacent( { 0, 1 } ), 3 );
        EXPECT_EQ(
            mesh->polygon_adjacent_edge( { 3, 2 } ), PolygonEdge( 0, 1 ) );
        // Every vertex touches a border edge, yet each still has a non-empty fan.
        for( index_t v = 0; v < mesh->nb_vertices(); v++ )
        {
            EXPECT_TRUE( mesh->is_vertex_on_border( v ) );
            EXPECT_FALSE( mesh->polygons_around_vertex( v ).empty() );
        }
    }

    // A triangle with a repeated corner lies twice on the same two
    // vertices: of its two edges there, the twin is the one adjacent to the
    // triangle crossed from. An adjacency to a polygon out of range is
    // refused with its message and changes nothing.
    TEST( SurfaceMesh, TwinInATriangleWithARepeatedCornerIsTheAdjacentEdge )
    {
        auto mesh = TriangulatedSurface3D::create();
        auto builder = TriangulatedSurfaceBuilder3D::create( *mesh );
        builder->create_point( Point3D{ { 0., 0., 0. } } );
        builder->create_point( Point3D{ { 1., 0., 0. } } );
        builder->create_point( Point3D{ { 0., 1., 0. } } );
        builder->create_triangle( { 0, 1, 2 } );
        // Triangle 1 = (1, 0, 0) has edges 1 to 0, 0 to 0 and 0 to 1, so edges 0 and 2 both join
        // vertices 0 and 1.
        builder->create_triangle( { 1, 0, 0 } );
        // The adjacencies are set by hand on both sides: edge 0 of triangle 0 and edge 2 of
        // triangle 1.
        builder->set_polygon_adjacent( { 0, 0 }, 1 );
        builder->set_polygon_adjacent( { 1, 2 }, 0 );
        // The twin reported is edge 2, the one set adjacent to triangle 0, and not edge 0, which
        // runs the other way.
        EXPECT_EQ(
            mesh->polygon_adjacent_edge( { 0, 0 } ), PolygonEdge( 1, 2 ) );
        EXPECT_EQ(
            mesh->polygon_adjacent_edge( { 1, 2 } ), PolygonEdge( 0, 0 ) );
        try
        {
            // Polygon 2 does not exist while only polygons 0 and 1 do; the message gives the
            // method, the index and the count.
            builder->set_polygon_adjacent( { 0, 1 }, 2 );
            FAIL() << "no exception";
        }
        catch( const LumbraException& error )
        {
            EXPECT_STREQ( error.what(), "[SurfaceMeshBuilder::set_polygon_"
                                        "adjacent] polygon 2 out of range (2 "
                                        "polygons)" );
        }
        // The refused call left edge 1 of triangle 0 without an adjacency.
        EXPECT_TRUE( mesh->is_edge_on_border( { 0, 1 } ) );
    }

    TEST( SurfaceMesh, KindsAndBadCast )
    {
        std::unique_ptr< SurfaceMesh3D > polygonal =
            PolygonalSurface3D::create();
        // A polygonal surface is not a triangulated one, so the cast to a reference throws.
        EXPECT_THROW(
            static_cast< void >(
                dynamic_cast< TriangulatedSurface3D& >( *polygonal ) ),
            std::bad_cast );
        // The generic create returns a triangulated surface.
        auto triangulated = SurfaceMesh3D::create();
        EXPECT_NO_THROW( static_cast< void >(
            dynamic_cast< TriangulatedSurface3D& >( *triangulated ) ) );

        auto builder = SurfaceMeshBuilder3D::create( *polygonal );
        EXPECT_NE( dynamic_cast< PolygonalSurfaceBuilder3D* >( builder.get() ),
            nullptr );
        builder->create_vertices( 5 );
        const std::array< index_t, 4 > quad{ 0, 1, 2, 3 };
        const std::array< index_t, 3 > triangle{ 0, 3, 4 };
        // Polygons of any size are accepted: a quad at index 0 and a triangle at index 1, whose
        // corner 2 is vertex 4.
        EXPECT_EQ( builder->create_polygon( quad ), 0 );
        EXPECT_EQ( builder->create_polygon( triangle ), 1 );
        EXPECT_EQ( polygonal->nb_polygon_vertices( 0 ), 4 );
        EXPECT_EQ( polygonal->polygon_vertex( { 1, 2 } ), 4 );
        builder->compute_polygon_adjacencies();
        // Quad edge 3 runs from 3 to 0 and triangle edge 0 runs from 0 to 3, so they are twins.
        EXPECT_EQ(
            polygonal->polygon_adjacent_edge( { 0, 3 } ), PolygonEdge( 1, 0 ) );
        // The clone keeps the polygonal kind.
        auto clone = polygonal->clone();
        EXPECT_NE(
            dynamic_cast< PolygonalSurface3D* >( clone.get() ), nullptr );

        auto triangle_builder = SurfaceMeshBuilder3D::create( *triangulated );
        triangle_builder->create_vertices( 4 );
        // The triangulated builder refuses a four-vertex polygon and a vertex 9 when there are 4
        // vertices, and creates nothing.
        EXPECT_THROW(
            triangle_builder->create_polygon( quad ), LumbraException );
        EXPECT_THROW( triangle_builder->create_polygon(
                          std::array< index_t, 3 >{ 0, 1, 9 } ),
            LumbraException );
        EXPECT_EQ( triangulated->nb_polygons(), 0 );
    }
} // namespace
