/*
 * Checks edge splitting through BRepGeometricModifier and SectionGeometricModifier, how both
 * refuse edges that are not active, and the ordering and lookup of ComponentRecords. Most tests
 * build a fixture model, pick an edge of a line or surface, call split_edge with a point, then
 * inspect the returned record. That record holds per-component maps in info.lines, info.surfaces
 * and info.blocks, plus info.unique_vertex. The tests compare these with the live meshes and run
 * EXPECT_MODEL_VALID before and, where called, after modifier.clean(). Mesh references taken
 * before a split are read again afterwards, so they see the split's changes.
 */
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <absl/strings/str_cat.h>
#include <gtest/gtest.h>

#include <calvex/modifier_model/brep_geometric_modifier.hpp>
#include <calvex/modifier_model/component_records.hpp>
#include <calvex/modifier_model/model_validity.hpp>
#include <calvex/modifier_model/section_geometric_modifier.hpp>
#include <lumbra/model/brep_builder.hpp>
#include <lumbra/model/section_builder.hpp>
#include <support/fixtures.hpp>
#include <support/model_building.hpp>
#include <support/model_validator.hpp>

#include "modifier_test_helpers.hpp"

// Each modifier is a class of its own, which callers may declare ahead.
namespace morvel
{
    class BRepGeometricModifier;
    class SectionGeometricModifier;
} // namespace morvel

namespace
{
    using namespace morvel;
    using namespace morvel::test;

    /// Every first member of the surface records is an active polygon of
    /// its surface, met once; every second member is inactive.
    template < typename Model, typename Info >
    void expect_sound_surface_records( const Model& model, const Info& info )
    {
        // For each surface named in the split record, every (created, old) polygon pair must have
        // created active and old inactive in that surface's mesh.
        for( const auto& [id, records] : info.surfaces )
        {
            const auto& mesh = model.surface( id ).mesh();
            // seen is reset per surface but spans all of that surface's records and both sides, so
            // a created polygon listed twice within one surface fails; set::insert returns false
            // in .second for a repeat.
            std::set< index_t > seen;
            for( const auto& record : records )
            {
                for( const auto& side : record.polygons )
                {
                    for( const auto& [created, old] : side )
                    {
                        EXPECT_TRUE( mesh.is_polygon_active( created ) );
                        EXPECT_FALSE( mesh.is_polygon_active( old ) );
                        EXPECT_TRUE( seen.insert( created ).second );
                    }
                }
                // Edge pairs are checked only on the created side, through its polygon field; the
                // old member is not inspected.
                for( const auto& side : record.edges )
                {
                    for( const auto& [created, old] : side )
                    {
                        EXPECT_TRUE(
                            mesh.is_polygon_active( created.polygon ) );
                    }
                }
            }
        }
    }

    TEST( BRepSplitEdge, LineEdgeReachesEverySurfaceAndBlockAroundIt )
    {
        auto model = make_two_blocks_brep( 2, true );
        // The chosen line has three incident surfaces, which the count of tied vertices below
        // relies on.
        const auto& line = line_with_incidences( model, 3 );
        const auto& mesh = line.mesh();
        const auto [v0, v1] = mesh.edge_vertices( 0 );
        // Midpoint of the line's edge 0, so every new vertex is expected exactly there.
        const auto point = ( mesh.point( v0 ) + mesh.point( v1 ) ) * 0.5;
        // Counted beforehand so the test can require exactly one new unique vertex, both after the
        // split and after clean().
        const auto nb_unique = model.nb_unique_vertices();

        BRepGeometricModifier modifier{ model };
        const auto info = modifier.split_edge( line, 0, point );

        EXPECT_EQ( model.nb_unique_vertices(), nb_unique + 1 );
        ASSERT_EQ( info.lines.size(), 1 );
        EXPECT_EQ( info.lines.begin()->first, line.id() );
        // The surfaces in the order the split reached them, which is the
        // line's incidence order here.
        std::vector< uuid > expected_surfaces;
        for( const auto& surface : model.incidences( line ) )
        {
            expected_surfaces.push_back( surface.id() );
        }
        std::vector< uuid > split_surfaces;
        for( const auto& [id, records] : info.surfaces )
        {
            split_surfaces.push_back( id );
            EXPECT_EQ( records.size(), 1 );
        }
        // Comparing vectors checks order as well as membership, so this relies on info.surfaces
        // iterating in the order its entries were added.
        EXPECT_EQ( split_surfaces, expected_surfaces );
        EXPECT_EQ( info.blocks.size(), 2 );
        for( const auto& block : model.blocks() )
        {
            // at() throws std::out_of_range for a block without an entry, so this also fails if
            // either block was skipped.
            EXPECT_EQ( info.blocks.at( block.id() ).size(), 1 );
        }
        // One new vertex per component, all at the point, tied to the one
        // new unique vertex.
        const auto tied = model.component_mesh_vertices( info.unique_vertex );
        // One vertex on the line, one on each of its three surfaces and one in each of the two
        // blocks: 1 + 3 + 2 = 6.
        EXPECT_EQ( tied.size(), 1 + 3 + 2 );
        for( const auto& cmv : tied )
        {
            const auto& id = cmv.component_id.id();
            const auto& type = cmv.component_id.type().get();
            // The mesh is chosen from the component type name; any type other than Line or Surface
            // is read as a block.
            const auto& at =
                type == "Line" ? model.line( id ).mesh().point( cmv.vertex )
                : type == "Surface"
                    ? model.surface( id ).mesh().point( cmv.vertex )
                    : model.block( id ).mesh().point( cmv.vertex );
            // Exact equality: each copy must sit at the point itself, not merely near it.
            EXPECT_EQ( at, point );
        }
        expect_sound_surface_records( model, info );
        for( const auto& [id, records] : info.blocks )
        {
            const auto& solid = model.block( id ).mesh();
            // Only the first record of each block is checked; each tetrahedron pair must have its
            // created member active and its old one inactive.
            for( const auto& [created, old] : records.front().polyhedra )
            {
                EXPECT_TRUE( solid.is_polyhedron_active( created ) );
                EXPECT_FALSE( solid.is_polyhedron_active( old ) );
            }
        }
        EXPECT_MODEL_VALID( model );
        // clean() must keep the model valid and keep the new unique vertex.
        modifier.clean();
        EXPECT_MODEL_VALID( model );
        EXPECT_EQ( model.nb_unique_vertices(), nb_unique + 1 );
    }

    TEST( BRepSplitEdge, SplittingOnAndOnKeepsTheModelValid )
    {
        auto model = make_two_blocks_brep( 1, true );
        BRepGeometricModifier modifier{ model };
        std::vector< uuid > surfaces;
        for( const auto& surface : model.surfaces() )
        {
            surfaces.push_back( surface.id() );
        }
        // Sixty rounds cycle through the surfaces by round % surfaces.size(), so each surface is
        // split many times and the changes pile up.
        for( index_t round = 0; round < 60; round++ )
        {
            // Each round splits the longest edge of the first active
            // triangle of the next surface, reaching lines, the other
            // surfaces and the blocks in turn.
            const auto& surface =
                model.surface( surfaces[round % surfaces.size()] );
            const auto& mesh = triangulated( surface.mesh() );
            index_t triangle = 0;
            // Advances to the first triangle the modifier reports active, skipping triangles
            // deactivated by earlier splits.
            while( !modifier.is_triangle_active( surface, triangle ) )
            {
                triangle++;
            }
            // The strict comparison keeps the first of equally long edges.
            PolygonEdge longest{ triangle, 0 };
            for( local_index_t e = 1; e < 3; e++ )
            {
                if( mesh.edge_length( { triangle, e } )
                    > mesh.edge_length( longest ) )
                {
                    longest = PolygonEdge{ triangle, e };
                }
            }
            // The returned record is discarded; only the model state is checked.
            static_cast< void >( modifier.split_edge(
                surface, longest, mesh.segment( longest ).barycenter() ) );
            // On rounds 19, 39 and 59 the elements are cleaned and the model must be valid; ASSERT
            // stops the test at the first invalid state, so later rounds do not pile errors on it.
            if( round % 20 == 19 )
            {
                modifier.clean_elements();
                ASSERT_MODEL_VALID( model );
            }
        }
        // Once all rounds are done, fans_are_complete must hold on every surface mesh and every
        // block mesh.
        for( const auto& surface : model.surfaces() )
        {
            EXPECT_TRUE( fans_are_complete( surface.mesh() ) );
        }
        for( const auto& block : model.blocks() )
        {
            EXPECT_TRUE( fans_are_complete( block.mesh() ) );
        }
        modifier.clean();
        EXPECT_MODEL_VALID( model );
    }

    TEST( BRepSplitEdge, SurfaceEdgeOnNoLineSplitsItsSurfaceAndBlockOnly )
    {
        auto model = make_cube_brep( 2, true );
        const auto& surface = *model.surfaces().begin();
        const auto& mesh = triangulated( surface.mesh() );
        std::optional< PolygonEdge > inner;
        // Looks for a triangle edge that is off the surface border and carries no line edge; the
        // outer condition ends the search once one is found and break leaves the inner loop.
        for( index_t p = 0; p < mesh.nb_polygons() && !inner; p++ )
        {
            for( local_index_t e = 0; e < 3; e++ )
            {
                if( !mesh.is_edge_on_border( { p, e } )
                    && component_mesh_edges( model, surface, { p, e } )
                           .empty() )
                {
                    inner = PolygonEdge{ p, e };
                    break;
                }
            }
        }
        ASSERT_TRUE( inner );
        // Polygon counts of every surface in iteration order, read back below in the same order to
        // show the other surfaces are untouched.
        std::vector< index_t > nb_polygons;
        for( const auto& other : model.surfaces() )
        {
            nb_polygons.push_back( other.mesh().nb_polygons() );
        }
        const auto point =
            ( mesh.point( mesh.polygon_edge_vertex( *inner, 0 ) )
                + mesh.point( mesh.polygon_edge_vertex( *inner, 1 ) ) )
            * 0.5;

        BRepGeometricModifier modifier{ model };
        const auto info = modifier.split_edge( surface, *inner, point );

        // An edge on no line reaches no line, only its own surface and one block.
        EXPECT_TRUE( info.lines.empty() );
        ASSERT_EQ( info.surfaces.size(), 1 );
        EXPECT_EQ( info.surfaces.begin()->first, surface.id() );
        EXPECT_EQ( info.blocks.size(), 1 );
        const auto& record = info.surfaces.at( surface.id() ).front();
        // The polygon named in the split is side 0.
        EXPECT_EQ( record.polygons[0].front().second, inner->polygon );
        // Side 1 must list exactly two created polygons.
        EXPECT_EQ( record.polygons[1].size(), 2 );
        index_t s = 0;
        for( const auto& other : model.surfaces() )
        {
            if( other.id() != surface.id() )
            {
                EXPECT_EQ( other.mesh().nb_polygons(), nb_polygons[s] );
            }
            s++;
        }
        expect_sound_surface_records( model, info );
        EXPECT_MODEL_VALID( model );
    }

    TEST( BRepSplitEdge, SurfaceEdgeOnALineSplitsTheLine )
    {
        auto model = make_two_blocks_brep( 1, true );
        const auto& line = line_with_incidences( model, 3 );
        const auto& surface = *model.incidences( line ).begin();
        const auto& mesh = triangulated( surface.mesh() );
        std::optional< PolygonEdge > on_line;
        // Scans for a triangle edge whose first component edge belongs to the chosen line.
        for( index_t p = 0; p < mesh.nb_polygons() && !on_line; p++ )
        {
            for( local_index_t e = 0; e < 3; e++ )
            {
                const auto lines =
                    component_mesh_edges( model, surface, { p, e } );
                if( !lines.empty() && lines.front().line == line.id() )
                {
                    on_line = PolygonEdge{ p, e };
                    break;
                }
            }
        }
        ASSERT_TRUE( on_line );
        // Off the edge: the new vertices stand at the point all the same.
        const Point3D point{ { 1., 0., 0.4 } };

        BRepGeometricModifier modifier{ model };
        const auto info = modifier.split_edge( surface, *on_line, point );

        ASSERT_EQ( info.lines.size(), 1 );
        // The first entry of the line's record is read as the new line vertex, which must stand
        // exactly at the off-edge point.
        const auto created = info.lines.at( line.id() ).front();
        EXPECT_EQ( line.mesh().point( created ), point );
        // Through the line the split spreads to all three of its surfaces and both blocks, though
        // it was asked on one surface.
        EXPECT_EQ( info.surfaces.size(), 3 );
        EXPECT_EQ( info.blocks.size(), 2 );
        // The surface named in the call is again side 0, its first old polygon being the one
        // holding the edge.
        EXPECT_EQ(
            info.surfaces.at( surface.id() ).front().polygons[0].front().second,
            on_line->polygon );
        EXPECT_MODEL_VALID( model );
    }

    TEST( BRepSplitEdge, RecordLookupOfAnUntouchedComponentThrows )
    {
        auto model = make_cube_brep( 1, false );
        const auto& line = *model.lines().begin();
        BRepGeometricModifier modifier{ model };
        const auto info =
            modifier.split_edge( line, 0, line.mesh().edge_barycenter( 0 ) );
        // at() on an id that has no entry throws std::out_of_range instead of adding one.
        EXPECT_THROW(
            static_cast< void >( info.lines.at( uuid{} ) ), std::out_of_range );
        EXPECT_THROW( static_cast< void >( info.blocks.at( uuid{} ) ),
            std::out_of_range );
        // A block without tetrahedra gets no record.
        EXPECT_TRUE( info.blocks.empty() );
        // A cube line lies between two faces, and both get a record.
        EXPECT_EQ( info.surfaces.size(), 2 );
    }

    TEST( BRepSplitEdge, InactiveEdgeIsRefused )
    {
        auto model = make_cube_brep( 1, false );
        const auto& line = *model.lines().begin();
        BRepGeometricModifier modifier{ model };
        const auto point = line.mesh().edge_barycenter( 0 );
        // The first split leaves edge 0 inactive, so splitting it again must throw
        // LumbraException.
        static_cast< void >( modifier.split_edge( line, 0, point ) );
        EXPECT_FALSE( modifier.is_edge_active( line, 0 ) );
        EXPECT_THROW(
            static_cast< void >( modifier.split_edge( line, 0, point ) ),
            LumbraException );
    }

    /// The message of the LumbraException that `edit` throws, "" if none.
    template < typename Edit >
    std::string refusal( const Edit& edit )
    {
        // Any other exception type propagates out of refusal and fails the test as an error.
        try
        {
            edit();
        }
        catch( const LumbraException& error )
        {
            return error.what();
        }
        // An edit that succeeds yields "", which then fails the comparison with the expected
        // message.
        return "";
    }

    /// Every edit of an edge that is not an active edge is refused with a
    /// message naming the modifier class and the method, before any change.
    template < typename Modifier, typename Model >
    void expect_refusals_name_the_modifier(
        Model model, const std::string& name )
    {
        const auto& line = *model.lines().begin();
        const auto& surface = *model.surfaces().begin();
        const auto nb_edges = line.mesh().nb_edges();
        const auto nb_polygons = surface.mesh().nb_polygons();
        const auto nb_unique_vertices = model.nb_unique_vertices();
        const auto point = line.mesh().edge_barycenter( 0 );
        // Polygon index nb_polygons is one past the last polygon, and line edge nb_edges one past
        // the last edge, so neither names an active edge.
        const PolygonEdge missing{ nb_polygons, 0 };
        // Message tail after the method name; e.g. with 4 line edges the full text reads
        // "[BRepGeometricModifier::split_edge] Edge 4 is not an active edge of Line " followed by
        // the line id.
        const auto line_text = absl::StrCat( "] Edge ", nb_edges,
            " is not an active edge of Line ", line.id().string() );
        const auto surface_text =
            absl::StrCat( "] Edge 0 of polygon ", nb_polygons,
                " is not an active edge of Surface ", surface.id().string() );
        Modifier modifier{ model };
        // Each case pairs the exact message with a lambda that captures the modifier, line,
        // surface and point by reference.
        const struct
        {
            std::string expected;
            std::function< void() > edit;
        } cases[] = {
            { "[" + name + "::split_edge" + line_text,
                [&] {
                    static_cast< void >(
                        modifier.split_edge( line, nb_edges, point ) );
                } },
            { "[" + name + "::collapse_edge" + line_text,
                [&] {
                    static_cast< void >(
                        modifier.collapse_edge( line, nb_edges, point ) );
                } },
            { "[" + name + "::split_edge" + surface_text,
                [&] {
                    static_cast< void >(
                        modifier.split_edge( surface, missing, point ) );
                } },
            { "[" + name + "::collapse_edge" + surface_text,
                [&] {
                    static_cast< void >(
                        modifier.collapse_edge( surface, missing, point ) );
                } },
            { "[" + name + "::swap_edge" + surface_text,
                [&] {
                    static_cast< void >(
                        modifier.swap_edge( surface, missing ) );
                } },
        };
        // Cases run in order on the same modifier; each must throw before touching the model, or
        // later cases would see a changed mesh.
        for( const auto& [expected, edit] : cases )
        {
            EXPECT_EQ( refusal( edit ), expected );
        }
        // Unchanged counts and a valid model show that none of the refusals changed anything.
        EXPECT_EQ( line.mesh().nb_edges(), nb_edges );
        EXPECT_EQ( surface.mesh().nb_polygons(), nb_polygons );
        EXPECT_EQ( model.nb_unique_vertices(), nb_unique_vertices );
        EXPECT_MODEL_VALID( model );
    }

    TEST( GeometricModifiers, RefusalsNameTheModifierAndChangeNothing )
    {
        // Each modifier works on its own fresh model and must put its own class name in the
        // message.
        expect_refusals_name_the_modifier< BRepGeometricModifier >(
            make_cube_brep( 1, false ), "BRepGeometricModifier" );
        expect_refusals_name_the_modifier< SectionGeometricModifier >(
            make_split_square_section( 1 ), "SectionGeometricModifier" );
    }

    TEST( SectionSplitEdge, LineSplitKeepsEveryOtherEdgeNumber )
    {
        auto model = make_split_square_section( 2 );
        const auto& line = model.line( shared_line( model ) );
        const auto& mesh = line.mesh();
        // At least two edges, so that some edge besides the split one can be checked for a kept
        // number.
        ASSERT_GE( mesh.nb_edges(), 2 );
        std::vector< std::array< index_t, 2 > > before;
        for( index_t e = 0; e < mesh.nb_edges(); e++ )
        {
            before.push_back( mesh.edge_vertices( e ) );
        }
        const auto [v0, v1] = mesh.edge_vertices( 0 );
        // A quarter of the way from v0 to v1.
        const auto point = mesh.point( v0 ) * 0.75 + mesh.point( v1 ) * 0.25;

        SectionGeometricModifier modifier{ model };
        const auto info = modifier.split_edge( line, 0, point );

        const auto created = info.lines.at( line.id() ).front();
        // The split deactivates edge 0 and appends two edges; e.g. with 4 edges before, edge 4 is
        // (v0, new) and edge 5 is (new, v1), while edges 1 to 3 keep their vertices.
        ASSERT_EQ( mesh.nb_edges(), before.size() + 2 );
        const auto first = static_cast< index_t >( before.size() );
        const auto last = mesh.nb_edges() - 1;
        EXPECT_EQ( mesh.edge_vertices( first ),
            ( std::array< index_t, 2 >{ v0, created } ) );
        EXPECT_EQ( mesh.edge_vertices( last ),
            ( std::array< index_t, 2 >{ created, v1 } ) );
        EXPECT_FALSE( mesh.is_edge_active( 0 ) );
        for( index_t e = 1; e < before.size(); e++ )
        {
            EXPECT_TRUE( mesh.is_edge_active( e ) );
            EXPECT_EQ( mesh.edge_vertices( e ), before[e] );
        }
        // Both surfaces along the line are split.
        EXPECT_EQ( info.surfaces.size(), 2 );
        expect_sound_surface_records( model, info );
        EXPECT_MODEL_VALID( model );

        // Splitting again the part toward the former vertex 1, as a caller
        // inserting points in order along the edge does.
        const auto again = modifier.split_edge(
            line, last, mesh.point( v0 ) * 0.25 + mesh.point( v1 ) * 0.75 );
        // The second point, three quarters of the way from v0, lies on the appended edge (new,
        // v1); splitting it appends edges again, and the last one starts at the newest vertex.
        EXPECT_EQ( mesh.edge_vertex( { mesh.nb_edges() - 1, 0 } ),
            again.lines.at( line.id() ).front() );
        modifier.clean();
        EXPECT_MODEL_VALID( model );
    }

    TEST( SectionSplitEdge, LinesSharingBothUniqueVerticesAreSplitApart )
    {
        Section model;
        SectionBuilder builder{ model };
        add_corner< 2 >( builder, Point2D{ { 0., 0. } } );
        add_corner< 2 >( builder, Point2D{ { 1., 0. } } );
        const std::array< Point2D, 2 > ends{ Point2D{ { 0., 0. } },
            Point2D{ { 1., 0. } } };
        const auto first = add_polyline< 2 >( builder, ends );
        const auto second = add_polyline< 2 >( builder, ends );
        // Ties component vertices at equal positions into shared unique vertices, so both lines
        // share both of their ends.
        tie_vertices_by_position( model );
        const auto& line = model.line( first );
        const auto& other = model.line( second );
        ASSERT_EQ( unique_vertex_of( model, line, 0 ),
            unique_vertex_of( model, other, 0 ) );

        SectionGeometricModifier modifier{ model };
        const auto info =
            modifier.split_edge( line, 0, Point2D{ { 0.5, 0.1 } } );

        // Only the split line changes: the other line keeps its single active edge, and the new
        // unique vertex has one component vertex, the one on the first line.
        EXPECT_EQ( info.lines.size(), 1 );
        EXPECT_TRUE( info.lines.contains( first ) );
        EXPECT_EQ( other.mesh().nb_edges(), 1 );
        EXPECT_TRUE( other.mesh().is_edge_active( 0 ) );
        EXPECT_EQ(
            model.component_mesh_vertices( info.unique_vertex ).size(), 1 );
        // And the other one on its own.
        const auto other_info =
            modifier.split_edge( other, 0, Point2D{ { 0.5, -0.1 } } );
        EXPECT_EQ( other_info.lines.size(), 1 );
        // The second split makes a unique vertex of its own rather than reusing the first one.
        EXPECT_NE( other_info.unique_vertex, info.unique_vertex );
        modifier.clean();
        EXPECT_MODEL_VALID( model );
    }

    TEST( SectionSplitEdge, NewElementsTakeTheirParentsValues )
    {
        auto model = make_square_section( SquarePattern::regular, 1 );
        const auto& surface = *model.surfaces().begin();
        const auto& mesh = triangulated( surface.mesh() );
        // With the flags given here, the test expects region values to be copied from the parent
        // polygon, plain to take its default 0, and height to be interpolated at the new vertex.
        auto region = mesh.polygon_attribute_manager()
                          .find_or_create_attribute< VariableAttribute, int >(
                              "region", 0, { true, false } );
        auto plain = mesh.polygon_attribute_manager()
                         .find_or_create_attribute< VariableAttribute, int >(
                             "plain", 0 );
        auto height =
            mesh.vertex_attribute_manager()
                .find_or_create_attribute< VariableAttribute, double >(
                    "height", 0., { false, true } );
        for( index_t p = 0; p < mesh.nb_polygons(); p++ )
        {
            // Region values start at 7 and differ per polygon, so a copied value can be told apart
            // from the default 0.
            region->set_value( p, 7 + static_cast< int >( p ) );
            plain->set_value( p, 3 );
        }
        for( index_t v = 0; v < mesh.nb_vertices(); v++ )
        {
            // Height equals the x coordinate, so an interpolated value must match the new vertex's
            // own x.
            height->set_value( v, mesh.point( v ).value( 0 ) );
        }
        std::optional< PolygonEdge > inner;
        // The first non-border edge of triangle 0, which is shared with another triangle.
        for( local_index_t e = 0; e < 3 && !inner; e++ )
        {
            if( !mesh.is_edge_on_border( { 0, e } ) )
            {
                inner = PolygonEdge{ 0, e };
            }
        }
        ASSERT_TRUE( inner );
        const auto a = mesh.point( mesh.polygon_edge_vertex( *inner, 0 ) );
        const auto b = mesh.point( mesh.polygon_edge_vertex( *inner, 1 ) );

        SectionGeometricModifier modifier{ model };
        // Point three quarters of the way from a to b.
        const auto info =
            modifier.split_edge( surface, *inner, a * 0.25 + b * 0.75 );

        const auto& record = info.surfaces.at( surface.id() ).front();
        // e.g. a.x = 0 and b.x = 1 give 0.75.
        EXPECT_DOUBLE_EQ( height->value( record.vertex ),
            a.value( 0 ) * 0.25 + b.value( 0 ) * 0.75 );
        for( const auto& side : record.polygons )
        {
            for( const auto& [created, old] : side )
            {
                EXPECT_EQ( region->value( created ), region->value( old ) );
                EXPECT_EQ( plain->value( created ), 0 );
            }
        }
        modifier.clean();
        for( index_t p = 0; p < mesh.nb_polygons(); p++ )
        {
            // After clean every polygon must still hold a region value of at least 7, none the
            // default 0.
            EXPECT_GE( region->value( p ), 7 );
        }
        for( index_t v = 0; v < mesh.nb_vertices(); v++ )
        {
            // Heights must still follow x after clean, whatever renumbering it did.
            EXPECT_DOUBLE_EQ( height->value( v ), mesh.point( v ).value( 0 ) );
        }
        EXPECT_MODEL_VALID( model );
    }

    TEST( ComponentRecords, KeepsFirstAddedOrderAndFindsEveryEntry )
    {
        // Short and long record lists are looked up differently.
        for( const index_t nb : { 1u, 8u, 9u, 40u } )
        {
            SCOPED_TRACE( nb );
            std::vector< uuid > ids( nb );
            ComponentRecords< std::vector< index_t > > records;
            for( index_t k = 0; k < nb; k++ )
            {
                // operator[] adds an entry the first time an id is used.
                records[ids[k]].push_back( k );
            }
            // Adding to an entry again neither moves nor duplicates it.
            for( index_t k = 0; k < nb; k += 3 )
            {
                records[ids[k]].push_back( nb + k );
            }
            ASSERT_EQ( records.size(), nb );
            index_t position{ 0 };
            for( const auto& [id, values] : records )
            {
                EXPECT_EQ( id, ids[position] );
                EXPECT_EQ( values.front(), position );
                // e.g. for nb = 9, positions 0, 3 and 6 hold two values and the rest hold one.
                EXPECT_EQ( values.size(), position % 3 == 0 ? 2u : 1u );
                position++;
            }
            for( index_t k = 0; k < nb; k++ )
            {
                EXPECT_TRUE( records.contains( ids[k] ) );
                // at() on every key must return the first value added under it.
                EXPECT_EQ( records.at( ids[k] ).front(), k );
            }
            const uuid absent;
            // absent is expected not to be among the keys, so contains must report false and at
            // must throw.
            EXPECT_FALSE( records.contains( absent ) );
            EXPECT_THROW( static_cast< void >( records.at( absent ) ),
                std::out_of_range );
        }
    }
} // namespace
