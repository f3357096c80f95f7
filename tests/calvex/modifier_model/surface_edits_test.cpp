/*
 * Checks surface edge collapse: which target points is_collapse_edge_valid accepts on a square
 * surface, and that collapse_edge on a cube face reaches the tetrahedra of the meshed block behind
 * it. Small helpers lift 2D coordinates into the z = 0 plane, find a triangle edge from its two
 * vertices in either direction, and count active tetrahedra.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <calvex/modifier_model/brep_geometric_modifier.hpp>
#include <calvex/modifier_model/model_validity.hpp>
#include <calvex/modifier_model/section_geometric_modifier.hpp>
#include <lumbra/mesh/tetrahedral_solid.hpp>
#include <lumbra/model/block.hpp>
#include <support/fixtures.hpp>
#include <support/model_validator.hpp>

#include "modifier_test_helpers.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;

    Point3D p3( double x, double y )
    {
        return Point3D{ { x, y, 0. } };
    }

    PolygonEdge edge_between(
        const TriangulatedSurface3D& mesh, index_t from, index_t to )
    {
        // Tries from→to first, then to→from; value() throws std::bad_optional_access if neither
        // edge exists.
        if( const auto edge = mesh.polygon_edge_from_vertices( from, to ) )
        {
            return *edge;
        }
        return mesh.polygon_edge_from_vertices( to, from ).value();
    }

    index_t active_tetrahedra( const SolidMesh3D& mesh )
    {
        return count_active( mesh.nb_polyhedra(),
            [&mesh]( index_t p ) { return mesh.is_polyhedron_active( p ); } );
    }

    TEST( SurfaceCollapseValidity, CornerAndLineVerticesStayInPlace )
    {
        // The 2 x 2 grid of the unit square: the centre is the only vertex
        // on no line; (0.5, 0) and (1, 0.5) are on two lines, joined by a
        // diagonal across the corner (1, 0).
        const auto model = make_square_brep( SquarePattern::regular, 2 );
        const auto& surface = *model.surfaces().begin();
        const auto& mesh = triangulated( surface.mesh() );
        const auto centre = vertex_at( mesh, p3( 0.5, 0.5 ) );
        const auto side = vertex_at( mesh, p3( 0.5, 0. ) );
        const auto other_side = vertex_at( mesh, p3( 1., 0.5 ) );
        struct Case
        {
            std::string name;
            index_t from;
            index_t to;
            Point3D point;
            bool valid;
        };
        const std::vector< Case > cases{
            { "free vertex onto a line vertex", centre, side, p3( 0.5, 0. ),
                true },
            { "line vertex dragged to the middle", centre, side,
                p3( 0.5, 0.25 ), false },
            { "line vertex dragged onto the free one", side, centre,
                p3( 0.5, 0.5 ), false },
            { "two line vertices merged at one of them", side, other_side,
                p3( 1., 0.5 ), false },
        };
        for( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            const auto conflicts = is_collapse_edge_valid( model, surface,
                edge_between( mesh, test.from, test.to ), test.point );
            // A collapse counts as valid exactly when no conflicts are reported; each invalid case
            // must name at least one line.
            EXPECT_EQ( conflicts.empty(), test.valid );
            if( !test.valid )
            {
                EXPECT_FALSE( conflicts.lines.empty() );
            }
        }
    }

    TEST( SurfaceCollapse, ReachesTheTetrahedraOfAMeshedBlock )
    {
        auto model = make_cube_brep( 4, true );
        const auto& block = *model.blocks().begin();
        const auto& solid = block.mesh();
        const auto& surface = *model.surfaces().begin();
        const auto& mesh = triangulated( surface.mesh() );
        // A vertex is free when its unique vertex has no vertex on any line.
        const auto is_free = [&]( index_t v ) {
            return !model.has_component_mesh_vertices(
                unique_vertex_of( model, surface, v ),
                Line3D::component_type_static() );
        };
        std::optional< PolygonEdge > inner;
        // Takes the first edge with both ends free, so the collapse moves no line vertex.
        for( index_t p = 0; p < mesh.nb_polygons() && !inner; p++ )
        {
            for( local_index_t e = 0; e < 3; e++ )
            {
                if( is_free( mesh.polygon_edge_vertex( { p, e }, 0 ) )
                    && is_free( mesh.polygon_edge_vertex( { p, e }, 1 ) ) )
                {
                    inner = PolygonEdge{ p, e };
                    break;
                }
            }
        }
        ASSERT_TRUE( inner );
        // The collapse merges onto the position of end 1.
        const auto target = mesh.point( mesh.polygon_edge_vertex( *inner, 1 ) );
        // Pulled far into the cube, the merged vertex would turn
        // tetrahedra inside out.
        const auto normal = mesh.polygon_normal( inner->polygon ).value();
        // The inward point must report a block conflict, while the target itself must report none.
        EXPECT_FALSE( is_collapse_edge_valid(
            model, surface, *inner, target - normal * 0.6 )
                          .blocks.empty() );
        ASSERT_TRUE(
            is_collapse_edge_valid( model, surface, *inner, target ).empty() );

        // After the collapse, the unique vertex of end 0 must either have no component vertices
        // left or be the one the record reports.
        const auto removed = unique_vertex_of(
            model, surface, mesh.polygon_edge_vertex( *inner, 0 ) );
        const auto before = active_tetrahedra( solid );
        BRepGeometricModifier modifier{ model };
        const auto info = modifier.collapse_edge( surface, *inner, target );
        EXPECT_TRUE( info.components.contains( block.id() ) );
        // The block must be in the record, and its count of active tetrahedra must drop.
        EXPECT_LT( active_tetrahedra( solid ), before );
        EXPECT_TRUE( model.component_mesh_vertices( removed ).empty()
                     || info.unique_vertex == removed );
        EXPECT_MODEL_VALID( model );
        modifier.clean();
        EXPECT_MODEL_VALID( model );
    }
} // namespace
