#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fenwold/metric/constant_metric.hpp>
#include <fenwold/surface/2d/remesh_surface.hpp>
#include <lumbra/geometry/normal.hpp>

#include "../frontal_run_checks.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;

    bool on_square_border( const Point2D& point )
    {
        constexpr double tolerance = 1e-12;
        const auto near = []( double a, double b ) {
            return std::fabs( a - b ) <= tolerance;
        };
        return near( point.value( 0 ), 0 ) || near( point.value( 0 ), 1 )
               || near( point.value( 1 ), 0 ) || near( point.value( 1 ), 1 );
    }

    struct SquareCase
    {
        std::string name;
        std::shared_ptr< const Metric< 2 > > metric;
        /// What the front reaches on this case, as the "[front figures]"
        /// line that report_figures prints for it shows.
        /// Bounds below GOAL_SHARE_IN_BAND and GOAL_MIN_ANGLE record a
        /// shortfall.
        double min_front_share;
        double min_in_band;
        double min_angle;
    };

    /// The 40 x 40 grid of 3,200 triangles, its border locked every 0.1.
    TEST( RemeshSurface, unit_square_follows_the_metric )
    {
        const std::vector< SquareCase > cases{
            { "constant 0.1", std::make_shared< ConstantMetric< 2 > >( 0.1 ),
                0.95, GOAL_SHARE_IN_BAND, GOAL_MIN_ANGLE },
            // Shortfall: the locks keep 0.1 along the border where the
            // metric asks for 0.05 to 0.2: the rows the front builds on them
            // inherit that spacing, and the fronts closing in the middle
            // leave short edges; about 88 % of the interior edges end in the
            // band.
            { "graded 0.05 to 0.2",
                std::make_shared< XGradedMetric >( 0.05, 0.2 ), 0.95, 0.85,
                GOAL_MIN_ANGLE },
        };
        for( const auto& row : cases )
        {
            SCOPED_TRACE( row.name );
            auto background = square_grid( 40, 4 );
            ASSERT_EQ( background.mesh->nb_polygons(), 3200 );
            ASSERT_EQ( background.locks.size(), 40 );
            const BackgroundBefore< 2 > before{ background };
            const auto result = remesh_surface( *background.mesh,
                *background.builder, *row.metric, background.locks );
            expect_valid_run( result, background );

            for( index_t t = 0; t < result.mesh->nb_polygons(); t++ )
            {
                const auto& mesh = *result.mesh;
                EXPECT_GT(
                    triangle_signed_area( Triangle2D{
                        mesh.point( mesh.polygon_vertex( { t, 0 } ) ),
                        mesh.point( mesh.polygon_vertex( { t, 1 } ) ),
                        mesh.point( mesh.polygon_vertex( { t, 2 } ) ) } ),
                    0. )
                    << "triangle " << t;
            }
            const auto output_area = active_area( *result.mesh );
            EXPECT_NEAR( output_area + remaining_area( result ), before.area,
                1e-9 * before.area );
            expect_locks_first( result, background.locks, before );
            if( result.remaining.empty() )
            {
                expect_border_on_background_border< 2 >(
                    *result.mesh, on_square_border );
            }

            const auto figures =
                report_figures( row.name, result, *row.metric, before.area );
            EXPECT_GE( output_area / before.area, row.min_front_share );
            EXPECT_GE( figures.interior_edges_in_band, row.min_in_band );
            EXPECT_GE( figures.min_angle, row.min_angle );

            auto again = square_grid( 40, 4 );
            const auto second = remesh_surface(
                *again.mesh, *again.builder, *row.metric, again.locks );
            expect_same_result( result, second );
        }
    }

    struct FineCase
    {
        index_t cells;
        index_t lock_every;
    };

    /// Metric of one cell: these runs once crossed slivers left by earlier
    /// cuts, where the cutter gave up with an exception and the surface was
    /// lost. Every run must now end, valid, with its area accounted for.
    TEST( RemeshSurface, fine_runs_across_slivers_end_with_valid_results )
    {
        const std::vector< FineCase > cases{ { 33, 1 }, { 40, 1 }, { 54, 1 },
            { 30, 4 }, { 32, 4 } };
        for( const auto& row : cases )
        {
            SCOPED_TRACE( ::testing::Message()
                          << row.cells << " cells, locks every "
                          << row.lock_every );
            auto background = square_grid( row.cells, row.lock_every );
            const BackgroundBefore< 2 > before{ background };
            const ConstantMetric< 2 > metric{ 1. / row.cells };
            const auto result = remesh_surface( *background.mesh,
                *background.builder, metric, background.locks );
            EXPECT_SURFACE_VALID( *result.mesh );
            EXPECT_SURFACE_VALID( *background.mesh );
            // The regions left are bounded by the cut paths, which leave the
            // straight output edges where a cut point snapped onto a vertex.
            const auto balance = active_area( *result.mesh )
                                 + remaining_area( result ) - before.area;
            std::cout << "[front figures] " << row.cells
                      << " cells: " << result.remaining.size()
                      << " remaining regions, relative area difference "
                      << balance / before.area << std::endl;
            EXPECT_LE( std::fabs( balance ), 1e-6 * before.area );
            expect_locks_first( result, background.locks, before );
            EXPECT_GE( active_area( *result.mesh ) / before.area, 0.95 );
        }
    }
    /// A region the plane tier left on a face of a jittered cube, as the
    /// flattened tier gets it: its border runs from lock 0 to lock 6 along
    /// 0, 10, 9, 8, 7, 6 and from lock 6 to lock 11 along 6, 14, 7, 13, 12,
    /// 11, so it touches itself at vertex 7 (6, 7 and 14 lie within 1e-5 of
    /// each other), where the background has two fans.
    FrontBackground< 2 > region_touching_itself()
    {
        FrontBackground< 2 > result;
        const std::array< std::array< double, 2 >, 30 > points{
            { { 0.017303, -0.0149847 }, { 0.0172749, -0.0149603 },
                { 0.0132746, -0.011496 }, { 0.01167, -0.0101064 },
                { 0.0104991, -0.00909233 }, { 0, 0 },
                { 0.0389276, -0.00749129 }, { 0.0389323, -0.00749135 },
                { 0.0241266, -0.0126201 }, { 0.0230537, -0.012992 },
                { 0.0223836, -0.0132242 }, { 0.0605566, 0 },
                { 0.0427833, -0.00615501 }, { 0.0415142, -0.00659541 },
                { 0.0389273, -0.00749039 }, { 0.0432554, 0.0149863 },
                { 0.0538678, 0.00579388 }, { 0.055096, 0.00472999 },
                { 0.0216286, 0.00749261 }, { 0.0359326, 0.012449 },
                { 0.0359474, 0.0124541 }, { 0.00126021, 0.000436562 },
                { 0.00248924, 0.000862324 }, { 0.0104348, 0.00361484 },
                { 0.0107171, 0.00371261 }, { 0.0189449, 0.0065629 },
                { 0.0201188, 0.00696957 }, { 0.0146413, -0.00780849 },
                { 0.0216287, 0.0074926 }, { 0.040447, 0.00018969 } }
        };
        const std::array< std::array< index_t, 3 >, 32 > triangles{
            { { 26, 27, 18 }, { 28, 18, 27 }, { 29, 28, 27 }, { 29, 27, 14 },
                { 7, 29, 14 }, { 7, 13, 29 }, { 13, 12, 29 }, { 29, 12, 11 },
                { 17, 29, 11 }, { 16, 29, 17 }, { 29, 16, 15 }, { 20, 29, 15 },
                { 19, 29, 20 }, { 28, 29, 19 }, { 18, 28, 19 }, { 14, 27, 6 },
                { 27, 7, 6 }, { 27, 8, 7 }, { 8, 27, 9 }, { 9, 27, 10 },
                { 10, 27, 0 }, { 27, 1, 0 }, { 1, 27, 2 }, { 2, 27, 3 },
                { 3, 27, 4 }, { 4, 27, 5 }, { 27, 21, 5 }, { 27, 22, 21 },
                { 27, 23, 22 }, { 27, 24, 23 }, { 27, 25, 24 }, { 27, 26, 25 } }
        };
        for( const auto& [x, y] : points )
        {
            result.builder->create_point( Point2D{ { x, y } } );
        }
        for( const auto& triangle : triangles )
        {
            result.builder->create_triangle( triangle );
        }
        result.builder->compute_polygon_adjacencies();
        result.locks = { 0, 5, 6, 11, 15, 18 };
        return result;
    }

    TEST( RemeshSurface, a_region_touching_itself_is_remeshed )
    {
        auto background = region_touching_itself();
        ASSERT_LT( background.mesh->polygons_around_vertex( 7 ).size(),
            background.mesh->nb_vertex_corners( 7 ) );
        const BackgroundBefore< 2 > before{ background };
        const ConstantMetric< 2 > metric{ 0.022889641309028812 };
        const auto result = remesh_surface(
            *background.mesh, *background.builder, metric, background.locks );
        EXPECT_SURFACE_VALID( *result.mesh );
        for( const auto& region : result.remaining )
        {
            EXPECT_SURFACE_VALID( *region.mesh );
        }
        // The preparation collapses the edge of 1.4e-7 between 18 and 28,
        // which moves the area by a few parts in a million.
        EXPECT_NEAR( active_area( *result.mesh ) + remaining_area( result ),
            before.area, 1e-4 * before.area );
        EXPECT_GE( active_area( *result.mesh ), 0.9 * before.area );
    }
} // namespace
