#pragma once
// What every end-to-end run of the advancing front must give, whatever the
// dimension: valid surfaces, the locks first with `locked` origins, areas
// that add up, two runs alike, and the figures of the output against the
// metric (see support/quality_goals.hpp for the figures asked).

#include <cmath>
#include <functional>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <support/frontal_fixtures.hpp>
#include <support/mesh_measures.hpp>
#include <support/quality_goals.hpp>
#include <support/surface_validator.hpp>

#include <fenwold/surface/common/remeshed_surface.hpp>

namespace morvel::test
{
    /// The background as it was before the run: the front edits it.
    template < index_t dimension >
    struct BackgroundBefore
    {
        explicit BackgroundBefore( const FrontBackground< dimension >& input )
            : area( active_area( *input.mesh ) )
        {
            for( const auto lock : input.locks )
            {
                lock_points.push_back( input.mesh->point( lock ) );
            }
        }

        double area;
        std::vector< Point< dimension > > lock_points;
    };

    /// Area of the remaining regions, their context triangles (already
    /// covered by the output) left out.
    template < index_t dimension >
    double remaining_area( const detail::RemeshedSurface< dimension >& result )
    {
        double area{ 0 };
        for( const auto& region : result.remaining )
        {
            std::vector< bool > context( region.mesh->nb_polygons(), false );
            for( const auto t : region.outer_triangles )
            {
                context.at( t ) = true;
            }
            for( index_t t = 0; t < region.mesh->nb_polygons(); t++ )
            {
                if( region.mesh->is_polygon_active( t ) && !context[t] )
                {
                    area += region.mesh->polygon_area( t );
                }
            }
        }
        return area;
    }

    /// The output, the background the front edited and every remaining
    /// region are valid surfaces.
    template < index_t dimension >
    void expect_valid_run( const detail::RemeshedSurface< dimension >& result,
        const FrontBackground< dimension >& background )
    {
        EXPECT_SURFACE_VALID( *result.mesh );
        EXPECT_SURFACE_VALID( *background.mesh );
        for( const auto& region : result.remaining )
        {
            EXPECT_SURFACE_VALID( *region.mesh );
        }
    }

    /// Exactly the locks have `locked` origins, they come first in the
    /// order given and stand where the lock vertices stood.
    template < index_t dimension >
    void expect_locks_first( const detail::RemeshedSurface< dimension >& result,
        std::span< const index_t > locks,
        const BackgroundBefore< dimension >& before )
    {
        ASSERT_GE( result.origins.size(), locks.size() );
        ASSERT_EQ( result.origins.size(), result.mesh->nb_vertices() );
        for( index_t v = 0; v < result.origins.size(); v++ )
        {
            const auto is_lock = v < locks.size();
            ASSERT_EQ( result.origins[v].locked, is_lock ) << "vertex " << v;
            if( is_lock )
            {
                EXPECT_EQ( result.origins[v].vertex, locks[v] );
                EXPECT_EQ( result.mesh->point( v ), before.lock_points[v] );
            }
        }
    }

    /// Every border edge of the output (used by one triangle) lies on the
    /// background's border: its two ends and its middle.
    template < index_t dimension >
    void expect_border_on_background_border(
        const TriangulatedSurface< dimension >& output,
        const std::function< bool( const Point< dimension >& ) >& on_border )
    {
        for( index_t t = 0; t < output.nb_polygons(); t++ )
        {
            if( !output.is_polygon_active( t ) )
            {
                continue;
            }
            for( local_index_t e = 0; e < 3; e++ )
            {
                const PolygonEdge edge{ t, e };
                if( output.polygon_adjacent( edge ) )
                {
                    continue;
                }
                const auto& p0 =
                    output.point( output.polygon_edge_vertex( edge, 0 ) );
                const auto& p1 =
                    output.point( output.polygon_edge_vertex( edge, 1 ) );
                EXPECT_TRUE( on_border( p0 ) && on_border( p1 )
                             && on_border( ( p0 + p1 ) * 0.5 ) )
                    << "output border edge " << t << ":" << int{ e };
            }
        }
    }

    /// Same points, triangles, origins and remaining regions.
    template < index_t dimension >
    void expect_same_result( const detail::RemeshedSurface< dimension >& a,
        const detail::RemeshedSurface< dimension >& b )
    {
        ASSERT_EQ( a.mesh->nb_vertices(), b.mesh->nb_vertices() );
        ASSERT_EQ( a.mesh->nb_polygons(), b.mesh->nb_polygons() );
        for( index_t v = 0; v < a.mesh->nb_vertices(); v++ )
        {
            ASSERT_EQ( a.mesh->point( v ), b.mesh->point( v ) );
        }
        for( index_t t = 0; t < a.mesh->nb_polygons(); t++ )
        {
            for( local_index_t c = 0; c < 3; c++ )
            {
                ASSERT_EQ( a.mesh->polygon_vertex( { t, c } ),
                    b.mesh->polygon_vertex( { t, c } ) );
            }
        }
        EXPECT_EQ( a.origins, b.origins );
        ASSERT_EQ( a.remaining.size(), b.remaining.size() );
        for( index_t r = 0; r < a.remaining.size(); r++ )
        {
            EXPECT_EQ( a.remaining[r].mesh->nb_polygons(),
                b.remaining[r].mesh->nb_polygons() );
            EXPECT_EQ( a.remaining[r].remeshed_vertices,
                b.remaining[r].remeshed_vertices );
            EXPECT_EQ( a.remaining[r].background_vertices,
                b.remaining[r].background_vertices );
        }
    }

    /// The figures of one run, printed for the record.
    template < index_t dimension >
    FrontFigures report_figures( const std::string& name,
        const detail::RemeshedSurface< dimension >& result,
        const Metric< dimension >& metric, double background_area )
    {
        const auto figures = front_figures( *result.mesh, metric );
        const auto covered = active_area( *result.mesh ) / background_area;
        std::cout << "[front figures] " << name << ": " << figures.nb_triangles
                  << " triangles, " << result.remaining.size()
                  << " remaining regions, front " << covered * 100
                  << "% of the area, min angle " << figures.min_angle
                  << " deg, " << figures.well_shaped * 100
                  << "% triangles >= 30 deg, "
                  << figures.interior_edges_in_band * 100
                  << "% interior edges in band" << std::endl;
        return figures;
    }
} // namespace morvel::test
