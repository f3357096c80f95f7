/*
 * Tests for copying one model into another: copy_components makes one new component with a new
 * uuid for each source component and returns a ModelMapping per component type; copy_relationships
 * rebuilds relationships through such a mapping, and copy also brings meshes and unique vertices.
 * Source builds the shared BRep input, with all four kinds, their relationships, meshes and ties.
 * expect_mapping_covers checks that a mapping pairs each source component with exactly one output
 * component of the same kind, both ways, and that the counts agree.
 */
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/mesh/edged_curve_builder.hpp>
#include <lumbra/mesh/point_set_builder.hpp>
#include <lumbra/mesh/solid_mesh_builder.hpp>
#include <lumbra/mesh/surface_mesh_builder.hpp>
#include <lumbra/model/brep.hpp>
#include <lumbra/model/brep_builder.hpp>
#include <lumbra/model/section.hpp>
#include <lumbra/model/section_builder.hpp>

namespace
{
    using namespace morvel;

    /// Two corners bounding a line that bounds a polygonal surface, a
    /// triangulated surface inside a block, every mesh with a few vertices
    /// tied across components.
    struct Source
    {
        // Meshes get 1 vertex per corner, 3 on the line, 4 on the polygonal surface, 2 on the
        // triangulated surface and 2 in the block.
        Source()
        {
            c0 = builder.add_corner();
            c1 = builder.add_corner();
            line = builder.add_line();
            polygonal = builder.add_surface( SurfaceMeshType::polygonal );
            triangulated = builder.add_surface();
            block = builder.add_block();
            builder.add_corner_line_boundary_relationship( c0, line );
            builder.add_corner_line_boundary_relationship( c1, line );
            builder.add_line_surface_boundary_relationship( line, polygonal );
            builder.add_surface_block_internal_relationship(
                triangulated, block );
            builder.add_line_block_internal_relationship( line, block );

            builder.corner_mesh_builder( c0 )->create_vertex();
            builder.corner_mesh_builder( c1 )->create_vertex();
            builder.line_mesh_builder( line )->create_vertices( 3 );
            builder.surface_mesh_builder( polygonal )->create_vertices( 4 );
            builder.surface_mesh_builder( triangulated )->create_vertices( 2 );
            builder.block_mesh_builder( block )->create_vertices( 2 );

            // Ties go to unique vertex 0 (c0, line v0, polygonal v3, in that order), 1 (line v2,
            // c1), 3 (triangulated v1, block v0) and none to 2; line vertex 1 stays untied. The
            // copy tests rely on these member counts and orders.
            builder.create_unique_vertices( 4 );
            tie( "Line", line, 2, 1 );
            tie( "Corner", c0, 0, 0 );
            tie( "Line", line, 0, 0 );
            tie( "Surface", polygonal, 3, 0 );
            tie( "Corner", c1, 0, 1 );
            tie( "Surface", triangulated, 1, 3 );
            tie( "Block", block, 0, 3 );
        }

        // Ties vertex v of the component of the given type and uuid to unique vertex u.
        void tie( std::string_view type, const uuid& id, index_t v, index_t u )
        {
            builder.set_unique_vertex(
                { { ComponentType{ type }, id }, v }, u );
        }

        BRep brep;
        // brep is declared before builder, so it is already constructed when builder binds to it.
        BRepBuilder builder{ brep };
        uuid c0, c1, line, polygonal, triangulated, block;
    };

    // Gives the output-side ComponentID for a source one: same type, uuid mapped through that
    // type's entry.
    ComponentID twin_of( const ComponentID& id, const ModelMapping& mapping )
    {
        return { id.type(), mapping.at( id.type() ).in2out( id.id() ) };
    }

    /// Every component of `source` has one twin in `output` and the other
    /// way round.
    void expect_mapping_covers(
        const BRep& source, const BRep& output, const ModelMapping& mapping )
    {
        // The mapping must hold exactly these four types, each with as many pairs as the source
        // has components of that type.
        const std::vector< std::pair< ComponentType, index_t > > counts{
            { ComponentType{ "Corner" }, source.nb_corners() },
            { ComponentType{ "Line" }, source.nb_lines() },
            { ComponentType{ "Surface" }, source.nb_surfaces() },
            { ComponentType{ "Block" }, source.nb_blocks() },
        };
        EXPECT_EQ( mapping.size(), counts.size() );
        for( const auto& [type, count] : counts )
        {
            EXPECT_EQ( mapping.at( type ).size(), count ) << type.get();
        }
        // For each component, its twin has a different uuid, maps back to it, and exists in the
        // output with the same type.
        const auto check = [&]( const auto& range ) {
            for( const auto& component : range )
            {
                const auto& pairs = mapping.at( component.component_type() );
                const auto& twin = pairs.in2out( component.id() );
                EXPECT_NE( twin, component.id() );
                EXPECT_EQ( pairs.out2in( twin ), component.id() );
                EXPECT_EQ( output.component( twin ).component_type(),
                    component.component_type() );
            }
        };
        check( source.corners() );
        check( source.lines() );
        check( source.surfaces() );
        check( source.blocks() );
        EXPECT_EQ( output.nb_corners(), source.nb_corners() );
        EXPECT_EQ( output.nb_lines(), source.nb_lines() );
        EXPECT_EQ( output.nb_surfaces(), source.nb_surfaces() );
        EXPECT_EQ( output.nb_blocks(), source.nb_blocks() );
    }

    // copy_components must create only components, not read or copy mesh data, so copying while
    // another thread grows two source meshes must be race-free and leave every output mesh empty.
    TEST( ModelCopy, CopyComponentsReadsNoMeshData )
    {
        Source source;
        // The source meshes grow while the components are copied, as when a
        // background model is refined during its copy; a read of their data
        // would be a race (seen by the thread sanitizer build).
        std::atomic< bool > editing{ true };
        std::thread editor{ [&] {
            auto curve = source.builder.line_mesh_builder( source.line );
            auto surface =
                source.builder.surface_mesh_builder( source.polygonal );
            for( int i = 0; i < 2000; i++ )
            {
                curve->create_point( Point3D{ { 1. * i, 0., 0. } } );
                surface->create_vertex();
            }
            // The do-while copies at least once, so outputs.back() and mappings.back() always
            // exist after the join.
            editing = false;
        } };
        std::vector< BRep > outputs;
        std::vector< ModelMapping > mappings;
        do
        {
            auto& output = outputs.emplace_back();
            mappings.push_back(
                BRepBuilder{ output }.copy_components( source.brep ) );
        } while( editing );
        editor.join();
        const auto& output = outputs.back();
        const auto& mapping = mappings.back();

        expect_mapping_covers( source.brep, output, mapping );
        // The line had 3 vertices and the editor added 2000, giving 2003.
        EXPECT_EQ( source.brep.line( source.line ).mesh().nb_vertices(), 2003 );
        EXPECT_EQ( output.nb_unique_vertices(), 0 );
        for( const auto& surface : source.brep.surfaces() )
        {
            const auto& twin = output.surface(
                mapping.at( surface.component_type() ).in2out( surface.id() ) );
            EXPECT_EQ( twin.mesh_type(), surface.mesh_type() );
            EXPECT_EQ( twin.mesh().nb_vertices(), 0 );
        }
        for( const auto& line : output.lines() )
        {
            EXPECT_EQ( line.mesh().nb_vertices(), 0 );
            // No relationships are copied: each output line has zero boundaries although the
            // source line has two.
            EXPECT_EQ( output.nb_boundaries( line.id() ), 0 );
        }
        EXPECT_EQ( output
                       .block( mapping.at( ComponentType{ "Block" } )
                                   .in2out( source.block ) )
                       .mesh()
                       .nb_vertices(),
            0 );
    }

    // copy_relationships takes relationships from the source and maps each end to its twin before
    // adding it to the output.
    TEST( ModelCopy, CopyRelationshipsTranslatesThroughTheMapping )
    {
        Source source;
        BRep output;
        BRepBuilder output_builder{ output };
        const auto mapping = output_builder.copy_components( source.brep );

        // A mapping without the blocks fails before adding anything.
        auto partial = mapping;
        // An empty Block mapping makes the block's uuid untranslatable; the call throws
        // std::out_of_range, and the lines still having no boundaries shows nothing was added
        // first.
        partial.set_mapping( ComponentType{ "Block" }, {} );
        EXPECT_THROW( output_builder.copy_relationships( source.brep, partial ),
            std::out_of_range );
        for( const auto& line : output.lines() )
        {
            EXPECT_EQ( output.nb_boundaries( line.id() ), 0 );
        }

        output_builder.copy_relationships( source.brep, mapping );
        const auto twin = [&]( const uuid& id, std::string_view type ) {
            return mapping.at( ComponentType{ type } ).in2out( id );
        };
        const auto& line = output.line( twin( source.line, "Line" ) );
        std::vector< uuid > corners;
        for( const auto& corner : output.boundaries( line ) )
        {
            corners.push_back( corner.id() );
        }
        // Boundaries of the copied line come out in the source order, c0 then c1.
        EXPECT_EQ( corners, ( std::vector< uuid >{ twin( source.c0, "Corner" ),
                                twin( source.c1, "Corner" ) } ) );
        EXPECT_EQ( output.incidences( line )[0].id(),
            twin( source.polygonal, "Surface" ) );
        const auto& block = output.block( twin( source.block, "Block" ) );
        EXPECT_EQ( output.internal_surfaces( block )[0].id(),
            twin( source.triangulated, "Surface" ) );
        EXPECT_EQ( output.internal_lines( block )[0].id(), line.id() );
        // The block holds two internals in both models: the triangulated surface and the line.
        EXPECT_EQ( output.nb_internals( block.id() ), 2 );
    }

    // Runs with 0 and then 3 unique vertices already in the output: copied unique vertices go
    // after them, so source vertex u becomes existing + u, e.g. with 3 existing, source vertex 0
    // becomes 3 with its three members in the same order.
    TEST( ModelCopy, CopyKeepsMeshesAndUniqueVertexNumbers )
    {
        Source source;
        for( const index_t existing : { 0u, 3u } )
        {
            BRep output;
            BRepBuilder output_builder{ output };
            output_builder.create_unique_vertices( existing );
            const auto mapping = output_builder.copy( source.brep );

            expect_mapping_covers( source.brep, output, mapping );
            // Unique vertex 2, with no members, is still copied, so the count grows by all 4
            // source vertices.
            EXPECT_EQ( output.nb_unique_vertices(),
                existing + source.brep.nb_unique_vertices() );
            for( index_t u = 0; u < source.brep.nb_unique_vertices(); u++ )
            {
                std::vector< ComponentMeshVertex > expected;
                for( const auto& cmv :
                    source.brep.component_mesh_vertices( u ) )
                {
                    expected.push_back(
                        { twin_of( cmv.component_id, mapping ), cmv.vertex } );
                }
                EXPECT_EQ(
                    output.component_mesh_vertices( existing + u ), expected );
                for( const auto& cmv : expected )
                {
                    EXPECT_EQ( output.unique_vertex( cmv ), existing + u );
                }
            }
            const auto& line = output.line(
                mapping.at( ComponentType{ "Line" } ).in2out( source.line ) );
            EXPECT_EQ( line.mesh().nb_vertices(), 3 );
            // Line vertex 1 was never tied, and its copy stays untied.
            EXPECT_EQ(
                output.unique_vertex( { line.component_id(), 1 } ), NO_ID );
            EXPECT_EQ( output.boundaries( line ).size(), 2 );
            EXPECT_EQ( output
                           .surface( mapping.at( ComponentType{ "Surface" } )
                                         .in2out( source.polygonal ) )
                           .mesh_type(),
                SurfaceMeshType::polygonal );
        }
        // The source is left as it was.
        EXPECT_EQ( source.brep.component_mesh_vertices( 2 ).size(), 0 );
        EXPECT_EQ( source.brep.component_mesh_vertices( 0 ).size(), 3 );
    }

    // Section follows the same copy path; its mapping holds three component types.
    TEST( ModelCopy, SectionCopyAndSelfCopy )
    {
        Section source;
        SectionBuilder builder{ source };
        const auto corner = builder.add_corner();
        const auto line = builder.add_line();
        builder.add_corner_line_boundary_relationship( corner, line );
        builder.corner_mesh_builder( corner )->create_point(
            Point2D{ { 1., 2. } } );
        builder.set_unique_vertex( { { ComponentType{ "Corner" }, corner }, 0 },
            builder.create_unique_vertex() );

        Section output;
        SectionBuilder output_builder{ output };
        const auto mapping = output_builder.copy( source );
        EXPECT_EQ( mapping.size(), 3 );
        const auto& twin = output.corner(
            mapping.at( ComponentType{ "Corner" } ).in2out( corner ) );
        EXPECT_EQ( twin.mesh().point( 0 ), ( Point2D{ { 1., 2. } } ) );
        // create_unique_vertex on an empty section returned 0, and the copy keeps that number for
        // the twin corner's vertex 0.
        EXPECT_EQ( output.unique_vertex( { twin.component_id(), 0 } ), 0 );
        EXPECT_EQ( output.incidences( twin ).size(), 1 );

        // copy_components from a model into itself throws, and the source keeps its single corner.
        EXPECT_THROW( builder.copy_components( source ), LumbraException );
        EXPECT_EQ( source.nb_corners(), 1 );
    }
} // namespace
