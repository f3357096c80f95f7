/*
 * Tests edge collapses and cleaning on BRep and Section models, checking which unique vertex
 * survives, which components is_collapse_edge_valid reports as conflicts, and that meshes and the
 * model stay valid. Each collapse test asks is_collapse_edge_valid first and calls collapse_edge
 * on a modifier built over the model only when it reports nothing. It then checks the returned
 * info, the vertex fans and the model's validity, both before and after clean. Two local builders
 * make a closed double pyramid and a bow-tie section whose shared vertex has two fans. mesh_layout
 * flattens a whole BRep into one index vector, so cleaning under a one-thread limit can be
 * compared with cleaning without one.
 */
#include <gtest/gtest.h>

#include <calvex/modifier_model/brep_geometric_modifier.hpp>
#include <calvex/modifier_model/model_validity.hpp>
#include <calvex/modifier_model/section_geometric_modifier.hpp>
#include <lumbra/mesh/surface_mesh_builder.hpp>
#include <lumbra/mesh/tetrahedral_solid.hpp>
#include <lumbra/mesh/tetrahedral_solid_builder.hpp>
#include <lumbra/mesh/variable_attribute.hpp>
#include <lumbra/model/brep_builder.hpp>
#include <lumbra/model/section_builder.hpp>
#include <support/fixtures.hpp>
#include <support/model_building.hpp>
#include <support/model_validator.hpp>
#include <task/async/thread_limit.hpp>

#include "modifier_test_helpers.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;

    TEST( BRepCollapseEdge, LineEdgeCollapsesOntoItsCornerEverywhere )
    {
        // The test relies on the first line of this cube having exactly two edges, which the
        // ASSERT_EQ enforces before any index is used.
        auto model = make_cube_brep( 2, true );
        const auto& line = *model.lines().begin();
        const auto& mesh = line.mesh();
        ASSERT_EQ( mesh.nb_edges(), 2 );
        // The edge end that belongs to a corner.
        index_t edge = NO_ID;
        local_index_t corner_end = NO_LID;
        // The outer condition edge == NO_ID ends the scan after a match, because the inner break
        // only leaves the loop over the two ends.
        for( index_t e = 0; e < 2 && edge == NO_ID; e++ )
        {
            for( local_index_t k = 0; k < 2; k++ )
            {
                // An end counts as the corner end when its unique vertex also has a vertex in some
                // Corner component.
                if( model.has_component_mesh_vertices(
                        unique_vertex_of(
                            model, line, mesh.edge_vertex( { e, k } ) ),
                        ComponentType{ "Corner" } ) )
                {
                    edge = e;
                    corner_end = k;
                    break;
                }
            }
        }
        // This catches a line where neither edge has an end on a corner, which would leave edge at
        // NO_ID.
        ASSERT_NE( edge, NO_ID );
        const auto corner_vertex = mesh.edge_vertex( { edge, corner_end } );
        const auto corner_unique =
            unique_vertex_of( model, line, corner_vertex );
        // The far end is local index 1 - corner_end, so a corner at end 0 makes end 1 the far end,
        // and the other way round.
        const auto other_unique = unique_vertex_of(
            model, line, mesh.edge_vertex( { edge, 1u - corner_end } ) );
        // This count is taken before the collapse so it can be compared with the number of
        // components the collapse reports.
        const auto nb_other =
            model.component_mesh_vertices( other_unique ).size();
        // Collapsing at the far end's point still keeps the corner's unique
        // vertex; collapse at the corner's point so the corner stays put.
        const auto point = mesh.point( corner_vertex );
        ASSERT_TRUE(
            is_collapse_edge_valid( model, line, edge, point ).empty() );

        BRepGeometricModifier modifier{ model };
        const auto info = modifier.collapse_edge( line, edge, point );

        EXPECT_EQ( info.unique_vertex, corner_unique );
        // The first entry's index 0 is the vertex each component keeps; on the line that is the
        // existing corner vertex itself, not a new one.
        EXPECT_EQ( info.components.at( line.id() ).front()[0], corner_vertex );
        // Every component that held the other unique vertex collapsed.
        EXPECT_GE( info.components.size(), nb_other );
        EXPECT_TRUE( model.component_mesh_vertices( other_unique ).empty() );
        // The collapsed edge stays stored but inactive until clean, which is why nb_edges only
        // drops to 1 after clean.
        EXPECT_EQ( nb_active_edges( mesh ), 1 );
        for( const auto& surface : model.surfaces() )
        {
            EXPECT_TRUE( fans_are_complete( surface.mesh() ) );
        }
        // This checks the block through the tetrahedral branch of fans_are_complete, using
        // polyhedra_around_vertex.
        EXPECT_TRUE( fans_are_complete( model.blocks().begin()->mesh() ) );
        EXPECT_MODEL_VALID( model );
        // The count is taken after the collapse, so the check after clean shows that compacting
        // the meshes adds or removes no unique vertex.
        const auto nb_unique = model.nb_unique_vertices();
        modifier.clean();
        EXPECT_EQ( model.nb_unique_vertices(), nb_unique );
        EXPECT_EQ( mesh.nb_edges(), 1 );
        EXPECT_EQ( mesh.nb_vertices(), 2 );
        EXPECT_MODEL_VALID( model );
    }

    TEST( BRepCollapseEdge, LastEdgeBetweenTwoCornersIsInvalid )
    {
        // With one cell per side, the line has a single edge between two corners, so collapsing it
        // would leave the line with no edge.
        auto model = make_cube_brep( 1, false );
        const auto& line = *model.lines().begin();
        const auto conflicts = is_collapse_edge_valid(
            model, line, 0, line.mesh().edge_barycenter( 0 ) );
        EXPECT_FALSE( conflicts.empty() );
        EXPECT_TRUE( conflicts.lines.contains( line.id() ) );
    }

    TEST( BRepCollapseEdge, SurfaceEdgeKeepsTheLineVertex )
    {
        // The side vertex (0.5, 0) lies on the square's boundary line, while the centre (0.5, 0.5)
        // lies only inside the surface.
        auto model = make_square_brep( SquarePattern::regular, 2 );
        const auto& surface = *model.surfaces().begin();
        const auto& mesh = triangulated( surface.mesh() );
        const auto centre = vertex_at( mesh, Point3D{ { 0.5, 0.5, 0. } } );
        const auto side = vertex_at( mesh, Point3D{ { 0.5, 0., 0. } } );
        const auto edge = mesh.polygon_edge_from_vertices( centre, side );
        ASSERT_TRUE( edge );
        const auto side_unique = unique_vertex_of( model, surface, side );
        const auto point = mesh.point( side );
        ASSERT_TRUE(
            is_collapse_edge_valid( model, surface, *edge, point ).empty() );

        // This is read before the collapse, because the kept surface vertex is expected to be
        // appended at exactly this index rather than reuse side.
        const auto nb_vertices = mesh.nb_vertices();
        BRepGeometricModifier modifier{ model };
        const auto info = modifier.collapse_edge( surface, *edge, point );

        EXPECT_EQ( info.unique_vertex, side_unique );
        // The surface's remaining vertex is a new one, tied to the line's
        // unique vertex; both ends lose their triangles.
        const auto remaining = info.components.at( surface.id() ).front();
        // The pair is the new vertex, then centre: with n vertices before the collapse, the kept
        // vertex is index n.
        EXPECT_EQ( remaining, ( CollapseVertices{ nb_vertices, centre } ) );
        EXPECT_EQ( mesh.point( remaining[0] ), point );
        EXPECT_EQ(
            unique_vertex_of( model, surface, remaining[0] ), side_unique );
        // The triangles move from both old vertices onto the new one, so centre and side end with
        // empty fans.
        EXPECT_FALSE( mesh.polygons_around_vertex( remaining[0] ).empty() );
        EXPECT_TRUE( mesh.polygons_around_vertex( centre ).empty() );
        EXPECT_TRUE( mesh.polygons_around_vertex( side ).empty() );
        EXPECT_TRUE( fans_are_complete( mesh ) );
        EXPECT_MODEL_VALID( model );
        modifier.clean();
        EXPECT_MODEL_VALID( model );
    }

    /// One block meshed by two tetrahedra, over the triangle (0, 0, 0),
    /// (1, 0, 0), (0, 1, 0) with the apices (0.3, 0.3, 1) and
    /// (0.3, 0.3, -1), bounded by one closed surface of six triangles.
    BRep make_double_pyramid_brep()
    {
        // Points 0 to 2 form the base triangle, 3 is the upper apex and 4 the lower; both meshes
        // receive them in the same order, so surface and block vertex indices match.
        const std::array< Point3D, 5 > points{ Point3D{ { 0., 0., 0. } },
            Point3D{ { 1., 0., 0. } }, Point3D{ { 0., 1., 0. } },
            Point3D{ { 0.3, 0.3, 1. } }, Point3D{ { 0.3, 0.3, -1. } } };
        BRep model;
        BRepBuilder builder{ model };
        const auto surface = builder.add_surface();
        const auto block = builder.add_block();
        builder.add_surface_block_boundary_relationship( surface, block );
        auto surface_mesh = builder.surface_mesh_builder( surface );
        auto solid = TetrahedralSolid3D::create();
        TetrahedralSolidBuilder3D solid_builder{ *solid };
        for( const auto& point : points )
        {
            surface_mesh->create_point( point );
            solid_builder.create_point( point );
        }
        // The upper triangles take the base edges as 0-1, 1-2, 2-0 and the lower ones as 1-0, 2-1,
        // 0-2, so each shared edge is run in opposite directions by its two triangles.
        for( const auto& triangle : { std::array< index_t, 3 >{ 0, 1, 3 },
                 std::array< index_t, 3 >{ 1, 2, 3 },
                 std::array< index_t, 3 >{ 2, 0, 3 },
                 std::array< index_t, 3 >{ 1, 0, 4 },
                 std::array< index_t, 3 >{ 2, 1, 4 },
                 std::array< index_t, 3 >{ 0, 2, 4 } } )
        {
            surface_mesh->create_polygon( triangle );
        }
        // Adjacencies are computed once, after all six triangles exist, so that every edge can
        // find its neighbour.
        surface_mesh->compute_polygon_adjacencies();
        solid_builder.create_tetrahedron( { 0, 1, 2, 3 } );
        // The base is listed as 0, 2, 1 here because the apex lies on the other side; this gives
        // both tetrahedra the same orientation.
        solid_builder.create_tetrahedron( { 0, 2, 1, 4 } );
        solid_builder.compute_polyhedron_adjacencies();
        // The solid is handed to the block only after its tetrahedra and adjacencies are complete.
        builder.update_block_mesh( block, std::move( solid ) );
        tie_vertices_by_position( model );
        return model;
    }

    TEST( BRepCollapseEdge, CollapseThatEmptiesAMeshedBlockIsInvalid )
    {
        auto model = make_double_pyramid_brep();
        ASSERT_MODEL_VALID( model );
        const auto& surface = *model.surfaces().begin();
        const auto& block = *model.blocks().begin();
        const auto& mesh = triangulated( surface.mesh() );
        BRepGeometricModifier modifier{ model };
        // The lambda collapses the apex onto the base vertex (0, 0, 0) at that vertex's point. It
        // edits the model and cleans only when no component objects, and it returns the conflicts
        // either way.
        const auto collapse_apex = [&]( const Point3D& apex ) {
            const auto from = vertex_at( mesh, apex );
            const auto onto = vertex_at( mesh, Point3D{ { 0., 0., 0. } } );
            // The edge is looked up in both vertex orders, because the lookup is directional and
            // the triangle holding this edge may run it either way.
            auto edge = mesh.polygon_edge_from_vertices( from, onto );
            if( !edge )
            {
                edge = mesh.polygon_edge_from_vertices( onto, from );
            }
            EXPECT_TRUE( edge );
            const auto point = mesh.point( onto );
            const auto conflicts =
                is_collapse_edge_valid( model, surface, *edge, point );
            if( conflicts.empty() )
            {
                modifier.collapse_edge( surface, *edge, point );
                modifier.clean();
            }
            return conflicts;
        };
        // The upper apex goes: one tetrahedron is left, bounded by the
        // middle triangle and the three lower ones.
        EXPECT_TRUE( collapse_apex( Point3D{ { 0.3, 0.3, 1. } } ).empty() );
        EXPECT_MODEL_VALID( model );
        // Removing the upper apex makes the two upper triangles that contain the edge to (0, 0, 0)
        // degenerate. This leaves one tetrahedron and, as checked below, four triangles.
        EXPECT_EQ( block.mesh().nb_polyhedra(), 1 );
        // The lower apex would take the last tetrahedron with it, leaving
        // two copies of the middle triangle that bound nothing.
        EXPECT_TRUE( collapse_apex(
            Point3D{ { 0.3, 0.3,
                -1. } } ).blocks.contains( block.id() ) );
        // The refused collapse changed nothing: the lambda skips both collapse_edge and clean when
        // conflicts are reported.
        EXPECT_EQ( block.mesh().nb_polyhedra(), 1 );
        EXPECT_EQ( mesh.nb_polygons(), 4 );
    }

    TEST( BRepCollapseEdge, DraggingALineOntoACornerIsInvalid )
    {
        auto model = make_internal_line_brep( 1 );
        const auto& surface = *model.surfaces().begin();
        const auto& mesh = triangulated( surface.mesh() );
        // The surface vertex at (0.5, 0.5) lies on the internal line, and the one at (0.5, 0.25)
        // is a corner.
        const auto on_line = vertex_at( mesh, Point3D{ { 0.5, 0.5, 0. } } );
        const auto corner = vertex_at( mesh, Point3D{ { 0.5, 0.25, 0. } } );
        // Both vertex orders are tried, because the directional lookup only finds the edge in the
        // order its triangle runs it.
        auto edge = mesh.polygon_edge_from_vertices( on_line, corner );
        if( !edge )
        {
            edge = mesh.polygon_edge_from_vertices( corner, on_line );
        }
        ASSERT_TRUE( edge );
        // The corner's unique vertex survives; the line holds only the
        // other one, so its vertex would be dragged onto the corner.
        const auto conflicts = is_collapse_edge_valid(
            model, surface, *edge, mesh.point( corner ) );
        EXPECT_TRUE( conflicts.lines.contains( internal_line( model ) ) );
    }

    TEST( SectionCollapseEdge, CollapseAcrossTheSquareIsInvalid )
    {
        auto model = make_square_section( SquarePattern::regular, 2 );
        const auto& surface = *model.surfaces().begin();
        const auto& mesh = triangulated( surface.mesh() );
        // Section models use 2D points, but the same regular square layout as the BRep test above.
        const auto centre = vertex_at( mesh, Point2D{ { 0.5, 0.5 } } );
        const auto side = vertex_at( mesh, Point2D{ { 0.5, 0. } } );
        const auto edge = *mesh.polygon_edge_from_vertices( centre, side );
        // Merging the centre into the side vertex, but at a point beyond
        // the opposite side, folds the triangles over.
        const auto conflicts = is_collapse_edge_valid(
            model, surface, edge, Point2D{ { 0.5, 1.5 } } );
        EXPECT_TRUE( conflicts.surfaces.contains( surface.id() ) );
        // The same edge collapsed at the side vertex's own position folds nothing, so no conflicts
        // are reported.
        EXPECT_TRUE( is_collapse_edge_valid( model, surface, edge,
            Point2D{ { 0.5,
                0. } } ).empty() );
    }

    // Two squares of one surface touching at their corner (1, 1), the
    // first with a centre vertex, each side a line: the vertex at (1, 1)
    // has one fan per square.
    Section make_bow_tie_section()
    {
        Section model;
        SectionBuilder builder{ model };
        // Index 2, at (1, 1), is the only point both squares share; index 7 is the first square's
        // centre.
        const std::vector< Point2D > points{ Point2D{ { 0, 0 } },
            Point2D{ { 1, 0 } }, Point2D{ { 1, 1 } }, Point2D{ { 0, 1 } },
            Point2D{ { 2, 1 } }, Point2D{ { 2, 2 } }, Point2D{ { 1, 2 } },
            Point2D{ { 0.5, 0.5 } } };
        const auto surface = builder.add_surface();
        {
            auto mesh = builder.surface_mesh_builder( surface );
            for( const auto& point : points )
            {
                mesh->create_point( point );
            }
            // The first four triangles fan around the centre 7. The last two split the second
            // square along its diagonal from 2 to 5, so vertex 2 has triangles from both squares
            // with no edge between the two groups.
            for( const auto& triangle : { std::array< index_t, 3 >{ 0, 1, 7 },
                     std::array< index_t, 3 >{ 1, 2, 7 },
                     std::array< index_t, 3 >{ 2, 3, 7 },
                     std::array< index_t, 3 >{ 3, 0, 7 },
                     std::array< index_t, 3 >{ 2, 4, 5 },
                     std::array< index_t, 3 >{ 2, 5, 6 } } )
            {
                mesh->create_polygon( triangle );
            }
            mesh->compute_polygon_adjacencies();
        }
        std::vector< uuid > corners;
        // Corners are made for points 0 to 6 only; the centre 7 is interior and gets none.
        for( index_t c = 0; c < 7; c++ )
        {
            corners.push_back( add_corner< 2 >( builder, points[c] ) );
        }
        // There are eight lines, one per square side. Each is bounded by the corners at its ends
        // and bounds the surface.
        for( const auto& [a, b] : { std::pair{ 0, 1 }, std::pair{ 1, 2 },
                 std::pair{ 2, 3 }, std::pair{ 3, 0 }, std::pair{ 2, 4 },
                 std::pair{ 4, 5 }, std::pair{ 5, 6 }, std::pair{ 6, 2 } } )
        {
            const std::array< Point2D, 2 > ends{ points[a], points[b] };
            const auto line = add_polyline< 2 >( builder, ends );
            builder.add_corner_line_boundary_relationship( corners[a], line );
            builder.add_corner_line_boundary_relationship( corners[b], line );
            builder.add_line_surface_boundary_relationship( line, surface );
        }
        tie_vertices_by_position( model );
        return model;
    }

    // The vertex kept by a surface collapse is renumbered: where the
    // surface touches itself there, every fan follows it, so none is left
    // on a vertex tied to nothing.
    TEST( SectionCollapseEdge, SurvivorWithSeveralFansKeepsThemAllTied )
    {
        auto model = make_bow_tie_section();
        const auto& surface = *model.surfaces().begin();
        const auto& mesh = triangulated( surface.mesh() );
        const Point2D touching{ { 1, 1 } };
        const auto corner = vertex_at( mesh, touching );
        const auto corner_unique = unique_vertex_of( model, surface, corner );
        const auto centre = vertex_at( mesh, Point2D{ { 0.5, 0.5 } } );
        const auto edge = mesh.polygon_edge_from_vertices( centre, corner );
        ASSERT_TRUE( edge );
        // Here the collapse point is the corner's own position, (1, 1).
        ASSERT_TRUE(
            is_collapse_edge_valid( model, surface, *edge, touching ).empty() );

        SectionGeometricModifier modifier{ model };
        const auto info = modifier.collapse_edge( surface, *edge, touching );

        const auto kept = info.components.at( surface.id() ).front()[0];
        EXPECT_EQ( unique_vertex_of( model, surface, kept ), corner_unique );
        // Before the collapse, (1, 1) was used by (1,2,7), (2,3,7), (2,4,5) and (2,5,6). The first
        // two hold the collapsed edge and vanish, while (0,1,7) and (3,0,7) join, which gives 4.
        EXPECT_EQ( mesh.nb_vertex_corners( kept ), 4u );
        // The old corner index is left with no triangles, because both of its fans moved to the
        // kept vertex.
        EXPECT_EQ( mesh.nb_vertex_corners( corner ), 0u );
        EXPECT_MODEL_VALID( model );
        modifier.clean();
        EXPECT_MODEL_VALID( model );
    }

    TEST( SectionClean, ValuesAndTiesFollowTheirVertices )
    {
        auto model = make_square_section( SquarePattern::regular, 2 );
        const auto& surface = *model.surfaces().begin();
        const auto& mesh = triangulated( surface.mesh() );
        // The tag encodes the position, for example 1 + 0.5 + 10 * 0 = 1.5 at (0.5, 0). The 1
        // keeps every tag above the default 0 that marks vertices created later.
        const auto tag_of = []( const Point2D& point ) {
            return 1. + point.value( 0 ) + 10. * point.value( 1 );
        };
        auto tag = mesh.vertex_attribute_manager()
                       .find_or_create_attribute< VariableAttribute, double >(
                           "tag", 0. );
        for( index_t v = 0; v < mesh.nb_vertices(); v++ )
        {
            tag->set_value( v, tag_of( mesh.point( v ) ) );
        }
        const auto& line = *model.lines().begin();
        const auto& line_mesh = line.mesh();
        // Each line vertex stores its own index, so after renumbering the value names the old slot
        // in line_points, where its position was saved.
        auto remeshed =
            line_mesh.vertex_attribute_manager()
                .find_or_create_attribute< VariableAttribute, index_t >(
                    "remeshed", NO_ID, { true, false } );
        std::vector< Point2D > line_points;
        for( index_t v = 0; v < line_mesh.nb_vertices(); v++ )
        {
            remeshed->set_value( v, v );
            line_points.push_back( line_mesh.point( v ) );
        }
        const auto centre = vertex_at( mesh, Point2D{ { 0.5, 0.5 } } );
        const auto side = vertex_at( mesh, Point2D{ { 0.5, 0. } } );
        const auto centre_unique = unique_vertex_of( model, surface, centre );
        const auto nb_vertices = mesh.nb_vertices();
        const auto nb_unique = model.nb_unique_vertices();

        SectionGeometricModifier modifier{ model };
        // The result is cast to void because only the side effects of the collapse matter here.
        static_cast< void >( modifier.collapse_edge( surface,
            *mesh.polygon_edge_from_vertices( centre, side ),
            mesh.point( side ) ) );
        const auto split =
            modifier.split_edge( line, 0, line_mesh.edge_barycenter( 0 ) );
        // A vertex created by the split carries the default NO_ID, not a copied value.
        EXPECT_EQ(
            remeshed->value( split.lines.at( line.id() ).front() ), NO_ID );
        modifier.clean();

        // Every vertex that still holds an old index must sit at the position saved for that
        // index, which shows that clean moves values together with their vertices.
        for( index_t v = 0; v < line_mesh.nb_vertices(); v++ )
        {
            if( remeshed->value( v ) != NO_ID )
            {
                EXPECT_EQ(
                    line_mesh.point( v ), line_points[remeshed->value( v )] );
            }
        }

        // The centre went, the split added one vertex.
        EXPECT_EQ( mesh.nb_vertices(), nb_vertices );
        EXPECT_EQ( model.nb_unique_vertices(), nb_unique + 1 );
        // The check is guarded because unique_vertex_of may give NO_ID, which cannot be queried.
        if( centre_unique != NO_ID )
        {
            EXPECT_TRUE(
                model.component_mesh_vertices( centre_unique ).empty() );
        }
        for( index_t v = 0; v < mesh.nb_vertices(); v++ )
        {
            // Tags of 0 belong to vertices created after tagging, which have no tag to compare.
            if( tag->value( v ) != 0. )
            {
                EXPECT_DOUBLE_EQ( tag->value( v ), tag_of( mesh.point( v ) ) );
            }
            // After clean, no surface vertex is left without a polygon.
            EXPECT_FALSE( mesh.polygons_around_vertex( v ).empty() );
        }
        for( index_t p = 0; p < mesh.nb_polygons(); p++ )
        {
            EXPECT_TRUE( mesh.is_polygon_active( p ) );
        }
        EXPECT_MODEL_VALID( model );
    }

    /// Every element of every component mesh of the model, in order, as the
    /// vertices it uses, and the unique vertex of every component vertex.
    std::vector< index_t > mesh_layout( const BRep& model )
    {
        // Each component's element count is pushed before its elements, so meshes that differ only
        // in how their elements are split cannot flatten to equal vectors.
        std::vector< index_t > layout;
        // The ties are appended after each component's elements, one per vertex, in vertex order.
        const auto add_ties = [&]( const auto& component ) {
            for( index_t v = 0; v < component.mesh().nb_vertices(); v++ )
            {
                layout.push_back( unique_vertex_of( model, component, v ) );
            }
        };
        for( const auto& line : model.lines() )
        {
            const auto& mesh = line.mesh();
            layout.push_back( mesh.nb_edges() );
            for( index_t e = 0; e < mesh.nb_edges(); e++ )
            {
                const auto ends = mesh.edge_vertices( e );
                layout.insert( layout.end(), ends.begin(), ends.end() );
            }
            add_ties( line );
        }
        for( const auto& surface : model.surfaces() )
        {
            const auto& mesh = surface.mesh();
            layout.push_back( mesh.nb_polygons() );
            for( index_t p = 0; p < mesh.nb_polygons(); p++ )
            {
                for( const auto v : mesh.polygon_vertices( p ) )
                {
                    layout.push_back( v );
                }
            }
            add_ties( surface );
        }
        for( const auto& block : model.blocks() )
        {
            const auto& mesh = block.mesh();
            layout.push_back( mesh.nb_polyhedra() );
            for( index_t p = 0; p < mesh.nb_polyhedra(); p++ )
            {
                // The vertex count is read per polyhedron, so the layout does not assume
                // tetrahedra.
                for( local_index_t k = 0; k < mesh.nb_polyhedron_vertices( p );
                     k++ )
                {
                    layout.push_back( mesh.polyhedron_vertex( { p, k } ) );
                }
            }
            add_ties( block );
        }
        return layout;
    }

    TEST( BRepCleanElements, CleaningInParallelGivesTheOneThreadResult )
    {
        // Splits of line edges reach the surfaces and blocks around them:
        // every kind of mesh has elements to remove.
        const auto split_lines = []( BRep& model ) {
            BRepGeometricModifier modifier{ model };
            for( const auto& line : model.lines() )
            {
                const auto& mesh = line.mesh();
                // nb_edges is read once, so the loop covers only edges that existed before the
                // splits.
                const auto nb_edges = mesh.nb_edges();
                for( index_t e = 0; e < nb_edges; e += 2 )
                {
                    static_cast< void >( modifier.split_edge(
                        line, e, mesh.edge_barycenter( e ) ) );
                }
            }
            // The modifier is returned because clean_elements must run later on the same modifier
            // that recorded these edits.
            return modifier;
        };
        auto one_thread = make_two_blocks_brep( 2, true );
        auto all_threads = make_two_blocks_brep( 2, true );
        auto one_thread_modifier = split_lines( one_thread );
        auto all_threads_modifier = split_lines( all_threads );
        // Both models are built and split the same way, so any difference after cleaning comes
        // from clean_elements alone.
        ASSERT_EQ( mesh_layout( one_thread ), mesh_layout( all_threads ) );
        {
            // The limit lives only inside this block, so the second clean_elements runs without
            // it.
            const async::ThreadLimit limit{ 1 };
            one_thread_modifier.clean_elements();
        }
        all_threads_modifier.clean_elements();

        EXPECT_EQ( mesh_layout( one_thread ), mesh_layout( all_threads ) );
        for( const auto* model : { &one_thread, &all_threads } )
        {
            for( const auto& surface : model->surfaces() )
            {
                const auto& mesh = surface.mesh();
                // Each surface polygon still stored after clean_elements must be active.
                EXPECT_EQ( count_active( mesh.nb_polygons(),
                               [&mesh]( index_t p ) {
                                   return mesh.is_polygon_active( p );
                               } ),
                    mesh.nb_polygons() );
            }
            EXPECT_MODEL_VALID( *model );
        }
    }
} // namespace
