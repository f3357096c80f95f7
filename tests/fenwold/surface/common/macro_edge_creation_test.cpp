#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/geometry/distance.hpp>

#include "frontal_test_support.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;
    using Ids = std::vector< index_t >;
    using Remesher = ScriptedRemesher< 2 >;
    using Impl = Remesher::Impl;
    using Cut = GeometricSurfacePath< 2 >;

    Point2D p( double x, double y )
    {
        return Point2D{ { x, y } };
    }

    /// The 3 x 3 grid (vertex (i, j) is 4 j + i at (i, j)) with its border
    /// vertices locked and the queue seeded: one border macro edge per
    /// border edge.
    class MacroEdgeCreation : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            impl().initialize_attributes();
            for( const auto vertex : Ids{ 0, 1, 2, 3, 7, 11, 15, 14, 13, 12, 8, 4 } )
            {
                impl().add_remeshed_point( vertex, true );
            }
            impl().initialize_queue();
        }

        Impl& impl()
        {
            return remesher.state();
        }

        PolygonEdge edge( index_t from, index_t to ) const
        {
            return background.mesh->polygon_edge_from_vertices( from, to )
                .value();
        }

        /// The queue record of the border macro edge (0, 1).
        detail::MacroEdge< 2 > bottom_edge()
        {
            for( const auto& queued : impl().queue )
            {
                if( queued.vertex0 == 0 && queued.vertex1 == 1 )
                {
                    return queued;
                }
            }
            ADD_FAILURE() << "no border macro edge (0, 1)";
            return impl().queue.front();
        }

        Background< 2 > background{ grid< 2 >( 3, 3 ) };
        ConstantMetric< 2 > metric{ 1. };
        Remesher remesher{ background, metric };
    };

    TEST_F( MacroEdgeCreation, reuses_a_macro_edge_in_the_reverse_direction_only )
    {
        const auto nb_triangles = background.mesh->nb_polygons();
        const auto left = impl().graph.macro_edge_from_oriented_vertices( 4, 0 );
        ASSERT_TRUE( left );
        const auto reused = impl().reuse_macro_edge( 0, 4 );
        ASSERT_TRUE( reused );
        EXPECT_FALSE( reused->created );
        EXPECT_EQ( reused->id, *left );
        EXPECT_EQ( reused->vertex0, 0 );
        EXPECT_EQ( reused->vertex1, 4 );
        // A border edge has no twin: the record names the edge itself.
        EXPECT_EQ( reused->edges, ( std::vector< PolygonEdge >{ edge( 4, 0 ) } ) );
        EXPECT_TRUE( reused->border_edges.empty() );
        EXPECT_FALSE( reused->vertex );
        EXPECT_FALSE( impl().reuse_macro_edge( 4, 0 ) );
        EXPECT_EQ( background.mesh->nb_polygons(), nb_triangles );

        // An inner macro edge is seen from its other side.
        const auto inner = impl().graph.register_macro_edge( 5, 6, 0 );
        impl().graph.add_macro_edge_info( edge( 5, 6 ), inner );
        EXPECT_EQ( impl().reuse_macro_edge( 6, 5 ).value().edges,
            ( std::vector< PolygonEdge >{ edge( 6, 5 ) } ) );
    }

    struct PathCase
    {
        std::string name;
        std::optional< std::vector< SurfacePath > > path;
        std::vector< Cut > cuts;
        Ids refined;
        bool usable;
    };

    TEST_F( MacroEdgeCreation, a_path_through_another_output_vertex_is_refused )
    {
        // From locked 0 to inner 10, across the grid.
        const auto inside = Cut{ edge( 5, 6 ), NO_ID, p( 1.5, 1 ) };
        const std::vector< PathCase > cases{
            { "no path", std::nullopt, {}, {}, false },
            { "an empty path", std::vector< SurfacePath >{}, {}, {}, true },
            { "through its own ends",
                std::vector< SurfacePath >{ SurfacePath{ 0 } },
                { Cut{ {}, 0, p( 0, 0 ) }, inside, Cut{ {}, 10, p( 2, 2 ) } },
                { 1 }, true },
            { "through another output vertex",
                std::vector< SurfacePath >{ SurfacePath{ 0 } },
                { Cut{ {}, 0, p( 0, 0 ) }, Cut{ {}, 1, p( 1, 0 ) } }, {},
                false },
            { "snapping onto another output vertex",
                std::vector< SurfacePath >{ SurfacePath{ 0 } },
                { Cut{ edge( 4, 5 ), NO_ID, p( 1e-9, 1 ) } }, {}, false },
            { "snapping onto an end",
                std::vector< SurfacePath >{ SurfacePath{ 0 } },
                { Cut{ edge( 4, 0 ), NO_ID, p( 0, 1e-9 ) } }, {}, true },
        };
        for( const auto& row : cases )
        {
            SCOPED_TRACE( row.name );
            remesher.paths = { row.path };
            remesher.cuts = { row.cuts };
            remesher.refined = { row.refined };
            const auto found =
                impl().find_new_macro_edge_path( bottom_edge(), 0, 10, 0.05 );
            ASSERT_EQ( found.cuts.has_value(), row.usable );
            if( row.usable )
            {
                EXPECT_EQ( found.cuts->size(), row.cuts.size() );
                EXPECT_EQ( found.refined, row.refined );
            }
            else
            {
                EXPECT_TRUE( found.refined.empty() );
            }
        }
    }

    struct SplitCase
    {
        std::string name;
        Ids refined;
        double best_before;
        std::optional< index_t > chosen;
    };

    TEST_F( MacroEdgeCreation, split_points_must_be_inner_far_from_ends_and_nearer )
    {
        // Candidates for a side from 0 to 10, whose midpoint is (1, 1); the
        // queue edge runs from (0, 0) to (1, 0).
        const std::vector< Cut > cuts{
            Cut{ {}, 5, p( 1, 1 ) },                  // 0: inner vertex
            Cut{ {}, 1, p( 1, 0 ) },                  // 1: border vertex
            Cut{ edge( 5, 6 ), NO_ID, p( 1.5, 1 ) },  // 2: inner edge
            Cut{ edge( 1, 2 ), NO_ID, p( 1.5, 0 ) },  // 3: border edge
            Cut{ edge( 1, 5 ), NO_ID, p( 1, 0.01 ) }, // 4: near an end
            Cut{ edge( 5, 9 ), NO_ID, p( 1, 1.5 ) },  // 5: as near as 2
            Cut{ edge( 6, 10 ), NO_ID, p( 2, 1.2 ) }, // 6: inner edge
        };
        const auto max = std::numeric_limits< double >::max();
        const std::vector< SplitCase > cases{
            { "border vertex", { 1 }, max, std::nullopt },
            { "border edge", { 3 }, max, std::nullopt },
            { "within the tolerance of an end", { 4 }, max, std::nullopt },
            { "nearest to the middle", { 2, 6, 0 }, max, 0 },
            { "tie: earlier index", { 5, 2 }, max, 5 },
            { "tie: earlier index again", { 2, 5 }, max, 2 },
            { "not nearer than an earlier split", { 0, 2, 6 }, 1.0,
                std::nullopt },
            { "only the nearer ones count", { 0, 6 }, 1.2, 0 },
        };
        const auto queue_edge = bottom_edge();
        for( const auto& row : cases )
        {
            SCOPED_TRACE( row.name );
            Impl::ImproveCheck check{ p( 0.5, 0 ), row.best_before };
            const auto chosen = impl().choose_split_point(
                queue_edge, 0, 10, row.refined, cuts, 0.05, check );
            EXPECT_EQ( chosen, row.chosen );
            EXPECT_EQ( check.best_distance,
                chosen ? point_point_distance( cuts[*chosen].point, check.midpoint )
                       : row.best_before );
        }

        // A vertex touching a covered triangle is refused too.
        impl().graph.set_output_triangle(
            background.mesh->polygons_around_vertex( 5 ).front().polygon, 0 );
        Impl::ImproveCheck check{ p( 0.5, 0 ) };
        const Ids vertex_only{ 0 };
        EXPECT_FALSE( impl().choose_split_point(
            queue_edge, 0, 10, vertex_only, cuts, 0.05, check ) );
        const Ids outside{ 7 };
        EXPECT_THROW( (void) impl().choose_split_point(
                          queue_edge, 0, 10, outside, cuts, 0.05, check ),
            std::out_of_range );
    }
} // namespace
