/*
 * Tests how a BRep ties vertices of its corner, line and surface meshes to shared unique-vertex
 * indices through BRepBuilder. Each test builds a TiedModel and ties vertices with
 * set_unique_vertex. It then reads the ties back both ways: unique_vertex goes from a component
 * mesh vertex to its index, and component_mesh_vertices goes from an index to its tied vertices.
 * The tests cover tying order, retying and unsetting, and exact error messages that leave the ties
 * unchanged. They also cover renumbering after a mesh clean-up, replacing a whole mesh, and tying
 * from several threads at once. expect_two_way checks that the two reading directions agree.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "model_test_helpers.hpp"

#include <lumbra/mesh/edged_curve_builder.hpp>
#include <lumbra/mesh/point_set_builder.hpp>
#include <lumbra/mesh/surface_mesh_builder.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <lumbra/model/brep.hpp>
#include <lumbra/model/brep_builder.hpp>
#include <lumbra/model/unique_vertex_attribute.hpp>

namespace
{
    using namespace morvel;
    using test::message_of;

    // The type strings come back in error messages, e.g. "Line" and "Surface" in the
    // BadTiesFailWithoutChange expectations, so they must match the types the BRep gives its
    // components.
    const ComponentType CORNER{ "Corner" };
    const ComponentType LINE{ "Line" };
    const ComponentType SURFACE{ "Surface" };

    /// A corner with one point, a line with `nb_line_vertices` points on an
    /// open polyline, and a surface with four points (no polygon).
    struct TiedModel
    {
        // The components are added first, because each mesh builder is fetched by its component
        // uuid. Line vertex v sits at (v, 0, 0), and the edge (v-1, v) is created right after
        // point v, so the edges run in order along the polyline. With 6 vertices there are 5
        // edges, the first joining 0 and 1. NumbersSurviveAMeshCleaning relies on this order when
        // it deactivates edges 0 to 3.
        explicit TiedModel( index_t nb_line_vertices = 5 )
        {
            corner = builder.add_corner();
            line = builder.add_line();
            surface = builder.add_surface();
            builder.corner_mesh_builder( corner )->create_point(
                Point3D{ { 0., 0., 0. } } );
            auto curve = builder.line_mesh_builder( line );
            for( index_t v = 0; v < nb_line_vertices; v++ )
            {
                curve->create_point( Point3D{ { 1. * v, 0., 0. } } );
                if( v > 0 )
                {
                    curve->create_edge( v - 1, v );
                }
            }
            // Four surface vertices with no polygon are enough for ties, which only need vertex
            // indices that exist.
            builder.surface_mesh_builder( surface )->create_vertices( 4 );
        }

        /// Ties line vertex v to a new unique vertex v, for every vertex.
        void tie_line_vertices_in_order()
        {
            const auto nb = brep.line( line ).mesh().nb_vertices();
            builder.create_unique_vertices( nb );
            for( index_t v = 0; v < nb; v++ )
            {
                builder.set_unique_vertex( line_vertex( v ), v );
            }
        }

        // The vertex index is not checked here. BadTiesFailWithoutChange passes line_vertex( 5 )
        // on a 5-vertex line so that the builder's own range check fires.
        ComponentMeshVertex corner_vertex( index_t v ) const
        {
            return { { CORNER, corner }, v };
        }
        ComponentMeshVertex line_vertex( index_t v ) const
        {
            return { { LINE, line }, v };
        }
        ComponentMeshVertex surface_vertex( index_t v ) const
        {
            return { { SURFACE, surface }, v };
        }

        // brep must be declared before builder: members are built in declaration order, and
        // builder is initialised with a reference to brep.
        BRep brep;
        BRepBuilder builder{ brep };
        // The three uuids are filled by the constructor and identify the components in every
        // ComponentMeshVertex the helpers build.
        uuid corner;
        uuid line;
        uuid surface;
    };

    /// Every tie read one way is found the other way.
    void expect_two_way( const BRep& brep )
    {
        // First direction: every vertex listed under unique vertex u must map back to u. This
        // covers corners and surfaces too.
        for( index_t u = 0; u < brep.nb_unique_vertices(); u++ )
        {
            for( const auto& cmv : brep.component_mesh_vertices( u ) )
            {
                EXPECT_EQ( brep.unique_vertex( cmv ), u );
            }
        }
        // Second direction, for line vertices only: each tied vertex must appear exactly once in
        // its unique vertex's list, so a duplicate entry left by a retie would fail here.
        for( const auto& line : brep.lines() )
        {
            for( index_t v = 0; v < line.mesh().nb_vertices(); v++ )
            {
                const ComponentMeshVertex cmv{ line.component_id(), v };
                const auto u = brep.unique_vertex( cmv );
                if( u != NO_ID )
                {
                    const auto tied = brep.component_mesh_vertices( u );
                    EXPECT_EQ( std::count( tied.begin(), tied.end(), cmv ), 1 );
                }
            }
        }
    }

    TEST( UniqueVertices, TiesReadBothWaysInTyingOrder )
    {
        TiedModel model;
        auto& builder = model.builder;
        // Returns 0, the first of the three new indices; the single create_unique_vertex that
        // follows returns 3, giving 4 in all.
        EXPECT_EQ( builder.create_unique_vertices( 3 ), 0 );
        EXPECT_EQ( builder.create_unique_vertex(), 3 );
        EXPECT_EQ( model.brep.nb_unique_vertices(), 4 );
        // A vertex never tied reads NO_ID rather than throwing.
        EXPECT_EQ( model.brep.unique_vertex( model.line_vertex( 2 ) ), NO_ID );

        builder.set_unique_vertex( model.line_vertex( 4 ), 1 );
        builder.set_unique_vertex( model.corner_vertex( 0 ), 1 );
        builder.set_unique_vertex( model.surface_vertex( 3 ), 1 );
        builder.set_unique_vertex( model.line_vertex( 0 ), 1 );
        builder.set_unique_vertex( model.line_vertex( 2 ), 2 );
        EXPECT_EQ( model.brep.component_mesh_vertices( 1 ),
            ( std::vector< ComponentMeshVertex >{ model.line_vertex( 4 ),
                model.corner_vertex( 0 ), model.surface_vertex( 3 ),
                model.line_vertex( 0 ) } ) );
        // The uuid overload returns bare vertex indices and the type overload returns full
        // vertices. Both keep the same tying order, 4 then 0.
        EXPECT_EQ( model.brep.component_mesh_vertices( 1, model.line ),
            ( std::vector< index_t >{ 4, 0 } ) );
        EXPECT_EQ( model.brep.component_mesh_vertices( 1, LINE ),
            ( std::vector< ComponentMeshVertex >{
                model.line_vertex( 4 ), model.line_vertex( 0 ) } ) );
        EXPECT_TRUE( model.brep.has_component_mesh_vertices( 1, CORNER ) );
        // Unique vertex 2 holds only line vertex 2, so it has no corner. An unknown type such as
        // "Block" gives false instead of throwing.
        EXPECT_FALSE( model.brep.has_component_mesh_vertices( 2, CORNER ) );
        EXPECT_FALSE( model.brep.has_component_mesh_vertices(
            1, ComponentType{ "Block" } ) );
        expect_two_way( model.brep );

        // A new tie replaces the old one; unset removes it.
        builder.set_unique_vertex( model.corner_vertex( 0 ), 2 );
        // After the corner moved to 2, this removes line vertex 4 from unique vertex 1. Line
        // vertex 3 was never tied, and unsetting it is expected to change nothing.
        builder.unset_unique_vertex( model.line_vertex( 4 ) );
        builder.unset_unique_vertex( model.line_vertex( 3 ) );
        // The surviving entries keep their relative order after the corner's removal and the
        // unset.
        EXPECT_EQ( model.brep.component_mesh_vertices( 1 ),
            ( std::vector< ComponentMeshVertex >{
                model.surface_vertex( 3 ), model.line_vertex( 0 ) } ) );
        EXPECT_EQ( model.brep.component_mesh_vertices( 2, CORNER ),
            std::vector< ComponentMeshVertex >{ model.corner_vertex( 0 ) } );
        EXPECT_EQ( model.brep.unique_vertex( model.line_vertex( 4 ) ), NO_ID );
        expect_two_way( model.brep );

        // The tie lives in the named vertex attribute of the mesh.
        const auto attribute =
            model.brep.corner( model.corner )
                .mesh()
                .vertex_attribute_manager()
                .find_attribute< index_t >( UNIQUE_VERTEX_ATTRIBUTE_NAME );
        // The tie is stored per mesh vertex as an index_t under UNIQUE_VERTEX_ATTRIBUTE_NAME;
        // corner vertex 0 now reads 2.
        EXPECT_EQ( attribute->value( 0 ), 2 );
    }

    // Each bad call must throw with its exact message, and the last two checks show that neither
    // failed tie was recorded. The messages give the valid counts: 2 unique vertices (valid 0 and
    // 1), and 5 line vertices (valid 0 to 4). A Surface lookup with a Line's uuid names the
    // component's real type.
    TEST( UniqueVertices, BadTiesFailWithoutChange )
    {
        TiedModel model;
        model.builder.create_unique_vertices( 2 );
        EXPECT_EQ( message_of( [&] {
            model.builder.set_unique_vertex( model.line_vertex( 0 ), 2 );
        } ),
            "[BRepBuilder::set_unique_vertex] Unique vertex 2 does not exist "
            "(the BRep has 2)" );
        EXPECT_EQ( message_of( [&] {
            model.builder.set_unique_vertex( model.line_vertex( 5 ), 0 );
        } ),
            "[BRepBuilder::set_unique_vertex] Vertex 5 of Line "
                + model.line.string()
                + " does not exist (its mesh has 5 vertices)" );
        EXPECT_EQ( message_of( [&] {
            (void)model.brep.unique_vertex( { { SURFACE, model.line }, 0 } );
        } ),
            "[BRep::unique_vertex] No Surface with uuid " + model.line.string()
                + " in the BRep (it is a Line)" );
        EXPECT_EQ( message_of(
                       [&] { (void)model.brep.component_mesh_vertices( 7 ); } ),
            "[BRep::component_mesh_vertices] Unique vertex 7 does not exist "
            "(the BRep has 2)" );
        EXPECT_TRUE( model.brep.component_mesh_vertices( 0 ).empty() );
        EXPECT_TRUE( model.brep.component_mesh_vertices( 1 ).empty() );
    }

    // Six line vertices are tied to 0 to 5, the corner also to 1 and surface vertex 0 also to 3.
    // Removing line vertices 1 and 3 gives old2new = {0, NO_ID, 1, NO_ID, 2, 3}. New line vertices
    // 0, 1, 2, 3 must keep unique vertices 0, 2, 4, 5.
    TEST( UniqueVertices, NumbersSurviveAMeshCleaning )
    {
        TiedModel model{ 6 };
        auto& builder = model.builder;
        model.tie_line_vertices_in_order();
        builder.set_unique_vertex( model.corner_vertex( 0 ), 1 );
        builder.set_unique_vertex( model.surface_vertex( 0 ), 3 );

        // Drop the edges around vertices 1 and 3, then those vertices.
        auto curve = builder.line_mesh_builder( model.line );
        // This drops edges (0,1) to (3,4) and reconnects 0-2-4. Vertices 1 and 3 become isolated,
        // while 5 stays joined to 4 by edge 4.
        for( index_t e = 0; e < 4; e++ )
        {
            curve->deactivate_edge( e );
        }
        curve->create_edge( 0, 2 );
        curve->create_edge( 2, 4 );
        curve->delete_inactive_elements();
        const auto old2new = curve->delete_isolated_vertices();
        ASSERT_EQ(
            old2new, ( std::vector< index_t >{ 0, NO_ID, 1, NO_ID, 2, 3 } ) );
        // This must follow the mesh renumbering and use its old2new. Until then the line's ties
        // still refer to the old vertex numbers.
        builder.update_unique_vertices( { LINE, model.line }, old2new );

        // Unique vertices are not removed. 1 and 3 lose their line vertex but keep the corner and
        // surface ties, so the count stays at 6.
        EXPECT_EQ( model.brep.nb_unique_vertices(), 6 );
        const std::vector< index_t > expected{ 0, 2, 4, 5 };
        for( index_t v = 0; v < 4; v++ )
        {
            EXPECT_EQ( model.brep.unique_vertex( model.line_vertex( v ) ),
                expected[v] );
            EXPECT_EQ(
                model.brep.component_mesh_vertices( expected[v], model.line ),
                std::vector< index_t >{ v } );
        }
        EXPECT_EQ( model.brep.component_mesh_vertices( 1 ),
            std::vector< ComponentMeshVertex >{ model.corner_vertex( 0 ) } );
        EXPECT_EQ( model.brep.component_mesh_vertices( 3 ),
            std::vector< ComponentMeshVertex >{ model.surface_vertex( 0 ) } );
        expect_two_way( model.brep );
    }

    // Each malformed map must throw and leave every tie as it was, so no partial renumbering may
    // survive a failure. The three cases are a map shorter than the 3-vertex mesh, a new index 3
    // on a mesh that still has only 3 vertices, and two old vertices sent to new vertex 1.
    TEST( UniqueVertices, InconsistentRenumberingChangesNothing )
    {
        TiedModel model{ 3 };
        auto& builder = model.builder;
        model.tie_line_vertices_in_order();
        const ComponentID line{ LINE, model.line };
        const std::vector< std::vector< index_t > > bad{
            { 0, 1 },    // tied vertex 2 has no entry
            { 0, 1, 3 }, // past the mesh
            { 0, 1, 1 }, // two vertices onto one
        };
        for( const auto& old2new : bad )
        {
            EXPECT_THROW( builder.update_unique_vertices( line, old2new ),
                LumbraException );
            for( index_t v = 0; v < 3; v++ )
            {
                EXPECT_EQ(
                    model.brep.unique_vertex( model.line_vertex( v ) ), v );
                EXPECT_EQ( model.brep.component_mesh_vertices( v ),
                    std::vector< ComponentMeshVertex >{
                        model.line_vertex( v ) } );
            }
        }
    }

    // Replacing a surface mesh drops its vertices from every unique vertex's list, while the
    // line's tie to 0 stays. The replacement carries the tie attribute with default 1, but every
    // one of its vertices still reads NO_ID, so values already in an incoming mesh are not taken
    // as ties.
    TEST( UniqueVertices, ReplacedMeshIsUntied )
    {
        TiedModel model;
        auto& builder = model.builder;
        builder.create_unique_vertices( 2 );
        builder.set_unique_vertex( model.surface_vertex( 0 ), 0 );
        builder.set_unique_vertex( model.surface_vertex( 1 ), 1 );
        builder.set_unique_vertex( model.line_vertex( 0 ), 0 );

        // The new mesh carries tie values from elsewhere: they are dropped.
        auto replacement = TriangulatedSurface3D::create();
        SurfaceMeshBuilder3D::create( *replacement )->create_vertices( 3 );
        replacement->vertex_attribute_manager()
            .find_or_create_attribute< VariableAttribute, index_t >(
                UNIQUE_VERTEX_ATTRIBUTE_NAME, 1 );
        builder.update_surface_mesh( model.surface, std::move( replacement ) );

        EXPECT_FALSE( model.brep.has_component_mesh_vertices( 0, SURFACE ) );
        EXPECT_FALSE( model.brep.has_component_mesh_vertices( 1, SURFACE ) );
        EXPECT_EQ( model.brep.component_mesh_vertices( 0 ),
            std::vector< ComponentMeshVertex >{ model.line_vertex( 0 ) } );
        for( index_t v = 0; v < 3; v++ )
        {
            EXPECT_EQ(
                model.brep.unique_vertex( model.surface_vertex( v ) ), NO_ID );
        }
        // The new mesh ties like any other.
        builder.set_unique_vertex( model.surface_vertex( 2 ), 1 );
        EXPECT_EQ( model.brep.component_mesh_vertices( 1 ),
            std::vector< ComponentMeshVertex >{ model.surface_vertex( 2 ) } );
        // A null replacement mesh is refused with a LumbraException.
        EXPECT_THROW(
            builder.update_line_mesh( model.line, nullptr ), LumbraException );
    }

    // Eight threads each own the 200 line vertices u = t*200 + i and the unique vertices with the
    // same numbers. The first tie goes to (u+1) % 200 + t*200, which stays in the thread's own
    // range: t = 1, i = 199 gives u = 399 and target 200. No two threads touch the same unique
    // vertex, but all write into the same line mesh. The retie to u must remove the first tie.
    // Each thread also ties its own corner to its first u and reads ties back while others write.
    TEST( UniqueVertices, DistinctUniqueVerticesTiedFromEightThreads )
    {
        constexpr index_t nb_threads = 8;
        constexpr index_t per_thread = 200;
        // Here the line has 8 * 200 = 1600 vertices.
        TiedModel model{ nb_threads * per_thread };
        auto& builder = model.builder;
        std::vector< uuid > corners;
        for( index_t t = 0; t < nb_threads; t++ )
        {
            corners.push_back( builder.add_corner() );
            builder.corner_mesh_builder( corners.back() )->create_vertex();
        }
        builder.create_unique_vertices( nb_threads * per_thread );
        std::vector< std::thread > threads;
        for( index_t t = 0; t < nb_threads; t++ )
        {
            threads.emplace_back( [&, t] {
                for( index_t i = 0; i < per_thread; i++ )
                {
                    const auto u = t * per_thread + i;
                    // Same line mesh from every thread, distinct vertices;
                    // a re-tie, and reads of the model meanwhile.
                    builder.set_unique_vertex( model.line_vertex( u ),
                        ( u + 1 ) % per_thread + t * per_thread );
                    builder.set_unique_vertex( model.line_vertex( u ), u );
                    if( i == 0 )
                    {
                        builder.set_unique_vertex(
                            { { CORNER, corners[t] }, 0 }, u );
                    }
                    EXPECT_EQ(
                        model.brep.unique_vertex( model.line_vertex( u ) ), u );
                }
            } );
        }
        for( auto& thread : threads )
        {
            thread.join();
        }
        for( index_t t = 0; t < nb_threads; t++ )
        {
            for( index_t i = 0; i < per_thread; i++ )
            {
                const auto u = t * per_thread + i;
                // The line vertex is expected first, ahead of the corner, because within one
                // thread it is tied before the corner.
                std::vector< ComponentMeshVertex > expected{ model.line_vertex(
                    u ) };
                if( i == 0 )
                {
                    expected.push_back( { { CORNER, corners[t] }, 0 } );
                }
                EXPECT_EQ( model.brep.component_mesh_vertices( u ), expected );
            }
        }
    }
} // namespace
