/*
 * Exercises the triangulated-surface epsilon modifier on small square grids, once for each
 * dimension in Dimensions. Each test builds a fresh SurfaceGrid, wraps its mesh and builder in a
 * modifier, and performs one or a few inserts. It then checks the mesh with the surface validator,
 * along with the triangle and vertex counts, the area, the reported edge mappings and the
 * attributes. The vertex, split_edges, edges and sides fields of an insert result are compared
 * with the mesh read back through polygon_edge_vertex, so these checks rely on the mappings naming
 * half-edges of the edited mesh. Points within the snapping tolerance of an edge or corner are
 * contrasted with points strictly inside.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include <calvex/modifier_common/snapping_detection.hpp>
#include <calvex/modifier_surface/triangulated_surface_epsilon_modifier.hpp>
#include <lumbra/geometry/distance.hpp>
#include <lumbra/mesh/variable_attribute.hpp>
#include <support/surface_validator.hpp>

#include "surface_grid.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;

    // Each typed test runs once per dimension type in Dimensions and reads the dimension from
    // TypeParam::value.
    template < typename Dimension >
    using EpsilonModifier = DimensionTest< Dimension >;
    TYPED_TEST_SUITE( EpsilonModifier, Dimensions );

    // Half-edges are compared by polygon and local edge index only, so reported half-edges can be
    // looked up in plain vectors.
    bool same_edge( const PolygonEdge& lhs, const PolygonEdge& rhs )
    {
        return lhs.polygon == rhs.polygon && lhs.edge == rhs.edge;
    }

    // On the 2x2 grid, triangle 0 is (0, 1, 4) = ((0,0), (1,0), (1,1)):
    // edge 0 on the border, edge 2 the inner diagonal.
    TYPED_TEST( EpsilonModifier, InsertPointInTriangle )
    {
        constexpr auto d = TypeParam::value;
        // One insert into triangle 0, with the vertex it is expected to snap to (if any), how many
        // triangles the mesh gains, and how many split half-edges are reported.
        struct Case
        {
            std::string name;
            double x;
            double y;
            /// The vertex an insert snaps to, when it snaps.
            std::optional< index_t > snapped;
            index_t new_triangles;
            std::size_t split_halves;
        };
        // Worked counts: a point strictly inside cuts triangle 0 into 3. Near the inner diagonal,
        // triangle 0 and its neighbour across it are each cut in two, giving 4 triangles and 2
        // halves per side. Near the border edge only triangle 0 is cut, giving 2 triangles and 2
        // halves. Near a corner, the point snaps to vertex 1 at (1,0) and nothing is added.
        const std::vector< Case > cases{
            { "strictly inside", 0.6, 0.3, std::nullopt, 3, 0 },
            { "near the inner diagonal", 0.5 + 1e-7, 0.5 - 1e-7, std::nullopt,
                4, 4 },
            { "near the border edge", 0.5, 2e-7, std::nullopt, 2, 2 },
            { "near a corner", 1 - 3e-7, 2e-7, 1, 0, 0 },
            // Beyond the tolerance of corner 0, nearest to edge 0 and
            // projecting onto it within the tolerance of corner 0.
            { "near an edge, its projection near a corner", 1.3718e-6,
                0.5374e-6, 0, 0, 0 },
        };
        for( const auto& test_case : cases )
        {
            SCOPED_TRACE( test_case.name );
            SurfaceGrid< d > grid{ 2 };
            const auto& mesh = *grid.mesh;
            TriangulatedSurfaceEpsilonModifier< d > modifier{ mesh,
                *grid.builder };
            // Counts and area are captured before the insert, so that only the insert's own
            // changes are measured.
            const auto nb_vertices = mesh.nb_vertices();
            const auto nb_triangles = mesh.nb_polygons();
            const auto area = grid.area();
            const auto point = grid_point< d >( test_case.x, test_case.y );

            const auto info = modifier.insert_point_in_triangle( 0, point );

            ASSERT_SURFACE_VALID( mesh );
            EXPECT_EQ(
                mesh.nb_polygons() - nb_triangles, test_case.new_triangles );
            EXPECT_EQ( info.split_edges.size(), test_case.split_halves );
            // Splitting or snapping must leave the total area unchanged, to 1e-12.
            EXPECT_NEAR( grid.area(), area, 1e-12 );
            if( test_case.snapped )
            {
                // A snapped insert reuses the existing vertex and reports no edges. Triangle 0
                // stays active because nothing replaced it.
                EXPECT_EQ( info.vertex, *test_case.snapped );
                EXPECT_EQ( mesh.nb_vertices(), nb_vertices );
                EXPECT_TRUE( info.edges.empty() );
                EXPECT_TRUE( modifier.is_triangle_active( 0 ) );
                continue;
            }
            // A fresh vertex takes the next id, which equals the vertex count before the insert.
            // Triangle 0 is deactivated once its pieces replace it.
            EXPECT_EQ( info.vertex, nb_vertices );
            EXPECT_FALSE( modifier.is_triangle_active( 0 ) );
            // The placed vertex may differ from the requested point, but by no more than the
            // snapping tolerance of triangle 0.
            const auto tolerance =
                detail::surface_snapping_tolerance( mesh, 0 );
            EXPECT_LE( point_point_distance( mesh.point( info.vertex ), point ),
                tolerance );
            // With no split, the vertex sits exactly at the requested point. When an edge is
            // split, it is placed on that edge instead.
            if( test_case.split_halves == 0 )
            {
                EXPECT_EQ( mesh.point( info.vertex ), point );
            }
            else
            {
                // The split edge stays straight: the vertex is on it.
                const auto& split = info.split_edges.front().second;
                EXPECT_LT( point_segment_distance( mesh.point( info.vertex ),
                               mesh.segment( split ) ),
                    1e-12 );
            }
            // Every half-edge of every new triangle is reported once.
            std::vector< PolygonEdge > reported;
            // Split halves and other edges are gathered into one list, so each new half-edge must
            // appear in exactly one of the two.
            for( const auto* list : { &info.split_edges, &info.edges } )
            {
                for( const auto& mapping : *list )
                {
                    reported.push_back( mapping.first );
                }
            }
            // Each new triangle has three half-edges; for example, 3 triangles from a strictly
            // inside point give 9 reports.
            EXPECT_EQ( reported.size(), 3 * test_case.new_triangles );
            // New triangles take ids upward from the old triangle count, so this range covers
            // exactly the pieces made by the insert.
            for( auto t = nb_triangles; t < mesh.nb_polygons(); t++ )
            {
                for( local_index_t e = 0; e < 3; e++ )
                {
                    EXPECT_EQ( std::count_if( reported.begin(), reported.end(),
                                   [&]( const PolygonEdge& edge ) {
                                       return same_edge( edge, { t, e } );
                                   } ),
                        1 );
                }
            }
        }
    }

    TYPED_TEST( EpsilonModifier, InsertPointInTriangleMapsEdgesToTheirOrigin )
    {
        constexpr auto d = TypeParam::value;
        SurfaceGrid< d > grid{ 2 };
        const auto& mesh = *grid.mesh;
        TriangulatedSurfaceEpsilonModifier< d > modifier{ mesh, *grid.builder };
        const auto info =
            modifier.insert_point_in_triangle( 0, grid_point< d >( 0.6, 0.3 ) );
        ASSERT_SURFACE_VALID( mesh );
        index_t continued{ 0 };
        // Each created half-edge maps either to the half-edge of triangle 0 it continues, or to
        // NO_ID with edge index 255 when it is a new inner edge.
        for( const auto& [created, old] : info.edges )
        {
            if( old.polygon == NO_ID )
            {
                EXPECT_EQ( old.edge, 255 );
                // A new inner edge: it reaches the new vertex.
                EXPECT_TRUE(
                    mesh.polygon_edge_vertex( created, 0 ) == info.vertex
                    || mesh.polygon_edge_vertex( created, 1 ) == info.vertex );
                continue;
            }
            // A continued edge keeps both endpoints in the same order as the old half-edge of
            // triangle 0.
            continued++;
            EXPECT_EQ( old.polygon, 0 );
            EXPECT_EQ( mesh.polygon_edge_vertex( created, 0 ),
                mesh.polygon_edge_vertex( old, 0 ) );
            EXPECT_EQ( mesh.polygon_edge_vertex( created, 1 ),
                mesh.polygon_edge_vertex( old, 1 ) );
        }
        // For a point strictly inside, each of the three edges of triangle 0 continues in exactly
        // one new piece.
        EXPECT_EQ( continued, 3 );
        // Queries on the replaced triangle are empty, not a stale twin.
        for( local_index_t e = 0; e < 3; e++ )
        {
            EXPECT_FALSE( mesh.polygon_adjacent_edge( { 0, e } ) );
        }
    }

    TYPED_TEST( EpsilonModifier, InsertPointOnEdgeMapsBothSides )
    {
        constexpr auto d = TypeParam::value;
        struct Case
        {
            std::string name;
            PolygonEdge edge;
            double x;
            double y;
            bool border;
        };
        // Edge 1 of triangle 0, from (1,0) to (1,1), has a twin in the neighbouring triangle. Edge
        // 0 lies on the border and has none.
        const std::vector< Case > cases{
            { "inner edge", { 0, 1 }, 1, 0.4, false },
            { "border edge", { 0, 0 }, 0.25, 0, true },
        };
        for( const auto& test_case : cases )
        {
            SCOPED_TRACE( test_case.name );
            SurfaceGrid< d > grid{ 2 };
            const auto& mesh = *grid.mesh;
            TriangulatedSurfaceEpsilonModifier< d > modifier{ mesh,
                *grid.builder };
            const auto twin = mesh.polygon_adjacent_edge( test_case.edge );
            // Twin presence is checked first, because side 1 of the result is later read through
            // *twin.
            ASSERT_EQ( !twin, test_case.border );
            const auto nb_triangles = mesh.nb_polygons();
            const auto area = grid.area();

            const auto info = modifier.insert_point_on_edge(
                test_case.edge, grid_point< d >( test_case.x, test_case.y ) );

            ASSERT_SURFACE_VALID( mesh );
            EXPECT_NEAR( grid.area(), area, 1e-12 );
            // Each triangle holding the edge is cut in two, so a border edge adds 2 triangles and
            // an inner edge adds 4.
            EXPECT_EQ(
                mesh.nb_polygons() - nb_triangles, test_case.border ? 2 : 4 );
            for( index_t side = 0; side < 2; side++ )
            {
                // sides[0] describes the triangle named in the call and sides[1] the triangle
                // across the edge; for a border edge the latter is empty.
                const auto& mappings = info.sides[side];
                if( side == 1 && test_case.border )
                {
                    EXPECT_TRUE( mappings.halves.empty() );
                    EXPECT_TRUE( mappings.others.empty() );
                    continue;
                }
                const auto old = side == 0 ? test_case.edge : *twin;
                ASSERT_EQ( mappings.halves.size(), 2 );
                for( index_t h = 0; h < 2; h++ )
                {
                    const auto& [half, source] = mappings.halves[h];
                    EXPECT_TRUE( same_edge( source, old ) );
                    // (start, new) then (new, end) along the old half-edge.
                    EXPECT_EQ( mesh.polygon_edge_vertex( half, h ),
                        mesh.polygon_edge_vertex( old, h ) );
                    EXPECT_EQ(
                        mesh.polygon_edge_vertex( half, 1 - h ), info.vertex );
                }
                // Besides the two halves, each side's two new triangles have four more half-edges.
                // Each is either a continued edge of the old triangle, checked for the same
                // endpoints in order, or a new edge mapped to NO_ID and skipped.
                EXPECT_EQ( mappings.others.size(), 4 );
                for( const auto& [created, source] : mappings.others )
                {
                    // Every created half-edge belongs to a new triangle, never to the replaced
                    // one.
                    EXPECT_NE( created.polygon, old.polygon );
                    if( source.polygon == NO_ID )
                    {
                        continue;
                    }
                    EXPECT_EQ( source.polygon, old.polygon );
                    EXPECT_EQ( mesh.polygon_edge_vertex( created, 0 ),
                        mesh.polygon_edge_vertex( source, 0 ) );
                    EXPECT_EQ( mesh.polygon_edge_vertex( created, 1 ),
                        mesh.polygon_edge_vertex( source, 1 ) );
                }
            }
        }
    }

    TYPED_TEST( EpsilonModifier, InsertsKeepEveryVertexId )
    {
        constexpr auto d = TypeParam::value;
        SurfaceGrid< d > grid{ 3 };
        const auto& mesh = *grid.mesh;
        TriangulatedSurfaceEpsilonModifier< d > modifier{ mesh, *grid.builder };
        std::vector< Point< d > > points;
        for( index_t v = 0; v < mesh.nb_vertices(); v++ )
        {
            points.push_back( mesh.point( v ) );
        }
        // Six points on the 3x3 grid, some inside triangles, one just off an inner edge, and one
        // close to the first insert. Each is expected to create a new vertex.
        const std::vector< std::pair< double, double > > inserts{ { 0.6, 0.3 },
            { 1.5, 1 + 1e-7 }, { 2.2, 2.9 }, { 0.5, 0.5 }, { 3, 1.5 },
            { 0.55, 0.3 } };
        for( const auto& [x, y] : inserts )
        {
            const auto point = grid_point< d >( x, y );
            index_t triangle{ NO_ID };
            // The containing triangle is found by scanning for an active triangle whose
            // barycentric weights are all at least -1e-9, so a point on an edge is accepted by the
            // first triangle holding it.
            for( index_t t = 0; t < mesh.nb_polygons(); t++ )
            {
                const auto weights = barycentric_coordinates( point,
                    mesh.point( mesh.polygon_vertex( { t, 0 } ) ),
                    mesh.point( mesh.polygon_vertex( { t, 1 } ) ),
                    mesh.point( mesh.polygon_vertex( { t, 2 } ) ) );
                if( mesh.is_polygon_active( t ) && weights
                    && std::min( { ( *weights )[0], ( *weights )[1],
                           ( *weights )[2] } )
                           >= -1e-9 )
                {
                    triangle = t;
                    break;
                }
            }
            ASSERT_NE( triangle, NO_ID );
            const auto before = mesh.nb_vertices();
            const auto info =
                modifier.insert_point_in_triangle( triangle, point );
            ASSERT_SURFACE_VALID( mesh );
            // None of these inserts snaps, so each new vertex id equals the vertex count before
            // it.
            EXPECT_EQ( info.vertex, before );
        }
        // Inserts must neither move nor renumber existing vertices: the coordinates saved before
        // are unchanged, and updated_vertex maps every id, new ones included, to itself.
        for( index_t v = 0; v < points.size(); v++ )
        {
            EXPECT_EQ( mesh.point( v ), points[v] );
        }
        for( index_t v = 0; v < mesh.nb_vertices(); v++ )
        {
            EXPECT_EQ( modifier.updated_vertex( v ), v );
        }
    }

    TYPED_TEST( EpsilonModifier, NewPiecesTakeTheirParentsValues )
    {
        constexpr auto d = TypeParam::value;
        struct Case
        {
            std::string name;
            double x;
            double y;
        };
        const std::vector< Case > cases{
            { "inside", 0.6, 0.3 },
            { "near the inner diagonal", 0.3 + 1e-7, 0.3 - 1e-7 },
        };
        for( const auto& test_case : cases )
        {
            SCOPED_TRACE( test_case.name );
            SurfaceGrid< d > grid{ 2 };
            const auto& mesh = *grid.mesh;
            // Each polygon is given 100 plus its id, so a new piece's value reveals which triangle
            // it was copied from.
            auto info_attribute =
                mesh.polygon_attribute_manager()
                    .template find_or_create_attribute< VariableAttribute,
                        index_t >( "triangle info", NO_ID, { true, false } );
            // With these flags the test expects "linear" to be interpolated at the new vertex. It
            // expects "plain" to be left at its default -1 rather than the 5 set on every old
            // vertex.
            auto linear =
                mesh.vertex_attribute_manager()
                    .template find_or_create_attribute< VariableAttribute,
                        double >( "linear", 0., { false, true } );
            auto plain =
                mesh.vertex_attribute_manager()
                    .template find_or_create_attribute< VariableAttribute,
                        double >( "plain", -1. );
            // f is affine, so linear interpolation over any triangle reproduces it exactly, and
            // the new vertex must match f at its position to 1e-12.
            const auto f = []( const Point< d >& p ) {
                return 2 * p.value( 0 ) + 3 * p.value( 1 ) + 1;
            };
            for( index_t t = 0; t < mesh.nb_polygons(); t++ )
            {
                info_attribute->set_value( t, 100 + t );
            }
            for( index_t v = 0; v < mesh.nb_vertices(); v++ )
            {
                linear->set_value( v, f( mesh.point( v ) ) );
                plain->set_value( v, 5. );
            }
            const auto nb_triangles = mesh.nb_polygons();
            TriangulatedSurfaceEpsilonModifier< d > modifier{ mesh,
                *grid.builder };

            const auto info = modifier.insert_point_in_triangle(
                0, grid_point< d >( test_case.x, test_case.y ) );

            ASSERT_SURFACE_VALID( mesh );
            EXPECT_NEAR( linear->value( info.vertex ),
                f( mesh.point( info.vertex ) ), 1e-12 );
            EXPECT_EQ( plain->value( info.vertex ), -1. );
            // A piece's origin is the first mapping, searched over both lists, where one of its
            // half-edges has an old polygon as its source.
            std::vector< Mapping< PolygonEdge > > all = info.edges;
            all.insert(
                all.end(), info.split_edges.begin(), info.split_edges.end() );
            for( auto t = nb_triangles; t < mesh.nb_polygons(); t++ )
            {
                // A piece lies inside the triangle its edge 0 came from.
                const auto origin = std::find_if( all.begin(), all.end(),
                    [t]( const Mapping< PolygonEdge >& mapping ) {
                        return mapping.first.polygon == t
                               && mapping.second.polygon != NO_ID;
                    } );
                ASSERT_NE( origin, all.end() );
                // For example, a piece cut from triangle 0 must carry 100, and a piece from its
                // neighbour across the diagonal must carry 100 plus that neighbour's id.
                EXPECT_EQ(
                    info_attribute->value( t ), 100 + origin->second.polygon );
            }
        }
    }

    TYPED_TEST( EpsilonModifier, RefusesInactiveTrianglesAndOutsidePoints )
    {
        constexpr auto d = TypeParam::value;
        SurfaceGrid< d > grid{ 2 };
        const auto& mesh = *grid.mesh;
        TriangulatedSurfaceEpsilonModifier< d > modifier{ mesh, *grid.builder };
        // (0.2, 0.6) lies in the neighbour across the diagonal, so the insert throws and the grid
        // keeps its 9 vertices.
        EXPECT_THROW( static_cast< void >( modifier.insert_point_in_triangle(
                          0, grid_point< d >( 0.2, 0.6 ) ) ),
            LumbraException );
        EXPECT_EQ( mesh.nb_vertices(), 9 );
        // The 2x2 grid has only 8 triangles, so triangle 100 makes even the query throw.
        EXPECT_THROW(
            static_cast< void >( modifier.can_insert_point_in_triangle(
                100, grid_point< d >( 0.6, 0.3 ) ) ),
            LumbraException );
        EXPECT_TRUE( modifier.is_triangle_active( 0 ) );
        static_cast< void >( modifier.insert_point_in_triangle(
            0, grid_point< d >( 0.6, 0.3 ) ) );
        // Once replaced, triangle 0 is inactive, so inserting into it or onto its edge throws.
        EXPECT_THROW( static_cast< void >( modifier.insert_point_in_triangle(
                          0, grid_point< d >( 0.6, 0.3 ) ) ),
            LumbraException );
        EXPECT_THROW( static_cast< void >( modifier.insert_point_on_edge(
                          { 0, 0 }, grid_point< d >( 0.5, 0 ) ) ),
            LumbraException );
        EXPECT_THROW( static_cast< void >( modifier.is_triangle_active( 100 ) ),
            LumbraException );
        EXPECT_SURFACE_VALID( mesh );
    }

    // Triangle 0 of the 2x2 grid is ((0,0), (1,0), (1,1)); the query answers
    // as the insert would, without editing.
    TYPED_TEST( EpsilonModifier, CanInsertPointInTriangleAnswersAsTheInsert )
    {
        constexpr auto d = TypeParam::value;
        struct Case
        {
            std::string name;
            double x;
            double y;
            bool accepted;
        };
        // Points just outside triangle 0 are accepted when they are within the snapping tolerance
        // of its diagonal or corner. (0.2, 0.6) and (0.5, -0.01) are too far away and are refused.
        const std::vector< Case > cases{
            { "strictly inside", 0.6, 0.3, true },
            { "near the inner diagonal, outside", 0.5 - 1e-7, 0.5 + 1e-7,
                true },
            { "near a corner, outside", 1 + 3e-7, -2e-7, true },
            { "in the neighbour across the diagonal", 0.2, 0.6, false },
            { "beyond the border", 0.5, -0.01, false },
        };
        for( const auto& test_case : cases )
        {
            SCOPED_TRACE( test_case.name );
            SurfaceGrid< d > grid{ 2 };
            const auto& mesh = *grid.mesh;
            TriangulatedSurfaceEpsilonModifier< d > modifier{ mesh,
                *grid.builder };
            const auto point = grid_point< d >( test_case.x, test_case.y );
            EXPECT_EQ( modifier.can_insert_point_in_triangle( 0, point ),
                test_case.accepted );
            // The query must leave the grid untouched, with 9 vertices and 8 triangles.
            EXPECT_EQ( mesh.nb_vertices(), 9 );
            EXPECT_EQ( mesh.nb_polygons(), 8 );
            // The real insert then confirms the answer: accepted points insert validly, and
            // refused ones throw.
            if( test_case.accepted )
            {
                static_cast< void >(
                    modifier.insert_point_in_triangle( 0, point ) );
                EXPECT_SURFACE_VALID( mesh );
            }
            else
            {
                EXPECT_THROW(
                    static_cast< void >(
                        modifier.insert_point_in_triangle( 0, point ) ),
                    LumbraException );
            }
        }
    }
} // namespace
