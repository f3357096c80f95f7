/*
 * Tests of the BRep and Section component interface: look-up by uuid and its error messages,
 * ranges in insertion order, boundary and internal relationships read from either side,
 * closed-line detection, the bounding box over all meshes, and library initialisation. Each test
 * makes its own model, binds a builder to it, adds components through the builder (which returns
 * their uuids) and reads them back through the model. The ids helper turns any component range
 * into the uuids it yields, so a whole order can be compared in one EXPECT_EQ.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model_test_helpers.hpp"

#include <lumbra/mesh/edged_curve_builder.hpp>
#include <lumbra/mesh/point_set_builder.hpp>
#include <lumbra/model/brep.hpp>
#include <lumbra/model/brep_builder.hpp>
#include <lumbra/model/lumbra_model.hpp>
#include <lumbra/model/section.hpp>
#include <lumbra/model/section_builder.hpp>

namespace
{
    using namespace morvel;
    using test::message_of;

    // Collects id() of each element in iteration order, so ranges such as corners(), blocks() or
    // boundaries() all compare as plain uuid vectors; an empty range gives an empty vector.
    template < typename Range >
    std::vector< uuid > ids( const Range& range )
    {
        std::vector< uuid > result;
        for( const auto& component : range )
        {
            result.push_back( component.id() );
        }
        return result;
    }

    // Each message names the failing method in brackets, the kind looked for and the uuid; when
    // the uuid belongs to a component of another kind, the message ends by naming that kind.
    TEST( ModelComponents, LookUpFailuresNameTheCallAndTheUuid )
    {
        BRep brep;
        BRepBuilder builder{ brep };
        const auto line = builder.add_line();
        // A uuid given to no component of this brep, so its messages carry no "(it is a ...)"
        // suffix.
        const uuid unknown;
        EXPECT_EQ( message_of( [&] { (void)brep.corner( unknown ); } ),
            "[BRep::corner] No Corner with uuid " + unknown.string()
                + " in the BRep" );
        EXPECT_EQ( message_of( [&] { (void)brep.corner( line ); } ),
            "[BRep::corner] No Corner with uuid " + line.string()
                + " in the BRep (it is a Line)" );
        EXPECT_EQ( message_of( [&] { (void)brep.block( unknown ); } ),
            "[BRep::block] No Block with uuid " + unknown.string()
                + " in the BRep" );
        EXPECT_EQ(
            message_of( [&] { (void)builder.surface_mesh_builder( line ); } ),
            "[BRepBuilder::surface_mesh_builder] No Surface with uuid "
                + line.string() + " in the BRep (it is a Line)" );
        // The line's uuid is already taken, so adding a corner with it fails, and the corner count
        // below shows the failed call left nothing behind.
        EXPECT_EQ( message_of( [&] { builder.add_corner( line ); } ),
            "[BRepBuilder::add_corner] A component with uuid " + line.string()
                + " already exists in the BRep" );
        EXPECT_EQ( brep.nb_corners(), 0 );

        // Section uses one generic component() look-up, so its message speaks of "component"
        // instead of a kind.
        Section section;
        EXPECT_EQ( message_of( [&] { (void)section.component( unknown ); } ),
            "[Section::component] No component with uuid " + unknown.string()
                + " in the Section" );
    }

    // A caller-chosen uuid is kept and returned by add_surface, a surface made without a mesh type
    // is triangulated, and the generic component() look-up returns the very object the typed
    // look-up does (addresses compared).
    TEST( ModelComponents, LookUpFindsEachComponentWithItsIdentity )
    {
        BRep brep;
        BRepBuilder builder{ brep };
        const uuid chosen;
        EXPECT_EQ( builder.add_surface( chosen ), chosen );
        const auto block = builder.add_block();

        const auto& surface = brep.surface( chosen );
        EXPECT_EQ( surface.id(), chosen );
        EXPECT_EQ( surface.component_id(),
            ComponentID( ComponentType{ "Surface" }, chosen ) );
        EXPECT_EQ( surface.mesh_type(), SurfaceMeshType::triangulated );
        EXPECT_EQ( &brep.component( chosen ), &surface );
        EXPECT_EQ( brep.component_type( block ).get(), "Block" );
        // A new block starts with an empty mesh.
        EXPECT_EQ( brep.block( block ).mesh().nb_vertices(), 0 );
        EXPECT_EQ(
            brep.surface( builder.add_surface( SurfaceMeshType::polygonal ) )
                .mesh_type(),
            SurfaceMeshType::polygonal );
    }

    // For i = 0..19, i % 3 == 0 holds for 0, 3, ..., 18, so 20 corners, 7 blocks and 7 lines are
    // added, interleaved; each range must still list its own kind in insertion order.
    TEST( ModelComponents, RangesFollowInsertionOrderAndSurviveAMove )
    {
        BRep brep;
        BRepBuilder builder{ brep };
        std::vector< uuid > corners;
        std::vector< uuid > blocks;
        for( int i = 0; i < 20; i++ )
        {
            corners.push_back( builder.add_corner() );
            if( i % 3 == 0 )
            {
                blocks.push_back( builder.add_block() );
                (void)builder.add_line();
            }
        }
        // Random uuids: insertion order is almost surely not their order.
        ASSERT_FALSE( std::is_sorted( corners.begin(), corners.end() ) );
        EXPECT_EQ( ids( brep.corners() ), corners );
        EXPECT_EQ( ids( brep.blocks() ), blocks );
        EXPECT_EQ( brep.nb_corners(), corners.size() );
        // Lines are added together with blocks, so their count equals blocks.size(), that is 7.
        EXPECT_EQ( brep.nb_lines(), blocks.size() );
        EXPECT_EQ( brep.nb_surfaces(), 0 );

        const auto model_id = brep.id();
        // The moved-to model keeps the model id and the corner order.
        BRep moved{ std::move( brep ) };
        EXPECT_EQ( moved.id(), model_id );
        EXPECT_EQ( ids( moved.corners() ), corners );
    }

    // Boundary relationships run corner to line to surface to block and are read downward with
    // boundaries() and upward with incidences(); internal relationships are read with internal_*()
    // and embedding_*().
    TEST( ModelComponents, RelationshipsReadBothWays )
    {
        BRep brep;
        BRepBuilder builder{ brep };
        const auto c0 = builder.add_corner();
        const auto c1 = builder.add_corner();
        const auto c2 = builder.add_corner();
        const auto l0 = builder.add_line();
        const auto l1 = builder.add_line();
        const auto s0 = builder.add_surface();
        const auto s1 = builder.add_surface();
        const auto b0 = builder.add_block();
        builder.add_corner_line_boundary_relationship( c0, l0 );
        builder.add_corner_line_boundary_relationship( c1, l0 );
        // A repeated relationship is not stored twice: l0 still has exactly the boundaries c0 and
        // c1, checked below.
        builder.add_corner_line_boundary_relationship( c0, l0 ); // again
        builder.add_line_surface_boundary_relationship( l0, s0 );
        builder.add_surface_block_boundary_relationship( s0, b0 );
        builder.add_corner_surface_internal_relationship( c2, s0 );
        builder.add_line_surface_internal_relationship( l1, s0 );
        builder.add_surface_block_internal_relationship( s1, b0 );
        builder.add_line_block_internal_relationship( l1, b0 );
        builder.add_corner_block_internal_relationship( c2, b0 );

        EXPECT_EQ( ids( brep.boundaries( brep.line( l0 ) ) ),
            ( std::vector< uuid >{ c0, c1 } ) );
        EXPECT_EQ( ids( brep.incidences( brep.corner( c0 ) ) ),
            std::vector< uuid >{ l0 } );
        EXPECT_EQ( ids( brep.boundaries( brep.surface( s0 ) ) ),
            std::vector< uuid >{ l0 } );
        EXPECT_EQ( ids( brep.incidences( brep.line( l0 ) ) ),
            std::vector< uuid >{ s0 } );
        EXPECT_EQ( ids( brep.boundaries( brep.block( b0 ) ) ),
            std::vector< uuid >{ s0 } );
        EXPECT_EQ( ids( brep.incidences( brep.surface( s0 ) ) ),
            std::vector< uuid >{ b0 } );

        EXPECT_EQ( ids( brep.internal_corners( brep.surface( s0 ) ) ),
            std::vector< uuid >{ c2 } );
        EXPECT_EQ( ids( brep.internal_lines( brep.surface( s0 ) ) ),
            std::vector< uuid >{ l1 } );
        EXPECT_EQ( ids( brep.embedding_surfaces( brep.corner( c2 ) ) ),
            std::vector< uuid >{ s0 } );
        EXPECT_EQ( ids( brep.embedding_surfaces( brep.line( l1 ) ) ),
            std::vector< uuid >{ s0 } );
        EXPECT_EQ( ids( brep.internal_surfaces( brep.block( b0 ) ) ),
            std::vector< uuid >{ s1 } );
        EXPECT_EQ( ids( brep.internal_lines( brep.block( b0 ) ) ),
            std::vector< uuid >{ l1 } );
        EXPECT_EQ( ids( brep.internal_corners( brep.block( b0 ) ) ),
            std::vector< uuid >{ c2 } );
        EXPECT_EQ( ids( brep.embedding_blocks( brep.surface( s1 ) ) ),
            std::vector< uuid >{ b0 } );
        EXPECT_EQ( ids( brep.embedding_blocks( brep.line( l1 ) ) ),
            std::vector< uuid >{ b0 } );
        EXPECT_EQ( ids( brep.embedding_blocks( brep.corner( c2 ) ) ),
            std::vector< uuid >{ b0 } );

        // nb_incidences(c2) is 0 because c2 is only internal to s0 and b0; nb_internals(b0) is 3
        // (s1, l1, c2) and nb_embeddings(l1) is 2 (s0, b0).
        EXPECT_EQ( brep.nb_boundaries( l0 ), 2 );
        EXPECT_EQ( brep.nb_incidences( c0 ), 1 );
        EXPECT_EQ( brep.nb_incidences( c2 ), 0 );
        EXPECT_EQ( brep.nb_internals( b0 ), 3 );
        EXPECT_EQ( brep.nb_embeddings( l1 ), 2 );
        // is_boundary and is_internal are directional: the first argument is the boundary or
        // internal component, the second the one it bounds or lies in.
        EXPECT_TRUE( brep.is_boundary( brep.corner( c0 ), brep.line( l0 ) ) );
        EXPECT_FALSE( brep.is_boundary( brep.line( l0 ), brep.corner( c0 ) ) );
        EXPECT_FALSE(
            brep.is_boundary( brep.corner( c2 ), brep.surface( s0 ) ) );
        EXPECT_TRUE(
            brep.is_internal( brep.corner( c2 ), brep.surface( s0 ) ) );
        EXPECT_FALSE(
            brep.is_internal( brep.surface( s0 ), brep.corner( c2 ) ) );

        // Arguments in the wrong order (a line given as the corner) throw, and c0 gains no
        // boundary.
        EXPECT_THROW( builder.add_corner_line_boundary_relationship( l0, c0 ),
            LumbraException );
        EXPECT_EQ( brep.nb_boundaries( c0 ), 0 );
    }

    // A line is closed when its active edges form one loop, where two mesh vertices tied to the
    // same unique vertex count as one point; each case lists its mesh, ties and the expected
    // answer.
    TEST( ModelComponents, ClosedLinesHaveNoFreeEnd )
    {
        struct Case
        {
            std::string name;
            index_t nb_vertices;
            std::vector< std::array< index_t, 2 > > edges;
            // Indices of edges deactivated after all edges are created.
            std::vector< index_t > inactive_edges;
            // Vertices tied to unique vertex 0, then to unique vertex 1.
            std::vector< index_t > tied_to_0;
            std::vector< index_t > tied_to_1;
            bool closed;
        };
        const std::vector< Case > cases{
            { "open polyline", 3, { { 0, 1 }, { 1, 2 } }, {}, {}, {}, false },
            { "closed loop", 3, { { 0, 1 }, { 1, 2 }, { 2, 0 } }, {}, {}, {},
                true },
            { "ends tied to one unique vertex", 4,
                { { 0, 1 }, { 1, 2 }, { 2, 3 } }, {}, { 0, 3 }, {}, true },
            { "ends tied to two unique vertices", 4,
                { { 0, 1 }, { 1, 2 }, { 2, 3 } }, {}, { 0 }, { 3 }, false },
            { "inner vertex tied with an end", 4,
                { { 0, 1 }, { 1, 2 }, { 2, 3 } }, {}, { 0, 1 }, {}, false },
            { "loop opened by an inactive edge", 3,
                { { 0, 1 }, { 1, 2 }, { 2, 0 } }, { 2 }, {}, {}, false },
            { "branching", 4, { { 0, 1 }, { 1, 2 }, { 2, 0 }, { 1, 3 } }, {},
                {}, {}, false },
            { "no edge", 2, {}, {}, {}, {}, false },
        };
        for( const auto& test : cases )
        {
            Section section;
            SectionBuilder builder{ section };
            const auto line = builder.add_line();
            auto mesh = builder.line_mesh_builder( line );
            for( index_t v = 0; v < test.nb_vertices; v++ )
            {
                // Points sit at distinct x positions; closure rests only on edges and ties, e.g.
                // "ends tied to one unique vertex" is closed although vertices 0 and 3 are at x =
                // 0 and x = 3.
                mesh->create_point( Point2D{ { 1. * v, 0. } } );
            }
            for( const auto& edge : test.edges )
            {
                mesh->create_edge( edge[0], edge[1] );
            }
            for( const auto edge : test.inactive_edges )
            {
                mesh->deactivate_edge( edge );
            }
            // Two unique vertices are made in every case, even when no vertex is tied to them.
            builder.create_unique_vertices( 2 );
            // Ties address the line's mesh vertices through a ComponentID of type "Line" plus the
            // vertex index.
            const ComponentID id{ ComponentType{ "Line" }, line };
            for( const auto v : test.tied_to_0 )
            {
                builder.set_unique_vertex( { id, v }, 0 );
            }
            for( const auto v : test.tied_to_1 )
            {
                builder.set_unique_vertex( { id, v }, 1 );
            }
            EXPECT_EQ( section.is_closed( section.line( line ) ), test.closed )
                << test.name;
        }
    }

    // Checks that the box is empty before any point exists and that it then spans the points of
    // every component mesh.
    TEST( ModelComponents, BoundingBoxCoversEveryMesh )
    {
        BRep brep;
        BRepBuilder builder{ brep };
        EXPECT_TRUE( brep.bounding_box().empty() );
        const auto corner = builder.add_corner();
        builder.corner_mesh_builder( corner )->create_point(
            Point3D{ { -1., 2., 0. } } );
        const auto line = builder.add_line();
        auto curve = builder.line_mesh_builder( line );
        curve->create_point( Point3D{ { 0., 0., 5. } } );
        curve->create_point( Point3D{ { 3., -4., 1. } } );
        (void)builder.add_surface();
        // Per axis, corner (-1, 2, 0) and curve points (0, 0, 5) and (3, -4, 1) give minima x -1,
        // y -4, z 0 and maxima x 3, y 2, z 5; the surface has no points and adds nothing.
        const auto box = brep.bounding_box();
        EXPECT_EQ( box.min(), ( Point3D{ { -1., -4., 0. } } ) );
        EXPECT_EQ( box.max(), ( Point3D{ { 3., 2., 5. } } ) );
    }

    // A second initialize() call is allowed, and the registered library then reports itself
    // initialised.
    TEST( ModelComponents, LibraryInitialisesOnce )
    {
        LumbraModel::initialize();
        LumbraModel::initialize();
        EXPECT_TRUE( find_or_create_library< LumbraModel >().is_initialized() );
    }
} // namespace
