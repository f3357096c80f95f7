/*
 * Tests editing a triangulated or polygonal surface through its builder: deactivating polygons,
 * compacting away inactive polygons and isolated vertices, changing corners, reserving storage,
 * creating triangles in a batch, cloning and repairing orientations. Most tests start from a
 * Strip, whose builder writes into the mesh it owns. After each edit they re-check shared
 * invariants with check_adjacencies and check_corner_counts. Compaction is checked through the
 * old-to-new index maps the builder returns, against attribute values written before the edit, so
 * each value is shown to travel with its element.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include <lumbra/mesh/attribute_manager.hpp>
#include <lumbra/mesh/polygonal_surface.hpp>
#include <lumbra/mesh/polygonal_surface_builder.hpp>
#include <lumbra/mesh/repair_polygon_orientations.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <lumbra/mesh/triangulated_surface_builder.hpp>

namespace
{
    using namespace morvel;

    // A strip of n triangles over 2 rows of vertices along x:
    // triangle 2k = (k, k+1, k+m+1), triangle 2k+1 = (k, k+m+1, k+m), with
    // m = n / 2 + 1 vertices per row; all counter-clockwise seen from +z.
    struct Strip
    {
        // Assumes an even count. For 8 triangles m is 5, so vertices 0 to 4 sit at y = 0 and 5 to
        // 9 at y = 1, and triangles 0 and 1 are (0, 1, 6) and (0, 6, 5).
        explicit Strip( index_t nb_triangles )
        {
            const index_t m = nb_triangles / 2 + 1;
            for( index_t row = 0; row < 2; row++ )
            {
                for( index_t i = 0; i < m; i++ )
                {
                    builder->create_point(
                        Point3D{ { double( i ), double( row ), 0. } } );
                }
            }
            for( index_t t = 0; t < nb_triangles; t++ )
            {
                const auto k = t / 2;
                if( t % 2 == 0 )
                {
                    builder->create_triangle( { k, k + 1, k + m + 1 } );
                }
                else
                {
                    builder->create_triangle( { k, k + m + 1, k + m } );
                }
            }
            // Links shared edges once all triangles exist; tests that later change corners must
            // call it again themselves.
            builder->compute_polygon_adjacencies();
        }

        // The mesh is declared before the builder, so it is constructed first and the builder can
        // be created on it; being declared last, the builder is destroyed first.
        std::unique_ptr< TriangulatedSurface3D > mesh{
            TriangulatedSurface3D::create()
        };
        std::unique_ptr< TriangulatedSurfaceBuilder3D > builder{
            TriangulatedSurfaceBuilder3D::create( *mesh )
        };
    };

    // Adjacencies of active polygons point back and run the other way.
    void check_adjacencies( const SurfaceMesh3D& mesh )
    {
        for( index_t p = 0; p < mesh.nb_polygons(); p++ )
        {
            if( !mesh.is_polygon_active( p ) )
            {
                continue;
            }
            for( local_index_t e = 0; e < mesh.nb_polygon_edges( p ); e++ )
            {
                const PolygonEdge edge{ p, e };
                const auto twin = mesh.polygon_adjacent_edge( edge );
                // A missing twin must mean a border edge. A present twin must be active, point
                // back to this same edge, and run the opposite way, starting where this edge ends.
                if( !twin )
                {
                    EXPECT_TRUE( mesh.is_edge_on_border( edge ) );
                    continue;
                }
                EXPECT_TRUE( mesh.is_polygon_active( twin->polygon ) );
                EXPECT_EQ( mesh.polygon_adjacent_edge( *twin ), edge );
                EXPECT_EQ( mesh.polygon_edge_vertex( *twin, 0 ),
                    mesh.polygon_edge_vertex( edge, 1 ) );
            }
        }
    }

    TEST( SurfaceMeshBuilder, CleaningMovesEveryValueWithItsElement )
    {
        // Eight triangles over 10 vertices; ids and a copy of each point are stored as attributes
        // so the compaction can be traced back.
        Strip strip{ 8 };
        auto& mesh = *strip.mesh;
        auto& builder = *strip.builder;
        // Ids default to NO_ID; every polygon and vertex is then given its own index as its value.
        auto polygon_ids =
            mesh.polygon_attribute_manager()
                .find_or_create_attribute< VariableAttribute, index_t >(
                    "id", NO_ID );
        auto vertex_ids =
            mesh.vertex_attribute_manager()
                .find_or_create_attribute< VariableAttribute, index_t >(
                    "id", NO_ID );
        auto vertex_points =
            mesh.vertex_attribute_manager()
                .find_or_create_attribute< VariableAttribute, Point3D >(
                    "copy", Point3D{} );
        std::vector< std::array< index_t, 3 > > old_triangles;
        for( index_t p = 0; p < mesh.nb_polygons(); p++ )
        {
            polygon_ids->set_value( p, p );
            old_triangles.push_back( mesh.triangle_vertices( p ) );
        }
        for( index_t v = 0; v < mesh.nb_vertices(); v++ )
        {
            vertex_ids->set_value( v, v );
            vertex_points->set_value( v, mesh.point( v ) );
        }
        // Remove the two ends of the strip and a middle triangle.
        for( const index_t p : { 0u, 1u, 4u, 7u } )
        {
            // The polygon only loses its activity and keeps its index until
            // delete_inactive_elements runs.
            builder.deactivate_polygon( p );
            EXPECT_FALSE( mesh.is_polygon_active( p ) );
        }
        // Neighbours of the removed triangles must now report those shared edges as border.
        check_adjacencies( mesh );
        // The map holds one entry per former polygon: NO_ID for the removed 0, 1, 4 and 7,
        // otherwise the new index, so the four survivors 2, 3, 5 and 6 share the new indices 0 to
        // 3.
        const auto old2new = builder.delete_inactive_elements();
        ASSERT_EQ( old2new.size(), 8 );
        ASSERT_EQ( mesh.nb_polygons(), 4 );
        // new2old inverts the map: each new index must be hit exactly once, and two kept
        // neighbours such as 2 and 3 must stay consecutive.
        std::vector< index_t > new2old( mesh.nb_polygons(), NO_ID );
        for( index_t p = 0; p < old2new.size(); p++ )
        {
            if( old2new[p] == NO_ID )
            {
                continue;
            }
            ASSERT_LT( old2new[p], mesh.nb_polygons() );
            EXPECT_EQ( new2old[old2new[p]], NO_ID );
            new2old[old2new[p]] = p;
            if( p > 0 && old2new[p - 1] != NO_ID )
            {
                EXPECT_EQ( old2new[p - 1] + 1, old2new[p] );
            }
        }
        // Each new polygon carries the id and the vertex triple of its former polygon, so the
        // attribute moved with it.
        for( index_t p = 0; p < mesh.nb_polygons(); p++ )
        {
            ASSERT_NE( new2old[p], NO_ID );
            EXPECT_EQ( old2new[new2old[p]], p );
            EXPECT_EQ( polygon_ids->value( p ), new2old[p] );
            EXPECT_EQ( mesh.triangle_vertices( p ), old_triangles[new2old[p]] );
            EXPECT_TRUE( mesh.is_polygon_active( p ) );
        }
        check_adjacencies( mesh );

        // Triangles 2, 3, 5 and 6 use vertices 1, 2, 3, 4, 6, 7, 8 and 9, so vertices 0 and 5
        // become isolated and 8 of the 10 remain.
        const auto vertex_old2new = builder.delete_isolated_vertices();
        EXPECT_EQ( vertex_old2new[0], NO_ID );
        EXPECT_EQ( mesh.nb_vertices(), 8 );
        // The vertex id, mapped through vertex_old2new, gives back the new index, and the stored
        // copy of each point still matches its point, so vertex values moved with their vertices.
        for( index_t v = 0; v < mesh.nb_vertices(); v++ )
        {
            EXPECT_EQ( vertex_old2new[vertex_ids->value( v )], v );
            EXPECT_EQ( vertex_points->value( v ), mesh.point( v ) );
            EXPECT_FALSE( mesh.polygons_around_vertex( v ).empty() );
        }
        // Corners were renumbered: the vertex id read at each corner gives the old triangle's
        // vertex in the same local order.
        for( index_t p = 0; p < mesh.nb_polygons(); p++ )
        {
            const auto& old = old_triangles[new2old[p]];
            for( local_index_t k = 0; k < 3; k++ )
            {
                EXPECT_EQ( vertex_ids->value( mesh.polygon_vertex( { p, k } ) ),
                    old[k] );
            }
        }
        check_adjacencies( mesh );
    }

    // The corner count of every vertex against a count over the active
    // polygons.
    void check_corner_counts( const SurfaceMesh3D& mesh )
    {
        // Counts every corner of every active polygon, so a vertex repeated within one polygon
        // counts twice and inactive polygons add nothing.
        std::vector< index_t > counts( mesh.nb_vertices(), 0 );
        for( index_t p = 0; p < mesh.nb_polygons(); p++ )
        {
            if( mesh.is_polygon_active( p ) )
            {
                for( const auto v : mesh.polygon_vertices( p ) )
                {
                    counts[v]++;
                }
            }
        }
        for( index_t v = 0; v < mesh.nb_vertices(); v++ )
        {
            EXPECT_EQ( mesh.nb_vertex_corners( v ), counts[v] )
                << "vertex " << v;
        }
    }

    TEST( SurfaceMeshBuilder, CornerCountsFollowEveryEdit )
    {
        // Six triangles over 8 vertices (m = 4). Vertex 1 is in triangles 0 = (0, 1, 5), 2 = (1,
        // 2, 6) and 3 = (1, 6, 5), hence 3 corners.
        Strip strip{ 6 };
        auto& builder = *strip.builder;
        const auto& mesh = *strip.mesh;
        check_corner_counts( mesh );
        EXPECT_EQ( mesh.nb_vertex_corners( 1 ), 3 );
        builder.deactivate_polygon( 2 );
        check_corner_counts( mesh );
        const auto extra = builder.create_point( Point3D{ { 5., 5., 0. } } );
        // Corner 1 of triangle 0 moves from vertex 1 to the new vertex 8.
        builder.set_polygon_vertex( { 0, 1 }, extra );
        check_corner_counts( mesh );
        // Vertex 3 is only in triangle 4 = (2, 3, 7). Replacing it hands that corner to the extra
        // vertex and leaves vertex 3 with no corner.
        builder.replace_vertex( 3, extra );
        check_corner_counts( mesh );
        EXPECT_EQ( mesh.nb_vertex_corners( 3 ), 0 );
        builder.delete_inactive_elements();
        check_corner_counts( mesh );
        // Vertex 3 is now isolated and goes. Vertex 0, still in triangles 0 and 1, keeps index 0
        // because no vertex before it is removed.
        builder.delete_isolated_vertices();
        check_corner_counts( mesh );
        // A clone must carry the same counts.
        check_corner_counts( *mesh.clone() );
        // A bow-tie vertex counts the corners of both fans, more than its
        // fan holds.
        const auto far = builder.create_point( Point3D{ { 9., 0., 0. } } );
        const auto far2 = builder.create_point( Point3D{ { 9., 1., 0. } } );
        // No adjacency is computed for the new triangle, so it forms a second fan at vertex 0. The
        // corner count reaches 3, while polygons_around_vertex gives fewer.
        builder.create_triangle( { 0, far, far2 } );
        check_corner_counts( mesh );
        EXPECT_GT( mesh.nb_vertex_corners( 0 ),
            mesh.polygons_around_vertex( 0 ).size() );
    }

    TEST( SurfaceMeshBuilder, AdjacencyQueriesOnInactivePolygonsAreEmpty )
    {
        Strip strip{ 4 };
        const auto& mesh = *strip.mesh;
        // In a strip of 4, edge 0 of triangle 1 = (0, 4, 3) runs from 0 to 4 and is shared with
        // triangle 0 = (0, 1, 4).
        ASSERT_TRUE( mesh.polygon_adjacent_edge( { 1, 0 } ) );
        strip.builder->deactivate_polygon( 1 );
        // Once inactive, every edge of triangle 1 answers as border even though triangle 0 still
        // exists; check_adjacencies then confirms that triangle 0 no longer points at it.
        for( local_index_t e = 0; e < 3; e++ )
        {
            EXPECT_FALSE( mesh.polygon_adjacent( { 1, e } ) );
            EXPECT_FALSE( mesh.polygon_adjacent_edge( { 1, e } ) );
            EXPECT_TRUE( mesh.is_edge_on_border( { 1, e } ) );
        }
        check_adjacencies( mesh );
    }

    TEST( SurfaceMeshBuilder, SeedsFollowDeactivationAndReplacement )
    {
        Strip strip{ 4 };
        auto& mesh = *strip.mesh;
        auto& builder = *strip.builder;
        // Vertex 1 is in triangles 0, 2 and 3; vertex 0 in 0 and 1.
        const auto seed = mesh.seed_polygon_vertex( 1 );
        ASSERT_TRUE( seed );
        // Deactivating the seed's polygon must move the seed to another active triangle that holds
        // vertex 1.
        builder.deactivate_polygon( seed->polygon );
        const auto moved = mesh.seed_polygon_vertex( 1 );
        ASSERT_TRUE( moved );
        EXPECT_NE( moved->polygon, seed->polygon );
        EXPECT_TRUE( mesh.is_polygon_active( moved->polygon ) );
        for( const auto& corner : mesh.polygons_around_vertex( 1 ) )
        {
            EXPECT_NE( corner.polygon, seed->polygon );
        }

        // Vertex 0 loses all its triangles, then gets a new one.
        builder.deactivate_polygon( 1 );
        // This holds only if the triangle deactivated first was 0, the one triangle besides 1 that
        // holds vertex 0.
        EXPECT_TRUE( mesh.polygons_around_vertex( 0 ).empty() );
        // A corner of an inactive polygon cannot become a vertex's seed.
        EXPECT_THROW( builder.associate_polygon_vertex_to_vertex( { 1, 0 }, 0 ),
            LumbraException );
        // A vertex that has no polygon is not on the border.
        EXPECT_FALSE( mesh.is_vertex_on_border( 0 ) );
        // The new triangle, index 4, is the only active polygon at vertex 0, with vertex 0 at
        // local corner 0.
        const auto created = builder.create_triangle( { 0, 1, 4 } );
        EXPECT_EQ( mesh.polygons_around_vertex( 0 ),
            PolygonsAroundVertex{ PolygonVertex( created, 0 ) } );
    }

    TEST( SurfaceMeshBuilder, RepairOrientationsOfAStripWithFlippedTriangles )
    {
        Strip strip{ 8 };
        auto& mesh = *strip.mesh;
        // Flip triangles 1, 2 and 6 by rebuilding them reversed.
        for( const index_t t : { 1u, 2u, 6u } )
        {
            // Swapping local corners 1 and 2 reverses the winding; for example triangle 1 = (0, 6,
            // 5) becomes (0, 5, 6).
            const auto v = mesh.triangle_vertices( t );
            strip.builder->set_polygon_vertex( { t, 1 }, v[2] );
            strip.builder->set_polygon_vertex( { t, 2 }, v[1] );
        }
        // Recomputed because the corners changed.
        strip.builder->compute_polygon_adjacencies();
        // Flipped neighbours are still adjacent: 7 inner edges.
        index_t nb_adjacent{ 0 };
        for( index_t t = 0; t < 8; t++ )
        {
            for( local_index_t e = 0; e < 3; e++ )
            {
                // Every adjacency is counted once from each of its two triangles.
                nb_adjacent += mesh.polygon_adjacent( { t, e } ) ? 1 : 0;
            }
        }
        EXPECT_EQ( nb_adjacent, 14 );
        // Triangle 0 was not flipped. After the repair every triangle must face +z like it, and
        // the adjacencies must still pass check_adjacencies.
        repair_polygon_orientations( mesh );
        check_adjacencies( mesh );
        for( index_t t = 0; t < 8; t++ )
        {
            const auto normal = mesh.polygon_normal( t );
            ASSERT_TRUE( normal );
            EXPECT_TRUE( normal->inexact_equal( Point3D{ { 0., 0., 1. } } ) )
                << t;
        }
        // The repair must also leave each fan corner holding its vertex.
        for( index_t v = 0; v < mesh.nb_vertices(); v++ )
        {
            for( const auto& corner : mesh.polygons_around_vertex( v ) )
            {
                EXPECT_EQ( mesh.polygon_vertex( corner ), v );
            }
        }
    }

    TEST( SurfaceMeshBuilder, LowestPolygonOfEachComponentKeepsItsOrientation )
    {
        Strip strip{ 4 };
        auto& mesh = *strip.mesh;
        auto& builder = *strip.builder;
        // A second strip of two triangles, far away, whose first triangle
        // is the flipped one.
        const auto base = mesh.nb_vertices();
        // Four points at x 10 and 11, y 0 and 1, so base is (10, 0) and base + 3 is (11, 1).
        for( index_t i = 0; i < 4; i++ )
        {
            builder.create_point(
                Point3D{ { 10. + double( i % 2 ), double( i / 2 ), 0. } } );
        }
        // Both new triangles wind clockwise seen from +z and share edge base to base + 3 in
        // opposite directions, so they already agree. The test expects them to stay facing -z, set
        // by their lowest polygon 4, while triangles 0 to 3 keep +z.
        builder.create_triangle( { base, base + 3, base + 1 } );
        builder.create_triangle( { base, base + 2, base + 3 } );
        builder.compute_polygon_adjacencies();
        repair_polygon_orientations( mesh );
        check_adjacencies( mesh );
        for( index_t t = 0; t < 4; t++ )
        {
            EXPECT_TRUE( mesh.polygon_normal( t )->inexact_equal(
                Point3D{ { 0., 0., 1. } } ) );
        }
        for( index_t t = 4; t < 6; t++ )
        {
            EXPECT_TRUE( mesh.polygon_normal( t )->inexact_equal(
                Point3D{ { 0., 0., -1. } } ) );
        }
    }

    TEST( SurfaceMeshBuilder, CloneIsIndependent )
    {
        Strip strip{ 4 };
        auto flags = strip.mesh->polygon_attribute_manager()
                         .find_or_create_attribute< VariableAttribute, bool >(
                             "flag", false );
        flags->set_value( 1, true );
        // The clone is taken before the edit. Deleting polygon 1 from the original must leave the
        // copy's 4 polygons, their activity, the flag value, the adjacencies and the fans
        // untouched.
        const auto copy = strip.mesh->clone();
        strip.builder->deactivate_polygon( 1 );
        strip.builder->delete_inactive_elements();
        ASSERT_EQ( copy->nb_polygons(), 4 );
        EXPECT_TRUE( copy->is_polygon_active( 1 ) );
        EXPECT_TRUE( copy->polygon_attribute_manager()
                         .find_attribute< bool >( "flag" )
                         ->value( 1 ) );
        check_adjacencies( *copy );
        // Vertex 0 of the copy still lies in triangles 0 and 1.
        EXPECT_EQ( copy->polygons_around_vertex( 0 ).size(), 2 );
    }

    TEST( SurfaceMeshBuilder, DeleteVerticesRefusesUsedVertices )
    {
        // Two triangles (0, 1, 3) and (0, 3, 2) over 4 vertices, so vertex 1 is in use.
        Strip strip{ 2 };
        std::vector< bool > to_delete( strip.mesh->nb_vertices(), false );
        to_delete[1] = true;
        EXPECT_THROW(
            strip.builder->delete_vertices( to_delete ), LumbraException );
        EXPECT_EQ( strip.mesh->nb_vertices(), 4 );
        // A flag vector of one entry for two polygons is refused as well, and no polygon is
        // removed.
        EXPECT_THROW(
            strip.builder->delete_polygons( { true } ), LumbraException );
        EXPECT_EQ( strip.mesh->nb_polygons(), 2 );
    }

    // Triangles created together are those created one by one: same
    // corners, seeds, corner counts and attribute values, in a triangulated
    // and in a polygonal surface; a vertex out of range creates nothing.
    TEST( SurfaceMeshBuilder, ReserveKeepsLaterGrowthInPlace )
    {
        constexpr index_t nb_vertices = 40;
        constexpr index_t nb_polygons = 60;
        // Runs once for each concrete surface kind, both driven through the generic builder.
        for( const bool triangulated : { true, false } )
        {
            SCOPED_TRACE( triangulated ? "triangulated" : "polygonal" );
            std::unique_ptr< SurfaceMesh3D > mesh =
                triangulated ? std::unique_ptr<
                    SurfaceMesh3D >{ TriangulatedSurface3D::create() }
                             : std::unique_ptr< SurfaceMesh3D >{
                                   PolygonalSurface3D::create()
                               };
            auto builder = SurfaceMeshBuilder3D::create( *mesh );
            for( index_t v = 0; v < 3; v++ )
            {
                builder->create_point( Point3D{ { double( v ), 0., 0. } } );
            }
            builder->create_polygon( std::vector< index_t >{ 0, 1, 2 } );
            auto& polygons = mesh->polygon_attribute_manager();
            auto& vertices = mesh->vertex_attribute_manager();
            // This polygon attribute exists before the reservation: its default is 7 and polygon 0
            // is set to 3.
            auto before =
                polygons.find_or_create_attribute< VariableAttribute, index_t >(
                    "before", 7 );
            before->set_value( 0, 3 );
            auto vertex_before =
                vertices.find_or_create_attribute< VariableAttribute, double >(
                    "vertex before", 0.5 );

            // Reserving changes no count, neither in the mesh nor in its attribute managers.
            builder->reserve( nb_vertices, nb_polygons );
            EXPECT_EQ( mesh->nb_vertices(), 3 );
            EXPECT_EQ( mesh->nb_polygons(), 1 );
            EXPECT_EQ( polygons.nb_elements(), 1 );
            EXPECT_EQ( vertices.nb_elements(), 3 );
            // An attribute created after the reservation must also have room for the reserved
            // polygons.
            auto after =
                polygons.find_or_create_attribute< VariableAttribute, double >(
                    "after", 1.5 );
            // Addresses of the first point and of the first values; equal addresses after growth
            // show that storage was not moved.
            const auto* point = &mesh->point( 0 );
            const auto* first_before = &before->value( 0 );
            const auto* first_after = &after->value( 0 );
            const auto* first_vertex = &vertex_before->value( 0 );

            // A smaller reservation later takes nothing away.
            builder->reserve( 1, 1 );
            // Grows from 3 to 40 vertices and from 1 to 60 polygons. Polygon p uses v = p % 38, v
            // + 1 and v + 2, so p = 59 gives (21, 22, 23), and the largest index used, 39, stays
            // in range.
            for( auto v = mesh->nb_vertices(); v < nb_vertices; v++ )
            {
                builder->create_point( Point3D{ { double( v ), 1., 0. } } );
            }
            for( auto p = mesh->nb_polygons(); p < nb_polygons; p++ )
            {
                const auto v = p % ( nb_vertices - 2 );
                builder->create_polygon(
                    std::vector< index_t >{ v, v + 1, v + 2 } );
            }
            ASSERT_EQ( mesh->nb_vertices(), nb_vertices );
            ASSERT_EQ( mesh->nb_polygons(), nb_polygons );
            ASSERT_EQ( after->nb_elements(), nb_polygons );
            ASSERT_EQ( vertex_before->nb_elements(), nb_vertices );
            EXPECT_EQ( &mesh->point( 0 ), point );
            EXPECT_EQ( &before->value( 0 ), first_before );
            EXPECT_EQ( &after->value( 0 ), first_after );
            EXPECT_EQ( &vertex_before->value( 0 ), first_vertex );
            // Old values survive, and new elements get each attribute's default.
            EXPECT_EQ( before->value( 0 ), 3 );
            EXPECT_EQ( before->value( nb_polygons - 1 ), 7 );
            EXPECT_EQ( after->value( nb_polygons - 1 ), 1.5 );
            EXPECT_EQ( vertex_before->value( nb_vertices - 1 ), 0.5 );
            EXPECT_EQ( mesh->point( nb_vertices - 1 ),
                ( Point3D{ { double( nb_vertices - 1 ), 1., 0. } } ) );
            // Polygon 0 keeps its original (0, 1, 2), which the formula also gives.
            for( index_t p = 1; p < nb_polygons; p++ )
            {
                const auto v = p % ( nb_vertices - 2 );
                for( local_index_t k = 0; k < 3; k++ )
                {
                    EXPECT_EQ( mesh->polygon_vertex( { p, k } ), v + k );
                }
            }
        }
    }

    TEST( SurfaceMeshBuilder, CreateTrianglesMatchesOneByOne )
    {
        // The triangles use five points laid out 3 per row: 0 (0, 0), 1 (1, 0), 2 (2, 0), 3 (0, 1)
        // and 4 (1, 1).
        const std::vector< std::array< index_t, 3 > > triangles{ { 0, 1, 4 },
            { 1, 2, 4 }, { 4, 3, 0 } };
        for( const bool triangulated : { true, false } )
        {
            SCOPED_TRACE( triangulated ? "triangulated" : "polygonal" );
            std::array< std::unique_ptr< SurfaceMesh3D >, 2 > meshes;
            // Both meshes are prepared identically: one polygon (2, 3, 1), adjacencies, a label
            // attribute with default 7, and then that polygon deactivated.
            for( auto& mesh : meshes )
            {
                mesh = triangulated ? std::unique_ptr<
                           SurfaceMesh3D >{ TriangulatedSurface3D::create() }
                                    : std::unique_ptr< SurfaceMesh3D >{
                                          PolygonalSurface3D::create()
                                      };
                auto builder = SurfaceMeshBuilder3D::create( *mesh );
                for( index_t v = 0; v < 5; v++ )
                {
                    builder->create_point(
                        Point3D{ { double( v % 3 ), double( v / 3 ), 0. } } );
                }
                builder->create_polygon( std::vector< index_t >{ 2, 3, 1 } );
                builder->compute_polygon_adjacencies();
                mesh->polygon_attribute_manager()
                    .find_or_create_attribute< VariableAttribute, index_t >(
                        "label", 7 );
                builder->deactivate_polygon( 0 );
            }
            auto one_by_one = SurfaceMeshBuilder3D::create( *meshes[0] );
            for( const auto& triangle : triangles )
            {
                one_by_one->create_polygon( triangle );
            }
            auto together = SurfaceMeshBuilder3D::create( *meshes[1] );
            // create_triangles returns the index of its first new polygon, 1, which follows the
            // inactive polygon 0.
            EXPECT_EQ( together->create_triangles( triangles ), 1 );
            const auto& expected = *meshes[0];
            const auto& mesh = *meshes[1];
            ASSERT_EQ( mesh.nb_polygons(), expected.nb_polygons() );
            for( index_t p = 0; p < mesh.nb_polygons(); p++ )
            {
                EXPECT_EQ( mesh.is_polygon_active( p ),
                    expected.is_polygon_active( p ) );
                for( local_index_t k = 0; k < 3; k++ )
                {
                    EXPECT_EQ( mesh.polygon_vertex( { p, k } ),
                        expected.polygon_vertex( { p, k } ) );
                    // Neither path links the new triangles, and the inactive polygon 0 reports no
                    // adjacency either.
                    EXPECT_FALSE( mesh.polygon_adjacent( { p, k } ) );
                }
            }
            // Seeds and corner counts must match the one-by-one creation exactly.
            for( index_t v = 0; v < mesh.nb_vertices(); v++ )
            {
                EXPECT_EQ( mesh.seed_polygon_vertex( v ),
                    expected.seed_polygon_vertex( v ) );
                EXPECT_EQ( mesh.nb_vertex_corners( v ),
                    expected.nb_vertex_corners( v ) );
            }
            const auto label =
                mesh.polygon_attribute_manager()
                    .find_or_create_attribute< VariableAttribute, index_t >(
                        "label", 7 );
            ASSERT_EQ( label->nb_elements(), mesh.nb_polygons() );
            // New polygon 3 gets the label's default.
            EXPECT_EQ( label->value( 3 ), 7 );

            // Vertex 5 is out of range when there are 5 vertices; the valid first triangle must
            // not be created either.
            const std::vector< std::array< index_t, 3 > > out_of_range{
                { 0, 1, 2 }, { 0, 1, 5 }
            };
            EXPECT_THROW(
                together->create_triangles( out_of_range ), LumbraException );
            EXPECT_EQ( mesh.nb_polygons(), 4 );
            EXPECT_EQ( label->nb_elements(), 4 );
            // Vertex 2 would have gained a corner from (0, 1, 2) if the batch had been applied in
            // part.
            EXPECT_EQ(
                mesh.nb_vertex_corners( 2 ), expected.nb_vertex_corners( 2 ) );
        }
    }
} // namespace
