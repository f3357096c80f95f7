/*
 * Tests the 2D section surface relaxer one phase at a time: triangle quality and angle measures,
 * edge swaps, the queues set up before relaxing, edge collapses by valence and by metric, vertex
 * smoothing, and the point that smoothing aims for. Each test builds a small section with
 * triangles_section or make_square_section and wraps it in Fixture, which keeps the model, its
 * modifier and a constant metric together. It takes a relaxer from the fixture and usually calls
 * initialize_data first. It then drives a single step (process_polygons, metric_process,
 * local_collapse, smooth_vertex or process_vertices) and inspects the mesh and the relaxer's
 * polygon and vertex queues. RecordingRelaxer derives from the generic relaxer to capture what
 * reaches the final swap check, and most tests end by validating the model.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <calvex/modifier_model/section_geometric_modifier.hpp>
#include <fenwold/metric/constant_metric.hpp>
#include <fenwold/surface/2d/internal/section_surface_relaxer.hpp>
#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/geometry/distance.hpp>
#include <lumbra/geometry/normal.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <support/fixtures.hpp>
#include <support/model_validator.hpp>
#include <support/points.hpp>
#include <support/relaxation_fixtures.hpp>

#include "../relax_test_helpers.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;
    using Relaxer = detail::SectionSurfaceRelaxer;
    using Triangles = std::vector< std::array< index_t, 3 > >;

    /// A section, its modifier and a metric, kept together.
    struct Fixture
    {
        // The members are initialised in declaration order: model, then modifier, then metric. The
        // modifier is built from the model, so the model must be declared first. The size is the
        // constant metric's value, and tests pass 1e-3 where no edge may count as short.
        explicit Fixture( Section section, double size = 1. )
            : model( std::move( section ) ), modifier( model ), metric( size )
        {
        }

        const Surface2D& surface() const
        {
            // Uses the first surface in the model's iteration order; every helper below works on
            // that surface only.
            return *model.surfaces().begin();
        }
        const TriangulatedSurface2D& mesh() const
        {
            // A reference dynamic_cast throws std::bad_cast instead of returning null if the
            // surface mesh is not triangulated.
            return dynamic_cast< const TriangulatedSurface2D& >(
                surface().mesh() );
        }
        Relaxer relaxer()
        {
            // Each call builds a new relaxer, so queues and fixed flags from one call are not seen
            // by another.
            return Relaxer{ model, modifier, surface(), metric };
        }

        Section model;
        SectionGeometricModifier modifier;
        ConstantMetric2D metric;
    };

    /// A regular hexagon of radius 1 around a centre vertex (vertex 6),
    /// its border on lines.
    Section hexagon( const Point2D& centre )
    {
        // Points 0 to 5 lie on the unit circle at multiples of 60 degrees, anticlockwise, and the
        // centre is pushed last so it gets index 6.
        std::vector< Point2D > points;
        for( index_t k = 0; k < 6; k++ )
        {
            const auto angle = std::numbers::pi / 3. * k;
            points.push_back( p2( std::cos( angle ), std::sin( angle ) ) );
        }
        points.push_back( centre );
        Triangles triangles;
        for( index_t k = 0; k < 6; k++ )
        {
            // Fan of six triangles (6, k, k+1): the modulo closes it with (6, 5, 0), and the
            // anticlockwise ring makes every triangle counter-clockwise.
            triangles.push_back( { 6, k, ( k + 1 ) % 6 } );
        }
        // The true flag puts the border on lines, as the comment above says; the swap tests pass
        // false instead.
        return triangles_section( points, triangles, true );
    }

    // The expected values agree with twice the inradius over the circumradius. For legs 1 and
    // hypotenuse √2, r = (2 − √2)/2 and R = √2/2, which gives 2√2 − 2 = 2/(1 + √2) ≈ 0.83.
    TEST( SurfaceRelaxerQuality, ScaleFromFlatToEquilateral )
    {
        // The square section only serves to build a relaxer; the triangles measured below are
        // free-standing and not in its mesh.
        Fixture fixture{ make_square_section( SquarePattern::regular, 1 ) };
        const auto relaxer = fixture.relaxer();
        struct Case
        {
            std::string name;
            Triangle2D triangle;
            double expected;
        };
        const std::vector< Case > cases{
            { "equilateral",
                { p2( 0, 0 ), p2( 1, 0 ), p2( 0.5, std::sqrt( 3. ) / 2 ) },
                1. },
            { "right isosceles", { p2( 0, 0 ), p2( 1, 0 ), p2( 0, 1 ) },
                2. / ( 1. + std::numbers::sqrt2 ) },
            { "collinear", { p2( 0, 0 ), p2( 1, 0 ), p2( 3, 0 ) }, 0. },
        };
        for( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            EXPECT_NEAR( relaxer.compute_quality( test.triangle ),
                test.expected, 1e-12 );
        }
        // A zero-length side yields NaN rather than 0, unlike the collinear case above.
        EXPECT_TRUE( std::isnan( relaxer.compute_quality(
            Triangle2D{ p2( 0, 0 ), p2( 0, 0 ), p2( 1, 1 ) } ) ) );
        // compute_angle is static and measures the angle at its first point: the vectors (2, 0)
        // and (0, 3) are perpendicular, so the result is pi/2.
        EXPECT_DOUBLE_EQ(
            Relaxer::compute_angle( p2( 0, 0 ), p2( 2, 0 ), p2( 0, 3 ) ),
            std::numbers::pi / 2 );
        // With the first two points equal, one vector has zero length and normalising it throws;
        // the test pins the exact message.
        try
        {
            static_cast< void >(
                Relaxer::compute_angle( p2( 1, 1 ), p2( 1, 1 ), p2( 0, 3 ) ) );
            FAIL() << "no exception";
        }
        catch( const LumbraException& error )
        {
            EXPECT_STREQ( error.what(), "[Point::operator/] Cannot divide "
                                        "Point by something close to zero" );
        }
    }

    // The shared edge is A-B (vertices 0-1), and a swap replaces it with C-D (2-3). The thin
    // quadrilateral gains because the new diagonal splits it into far fatter triangles. The square
    // gives right isosceles triangles with either diagonal, so the gain is not strict. With the
    // reflex angle at A, the new diagonal would leave the quadrilateral.
    TEST( SurfaceRelaxerSwap, SwapsOnlyForAStrictGainOfTheWorseTriangle )
    {
        // Triangles (A, B, C) and (B, A, D): vertices 0 to 3 are A, B, C, D.
        struct Case
        {
            std::string name;
            std::array< Point2D, 4 > points;
            bool swapped;
        };
        const std::vector< Case > cases{
            { "thin convex quadrilateral",
                { p2( 0, 0 ), p2( 4, 0 ), p2( 2, 1 ), p2( 2, -1 ) }, true },
            { "square: equal minima",
                { p2( 0, 0 ), p2( 1, 1 ), p2( 0, 1 ), p2( 1, 0 ) }, false },
            { "reflex angle at A",
                { p2( 0, 0 ), p2( 4, 0 ), p2( -2, 0.5 ), p2( -1, -1 ) },
                false },
        };
        // Both cases use the same two triangles; only the points differ.
        const Triangles triangles{ { 0, 1, 2 }, { 1, 0, 3 } };
        for( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            Fixture fixture{ triangles_section(
                test.points, triangles, false ) };
            auto relaxer = fixture.relaxer();
            // initialize_data queues every polygon before process_polygons drains the queue; the
            // queue ends empty whether or not a swap happened.
            relaxer.initialize_data();
            relaxer.process_polygons();
            EXPECT_EQ( has_edge( fixture.mesh(), 2, 3 ), test.swapped );
            // Edge 0-1 remains exactly when no swap took place, so this mirrors the check on edge
            // 2-3.
            EXPECT_NE( has_edge( fixture.mesh(), 0, 1 ), test.swapped );
            EXPECT_TRUE( relaxer.polygon_queue().empty() );
            EXPECT_MODEL_PARTS_VALID( fixture.model );
        }
    }

    TEST( SurfaceRelaxerSwap, BorderEdgesAndValenceThreeVerticesAreKept )
    {
        {
            // A single triangle has no interior edge, so process_polygons has nothing to swap,
            // even with a triangle this flat.
            SCOPED_TRACE( "a lone triangle: its border edges are never tried" );
            const std::array< Point2D, 3 > points{ p2( 0, 0 ), p2( 9, 0 ),
                p2( 4, 0.1 ) };
            Fixture fixture{ triangles_section(
                points, Triangles{ { 0, 1, 2 } }, false ) };
            auto relaxer = fixture.relaxer();
            relaxer.initialize_data();
            EXPECT_NO_THROW( relaxer.process_polygons() );
            EXPECT_EQ( fixture.mesh().polygon_vertices( 0 ),
                PolygonVertices( { 0, 1, 2 } ) );
        }
        {
            // Vertex 3 inside the triangle (0, 1, 2), near its side 0-1:
            // swapping an edge at it would duplicate a triangle.
            SCOPED_TRACE( "valence 3" );
            // Vertex 3 has valence 3, and triangle (3, 0, 1) is nearly flat at height 0.2.
            const std::array< Point2D, 4 > points{ p2( 0, 0 ), p2( 4, 0 ),
                p2( 2, 3 ), p2( 2, 0.2 ) };
            const Triangles triangles{ { 3, 0, 1 }, { 3, 1, 2 }, { 3, 2, 0 } };
            Fixture fixture{ triangles_section( points, triangles, false ) };
            auto relaxer = fixture.relaxer();
            relaxer.initialize_data();
            relaxer.process_polygons();
            // All three edges at vertex 3 survive, even though the flat triangle alone would
            // invite a swap.
            for( index_t v = 0; v < 3; v++ )
            {
                EXPECT_TRUE( has_edge( fixture.mesh(), 3, v ) );
            }
            EXPECT_MODEL_PARTS_VALID( fixture.model );
        }
    }

    /// Records what reaches the last check of each swap, and refuses.
    class RecordingRelaxer final
        : public SurfaceRelaxer< Section, SectionGeometricModifier >
    {
    public:
        // Unlike Fixture::relaxer, this passes the metric by address.
        RecordingRelaxer( Fixture& fixture )
            : SurfaceRelaxer( fixture.model, fixture.modifier,
                fixture.surface(), &fixture.metric )
        {
        }
        // Always reports a successful parameterization, so every ring reaches the later checks.
        bool compute_parameterization( index_t, const Ring& ) override
        {
            return true;
        }
        // Reads positions straight from the mesh, so swap data carries the mesh points unchanged.
        const Point2D& point2d( index_t vertex ) const override
        {
            return mesh().point( vertex );
        }
        // Keeps a copy of every candidate and refuses it, so the mesh never changes and each check
        // is recorded.
        bool custom_swaping_check( const SwapingData& data ) const override
        {
            checked.push_back( data );
            return false;
        }

        // Mutable because custom_swaping_check is const.
        mutable std::vector< SwapingData > checked;
    };

    // initialize_data queues polygons 0 and 1, and add_polygon(0) queues 0 again. The older entry
    // for 0 is skipped, so polygon 1 is checked and then polygon 0, which gives two checks with
    // polygon 0's last.
    TEST( SurfaceRelaxerSwap,
        StaleEntriesAreSkippedAndTheCheckSeesTheQuadrilateral )
    {
        const std::array< Point2D, 4 > points{ p2( 0, 0 ), p2( 4, 0 ),
            p2( 2, 1 ), p2( 2, -1 ) };
        Fixture fixture{ triangles_section(
            points, Triangles{ { 0, 1, 2 }, { 1, 0, 3 } }, false ) };
        RecordingRelaxer relaxer{ fixture };
        relaxer.initialize_data();
        // Queued again: its first entry is stale.
        relaxer.add_polygon( 0 );
        relaxer.process_polygons();
        ASSERT_EQ( relaxer.checked.size(), 2 );
        const auto& data = relaxer.checked.back();
        // Slot 2 holds the shared edge, seen from polygon 0, whose neighbour across it is polygon
        // 1.
        EXPECT_EQ( data.polygon_edges[2].edge.polygon, 0 );
        const std::array< index_t, 3 > own{ data.polygon_edges[0].vertex,
            data.polygon_edges[1].vertex, data.polygon_edges[2].vertex };
        const std::array< index_t, 3 > across{ data.adjacent_edges[0].vertex,
            data.adjacent_edges[1].vertex, data.adjacent_edges[2].vertex };
        // Own vertices run C, B, A and the ones across run D, A, B. The new qualities are those of
        // the swapped triangles (C, A, D) and (D, B, C).
        EXPECT_EQ( own, ( std::array< index_t, 3 >{ 2, 1, 0 } ) );
        EXPECT_EQ( across, ( std::array< index_t, 3 >{ 3, 0, 1 } ) );
        EXPECT_EQ( data.polygon_edges[2].adjacent, 1u );
        EXPECT_EQ( data.adjacent_edges[0].point, points[3] );
        EXPECT_DOUBLE_EQ( data.new_qualities[0],
            relaxer.compute_quality( { points[2], points[0], points[3] } ) );
        EXPECT_DOUBLE_EQ( data.new_qualities[1],
            relaxer.compute_quality( { points[3], points[1], points[2] } ) );
        // The recording check refused the swap, so the original diagonal stays.
        EXPECT_TRUE( has_edge( fixture.mesh(), 0, 1 ) );
    }

    // Entries come in polygon order and all carry stamp 1.
    TEST( SurfaceRelaxerSetUp, QueuesEveryPolygonThenTheFreeVertices )
    {
        Fixture fixture{ make_square_section( SquarePattern::regular, 3 ) };
        const auto& mesh = fixture.mesh();
        auto relaxer = fixture.relaxer();
        relaxer.initialize_data();
        ASSERT_EQ( relaxer.polygon_queue().size(), mesh.nb_polygons() );
        for( index_t t = 0; t < mesh.nb_polygons(); t++ )
        {
            EXPECT_EQ( relaxer.polygon_queue()[t].element, t );
            EXPECT_EQ( relaxer.polygon_queue()[t].stamp, 1u );
        }
        // The 2 x 2 inner vertices of the 3 x 3 grid are the only free ones.
        ASSERT_EQ( relaxer.vertex_queue().size(), 4 );
        for( index_t v = 0; v < mesh.nb_vertices(); v++ )
        {
            const auto& point = mesh.point( v );
            const auto inner = point.value( 0 ) > 0. && point.value( 0 ) < 1.
                               && point.value( 1 ) > 0.
                               && point.value( 1 ) < 1.;
            EXPECT_EQ( relaxer.is_fixed( v ), !inner );
        }
    }

    // A metric of 1e-3 rules out length-based collapses, so only the valence rules act. Valence 3
    // leaves 1 triangle, valence 4 leaves 2, and the valence 5 fan is left with all 5.
    TEST( SurfaceRelaxerCollapse, ValenceRules )
    {
        struct Case
        {
            std::string name;
            std::vector< Point2D > points;
            Triangles triangles;
            index_t remaining_triangles;
        };
        const std::vector< Case > cases{
            { "valence 3 collapses",
                { p2( 0, 0 ), p2( 4, 0 ), p2( 2, 3 ), p2( 2, 1 ) },
                { { 3, 0, 1 }, { 3, 1, 2 }, { 3, 2, 0 } }, 1 },
            { "valence 4 collapses",
                { p2( 0, 0 ), p2( 1, 0 ), p2( 1, 1 ), p2( 0, 1 ),
                    p2( 0.5, 0.5 ) },
                { { 4, 0, 1 }, { 4, 1, 2 }, { 4, 2, 3 }, { 4, 3, 0 } }, 2 },
            { "valence 5 without a neighbour of valence 5 stays",
                { p2( 1, 0 ), p2( 0.309017, 0.951057 ),
                    p2( -0.809017, 0.587785 ), p2( -0.809017, -0.587785 ),
                    p2( 0.309017, -0.951057 ), p2( 0, 0 ) },
                { { 5, 0, 1 }, { 5, 1, 2 }, { 5, 2, 3 }, { 5, 3, 4 },
                    { 5, 4, 0 } },
                5 },
        };
        for( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            // A metric small enough to call no edge short.
            Fixture fixture{
                triangles_section( test.points, test.triangles, true ), 1e-3
            };
            {
                // The inner block ends the relaxer's life before the model is checked and cleaned.
                auto relaxer = fixture.relaxer();
                relaxer.relax();
            }
            EXPECT_EQ(
                active_polygons( fixture.mesh() ), test.remaining_triangles );
            EXPECT_MODEL_VALID( fixture.model );
            // The model is validated both before and after the modifier's clean.
            fixture.modifier.clean();
            EXPECT_MODEL_VALID( fixture.model );
        }
    }

    // The cases show an edge collapses only when shorter than 0.433 times the metric. With a
    // metric of 1 the threshold is 0.433 and the edge stays. With 1.001 the threshold is about
    // 0.4334, so the 0.433 edge collapses.
    TEST( SurfaceRelaxerCollapse, MetricStepCollapsesEdgesBelowTheThreshold )
    {
        // A centre (vertex 6) of valence 6 whose first ring neighbour is
        // 0.433 away, the others 0.6: with a metric of 1 that edge is
        // exactly at the threshold. No lines: every vertex is free.
        std::vector< Point2D > points{ p2( 0.433, 0 ) };
        for( index_t k = 1; k < 6; k++ )
        {
            const auto angle = std::numbers::pi / 3. * k;
            points.push_back(
                p2( 0.6 * std::cos( angle ), 0.6 * std::sin( angle ) ) );
        }
        points.push_back( p2( 0, 0 ) );
        Triangles triangles;
        for( index_t k = 0; k < 6; k++ )
        {
            triangles.push_back( { 6, k, ( k + 1 ) % 6 } );
        }
        struct Case
        {
            std::string name;
            double metric;
            bool fixed_target;
            bool collapsed;
        };
        const std::vector< Case > cases{
            { "exactly 0.433 times the target is kept", 1., false, false },
            { "shorter collapses", 1.001, false, true },
            { "onto a fixed target the survivor is fixed", 1.001, true, true },
        };
        for( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            Fixture fixture{ triangles_section( points, triangles, false ),
                test.metric };
            const auto& mesh = fixture.mesh();
            const index_t centre = 6;
            const index_t target = 0;
            ASSERT_EQ(
                mesh.edge_length(
                    mesh.polygon_edge_from_vertices( centre, target ).value() ),
                0.433 );
            auto relaxer = fixture.relaxer();
            relaxer.initialize_data();
            // Marks the collapse target fixed or free per case before the collapse is tried.
            relaxer.set_fixed( target, test.fixed_target );
            const auto around = mesh.polygons_around_vertex( centre );
            const Relaxer::Ring ring{ around.begin(), around.end() };
            const auto nb_vertices = mesh.nb_vertices();
            const auto queued = relaxer.vertex_queue().size();
            // metric_process reports whether it collapsed an edge of the centre's ring.
            EXPECT_EQ( relaxer.metric_process( ring, centre ), test.collapsed );
            if( !test.collapsed )
            {
                EXPECT_EQ( mesh.polygons_around_vertex( centre ).size(), 6 );
                continue;
            }
            // The survivor is the new vertex, at the target's point.
            const auto survivor = nb_vertices;
            // The collapse adds one vertex and empties the centre's ring rather than moving the
            // centre.
            ASSERT_EQ( mesh.nb_vertices(), nb_vertices + 1 );
            EXPECT_EQ( mesh.point( survivor ), points[target] );
            EXPECT_TRUE( mesh.polygons_around_vertex( centre ).empty() );
            // The old target vertex ends fixed in every collapsing case; only the survivor
            // inherits the target's flag.
            EXPECT_TRUE( relaxer.is_fixed( target ) );
            EXPECT_EQ( relaxer.is_fixed( survivor ), test.fixed_target );
            // Only the survivor itself is queued, and only when free.
            EXPECT_EQ( relaxer.vertex_queue().size(),
                queued + ( test.fixed_target ? 0 : 1 ) );
            // The triangles the collapse made go to the swap phase measured
            // as they now stand, not with the qualities of those they
            // replace, which would hide a gain a swap could make.
            const auto& polygons = relaxer.polygon_queue();
            for( const auto& corner : mesh.polygons_around_vertex( survivor ) )
            {
                SCOPED_TRACE( corner.polygon );
                // Each triangle around the survivor must have an entry in the polygon queue.
                EXPECT_NE( std::find_if( polygons.begin(), polygons.end(),
                               [&]( const auto& entry ) {
                                   return entry.element == corner.polygon;
                               } ),
                    polygons.end() );
                EXPECT_EQ( relaxer.quality( corner.polygon ),
                    relaxer.compute_quality(
                        mesh.triangle( corner.polygon ) ) );
            }
            EXPECT_MODEL_PARTS_VALID( fixture.model );
        }
    }

    TEST( SurfaceRelaxerCollapse, TheSurvivorIsSmoothedLater )
    {
        // The metric of 1e-3 keeps metric steps from collapsing anything, so only the explicit
        // local_collapse changes the mesh.
        Fixture fixture{ make_square_section( SquarePattern::regular, 4 ),
            1e-3 };
        const auto& mesh = fixture.mesh();
        index_t vertex = NO_ID;
        for( index_t v = 0; v < mesh.nb_vertices(); v++ )
        {
            // Exact comparison locates the grid vertex at (0.5, 0.5); if none matched, vertex
            // would stay NO_ID.
            if( mesh.point( v ) == p2( 0.5, 0.5 ) )
            {
                vertex = v;
            }
        }
        auto relaxer = fixture.relaxer();
        relaxer.initialize_data();
        const auto ring = mesh.polygons_around_vertex( vertex );
        // The target is the second vertex of the first edge in the ring.
        const auto target =
            mesh.polygon_edge_vertex( PolygonEdge{ ring[0] }, 1 );
        const auto survivor = mesh.nb_vertices();
        relaxer.local_collapse( PolygonEdge{ ring[0] }, target );
        // The collapsed vertex is marked fixed before process_vertices runs.
        relaxer.set_fixed( vertex, true );
        ASSERT_EQ( mesh.nb_vertices(), survivor + 1 );
        // The survivor starts free and is moved by process_vertices below.
        EXPECT_FALSE( relaxer.is_fixed( survivor ) );
        EXPECT_TRUE( relaxer.is_fixed( target ) );
        const auto collapsed_at = mesh.point( survivor );
        relaxer.process_vertices();
        EXPECT_NE( mesh.point( survivor ), collapsed_at );
        EXPECT_MODEL_VALID( fixture.model );
    }

    // Starting at distance ≈ 0.447 from the origin, each step halves the distance: 0.224, 0.112,
    // 0.056, 0.028, 0.014. The next move would be 0.007, under the 0.01 refusal limit, so the loop
    // breaks after five moves. That leaves the centre about 0.014 from the origin, within 2% of a
    // ring distance of about 1.
    TEST( SurfaceRelaxerSmoothing, DisplacedCentreOfAHexagonGoesBackStepByStep )
    {
        Fixture fixture{ hexagon( p2( 0.4, 0.2 ) ), 1e-3 };
        const auto& mesh = fixture.mesh();
        const index_t centre = 6;
        auto relaxer = fixture.relaxer();
        relaxer.initialize_data();
        ASSERT_FALSE( relaxer.is_fixed( centre ) );
        const auto worst_quality = [&] {
            double worst{ 1. };
            for( const auto& corner : mesh.polygons_around_vertex( centre ) )
            {
                worst = std::min( worst, relaxer.compute_quality( mesh.triangle(
                                             corner.polygon ) ) );
            }
            return worst;
        };
        index_t nb_moves{ 0 };
        for( index_t step = 0; step < 100; step++ )
        {
            const auto before = mesh.point( centre );
            const auto quality_before = worst_quality();
            const auto around = mesh.polygons_around_vertex( centre );
            relaxer.smooth_vertex( centre, { around.begin(), around.end() } );
            // A refused move leaves the point unchanged, which ends the loop.
            if( mesh.point( centre ) == before )
            {
                break;
            }
            nb_moves++;
            // The optimal point of a regular hexagon is its centre.
            EXPECT_NEAR(
                point_point_distance( mesh.point( centre ), p2( 0, 0 ) ),
                point_point_distance( before, p2( 0, 0 ) ) / 2, 1e-12 );
            // Each accepted move must strictly raise the worst triangle quality around the centre.
            EXPECT_GT( worst_quality(), quality_before );
            EXPECT_MODEL_VALID( fixture.model );
        }
        EXPECT_GE( nb_moves, 4 );
        double mean_distance{ 0. };
        for( index_t k = 0; k < 6; k++ )
        {
            mean_distance +=
                point_point_distance( mesh.point( k ), mesh.point( centre ) )
                / 6;
        }
        EXPECT_LT( point_point_distance( mesh.point( centre ), p2( 0, 0 ) ),
            0.02 * mean_distance );
    }

    // The 0.015 offset asks for a move of 0.0075, which is refused. The 0.03 offset asks for
    // 0.015, which is accepted.
    TEST( SurfaceRelaxerSmoothing, SmallAndUselessMovesAreRefused )
    {
        struct Case
        {
            std::string name;
            Point2D centre;
            bool moves;
        };
        // Ring distances are close to 1: a target half the offset away must
        // be at least 0.01 from the centre.
        const std::vector< Case > cases{
            { "equilateral ring", p2( 0, 0 ), false },
            { "move of 0.75 % of the ring", p2( 0.015, 0 ), false },
            { "move of 1.5 % of the ring", p2( 0.03, 0 ), true },
        };
        for( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            Fixture fixture{ hexagon( test.centre ), 1e-3 };
            auto relaxer = fixture.relaxer();
            relaxer.initialize_data();
            const auto around = fixture.mesh().polygons_around_vertex( 6 );
            relaxer.smooth_vertex( 6, { around.begin(), around.end() } );
            EXPECT_EQ( fixture.mesh().point( 6 ) != test.centre, test.moves );
            // A refused move queues nothing more.
            EXPECT_EQ( relaxer.vertex_queue().size(), test.moves ? 8 : 1 );
        }
    }

    // Each ring edge joins neighbouring unit-circle points and so has length 1. Its equilateral
    // apex on the inner side is the origin, so every apex coincides there and the centre vertex's
    // position has no effect.
    TEST( SurfaceRelaxerConvention, ApicesFallOnTheVertexSide )
    {
        // Counter-clockwise triangles: the apices of a regular ring meet at
        // its centre, wherever the centre vertex stands.
        Fixture fixture{ hexagon( p2( 0.3, -0.2 ) ), 1e-3 };
        auto relaxer = fixture.relaxer();
        relaxer.initialize_data();
        const auto around = fixture.mesh().polygons_around_vertex( 6 );
        const auto optimal =
            relaxer.optimal_point( { around.begin(), around.end() } );
        EXPECT_NEAR( optimal.value( 0 ), 0., 1e-12 );
        EXPECT_NEAR( optimal.value( 1 ), 0., 1e-12 );
    }
} // namespace
