/*
 * Tests the steps of the frontal remesher that place and insert apex points: the target point on a
 * segment, ordering and deduplication of candidate points, snapping to a macro-edge corner,
 * creating output vertices, and inserting a point into the background mesh. Most cases build a new
 * grid background and a ScriptedRemesher, then reach its internal state through state(). The snap
 * and insertion tests call initialize_attributes before they seed macro-edge records with
 * add_macro_edge_info. Each then checks the returned values, the mesh validity and how the edge
 * records were carried.
 */
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <fenwold/surface/common/internal/sort_unique.hpp>

#include "frontal_test_support.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;
    using Ids = std::vector< index_t >;
    using Remesher2 = ScriptedRemesher< 2 >;

    // One row: the line p0 -> p1, the reference point, the wanted distance from it and the point
    // expected back.
    struct TargetCase
    {
        std::string name;
        Point2D p0;
        Point2D p1;
        Point2D reference;
        double distance;
        Point2D expected;
    };

    TEST( TargetPoint, interpolates_the_distance_along_the_segment )
    {
        const auto p = []( double x, double y ) { return Point2D{ { x, y } }; };
        // The expected points follow the distance to the reference taken linearly between the two
        // ends, and may fall outside the segment. In "before p0" the ends are 1 and 3 from the
        // origin, so 0.5 lies (0.5 - 1) / (3 - 1) = -0.25 of the way, at x = 1 - 0.25 * 2 = 0.5. A
        // 5e-7 segment, ends at equal distance, or a distance that shrinks from p0 to p1 all
        // expect p1 itself.
        const std::vector< TargetCase > cases{
            { "inside", p( 0, 0 ), p( 2, 0 ), p( 0, 0 ), 1, p( 1, 0 ) },
            { "beyond p1", p( 0, 0 ), p( 2, 0 ), p( 0, 0 ), 3, p( 3, 0 ) },
            { "before p0", p( 1, 0 ), p( 3, 0 ), p( 0, 0 ), 0.5, p( 0.5, 0 ) },
            { "too short", p( 0, 0 ), p( 0, 5e-7 ), p( 3, 3 ), 1,
                p( 0, 5e-7 ) },
            { "equidistant", p( -1, 0 ), p( 1, 0 ), p( 0, 2 ), 1, p( 1, 0 ) },
            { "coming closer", p( 4, 0 ), p( 1, 0 ), p( 0, 0 ), 2, p( 1, 0 ) },
        };
        for( const auto& row : cases )
        {
            // Names the row in any failure message, since one test runs every row.
            SCOPED_TRACE( row.name );
            const auto point = Remesher2::target_point(
                row.p0, row.p1, row.reference, row.distance );
            // Each coordinate is checked on its own, to 1e-12.
            EXPECT_NEAR( point.value( 0 ), row.expected.value( 0 ), 1e-12 );
            EXPECT_NEAR( point.value( 1 ), row.expected.value( 1 ), 1e-12 );
        }
    }

    TEST( PotentialPoint, orders_by_distance_then_vertex_and_equals_by_vertex )
    {
        using Candidate = Remesher2::Impl::PotentialPoint;
        // At equal distance the smaller vertex comes first; a smaller distance wins whatever the
        // vertex.
        EXPECT_TRUE( Candidate( 3, 0.5 ) < Candidate( 7, 0.5 ) );
        EXPECT_FALSE( Candidate( 7, 0.5 ) < Candidate( 3, 0.5 ) );
        EXPECT_TRUE( Candidate( 7, 0.4 ) < Candidate( 3, 0.5 ) );
        // Equality looks only at the vertex, so the distances 0.4 and 0.9 do not matter here.
        EXPECT_TRUE( Candidate( 7, 0.4 ) == Candidate( 7, 0.9 ) );
        EXPECT_FALSE( Candidate( 7, 0.4 ) == Candidate( 3, 0.4 ) );

        // Only adjacent equals go: a vertex met at two distances with
        // another vertex between them stays twice.
        std::vector< Candidate > candidates{ { 7, 0.9 }, { 3, 0.5 }, { 7, 0.4 },
            { 3, 0.5 } };
        // Sorted by distance, the list is (7, 0.4), (3, 0.5), (3, 0.5), (7, 0.9). Only the two
        // neighbouring (3, 0.5) merge, which leaves 7, 3, 7.
        detail::sort_unique( candidates );
        Ids vertices;
        for( const auto& candidate : candidates )
        {
            vertices.push_back( candidate.vertex );
        }
        EXPECT_EQ( vertices, ( Ids{ 7, 3, 7 } ) );
    }

    // Macro-edge ids recorded on each of the four half-edges at corner 5, and the id the snap
    // should return.
    struct SnapCase
    {
        std::string name;
        Ids leaving_twin;
        Ids leaving;
        Ids entering_twin;
        Ids entering;
        index_t expected;
    };

    /// On the 3 x 3 grid, triangle 0 is (0, 1, 5): corner 2 is vertex 5 at
    /// (1, 1), its leaving edge runs 5 -> 0 and its entering edge 1 -> 5.
    TEST( ShouldSnapOnMacroEdge, names_the_last_macro_edge_at_the_corner )
    {
        // The rows rank the lists as leaving twin (0 -> 5), then leaving (5 -> 0), then entering
        // twin (5 -> 1). The snap takes the last id of the first list it uses: {2, 5} gives 5, not
        // 9. With no leaving records, 5 -> 1 holding {4} wins over 1 -> 5 holding {6}.
        const std::vector< SnapCase > cases{
            { "twin preferred", { 2, 5 }, { 9 }, { 1 }, { 1 }, 5 },
            { "own when the twin has none", {}, { 9 }, { 1 }, {}, 9 },
            { "entering edge next", {}, {}, { 4 }, { 6 }, 4 },
            { "nothing", {}, {}, {}, {}, NO_ID },
        };
        for( const auto& row : cases )
        {
            SCOPED_TRACE( row.name );
            // Each row gets a new background and remesher, so records added for one row never
            // reach the next.
            auto background = grid< 2 >( 3, 3 );
            const ConstantMetric< 2 > metric{ 1. };
            Remesher2 remesher{ background, metric };
            auto& graph = remesher.state().graph;
            remesher.state().initialize_attributes();
            const auto& mesh = *background.mesh;
            // Attaches every id in the list to the half-edge from -> to of the background mesh.
            const auto set = [&]( index_t from, index_t to, const Ids& ids ) {
                for( const auto id : ids )
                {
                    graph.add_macro_edge_info(
                        mesh.polygon_edge_from_vertices( from, to ).value(),
                        id );
                }
            };
            set( 0, 5, row.leaving_twin );
            set( 5, 0, row.leaving );
            set( 5, 1, row.entering_twin );
            set( 1, 5, row.entering );
            // A point within about 2e-9 of vertex 5 snaps to it. The pair holds the chosen macro
            // id and the vertex's exact point, and it is present even when the id is NO_ID.
            const auto snapped = remesher.should_snap_on_macro_edge(
                0, Point2D{ { 1 - 1e-9, 1 - 2e-9 } } );
            ASSERT_TRUE( snapped );
            EXPECT_EQ( snapped->first, row.expected );
            EXPECT_EQ( snapped->second, mesh.point( 5 ) );
            // A point well inside the triangle, away from the corner, gives no snap.
            EXPECT_FALSE( remesher.should_snap_on_macro_edge(
                0, Point2D{ { 0.7, 0.3 } } ) );
        }
    }

    TEST( AddRemeshedPoint, creates_one_output_vertex_per_background_vertex )
    {
        auto background = grid< 3 >( 2, 2 );
        const ConstantMetric< 3 > metric{ 1. };
        ScriptedRemesher< 3 > remesher{ background, metric };
        auto& impl = remesher.state();
        // Background vertex 4 becomes output vertex 0. Asking again returns the same index
        // whatever the flag, and vertex 7 gets the next index, 1.
        EXPECT_EQ( impl.add_remeshed_point( 4, false ), 0 );
        EXPECT_EQ( impl.add_remeshed_point( 4, true ), 0 );
        EXPECT_EQ( impl.add_remeshed_point( 7, true ), 1 );
        EXPECT_TRUE( remesher.is_macro_vertex( 7 ) );
        EXPECT_EQ(
            remesher.remeshed().point( 1 ), background.mesh->point( 7 ) );
        const auto result = remesher.common_output();
        // The first call's flag is kept: vertex 4 stays unlocked though the second call passed
        // true.
        EXPECT_EQ( result.origins, ( std::vector< detail::VertexOrigin >{
                                       { 4, false }, { 7, true } } ) );
    }
} // namespace

namespace
{
    // A point to insert near triangle 0, with the vertex it should land on and the count of
    // triangles it should add.
    struct InsertCase
    {
        std::string name;
        Point2D point;
        /// The vertex expected, NO_ID for a new one.
        index_t existing;
        index_t new_triangles;
    };

    /// Triangle 0 of the 3 x 3 grid is (0, 1, 5); its edge 1 -> 5 is
    /// shared with triangle (1, 6, 5).
    TEST( InsertPoint, inserts_the_apex_and_carries_the_edge_records )
    {
        // (0.7, 0.3) lies inside triangle 0 and adds three triangles. (1, 0.4) lies on edge 1 -> 5
        // and adds four, one split on each side of that edge. (1, 1e-12) is taken as vertex 1,
        // which is returned with nothing added.
        const std::vector< InsertCase > cases{
            { "inside", Point2D{ { 0.7, 0.3 } }, NO_ID, 3 },
            { "on an inner edge", Point2D{ { 1, 0.4 } }, NO_ID, 4 },
            { "on a corner", Point2D{ { 1, 1e-12 } }, 1, 0 },
        };
        for( const auto& row : cases )
        {
            SCOPED_TRACE( row.name );
            auto background = grid< 2 >( 3, 3 );
            const ConstantMetric< 2 > metric{ 1. };
            Remesher2 remesher{ background, metric };
            auto& impl = remesher.state();
            impl.initialize_attributes();
            auto& graph = impl.graph;
            const auto& mesh = *background.mesh;
            const auto edge = [&]( index_t from, index_t to ) {
                return mesh.polygon_edge_from_vertices( from, to ).value();
            };
            // The boundary edge 0 -> 1 and both sides of the inner edge 1 - 5 carry different ids,
            // so the checks can tell which side each record reached.
            graph.add_macro_edge_info( edge( 0, 1 ), 3 );
            graph.add_macro_edge_info( edge( 1, 5 ), 4 );
            graph.add_macro_edge_info( edge( 5, 1 ), 6 );
            const auto nb_vertices = mesh.nb_vertices();
            const auto nb_triangles = mesh.nb_polygons();

            const detail::Apex< 2 > apex{ row.point, 0, 0.5, 0.1, row.point };
            const auto vertex = impl.insert_point( apex );
            ASSERT_SURFACE_VALID( mesh );
            EXPECT_EQ( mesh.nb_polygons(), nb_triangles + row.new_triangles );
            // A point that falls on an existing vertex adds no vertex, so the record checks below
            // do not apply.
            if( row.existing != NO_ID )
            {
                EXPECT_EQ( vertex, row.existing );
                EXPECT_EQ( mesh.nb_vertices(), nb_vertices );
                continue;
            }
            // A new vertex takes the next free index, and neither it nor the first new triangle is
            // a macro element.
            EXPECT_EQ( vertex, nb_vertices );
            EXPECT_FALSE( remesher.is_macro_vertex( vertex ) );
            EXPECT_FALSE( remesher.is_macro_triangle( nb_triangles ) );
            const auto ids = [&]( index_t from, index_t to ) {
                const auto& list = graph.macro_edges( edge( from, to ) );
                return Ids( list.begin(), list.end() );
            };
            // In every case the record on the untouched boundary edge stays as it was.
            EXPECT_EQ( ids( 0, 1 ), Ids{ 3 } );
            if( row.new_triangles == 3 )
            {
                EXPECT_EQ( ids( 1, 5 ), Ids{ 4 } );
                // The new inner edges from the inserted vertex start with no records.
                EXPECT_TRUE( ids( vertex, 0 ).empty() );
            }
            else
            {
                // Both halves of the split edge, on both sides.
                EXPECT_EQ( ids( 1, vertex ), Ids{ 4 } );
                EXPECT_EQ( ids( vertex, 5 ), Ids{ 4 } );
                // The twin side carries its own id, 6, onto both of its halves.
                EXPECT_EQ( ids( 5, vertex ), Ids{ 6 } );
                EXPECT_EQ( ids( vertex, 1 ), Ids{ 6 } );
            }
        }
    }
} // namespace
