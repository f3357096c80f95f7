#pragma once
// A regular grid under a scripted frontal remesher, with helpers to draw a
// front on it by hand ("vertex info", "triangle info", "edge info" and the
// macro edge registry), for the tests of the walks over the background.

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/geometry/intersection_detection.hpp>

#include "frontal_test_support.hpp"

namespace morvel::test
{
    /// The grid [0, nx] x [0, ny] of frontal_test_support.hpp (vertex (i, j)
    /// is j (nx + 1) + i), lying in z = 0 in 3D unless bent by the caller.
    template < index_t dimension >
    class GridFront
    {
    public:
        using Ids = std::vector< index_t >;

        GridFront(
            index_t nx_in, index_t ny_in,
            const std::function< bool( index_t, index_t ) >& keep =
                []( index_t, index_t ) { return true; } )
            : nx( nx_in ), background( grid< dimension >( nx_in, ny_in, keep ) )
        {
            remesher.state().initialize_attributes();
        }

        [[nodiscard]] index_t v( index_t i, index_t j ) const
        {
            return j * ( nx + 1 ) + i;
        }

        [[nodiscard]] const TriangulatedSurface< dimension >& mesh() const
        {
            return *background.mesh;
        }

        [[nodiscard]] PolygonEdge edge( index_t from, index_t to ) const
        {
            return mesh().polygon_edge_from_vertices( from, to ).value();
        }

        detail::MacroEdgeGraph< dimension >& graph()
        {
            return remesher.state().graph;
        }

        /// Both triangles of cell (i, j) become covered.
        void cover( index_t i, index_t j )
        {
            for( index_t t = 0; t < mesh().nb_polygons(); t++ )
            {
                const auto center = mesh().polygon_barycenter( t );
                if( center.value( 0 ) > i && center.value( 0 ) < i + 1
                    && center.value( 1 ) > j && center.value( 1 ) < j + 1 )
                {
                    graph().set_output_triangle( t, 0 );
                }
            }
        }

        /// The background vertex gets an output vertex.
        void make_macro_vertex( index_t vertex )
        {
            graph().set_output_vertex( vertex, vertex );
        }

        /// Registers an open macro edge along the vertices, with output
        /// vertices at both ends, recorded as record_macro_edge does.
        /// Returns its id.
        index_t add_macro_edge( const Ids& vertices, bool on_left = false )
        {
            const auto id = graph().register_macro_edge(
                vertices.front(), vertices.back(), 0 );
            make_macro_vertex( vertices.front() );
            make_macro_vertex( vertices.back() );
            record_macro_edge( vertices, id, on_left );
            return id;
        }

        /// Records the id along the vertices on the half-edge of each step
        /// whose triangle lies on the right of the walking direction (the
        /// covered side of a front edge), or on its left when `on_left` is
        /// set or the right one is missing (border).
        void record_macro_edge( const Ids& vertices, index_t id, bool on_left )
        {
            for( std::size_t k = 1; k < vertices.size(); k++ )
            {
                const auto a = vertices[k - 1];
                const auto b = vertices[k];
                auto half = on_left ? mesh().polygon_edge_from_vertices( a, b )
                                    : mesh().polygon_edge_from_vertices( b, a );
                if( !half )
                {
                    half = mesh().polygon_edge_from_vertices(
                        on_left ? b : a, on_left ? a : b );
                }
                graph().add_macro_edge_info( half.value(), id );
            }
        }

        /// The steps of the macro edge from its start to its end.
        [[nodiscard]] std::vector< detail::OrientedPolygonEdge > steps(
            index_t id )
        {
            const auto ends = graph().macro_edge_vertices( id );
            return remesher.macro_edge_path( ends.first, ends.second, id );
        }

        index_t nx;
        Background< dimension > background;
        ConstantMetric< dimension > metric{ 1. };
        ScriptedRemesher< dimension > remesher{ background, metric };
    };

    /// The path names the two vertices at its ends and, between them, only
    /// crossings of edge interiors by the segment, each in the triangle
    /// across the previous one; `to` is the corner across the last one.
    inline void expect_straight_chain( const TriangulatedSurface< 2 >& mesh,
        const std::vector< SurfacePath >& path, index_t from, index_t to )
    {
        ASSERT_GE( path.size(), 3U );
        EXPECT_EQ( path.front(), SurfacePath{ from } );
        EXPECT_EQ( path.back().vertex, to );
        const Segment2D straight{ mesh.point( from ), mesh.point( to ) };
        std::optional< index_t > across;
        for( std::size_t k = 1; k + 1 < path.size(); k++ )
        {
            const auto& step = path[k];
            EXPECT_FALSE( step.has_vertex() );
            EXPECT_TRUE( step.across );
            EXPECT_EQ( step.position, Position::inside );
            const auto crossing = segment_segment_intersection_detection(
                mesh.segment( step.edge ), straight );
            EXPECT_EQ( crossing.first, Position::inside ) << "step " << k;
            if( k == 1 )
            {
                const auto corners = mesh.polygon_vertices( step.edge.polygon );
                EXPECT_NE( std::find( corners.begin(), corners.end(), from ),
                    corners.end() );
            }
            else
            {
                EXPECT_EQ( step.edge.polygon, across.value_or( NO_ID ) );
            }
            across = mesh.polygon_adjacent( step.edge );
        }
        const auto corners = mesh.polygon_vertices( across.value() );
        EXPECT_NE(
            std::find( corners.begin(), corners.end(), to ), corners.end() );
    }
} // namespace morvel::test
