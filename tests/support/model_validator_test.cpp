/*
 * Tests the model checks by building fixture models, corrupting each in one targeted way through a
 * builder, and checking that validate_model reports a problem that holds every expected text. Each
 * Corruption builds its own model inside run and returns an Outcome, so no case sees another's
 * edits, and the first test runs them all in turn. The helpers above the list find the mesh
 * elements to corrupt: a surface vertex tied to a line vertex, the polygons along an edge given by
 * unique vertices, the first adjacent edge, and a triangle away from the border. Further tests
 * check that model_is_valid cuts its message after 20 problems, that validate_line_lengths
 * compares each output line's length to its background twin, and that validate_surface_areas flags
 * lost or shrunk area but accepts a coarser meshing.
 */
#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/mesh/point_set_builder.hpp>
#include <lumbra/mesh/solid_mesh_builder.hpp>
#include <lumbra/mesh/surface_mesh_builder.hpp>
#include <lumbra/model/brep_builder.hpp>
#include <lumbra/model/section_builder.hpp>
#include <lumbra/model/unique_vertex_attribute.hpp>

#include <support/fixtures.hpp>
#include <support/internal/problem_matching.hpp>
#include <support/model_building.hpp>
#include <support/model_validator.hpp>

namespace
{
    using namespace morvel;
    using namespace morvel::test;

    /// What a corrupted model gave: its problems, and texts one problem
    /// must hold together (the components concerned and a word of the
    /// fault).
    struct Outcome
    {
        // The strings validate_model returned for the corrupted model, in the order it gave them.
        std::vector< std::string > problems;
        // Every text here must appear in one and the same problem; texts spread over several
        // problems do not count.
        std::vector< std::string > expected;
    };

    // One named corruption; run is only called from the test loop, and each call builds a fresh
    // fixture.
    struct Corruption
    {
        // Printed in the failure message, so a failing case can be told apart from the others in
        // the loop.
        std::string name;
        std::function< Outcome() > run;
    };

    using morvel::test::detail::component_text;

    /// A surface vertex tied to the same unique vertex as a vertex of the
    /// line (there is one on every boundary line of every fixture).
    template < typename Model >
    index_t surface_vertex_on_line( const Model& model, const uuid& surface,
        const uuid& line, index_t line_vertex )
    {
        // The line vertex is mapped to its unique vertex first, because the surface knows its own
        // vertices only through that shared id.
        const auto unique = model.unique_vertex(
            { model.line( line ).component_id(), line_vertex } );
        // Takes the first surface vertex tied to the unique vertex; the line vertex must be tied
        // to at least one vertex of the surface.
        return model.component_mesh_vertices( unique, surface ).front();
    }

    /// The polygon of the surface holding the edge between the two unique
    /// vertices, the first found.
    template < typename Model >
    std::vector< index_t > polygons_on_edge(
        const Model& model, const uuid& surface, index_t u0, index_t u1 )
    {
        // Edges are matched through unique vertices, so an edge given by another component's
        // indices can be found in this surface.
        const auto& component = model.surface( surface );
        const auto& mesh = component.mesh();
        std::vector< index_t > result;
        // Collects every polygon with a matching edge, not only the first; for an edge with
        // polygons on both sides, both are returned.
        for( index_t p = 0; p < mesh.nb_polygons(); p++ )
        {
            for( local_index_t e = 0; e < mesh.nb_polygon_edges( p ); e++ )
            {
                const auto a = model.unique_vertex( { component.component_id(),
                    mesh.polygon_edge_vertex( { p, e }, 0 ) } );
                const auto b = model.unique_vertex( { component.component_id(),
                    mesh.polygon_edge_vertex( { p, e }, 1 ) } );
                // Compared in both directions, because the two polygons sharing an edge walk it in
                // opposite orders.
                if( ( a == u0 && b == u1 ) || ( a == u1 && b == u0 ) )
                {
                    result.push_back( p );
                }
            }
        }
        return result;
    }

    /// The first adjacent pair of polygons of the mesh: {p, edge of p}.
    template < index_t dimension >
    PolygonEdge first_inner_edge( const SurfaceMesh< dimension >& mesh )
    {
        // Scans polygons by index, then local edges, and returns the first edge that has a
        // neighbour; the result is therefore fixed for a given mesh.
        for( index_t p = 0; p < mesh.nb_polygons(); p++ )
        {
            for( local_index_t e = 0; e < mesh.nb_polygon_edges( p ); e++ )
            {
                if( mesh.polygon_adjacent( { p, e } ) )
                {
                    return { p, e };
                }
            }
        }
        // Reached only when no polygon has any neighbour, as in a mesh of a single triangle.
        throw std::logic_error( "no inner edge" );
    }

    /// A triangle none of whose vertices is on the border.
    index_t inner_triangle( const SurfaceMesh3D& mesh )
    {
        // Returns the first polygon, by index, with no border vertex; the mesh must be fine enough
        // to have one.
        for( index_t p = 0; p < mesh.nb_polygons(); p++ )
        {
            const auto vertices = mesh.polygon_vertices( p );
            if( std::ranges::none_of( vertices, [&]( index_t v ) {
                    return mesh.is_vertex_on_border( v );
                } ) )
            {
                return p;
            }
        }
        // Thrown when every polygon touches the border.
        throw std::logic_error( "no inner triangle" );
    }

    /// Moves by `offset` the vertex of the cube's surface `s` tied to vertex
    /// 1 of its first boundary line.
    Outcome move_tied_surface_vertex( index_t s, const Point3D& offset )
    {
        // Only the surface copy of the vertex is moved; the line and any other component vertex
        // tied to the same unique vertex keep their point, so the copies drift apart.
        auto model = make_cube_brep( 2, false );
        const auto& surface = model.surfaces()[s];
        const auto& line = model.boundaries( surface )[0];
        const auto vertex =
            surface_vertex_on_line( model, surface.id(), line.id(), 1 );
        BRepBuilder builder{ model };
        // An offset of (0.01, 0.02, 0) moves the point about 0.022 away from its tied copies.
        builder.surface_mesh_builder( surface.id() )
            ->set_point( vertex, surface.mesh().point( vertex ) + offset );
        // The problem must name the moved surface and say its tied points are apart.
        return { validate_model( model ),
            { component_text( surface ), "apart" } };
    }

    /// Removes a triangle inside a face of the cube: the surface gets border
    /// edges no line has, or, seen from the block, it is no longer closed.
    Outcome lose_inner_triangle( bool block_closure )
    {
        // Resolution 4 gives each face triangles whose vertices are all off the border, which
        // inner_triangle needs.
        auto model = make_cube_brep( 4, false );
        const auto& surface = model.surfaces()[0];
        BRepBuilder builder{ model };
        // Deactivating leaves a hole of three edges inside the face that no line or other triangle
        // covers.
        builder.surface_mesh_builder( surface.id() )
            ->deactivate_polygon( inner_triangle( surface.mesh() ) );
        // Both branches make the same corruption; only the expected problem differs, so the two
        // cases check that the surface and the block each report it.
        if( block_closure )
        {
            return { validate_model( model ),
                { component_text( model.blocks()[0] ), "is not closed",
                    "odd number" } };
        }
        return { validate_model( model ),
            { component_text( surface ),
                "is not an edge of any of its boundary lines" } };
    }

    /// Removes from each surface bounding or holding the line the polygons
    /// along its first edge.
    Outcome remove_edge_under_line( BRep model, const uuid& line_id )
    {
        // The model is taken by value and moved in by callers, so edits here touch only the
        // caller's fresh fixture.
        const auto& line = model.line( line_id );
        // Only the first edge of the line is used; its two ends pick the polygons to remove.
        const auto ends = line.mesh().edge_vertices( 0 );
        const auto u0 = model.unique_vertex( { line.component_id(), ends[0] } );
        const auto u1 = model.unique_vertex( { line.component_id(), ends[1] } );
        // A line bounding some surface uses its first incident surface; a line with none, such as
        // an internal line, uses the first surface it is embedded in.
        const auto& surface = model.nb_incidences( line_id ) > 0
                                  ? model.incidences( line )[0]
                                  : model.embedding_surfaces( line )[0];
        BRepBuilder builder{ model };
        // One mesh builder is fetched and reused for every deactivation below.
        auto mesh = builder.surface_mesh_builder( surface.id() );
        // All polygons along the edge are removed, so neither side of the line's edge is left in
        // the surface.
        for( const auto polygon :
            polygons_on_edge( model, surface.id(), u0, u1 ) )
        {
            mesh->deactivate_polygon( polygon );
        }
        // The problem must name both the line and the surface it no longer matches.
        return { validate_model( model ),
            { component_text( line ), component_text( surface ),
                "is not an edge of" } };
    }

    // Builds the full list each time it is called; every lambda makes its own fixture, so running
    // one case cannot affect another.
    std::vector< Corruption > corruptions()
    {
        std::vector< Corruption > cases;
        cases.push_back( { "move a tied surface vertex", [] {
                              return move_tied_surface_vertex(
                                  0, Point3D{ { 0.01, 0.02, 0. } } );
                          } } );
        // A cube with a block mesh, which this case needs to reach block_mesh_builder.
        cases.push_back( { "move a block vertex", [] {
                              auto model = make_cube_brep( 2, true );
                              const auto& block = model.blocks()[0];
                              BRepBuilder builder{ model };
                              // Vertex 0 is at a cube corner, tied to corner,
                              // lines, surfaces.
                              builder.block_mesh_builder( block.id() )
                                  ->set_point( 0, Point3D{ { -0.1, 0., 0. } } );
                              return Outcome{ validate_model( model ),
                                  { component_text( block ), "apart" } };
                          } } );
        cases.push_back(
            { "break a polygon adjacency on one side", [] {
                 auto model = make_cube_brep( 2, false );
                 const auto& surface = model.surfaces()[2];
                 // The twin edge is read before any change, while both sides still point at each
                 // other.
                 const auto edge = first_inner_edge( surface.mesh() );
                 const auto twin = surface.mesh().polygon_adjacent_edge( edge );
                 BRepBuilder builder{ model };
                 // Only the twin side is cleared, so edge still points to twin while twin points
                 // nowhere: a one-sided adjacency.
                 builder.surface_mesh_builder( surface.id() )
                     ->unset_polygon_adjacent( *twin );
                 return Outcome{ validate_model( model ),
                     { component_text( surface ), "not adjacent back" } };
             } } );
        cases.push_back(
            { "flip a triangle", [] {
                 auto model = make_split_square_section( 2 );
                 const auto& surface = model.surfaces()[1];
                 const auto vertices = surface.mesh().polygon_vertices( 0 );
                 SectionBuilder builder{ model };
                 auto mesh = builder.surface_mesh_builder( surface.id() );
                 // Swapping the second and third vertices reverses the triangle's winding against
                 // its neighbours.
                 mesh->set_polygon_vertex( { 0, 1 }, vertices[2] );
                 mesh->set_polygon_vertex( { 0, 2 }, vertices[1] );
                 // Adjacencies are recomputed for the new vertex order, so the reported fault is
                 // the winding; the later case flips without this step.
                 mesh->compute_polygon_adjacencies();
                 return Outcome{ validate_model( model ),
                     { component_text( surface ), "same direction" } };
             } } );
        cases.push_back( { "remove a surface edge under a boundary line", [] {
                              // A two-block fixture, whose first line bounds at least one surface,
                              // so remove_edge_under_line takes the incidence branch.
                              auto model = make_two_blocks_brep( 1, false );
                              const auto line = model.lines()[0].id();
                              return remove_edge_under_line(
                                  std::move( model ), line );
                          } } );
        cases.push_back(
            { "remove the surface edges under an internal line", [] {
                 // The internal line has no incident surface, so remove_edge_under_line takes the
                 // embedding branch.
                 auto model = make_internal_line_brep( 1 );
                 const auto line = internal_line( model );
                 return remove_edge_under_line( std::move( model ), line );
             } } );
        cases.push_back(
            { "tie a vertex to a wrong unique vertex", [] {
                 auto model = make_cube_brep( 2, false );
                 const auto& surface = model.surfaces()[3];
                 BRepBuilder builder{ model };
                 // Surface vertex 4 is tied to vertex 0's unique vertex while keeping its own
                 // point, so points under one unique vertex disagree.
                 builder.set_unique_vertex( { surface.component_id(), 4 },
                     model.unique_vertex( { surface.component_id(), 0 } ) );
                 return Outcome{ validate_model( model ),
                     { component_text( surface ), "apart" } };
             } } );
        cases.push_back(
            { "tie a line vertex off its surface edges", [] {
                 auto model = make_circle_inclusion_section( 1 );
                 const auto& circle = model.line( shared_line( model ) );
                 SectionBuilder builder{ model };
                 // Vertex 2 of the circle gets the unique vertex of the square
                 // corner (1, 1): its edges no longer exist in the surfaces.
                 builder.set_unique_vertex( { circle.component_id(), 2 },
                     model.unique_vertex(
                         { model.corner(
                                    corner_at( model, Point2D{ { 1., 1. } } ) )
                                 .component_id(),
                             0 } ) );
                 return Outcome{ validate_model( model ),
                     { component_text( circle ), "is not an edge of" } };
             } } );
        cases.push_back( { "an active triangle pointing to an inactive one",
            [] {
                // A regular square section of resolution 2 has inner edges for first_inner_edge to
                // find.
                auto model = make_square_section( SquarePattern::regular, 2 );
                const auto& surface = model.surfaces()[0];
                const auto edge = first_inner_edge( surface.mesh() );
                // The neighbour across the first inner edge is the polygon that will be
                // deactivated.
                const auto neighbour = *surface.mesh().polygon_adjacent( edge );
                SectionBuilder builder{ model };
                auto mesh = builder.surface_mesh_builder( surface.id() );
                // The adjacency is set after the deactivation, so whatever deactivating does to
                // adjacencies, the active polygon ends up pointing at the inactive one.
                mesh->deactivate_polygon( neighbour );
                mesh->set_polygon_adjacent( edge, neighbour );
                return Outcome{ validate_model( model ),
                    { component_text( surface ), "inactive polygon" } };
            } } );
        cases.push_back(
            { "a tie the unique vertex does not know", [] {
                 // Writing the attribute directly updates the surface side only, so the unique
                 // vertex's own list of component vertices is not updated.
                 auto model = make_cube_brep( 1, false );
                 const auto& surface = model.surfaces()[0];
                 // Written behind the builder's back, as a faulty edit would.
                 surface.mesh()
                     .vertex_attribute_manager()
                     .find_or_create_attribute< VariableAttribute, index_t >(
                         UNIQUE_VERTEX_ATTRIBUTE_NAME, NO_ID )
                     ->set_value( 0,
                         model.unique_vertex( { surface.component_id(), 1 } ) );
                 return Outcome{ validate_model( model ),
                     { component_text( surface ), "does not list it" } };
             } } );
        cases.push_back(
            { "a corner with two tied points", [] {
                 auto model = make_cube_brep( 1, false );
                 // Corner 5 of the cube is used; any corner with its single point would do for the
                 // fault.
                 const auto& corner = model.corners()[5];
                 BRepBuilder builder{ model };
                 // The new point at (3, 3, 3) lies outside the unit-resolution cube, and a fresh
                 // unique vertex keeps it tied to nothing else.
                 const auto extra =
                     builder.corner_mesh_builder( corner.id() )
                         ->create_point( Point3D{ { 3., 3., 3. } } );
                 builder.set_unique_vertex( { corner.component_id(), extra },
                     builder.create_unique_vertex() );
                 // The corner now has two tied points where a corner must have one.
                 return Outcome{ validate_model( model ),
                     { component_text( corner ), "instead of one" } };
             } } );
        cases.push_back(
            { "a degenerate triangle", [] {
                 auto model = make_split_square_section( 4 );
                 const auto& surface = model.surfaces()[0];
                 const auto& mesh = surface.mesh();
                 // Put the third vertex of a triangle in the middle of its
                 // first edge; it lies inside the surface, tied to nothing
                 // else.
                 std::optional< index_t > moved;
                 Point2D middle;
                 // The loop stops at the first polygon whose third vertex is off the border, so
                 // moving that vertex leaves the border and all ties intact.
                 for( index_t p = 0; p < mesh.nb_polygons() && !moved; p++ )
                 {
                     const auto vertices = mesh.polygon_vertices( p );
                     if( !mesh.is_vertex_on_border( vertices[2] ) )
                     {
                         moved = vertices[2];
                         // For first-edge ends (0, 0) and (1, 0), the middle is (0.5, 0), and the
                         // triangle's three points become collinear, with zero area.
                         middle = ( mesh.point( vertices[0] )
                                      + mesh.point( vertices[1] ) )
                                  * 0.5;
                     }
                 }
                 SectionBuilder builder{ model };
                 builder.surface_mesh_builder( surface.id() )
                     ->set_point( moved.value(), middle );
                 return Outcome{ validate_model( model ),
                     { component_text( surface ), "degenerate" } };
             } } );
        cases.push_back(
            { "break a polyhedron adjacency on one side", [] {
                 // A one-resolution cube with a block mesh, whose polyhedron 0 is expected to have
                 // a neighbour across one of its four facets.
                 auto model = make_cube_brep( 1, true );
                 const auto& block = model.blocks()[0];
                 const auto& mesh = block.mesh();
                 std::optional< PolyhedronFacet > inner;
                 // Facets 0 to 3 of polyhedron 0 are tried in order; the first with a neighbour is
                 // kept.
                 for( local_index_t f = 0; f < 4 && !inner; f++ )
                 {
                     if( mesh.polyhedron_adjacent( { 0, f } ) )
                     {
                         inner = PolyhedronFacet{ 0, f };
                     }
                 }
                 BRepBuilder builder{ model };
                 // Only this side is cleared; the neighbour still points back at polyhedron 0.
                 builder.block_mesh_builder( block.id() )
                     ->unset_polyhedron_adjacent( inner.value() );
                 return Outcome{ validate_model( model ),
                     { component_text( block ), "not adjacent back" } };
             } } );
        cases.push_back(
            { "a surface edge missing from the block mesh", [] {
                 auto model = make_cube_brep( 1, true );
                 const auto& surface = model.surfaces()[0];
                 const auto& mesh = surface.mesh();
                 // Swap the diagonal of the square made of the two triangles.
                 const auto edge = first_inner_edge( mesh );
                 // The twin gives the second triangle of the square and the direction in which it
                 // walks the shared edge.
                 const auto twin = *mesh.polygon_adjacent_edge( edge );
                 const auto x = mesh.polygon_edge_vertex( edge, 0 );
                 const auto y = mesh.polygon_edge_vertex( edge, 1 );
                 // The vertex before the edge's start in a triangle is the one opposite the edge;
                 // z is opposite in the first triangle and w in the twin.
                 const auto z = mesh.polygon_vertex(
                     mesh.previous_polygon_vertex( PolygonVertex{ edge } ) );
                 const auto w = mesh.polygon_vertex(
                     mesh.previous_polygon_vertex( PolygonVertex{ twin } ) );
                 BRepBuilder builder{ model };
                 auto surface_builder =
                     builder.surface_mesh_builder( surface.id() );
                 // The new triangles share the diagonal w to z instead of x to y, while the block
                 // mesh still has the old diagonal in its facets.
                 const std::array< index_t, 3 > first{ x, w, z };
                 const std::array< index_t, 3 > second{ w, y, z };
                 // Both polygons are rewritten one vertex slot at a time; adjacencies are
                 // recomputed only once all six slots hold the new triangles.
                 for( local_index_t v = 0; v < 3; v++ )
                 {
                     surface_builder->set_polygon_vertex(
                         { edge.polygon, v }, first[v] );
                     surface_builder->set_polygon_vertex(
                         { twin.polygon, v }, second[v] );
                 }
                 surface_builder->compute_polygon_adjacencies();
                 // The problem must name both the surface and the block that has no polyhedron
                 // facet on the new triangles.
                 return Outcome{ validate_model( model ),
                     { component_text( surface ),
                         component_text( model.blocks()[0] ),
                         "no polyhedron" } };
             } } );
        cases.push_back( { "a tied vertex just past the tolerance", [] {
                              // The cube's diagonal is sqrt(3): a tolerance
                              // of 1.7e-9.
                              return move_tied_surface_vertex(
                                  1, Point3D{ { 0., 0., 3e-9 } } );
                          } } );
        // The surface reports border edges that no boundary line has.
        cases.push_back( { "a triangle lost inside a surface",
            [] { return lose_inner_triangle( false ); } } );
        // Same removal as above; here the block must report that it is no longer closed.
        cases.push_back( { "a triangle lost, its block no longer closed",
            [] { return lose_inner_triangle( true ); } } );
        cases.push_back(
            { "a triangle beyond a boundary line", [] {
                 auto model = make_square_section( SquarePattern::regular, 2 );
                 const auto& surface = model.surfaces()[0];
                 const auto& mesh = surface.mesh();
                 // A flap across the border edge from a to b, below y = 0.
                 std::optional< PolygonEdge > border;
                 // Takes the first border edge found, scanning polygons by index and their three
                 // edges in order.
                 for( index_t p = 0; p < mesh.nb_polygons() && !border; p++ )
                 {
                     for( local_index_t e = 0; e < 3 && !border; e++ )
                     {
                         if( mesh.is_edge_on_border( { p, e } ) )
                         {
                             border = PolygonEdge{ p, e };
                         }
                     }
                 }
                 const auto a = mesh.polygon_edge_vertex( border.value(), 0 );
                 const auto b = mesh.polygon_edge_vertex( *border, 1 );
                 // The barycentre mirrored through the middle of the edge.
                 const auto apex_point =
                     mesh.point( a ) + mesh.point( b )
                     - mesh.polygon_barycenter( border->polygon );
                 SectionBuilder builder{ model };
                 auto surface_builder =
                     builder.surface_mesh_builder( surface.id() );
                 const auto apex = surface_builder->create_point( apex_point );
                 // The flap walks the edge from b to a, opposite to the polygon that walks it from
                 // a to b, so the two keep one winding.
                 const std::array< index_t, 3 > flap{ b, a, apex };
                 // The new triangle turns edge a-b into an inner edge while a boundary line still
                 // runs along it.
                 surface_builder->create_polygon( flap );
                 surface_builder->compute_polygon_adjacencies();
                 // The edge is also checked by its unique vertices, printed smaller first: ids 7
                 // and 3 give "unique vertices 3-7".
                 const auto u0 =
                     model.unique_vertex( { surface.component_id(), a } );
                 const auto u1 =
                     model.unique_vertex( { surface.component_id(), b } );
                 return Outcome{ validate_model( model ),
                     { "is not a border edge of", component_text( surface ),
                         "unique vertices "
                             + std::to_string( std::min( u0, u1 ) ) + "-"
                             + std::to_string( std::max( u0, u1 ) ) } };
             } } );
        cases.push_back(
            { "an internal line on the border of its surface", [] {
                 // The line lies inside its embedding surface, so both sides of its first edge
                 // hold a polygon.
                 auto model = make_internal_line_brep( 1 );
                 const auto& line = model.line( internal_line( model ) );
                 const auto ends = line.mesh().edge_vertices( 0 );
                 const auto u0 =
                     model.unique_vertex( { line.component_id(), ends[0] } );
                 const auto u1 =
                     model.unique_vertex( { line.component_id(), ends[1] } );
                 const auto& surface = model.embedding_surfaces( line )[0];
                 // Only one of the polygons along the edge is removed, leaving the edge with a
                 // single polygon while the line stays inside.
                 const auto polygon =
                     polygons_on_edge( model, surface.id(), u0, u1 ).front();
                 BRepBuilder builder{ model };
                 builder.surface_mesh_builder( surface.id() )
                     ->deactivate_polygon( polygon );
                 return Outcome{ validate_model( model ),
                     { component_text( line ), "lies inside",
                         component_text( surface ), "but is a border edge" } };
             } } );
        cases.push_back(
            { "a triangle flipped without adjacencies", [] {
                 // Its neighbours no longer point to it, so only the directed
                 // edges tell.
                 auto model = make_split_square_section( 2 );
                 const auto& surface = model.surfaces()[0];
                 const auto& mesh = surface.mesh();
                 // The first inner edge only selects a polygon that has neighbours; all of its
                 // edges are cleared below.
                 const auto edge = first_inner_edge( mesh );
                 const auto vertices = mesh.polygon_vertices( edge.polygon );
                 SectionBuilder builder{ model };
                 auto surface_builder =
                     builder.surface_mesh_builder( surface.id() );
                 for( local_index_t e = 0; e < 3; e++ )
                 {
                     const PolygonEdge side{ edge.polygon, e };
                     // The twin is read from the side's adjacency, so it must be cleared before
                     // side itself is unset.
                     if( const auto twin = mesh.polygon_adjacent_edge( side ) )
                     {
                         surface_builder->unset_polygon_adjacent( *twin );
                     }
                     surface_builder->unset_polygon_adjacent( side );
                 }
                 // With no adjacencies left on either side, the reversed winding shows only in the
                 // directed edges the triangle shares with its neighbours.
                 surface_builder->set_polygon_vertex(
                     { edge.polygon, 1 }, vertices[2] );
                 surface_builder->set_polygon_vertex(
                     { edge.polygon, 2 }, vertices[1] );
                 return Outcome{ validate_model( model ),
                     { component_text( surface ), "same direction" } };
             } } );
        cases.push_back(
            { "a boundary triangle whose tetrahedron is gone", [] {
                 // A resolution-2 cube with a block mesh; triangle 0 of surface 4 is matched
                 // against the block's tetrahedra.
                 auto model = make_cube_brep( 2, true );
                 const auto& block = model.blocks()[0];
                 const auto& surface = model.surfaces()[4];
                 const auto vertices = surface.mesh().polygon_vertices( 0 );
                 std::array< index_t, 3 > triangle{};
                 for( local_index_t v = 0; v < 3; v++ )
                 {
                     triangle[v] = model.unique_vertex(
                         { surface.component_id(), vertices[v] } );
                 }
                 // Sorting makes the triple independent of vertex order, so a facet matches
                 // whatever its winding.
                 std::ranges::sort( triangle );
                 BRepBuilder builder{ model };
                 auto block_builder = builder.block_mesh_builder( block.id() );
                 const auto& mesh = block.mesh();
                 for( index_t t = 0; t < mesh.nb_polyhedra(); t++ )
                 {
                     // Four facets per polyhedron, so the block mesh is taken to be made of
                     // tetrahedra.
                     for( local_index_t f = 0; f < 4; f++ )
                     {
                         const auto facet =
                             mesh.polyhedron_facet_vertices( { t, f } );
                         std::array< index_t, 3 > tied{};
                         for( local_index_t v = 0; v < 3; v++ )
                         {
                             tied[v] = model.unique_vertex(
                                 { block.component_id(), facet[v] } );
                         }
                         // Each facet is mapped to unique vertices and sorted the same way as the
                         // surface triangle before comparing.
                         std::ranges::sort( tied );
                         if( tied == triangle )
                         {
                             // Deactivates every tetrahedron with a facet on the triangle, leaving
                             // it on no facet of the block.
                             block_builder->deactivate_polyhedron( t );
                         }
                     }
                 }
                 return Outcome{ validate_model( model ),
                     { component_text( surface ), "triangle 0",
                         "is not a facet of any polyhedron of",
                         component_text( block ) } };
             } } );
        return cases;
    }

    // EXPECT rather than ASSERT, so one failing corruption does not hide the ones after it.
    TEST( ModelValidator, every_corruption_is_reported_with_its_component )
    {
        for( const auto& corruption : corruptions() )
        {
            const auto outcome = corruption.run();
            // The streamed message, with the expected texts and the listed problems, is built only
            // when the check fails.
            EXPECT_TRUE( morvel::test::detail::has_problem_with(
                outcome.problems, outcome.expected ) )
                << corruption.name << ": no problem mentions all of "
                << ::testing::PrintToString( outcome.expected ) << "; problems:"
                << morvel::test::detail::listed( outcome.problems );
        }
    }

    TEST( ModelValidator, assertion_lists_the_problems )
    {
        // The fixture is checked valid first, so every problem found later comes from the scaling.
        auto model = make_square_section( SquarePattern::regular, 8 );
        EXPECT_MODEL_VALID( model );
        const auto& surface = model.surfaces()[0];
        {
            // The builder lives in its own scope, so it is gone before the model is checked.
            SectionBuilder builder{ model };
            auto mesh = builder.surface_mesh_builder( surface.id() );
            for( index_t v = 0; v < surface.mesh().nb_vertices(); v++ )
            {
                // Doubling only the surface points parts them from their tied line and corner
                // copies, giving many problems.
                mesh->set_point( v, surface.mesh().point( v ) * 2. );
            }
        }
        const auto problems = validate_model( model );
        // More than 20 problems are needed for the message to be cut; with 25 it must end with
        // "and 5 more".
        ASSERT_GT( problems.size(), 20u );
        const auto result = model_is_valid( model );
        EXPECT_FALSE( result );
        const std::string message = result.message();
        // The first problem is among the 20 shown; the last is among those left out.
        EXPECT_NE( message.find( problems.front() ), std::string::npos );
        EXPECT_EQ( message.find( problems.back() ), std::string::npos );
        EXPECT_NE( message.find( "and " + std::to_string( problems.size() - 20 )
                                 + " more" ),
            std::string::npos );
    }

    // Line lengths 1, 2 and 3 keep 1, 0.9 and 0 of their length, ratios 1, 0.45 and 0, so with a
    // minimum of 0.5 only the last two must be reported.
    TEST( ModelValidator, reports_output_lines_shorter_than_their_background )
    {
        // Background lines of length 1, 2 and 3 along y = 0, 1, 2, and
        // output lines that keep all, about half and none of their length.
        Section background;
        Section output;
        SectionBuilder background_builder{ background };
        SectionBuilder output_builder{ output };
        LineTwins twins;
        const std::vector< double > kept{ 1, 0.45, 0 };
        for( index_t k = 0; k < kept.size(); k++ )
        {
            const auto y = static_cast< double >( k );
            const auto length = static_cast< double >( k + 1 );
            // The background polyline has a middle point and two edges while the output has one,
            // so whole line lengths are compared, not edge counts.
            const std::vector< Point2D > full{ Point2D{ { 0, y } },
                Point2D{ { length / 2, y } }, Point2D{ { length, y } } };
            const std::vector< Point2D > part{ Point2D{ { 0, y } },
                Point2D{ { kept[k] * length, y } } };
            // Each pair holds the background line id first and the output line id second.
            twins.emplace_back( add_polyline< 2 >( background_builder, full ),
                add_polyline< 2 >( output_builder, part ) );
        }
        const auto problems =
            validate_line_lengths( background, output, twins, 0.5 );
        // The problems are expected in twin order, so problems[0] is pair 1 and problems[1] is
        // pair 2.
        ASSERT_EQ( problems.size(), 2u );
        for( const index_t k : { 1u, 2u } )
        {
            EXPECT_NE( problems[k - 1].find(
                           component_text( output.line( twins[k].second ) ) ),
                std::string::npos )
                << problems[k - 1];
            EXPECT_NE( problems[k - 1].find( component_text(
                           background.line( twins[k].first ) ) ),
                std::string::npos )
                << problems[k - 1];
        }
        // A minimum ratio of 0 passes even the line that kept none of its length.
        EXPECT_TRUE( line_lengths_kept( background, output, twins, 0 ) );
        EXPECT_FALSE( line_lengths_kept( background, output, twins, 0.5 ) );
    }
} // namespace

namespace
{
    using namespace morvel;
    using namespace morvel::test;

    /// The surfaces of two meshings of one fixture, paired by model order.
    template < typename Model >
    SurfaceTwins twins_by_order( const Model& background, const Model& output )
    {
        // Surfaces are paired by index; the output must have at least as many surfaces as the
        // background.
        SurfaceTwins twins;
        for( index_t s = 0; s < background.nb_surfaces(); s++ )
        {
            twins.emplace_back(
                background.surfaces()[s].id(), output.surfaces()[s].id() );
        }
        return twins;
    }

    template < typename Model >
    std::vector< std::string > area_problems( const Model& background,
        const Model& output, double curvature,
        std::optional< double > max_edge = std::nullopt )
    {
        // Builds the twin list from model order and passes curvature and max_edge through
        // unchanged.
        return validate_surface_areas( background, output,
            twins_by_order( background, output ), curvature, max_edge );
    }

    // A coarser meshing of the same shape stays within the bound; a face
    // that lost a triangle and a hemisphere shrunk to 0.8 of its radius do
    // not, nor does a coarse hemisphere when the edges are capped.
    TEST( ModelValidator, surface_areas_stay_within_the_chord_bound )
    {
        // caught marks a case expected to give at least one problem, the first saying "off by more
        // than".
        struct Case
        {
            std::string name;
            std::function< std::vector< std::string >() > run;
            bool caught;
        };
        const std::vector< Case > cases{
            { "cube, coarser",
                [] {
                    // The same cube meshed at 4 and 1 per side must keep its area within the
                    // bound.
                    return area_problems( make_cube_brep( 4, false ),
                        make_cube_brep( 1, false ), 0. );
                },
                false },
            { "hemispheres, coarser",
                [] {
                    return area_problems( make_hemispheres_brep( 8 ),
                        make_hemispheres_brep( 2 ), 1. );
                },
                false },
            { "cylinder, coarser",
                [] {
                    return area_problems(
                        make_cylinder_brep( 4 ), make_cylinder_brep( 2 ), 2. );
                },
                false },
            { "circle inclusion, coarser",
                [] {
                    return area_problems( make_circle_inclusion_section( 4 ),
                        make_circle_inclusion_section( 1 ), 4. );
                },
                false },
            { "split square, other resolution",
                [] {
                    return area_problems( make_split_square_section( 2 ),
                        make_split_square_section( 3 ), 0. );
                },
                false },
            { "cube face without a triangle",
                [] {
                    // Only the output face loses polygon 5; the background is a fresh resolution-4
                    // cube.
                    auto output = make_cube_brep( 4, false );
                    const auto& surface = output.surfaces()[2];
                    BRepBuilder builder{ output };
                    builder.surface_mesh_builder( surface.id() )
                        ->deactivate_polygon( 5 );
                    return area_problems(
                        make_cube_brep( 4, false ), output, 0. );
                },
                true },
            { "coarse hemispheres, edges not capped",
                [] {
                    // Without an edge cap the coarse hemispheres stay within the bound.
                    return area_problems( make_hemispheres_brep( 4 ),
                        make_hemispheres_brep( 1 ), 1. );
                },
                false },
            { "coarse hemispheres, edges capped",
                [] {
                    // The same meshes as the case above; only the 0.3 cap on edges makes them
                    // fail.
                    return area_problems( make_hemispheres_brep( 4 ),
                        make_hemispheres_brep( 1 ), 1., 0.3 );
                },
                true },
            { "hemisphere shrunk",
                [] {
                    auto output = make_hemispheres_brep( 4 );
                    const auto& surface = output.surfaces()[1];
                    BRepBuilder builder{ output };
                    auto mesh = builder.surface_mesh_builder( surface.id() );
                    for( index_t v = 0; v < surface.mesh().nb_vertices(); v++ )
                    {
                        // Scaling every point by 0.8 multiplies the surface area by 0.64.
                        mesh->set_point( v, surface.mesh().point( v ) * 0.8 );
                    }
                    return area_problems(
                        make_hemispheres_brep( 4 ), output, 1. );
                },
                true },
        };
        // ASSERT_FALSE stops the whole test at the first caught case that gives no problem.
        for( const auto& test : cases )
        {
            const auto problems = test.run();
            if( test.caught )
            {
                ASSERT_FALSE( problems.empty() ) << test.name;
                EXPECT_NE( problems.front().find( "off by more than" ),
                    std::string::npos )
                    << test.name << ": " << problems.front();
            }
            else
            {
                // problems.front() is only evaluated when the expectation fails, that is, when
                // problems is not empty.
                EXPECT_TRUE( problems.empty() )
                    << test.name << ": " << problems.front();
            }
        }
    }
} // namespace
