#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <calvex/modifier_model/brep_geometric_modifier.hpp>
#include <calvex/modifier_model/calvex_modifier_model.hpp>
#include <calvex/modifier_model/sharp_angle_detection.hpp>
#include <support/fixtures.hpp>

#include "modifier_test_helpers.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;

    /// The point of the face z = 0 at (0.25, 0.25) raised so that the
    /// triangles it makes with the lines y = 0 and x = 0 of the face meet
    /// the faces y = 0 and x = 0 at `degrees`.
    Point3D raised( double degrees )
    {
        return Point3D{ { 0.25, 0.25,
            0.25 / std::tan( degrees * std::numbers::pi / 180. ) } };
    }

    /// The unit cube with faces of 4 x 4 cells, without tetrahedra, and the
    /// unique vertices of its face z = 0 by position.
    struct Cube
    {
        Cube() : model( make_cube_brep( 4, false ) )
        {
            for( const auto& surface : model.surfaces() )
            {
                if( vertex_at( surface.mesh(), Point3D{ { 0.5, 0.5, 0. } } )
                    != NO_ID )
                {
                    floor = &surface;
                }
            }
        }

        [[nodiscard]] index_t unique_at( double x, double y ) const
        {
            return unique_vertex_of( model, *floor,
                vertex_at( floor->mesh(), Point3D{ { x, y, 0. } } ) );
        }

        /// The inner edge of the floor between the two points.
        [[nodiscard]] PolygonEdge floor_edge(
            const Point3D& from, const Point3D& to ) const
        {
            const auto& mesh = floor->mesh();
            return mesh
                .polygon_edge_from_vertices(
                    vertex_at( mesh, from ), vertex_at( mesh, to ) )
                .value();
        }

        BRep model;
        const Surface3D* floor{ nullptr };
    };

    // A triangle of the floor that an edit brings onto the line y = 0 or
    // x = 0 with its third corner at (0.25, 0.25) raised meets the wall
    // there at the raised angle: under 30 degrees the edit is refused,
    // unless the wedge was sharper still before it.
    // - move: (0.25, 0.25) is raised, the corner of the floor's triangles
    //   on the lines next to (0, 0);
    // - swap: with (0.25, 0.25) raised, the edge from (0.25, 0) to (0.5,
    //   0.25) is swapped, which lays a triangle from (0.25, 0.25) onto the
    //   line edge from (0.25, 0) to (0.5, 0);
    // - collapse: with (0.25, 0.25) raised, (0.5, 0.25) collapses onto it,
    //   which brings the triangle on that same line edge to it;
    // - line collapse: with (0.25, 0.25) raised, the line vertex (0.25, 0)
    //   collapses onto (0.5, 0); the line edge from (0, 0) to (0.5, 0)
    //   replaces the edge to (0.25, 0), where the wedge is as sharp as
    //   after the collapse, and the edge from (0.25, 0) to (0.5, 0), where
    //   the floor lay flat.
    TEST( SharpAngleDetection, WedgesAlongALinePerEdit )
    {
        CalvexModifierModel::initialize();
        enum class Edit
        {
            move,
            swap,
            collapse,
            line_collapse
        };
        struct Case
        {
            std::string name;
            Edit edit;
            // The angle (0.25, 0.25) is raised to before the edit (90: it
            // stays on the floor) and, for a move, after it.
            double before;
            double after;
            bool refused;
        };
        const std::vector< Case > cases{
            { "move to 29.5 degrees", Edit::move, 90., 29.5, true },
            { "move to 30.5 degrees", Edit::move, 90., 30.5, false },
            { "move to 60 degrees", Edit::move, 90., 60., false },
            { "move from 20 to 15 degrees", Edit::move, 20., 15., true },
            { "move from 20 to 25 degrees", Edit::move, 20., 25., false },
            { "swap to 29.5 degrees", Edit::swap, 29.5, 29.5, true },
            { "swap to 30.5 degrees", Edit::swap, 30.5, 30.5, false },
            { "collapse to 29.5 degrees", Edit::collapse, 29.5, 29.5, true },
            { "collapse to 30.5 degrees", Edit::collapse, 30.5, 30.5, false },
            { "line collapse keeping 20 degrees", Edit::line_collapse, 20., 20.,
                false },
        };
        for( const auto& test_case : cases )
        {
            SCOPED_TRACE( test_case.name );
            Cube cube;
            const auto raised_unique = cube.unique_at( 0.25, 0.25 );
            if( test_case.before != 90. )
            {
                BRepGeometricModifier modifier{ cube.model };
                modifier.move_point(
                    raised_unique, raised( test_case.before ) );
            }
            bool refused{ false };
            switch( test_case.edit )
            {
            case Edit::move:
                refused = does_move_sharpen(
                    cube.model, raised_unique, raised( test_case.after ) );
                break;
            case Edit::swap:
                refused = does_swap_sharpen( cube.model, *cube.floor,
                    cube.floor_edge( Point3D{ { 0.25, 0., 0. } },
                        Point3D{ { 0.5, 0.25, 0. } } ) );
                break;
            case Edit::collapse:
                refused = does_collapse_sharpen( cube.model,
                    cube.unique_at( 0.5, 0.25 ), raised_unique,
                    raised( test_case.after ) );
                break;
            case Edit::line_collapse:
                refused = does_collapse_sharpen( cube.model,
                    cube.unique_at( 0.25, 0. ), cube.unique_at( 0.5, 0. ),
                    Point3D{ { 0.5, 0., 0. } } );
                break;
            }
            EXPECT_EQ( refused, test_case.refused );
        }
    }

    // The floor's vertex at (0.25, 0.25) is brought to a point, by a move or
    // by collapsing (0.5, 0.25) onto it, 0.1 above the floor: beyond the
    // wall x = 0, its triangle on the line y = 0 passes through that wall
    // away from the line, although it meets both walls at more than 30
    // degrees along their lines; that is refused, unless the triangles
    // around the vertex already passed through the wall before.
    TEST( SharpAngleDetection, CrossingsOfAnotherSurfacePerEdit )
    {
        CalvexModifierModel::initialize();
        struct Case
        {
            std::string name;
            bool collapse;
            // Where the vertex stands before the edit (x = 0.25: on the
            // floor) and where the edit brings it, at y = 0.25.
            double x_before;
            double x_after;
            bool refused;
        };
        const std::vector< Case > cases{
            { "move through the wall", false, 0.25, -0.25, true },
            { "move beside the wall", false, 0.25, 0.1, false },
            { "move further through it", false, -0.25, -0.3, false },
            { "collapse through the wall", true, 0.25, -0.25, true },
            { "collapse beside the wall", true, 0.25, 0.1, false },
        };
        const auto lifted = []( double x ) {
            return Point3D{ { x, 0.25, x == 0.25 ? 0. : 0.1 } };
        };
        for( const auto& test_case : cases )
        {
            SCOPED_TRACE( test_case.name );
            Cube cube;
            const auto moved = cube.unique_at( 0.25, 0.25 );
            if( test_case.x_before != 0.25 )
            {
                BRepGeometricModifier modifier{ cube.model };
                modifier.move_point( moved, lifted( test_case.x_before ) );
            }
            const auto point = lifted( test_case.x_after );
            const auto refused =
                test_case.collapse
                    ? does_collapse_sharpen(
                        cube.model, cube.unique_at( 0.5, 0.25 ), moved, point )
                    : does_move_sharpen( cube.model, moved, point );
            EXPECT_EQ( refused, test_case.refused );
        }
    }
} // namespace

namespace
{
    // The centre of the cube of 2 x 2 x 2 cells, each cut into six
    // tetrahedra of dihedral angles 45, 60 and 90 degrees, goes down
    // towards the floor, flattening the tetrahedra between them: once a
    // dihedral angle falls under 10 degrees, a move is refused, unless the
    // centre already stood lower.
    TEST( SharpAngleDetection, TetrahedraFlattenedByAMove )
    {
        CalvexModifierModel::initialize();
        struct Case
        {
            std::string name;
            // Heights of the centre before and after the move.
            double before;
            double after;
            bool refused;
        };
        const std::vector< Case > cases{
            { "slightly lower", 0.5, 0.4, false },
            { "halfway", 0.5, 0.25, false },
            { "near the floor", 0.5, 0.05, true },
            { "nearer the floor", 0.05, 0.03, true },
            { "back up, still near the floor", 0.03, 0.05, false },
        };
        for( const auto& test_case : cases )
        {
            SCOPED_TRACE( test_case.name );
            auto model = make_cube_brep( 2, true );
            const auto& block = *model.blocks().begin();
            index_t centre{ NO_ID };
            for( index_t v = 0; v < block.mesh().nb_vertices(); v++ )
            {
                if( block.mesh().point( v ).inexact_equal(
                        Point3D{ { 0.5, 0.5, 0.5 } }, 1e-12 ) )
                {
                    centre = unique_vertex_of( model, block, v );
                }
            }
            ASSERT_NE( centre, NO_ID );
            if( test_case.before != 0.5 )
            {
                BRepGeometricModifier modifier{ model };
                modifier.move_point(
                    centre, Point3D{ { 0.5, 0.5, test_case.before } } );
            }
            EXPECT_EQ( does_move_sharpen( model, centre,
                           Point3D{ { 0.5, 0.5, test_case.after } } ),
                test_case.refused );
        }
    }
} // namespace
