/*
 * Stress-tests the epsilon modifier with long runs of random inserts and edge collapses on a 50x50
 * grid, once for each dimension. insert_and_collapse draws every choice from one seeded generator,
 * so a round can be reproduced from its seed. After each edit, only the triangles it replaced or
 * created are validated. Every 1000 operations the whole mesh and its area are checked, and a
 * final clean must leave only active triangles.
 */
#include <algorithm>
#include <random>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include <calvex/modifier_common/collapse_validity.hpp>
#include <calvex/modifier_common/snapping_detection.hpp>
#include <calvex/modifier_surface/triangulated_surface_epsilon_modifier.hpp>
#include <lumbra/geometry/vector.hpp>
#include <support/surface_validator.hpp>
#include <support/test_scale.hpp>

#include "surface_grid.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;

    template < typename Dimension >
    using RandomSurfaceEdits = DimensionTest< Dimension >;
    TYPED_TEST_SUITE( RandomSurfaceEdits, Dimensions );

    /// One round: 10,000 inserts (inside, near edges, near corners) and
    /// valid collapses on a fresh 50x50 grid, drawn from `seed`.
    template < index_t d >
    void insert_and_collapse( unsigned seed )
    {
        constexpr index_t NB_OPERATIONS = 10000;
        constexpr index_t FULL_CHECK_PERIOD = 1000;
        SurfaceGrid< d > grid{ 50 };
        const auto& mesh = *grid.mesh;
        TriangulatedSurfaceEpsilonModifier< d > modifier{ mesh, *grid.builder };
        std::mt19937 random{ seed };
        std::uniform_real_distribution< double > unit{ 0., 1. };
        double area = grid.area();
        index_t nb_collapses{ 0 };
        for( index_t operation = 0; operation < NB_OPERATIONS; operation++ )
        {
            index_t triangle{ NO_ID };
            // Up to 1000 random draws look for an active triangle; the assertion fails the round
            // if none is found.
            for( index_t tries = 0; tries < 1000 && triangle == NO_ID; tries++ )
            {
                const auto t = std::uniform_int_distribution< index_t >{ 0,
                    mesh.nb_polygons() - 1 }( random );
                if( modifier.is_triangle_active( t ) )
                {
                    triangle = t;
                }
            }
            ASSERT_NE( triangle, NO_ID );
            const auto vertices = mesh.triangle_vertices( triangle );
            const auto tolerance =
                detail::surface_snapping_tolerance( mesh, triangle );
            const auto nb_before = mesh.nb_polygons();
            std::vector< index_t > replaced{ triangle };
            // kind picks the edit: 0–3 inserts a point inside, 4–5 inserts near edge k, 6 inserts
            // near corner k, and 7–9 collapses edge k at its midpoint.
            const auto kind = random() % 10;
            const auto k = static_cast< local_index_t >( random() % 3 );
            const auto& p0 = mesh.point( vertices[k] );
            const auto& p1 = mesh.point( vertices[( k + 1 ) % 3] );
            const auto& p2 = mesh.point( vertices[( k + 2 ) % 3] );
            const auto a = 0.05 + 0.9 * unit( random );
            const auto toward = []( const Point< d >& from,
                                    const Point< d >& to, double distance ) {
                const Vector< d > direction{ from, to };
                return from + direction * ( distance / direction.length() );
            };
            // Well inside, or at a fraction of the tolerance from an edge
            // or from a corner.
            Point< d > point;
            if( kind < 4 )
            {
                // b and c both stay away from 0 and 1, so the weight of p0 is at least 0.05 × 0.05
                // = 0.0025 and the point is strictly inside.
                const auto b = 0.05 + 0.9 * unit( random );
                const auto c = ( 1 - b ) * ( 0.05 + 0.9 * unit( random ) );
                point = p0 * ( 1 - b - c ) + p1 * b + p2 * c;
            }
            else if( kind < 6 )
            {
                // A point on edge (p0, p1) at fraction a is pushed 0.3 tolerance toward p2, which
                // keeps it within the tolerance of that edge.
                point = toward( p0 * ( 1 - a ) + p1 * a, p2, 0.3 * tolerance );
            }
            else if( kind < 7 )
            {
                // Moving only 0.3 tolerance from p0 toward the centroid keeps the point close to
                // corner p0, so the insert is expected to snap to an existing vertex.
                point = toward( p0, ( p0 + p1 + p2 ) / 3., 0.3 * tolerance );
            }
            if( kind < 7 )
            {
                const auto info =
                    modifier.insert_point_in_triangle( triangle, point );
                // Triangles across a split edge are replaced as well, so they join the list whose
                // area is subtracted.
                for( const auto& mapping : info.split_edges )
                {
                    replaced.push_back( mapping.second.polygon );
                }
                if( kind == 6 )
                {
                    EXPECT_LT( info.vertex, nb_before );
                }
                double change{ 0 };
                for( auto t = nb_before; t < mesh.nb_polygons(); t++ )
                {
                    change += mesh.triangle_area( t );
                }
                // Sorting and deduplicating stop a triangle named by several split halves from
                // being subtracted more than once.
                std::sort( replaced.begin(), replaced.end() );
                replaced.erase( std::unique( replaced.begin(), replaced.end() ),
                    replaced.end() );
                // A snapped insert adds no triangles and replaces none, so the change stays 0.
                if( mesh.nb_polygons() > nb_before )
                {
                    for( const auto t : replaced )
                    {
                        change -= mesh.triangle_area( t );
                    }
                }
                ASSERT_NEAR( change, 0., 1e-9 ) << "operation " << operation;
            }
            else
            {
                const PolygonEdge edge{ triangle, k };
                const auto midpoint = ( p0 + p1 ) / 2.;
                // Collapses that the validity check refuses are skipped and not counted.
                if( !is_collapse_edge_valid( mesh, edge, midpoint ) )
                {
                    continue;
                }
                static_cast< void >( modifier.collapse_edge( edge, midpoint ) );
                nb_collapses++;
                // A collapse can change the area, so the reference area is reset after each one.
                area = grid.area();
            }
            // The local check covers the replaced triangles and every new one.
            std::vector< index_t > around = replaced;
            for( auto t = nb_before; t < mesh.nb_polygons(); t++ )
            {
                around.push_back( t );
            }
            ASSERT_TRUE( surface_is_valid_near( mesh, around ) )
                << "operation " << operation;
            if( ( operation + 1 ) % FULL_CHECK_PERIOD == 0 )
            {
                ASSERT_SURFACE_VALID( mesh );
                EXPECT_NEAR( grid.area(), area, 1e-6 );
            }
        }
        // At least one collapse must have passed the validity check over the 10,000 operations.
        EXPECT_GT( nb_collapses, 0 );
        static_cast< void >( modifier.clean() );
        EXPECT_SURFACE_VALID( mesh );
        EXPECT_NEAR( grid.area(), area, 1e-6 );
        // After clean, no inactive triangle may remain.
        for( index_t t = 0; t < mesh.nb_polygons(); t++ )
        {
            EXPECT_TRUE( mesh.is_polygon_active( t ) );
        }
    }

    // Rounds of random edits: the mesh stays valid around every edit,
    // inserts keep the area, and the final cleaning leaves a valid mesh.
    // MORVEL_TEST_SCALE gives more rounds, each on a fresh grid with its own
    // seed (the first one is the default run's).
    TYPED_TEST( RandomSurfaceEdits, InsertsAndCollapsesKeepTheSurfaceValid )
    {
        // Each round uses seed 42 plus its index, and the loop stops at the first failing round so
        // its trace is not buried under later ones.
        for( int round = 0; round < test_scale(); round++ )
        {
            SCOPED_TRACE( ::testing::Message() << "round " << round );
            insert_and_collapse< TypeParam::value >(
                42 + static_cast< unsigned >( round ) );
            if( ::testing::Test::HasFailure() )
            {
                return;
            }
        }
    }
} // namespace
