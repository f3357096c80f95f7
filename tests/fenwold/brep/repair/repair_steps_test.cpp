/*
 * Checks DoRepairIntersection::is_edge_inverted on small cases. Each case builds a one-surface
 * BRep from its input triangles and copies it into a RepairRun output. It then swaps the output
 * twin's mesh for the case's output triangles and asks a repair step about one polygon edge. The
 * answer is an index or no value; in these cases the index is 0 or 1, one of the two output
 * triangles.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/model/brep_builder.hpp>

#include <fenwold/brep/repair/internal/repair_intersection.hpp>
#include <fenwold/brep/repair/repair_brep_surfaces.hpp>

#include "repair_test_models.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;

    // The unit square (0, 0) (1, 0) (1, 1) (0, 1) in z = 0 cut along its
    // diagonal, turning counter-clockwise (normals +z) or clockwise.
    TriangleList square( bool up, const Point3D& fourth = point3( 0, 1, 0 ) )
    {
        // Both triangles share the diagonal 0-2 and, in this order, turn counter-clockwise seen
        // from +z.
        TriangleList list{ { point3( 0, 0, 0 ), point3( 1, 0, 0 ),
                               point3( 1, 1, 0 ), fourth },
            { { 0, 1, 2 }, { 0, 2, 3 } } };
        if( !up )
        {
            // Swapping the last two indices reverses each triangle's turn without moving any
            // point, so the mesh faces -z.
            list.triangles = { { 0, 2, 1 }, { 0, 3, 2 } };
        }
        return list;
    }

    TEST( DoRepair, IsEdgeInverted )
    {
        struct Case
        {
            std::string name;
            TriangleList input;
            TriangleList output;
            PolygonEdge edge;
            std::optional< index_t > expected;
        };
        // Two triangles of opposite normals far apart: the edge from one to
        // the other has no direction to face.
        const TriangleList folded{ { point3( -1, 0, 0 ), point3( 0, -1, 0 ),
                                       point3( 0, 0, 0 ), point3( 1, 1, 0 ),
                                       point3( 2, 1, 0 ), point3( 1, 2, 0 ) },
            { { 0, 1, 2 }, { 3, 5, 4 } } };
        // The first triangle's corners are collinear on the x axis, so it has no normal. The
        // second, (0,0) (2,0) (1,-1), turns clockwise (cross product 2·(-1) − 0·1 = −2), so it
        // faces -z, against the input square.
        const TriangleList flat_first{ { point3( 0, 0, 0 ), point3( 1, 0, 0 ),
                                           point3( 2, 0, 0 ),
                                           point3( 1, -1, 0 ) },
            { { 0, 1, 2 }, { 0, 2, 3 } } };
        // In the neighbour case the fourth point (2, 0.5) makes triangle (0,0) (1,1) (2,0.5) turn
        // clockwise (cross product 1·0.5 − 1·2 = −1.5), so it faces -z while triangle 0 faces +z.
        // Reversing the flat case's second triangle to (0, 3, 2) makes it face +z instead.
        const std::vector< Case > cases{
            { "facing like the input", square( true ), square( true ), { 0, 2 },
                std::nullopt },
            { "own triangle against the input", square( true ), square( false ),
                { 0, 0 }, 0 },
            { "border edge of a triangle against the input", square( true ),
                square( false ), { 1, 1 }, 1 },
            { "neighbour against the input", square( true ),
                square( true, point3( 2, 0.5, 0 ) ), { 0, 2 }, 1 },
            { "input folding back", folded, square( false ), { 0, 0 },
                std::nullopt },
            { "flat triangle, neighbour facing up", square( true ),
                { flat_first.points, { { 0, 1, 2 }, { 0, 3, 2 } } }, { 0, 2 },
                std::nullopt },
            { "flat triangle, neighbour against the input", square( true ),
                flat_first, { 0, 2 }, 1 },
        };
        for( const auto& test : cases )
        {
            // Each case builds a fresh model and run, so nothing carries over from one case to the
            // next.
            BRep model;
            BRepBuilder builder{ model };
            const auto surface = add_triangle_surface( builder, test.input );
            // A metric of 100 is far above half of every background edge here, so the run context
            // splits no background triangle.
            RepairRun run{ model, 100. };
            // Replacing the output twin's mesh makes the output differ from the input surface it
            // is checked against.
            run.replace_output_mesh( surface, test.output );
            detail::RepairBRepSurfaces repair{ run.data() };
            const auto& output_surface = run.output_twin( surface );
            detail::DoRepairIntersection step{ repair, output_surface,
                test.edge, output_surface, {} };
            EXPECT_EQ( step.is_edge_inverted( output_surface, test.edge ),
                test.expected )
                << test.name;
        }
    }
} // namespace
