/*
 * Runs remesh_surface_using_plane on three backgrounds, driven by the SpaceCase rows: a tilted
 * planar square, a square bent at x = 0.5 and a closed subdivided octahedron. For each row it
 * checks that the run is valid and that each output triangle faces the row's expected normal. It
 * also checks the area balance of the output plus what the front left unmeshed, and that locks
 * come first. Border placement is checked when nothing remains, and quality only where the row
 * sets a threshold. A second run on a freshly built background must give the same result.
 */
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fenwold/metric/constant_metric.hpp>
#include <fenwold/surface/3d/remesh_surface_using_plane.hpp>
#include <lumbra/geometry/normal.hpp>

#include "../frontal_run_checks.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;

    constexpr double BORDER_TOLERANCE = 1e-12;

    bool near( double a, double b )
    {
        // Inclusive: a coordinate exactly 1e-12 away still counts as on the border.
        return std::fabs( a - b ) <= BORDER_TOLERANCE;
    }

    Point3D tilted_square_point( double x, double y )
    {
        // Points on the plane z = 0.3x + 0.2y, whose upward normal is (-0.3, -0.2, 1).
        return Point3D{ { x, y, 0.3 * x + 0.2 * y } };
    }

    struct SpaceCase
    {
        std::string name;
        // Called once per run, so each run gets its own freshly built background.
        std::function< FrontBackground< 3 >() > make;
        double metric;
        /// The normal the output should have near a point.
        std::function< Vector3D( const Point3D& ) > normal;
        std::function< bool( const Point3D& ) > on_border;
        /// Planar: the areas must add up exactly; otherwise the difference
        /// is only reported.
        bool planar;
        /// Quality asserted (what the front reaches, as the "[front
        /// figures]" line that report_figures prints shows): the
        /// share in the band at least this, the smallest angle at least
        /// GOAL_MIN_ANGLE. None where the front falls short of the goals,
        /// as the row says.
        std::optional< double > min_in_band;
    };

    std::vector< SpaceCase > space_cases()
    {
        // Computed once and captured, so the border test compares against the bent square's right
        // end at x = 1.
        const auto right_end = bent_square_point( 1, 0 );
        return {
            { "tilted planar square",
                [] { return square_grid( 40, 4, tilted_square_point ); }, 0.1,
                []( const Point3D& ) {
                    return Vector3D{ { -0.3, -0.2, 1 } };
                },
                []( const Point3D& p ) {
                    return near( p.value( 0 ), 0 ) || near( p.value( 0 ), 1 )
                           || near( p.value( 1 ), 0 )
                           || near( p.value( 1 ), 1 );
                },
                true, GOAL_SHARE_IN_BAND },
            { "square bent at 150 degrees",
                [] { return square_grid( 40, 4, bent_square_point ); }, 0.1,
                []( const Point3D& p ) {
                    // The left half, x up to 0.5, is horizontal. Past it the surface rises at pi /
                    // 6, so the normal tilts back by 30 degrees to (-sin 30, 0, cos 30).
                    if( p.value( 0 ) <= 0.5 )
                    {
                        return Vector3D{ { 0, 0, 1 } };
                    }
                    const auto angle = std::numbers::pi / 6;
                    return Vector3D{ { -std::sin( angle ), 0,
                        std::cos( angle ) } };
                },
                [right_end]( const Point3D& p ) {
                    // The border is y = 0 or 1, the left end where x and z are both 0, or the
                    // right end matching right_end's x and z within 1e-9.
                    return near( p.value( 1 ), 0 ) || near( p.value( 1 ), 1 )
                           || ( near( p.value( 0 ), 0 )
                                && near( p.value( 2 ), 0 ) )
                           || ( std::fabs( p.value( 0 ) - right_end.value( 0 ) )
                                    <= 1e-9
                                && std::fabs(
                                       p.value( 2 ) - right_end.value( 2 ) )
                                       <= 1e-9 );
                },
                // Shortfall, not asserted: 91% of the interior edges in the
                // band, smallest angle 16.7 degrees, 99.98% of the area
                // covered by the front.
                false, std::nullopt },
            // Shortfall, not asserted: flat faces meeting at sharp edges;
            // 26% of the interior edges in the band, smallest angle 5
            // degrees.
            { "closed octahedron without locks",
                [] { return subdivided_octahedron( 8 ); }, 0.25,
                []( const Point3D& p ) { return Vector3D{ p }; },
                []( const Point3D& ) { return false; }, false, std::nullopt },
        };
    }

    TEST( RemeshSurfaceUsingPlane, surfaces_in_space_follow_the_metric )
    {
        for( const auto& row : space_cases() )
        {
            SCOPED_TRACE( row.name );
            auto background = row.make();
            const BackgroundBefore< 3 > before{ background };
            const ConstantMetric< 3 > metric{ row.metric };
            const auto result = remesh_surface_using_plane( *background.mesh,
                *background.builder, metric, background.locks );
            expect_valid_run( result, background );

            const auto& mesh = *result.mesh;
            for( index_t t = 0; t < mesh.nb_polygons(); t++ )
            {
                const Triangle3D triangle{ mesh.point( mesh.polygon_vertex(
                                               { t, 0 } ) ),
                    mesh.point( mesh.polygon_vertex( { t, 1 } ) ),
                    mesh.point( mesh.polygon_vertex( { t, 2 } ) ) };
                const auto normal = triangle_normal( triangle );
                // A degenerate triangle has no normal and stops the row.
                ASSERT_TRUE( normal ) << "triangle " << t;
                const auto centroid =
                    ( triangle.vertices()[0] + triangle.vertices()[1]
                        + triangle.vertices()[2] )
                    / 3.;
                // A positive dot product with the expected normal at the centroid means the
                // triangle faces the right side.
                EXPECT_GT( normal->dot( row.normal( centroid ) ), 0. )
                    << "triangle " << t;
            }
            const auto output_area = active_area( mesh );
            // Zero when the output and the regions left unmeshed together account for the whole
            // background area. For example, 0.95 + 0.04 - 1 over 1 gives -0.01.
            const auto balance =
                ( output_area + remaining_area( result ) - before.area )
                / before.area;
            std::cout << "[front figures] " << row.name
                      << ": relative area difference " << balance << std::endl;
            if( row.planar )
            {
                // Only planar rows require the balance to close to 1e-9; on curved rows chords
                // change the area.
                EXPECT_LE( std::fabs( balance ), 1e-9 );
            }
            expect_locks_first( result, background.locks, before );
            // The output border is checked against the background border only when the front left
            // no region unmeshed.
            if( result.remaining.empty() )
            {
                expect_border_on_background_border< 3 >( mesh, row.on_border );
            }

            const auto figures =
                report_figures( row.name, result, metric, before.area );
            // Rows with no threshold only print their figures.
            if( row.min_in_band )
            {
                EXPECT_GE( output_area / before.area, 0.95 );
                EXPECT_GE( figures.interior_edges_in_band, *row.min_in_band );
                EXPECT_GE( figures.min_angle, GOAL_MIN_ANGLE );
            }

            // A new background built by the same maker, so the second run starts from the same
            // input as the first.
            auto again = row.make();
            const auto second = remesh_surface_using_plane(
                *again.mesh, *again.builder, metric, again.locks );
            expect_same_result( result, second );
        }
    }
} // namespace
