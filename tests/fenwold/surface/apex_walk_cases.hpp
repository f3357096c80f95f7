#pragma once
// The apex search of a concrete frontal remesher on its real walk: the 3 x 3
// grid of frontal_test_support.hpp, the queue macro edge 0 -> 1 along the
// bottom border with the region above it, searched from its midpoint.

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/geometry/distance.hpp>

#include "common/frontal_test_support.hpp"

namespace morvel::test
{
    /// A concrete remesher without locks whose state the test may set.
    template < typename Remesher >
    class ApexProbe : public Remesher
    {
    public:
        template < index_t dimension >
        ApexProbe( const TriangulatedSurface< dimension >& mesh,
            TriangulatedSurfaceBuilder< dimension >& builder,
            const Metric< dimension >& metric )
            : Remesher( mesh, builder, metric, {} )
        {
        }

        typename Remesher::Impl& state()
        {
            return this->impl();
        }
    };

    struct ApexWalkCase
    {
        std::string name;
        double height;
        /// Cover cell (0, 1) (triangles 6 and 7) and put this many other
        /// open macro edges along the top edge 4-5 of cell (0, 0).
        bool cover_above;
        index_t others_on_top;
        std::optional< std::array< double, 2 > > expected_point;
        std::optional< index_t > expected_macro_edge;
        index_t expected_triangle;
    };

    inline std::vector< ApexWalkCase > apex_walk_cases()
    {
        const auto h = std::sqrt( 0.75 );
        return {
            { "passes the height in a triangle", h, false, 0,
                std::array< double, 2 >{ 0.5, h }, std::nullopt, 1 },
            { "stopped by covered triangles on one open macro edge", 5, true, 1,
                std::array< double, 2 >{ 0.5, 1 }, 1, 1 },
            { "stopped by covered triangles on two open macro edges", 5, true,
                2, std::nullopt, std::nullopt, 0 },
            { "stopped by covered triangles on no macro edge", 5, true, 0,
                std::nullopt, std::nullopt, 0 },
            { "stopped by the border on no macro edge", 10, false, 0,
                std::nullopt, std::nullopt, 0 },
        };
    }

    /// Runs the cases, each on a fresh grid and a fresh `Remesher` (a
    /// concrete remesher exposing its state).
    template < index_t dimension, typename Remesher >
    void check_apex_walk_cases()
    {
        for( const auto& row : apex_walk_cases() )
        {
            SCOPED_TRACE( row.name );
            auto background = grid< dimension >( 3, 3 );
            const auto& mesh = *background.mesh;
            const ConstantMetric< dimension > metric{ 1. };
            Remesher remesher{ *background.mesh, *background.builder, metric };
            auto& state = remesher.state();
            state.initialize_attributes();
            auto& graph = state.graph;
            const auto half_edge = [&]( index_t from, index_t to ) {
                return mesh.polygon_edge_from_vertices( from, to ).value();
            };
            const auto queue_id = graph.register_macro_edge( 0, 1, NO_ID );
            graph.add_macro_edge_info( half_edge( 0, 1 ), queue_id );
            if( row.cover_above )
            {
                graph.set_output_triangle( 6, 0 );
                graph.set_output_triangle( 7, 0 );
            }
            for( index_t k = 0; k < row.others_on_top; k++ )
            {
                const auto id = graph.register_macro_edge( 4, 5, 0 );
                graph.add_macro_edge_info(
                    k % 2 == 0 ? half_edge( 4, 5 ) : half_edge( 5, 4 ), id );
            }
            detail::MacroEdge< dimension > edge{ remesher, 0, 1,
                detail::MacroEdge< dimension >::BorderType::border };
            edge.id = queue_id;
            edge.height = row.height;
            const auto origin = ( edge.point0 + edge.point1 ) * 0.5;
            const auto apex = remesher.compute_new_apex( edge, origin );
            ASSERT_EQ( apex.has_value(), row.expected_point.has_value() );
            if( !apex )
            {
                continue;
            }
            EXPECT_NEAR(
                apex->point.value( 0 ), ( *row.expected_point )[0], 1e-12 );
            EXPECT_NEAR(
                apex->point.value( 1 ), ( *row.expected_point )[1], 1e-12 );
            EXPECT_EQ( apex->macro_edge, row.expected_macro_edge );
            EXPECT_EQ( apex->triangle, row.expected_triangle );
            EXPECT_NEAR( apex->distance,
                point_point_distance( apex->point, origin ), 1e-12 );
            EXPECT_EQ( apex->foot, origin );
        }
    }
} // namespace morvel::test
