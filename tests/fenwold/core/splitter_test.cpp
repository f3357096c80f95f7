/*
 * Tests the Splitter and its TriangleToSplit record. The record tests pin down which edge of a
 * triangle is picked, with its length and midpoint. The other tests cover when the splitter cuts
 * an edge (only if it is strictly longer than twice the metric), what an empty surface list does,
 * and the exceptions for metric values that are not positive, not finite or not above the floor,
 * and for edges that halving cannot shorten. Each test builds a section, runs split() inside a
 * scope, then checks polygon counts, progress reports or the failure text.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/mesh/triangulated_surface_builder.hpp>
#include <lumbra/model/section_builder.hpp>

#include <fenwold/core/splitter.hpp>
#include <fenwold/metric/constant_metric.hpp>

#include "core_test_helpers.hpp"
#include <support/fixtures.hpp>
#include <support/model_validator.hpp>

namespace
{
    using namespace morvel;
    using SectionSplitter =
        detail::Splitter< Section, SectionGeometricModifier >;
    using BRepSplitter = detail::Splitter< BRep, BRepGeometricModifier >;

    // Builds a mesh outside any model, so a TriangleToSplit record can be made directly from it.
    template < index_t dimension >
    std::unique_ptr< TriangulatedSurface< dimension > > one_triangle(
        const std::array< Point< dimension >, 3 >& points )
    {
        auto mesh = TriangulatedSurface< dimension >::create();
        auto builder = TriangulatedSurfaceBuilder< dimension >::create( *mesh );
        for( const auto& point : points )
        {
            builder->create_point( point );
        }
        builder->create_triangle( { 0, 1, 2 } );
        return mesh;
    }

    /// A section holding one surface of one triangle and nothing else.
    Section one_triangle_section( const std::array< Point2D, 3 >& points )
    {
        Section section;
        SectionBuilder builder{ section };
        const auto id = builder.add_surface();
        auto mesh = builder.surface_mesh_builder( id );
        for( const auto& point : points )
        {
            mesh->create_point( point );
        }
        // With a single triangle, all three edges lie on the border of the surface.
        const std::array< index_t, 3 > triangle{ 0, 1, 2 };
        mesh->create_polygon( triangle );
        mesh->compute_polygon_adjacencies();
        return section;
    }

    index_t nb_polygons( const Section& section )
    {
        index_t count{ 0 };
        for( const auto& surface : section.surfaces() )
        {
            count += surface.mesh().nb_polygons();
        }
        return count;
    }

    // An edge index e joins vertex e to vertex e+1 mod 3. In the last case, for example, edge 2
    // runs from (2,0,0) to (0,0,0), with length 2 and midpoint (1,0,0).
    TEST( TriangleToSplit, longest_edge_lowest_index_first )
    {
        // With side = sqrt(8.75), edges 0 and 1 both have length sqrt(0.25 + 8.75) = 3 and edge 2
        // has length 1, so the tie goes to the lower index, 0.
        const auto side = std::sqrt( 8.75 );
        struct Case
        {
            std::string name;
            std::array< Point3D, 3 > points;
            local_index_t edge;
            double length;
            Point3D midpoint;
        };
        const std::vector< Case > cases{
            // 0-1 and 1-2 are computed from the same squares.
            { "lengths 3, 3, 1",
                { Point3D{ { 0, 0, 0 } }, Point3D{ { 0.5, side, 0 } },
                    Point3D{ { 1, 0, 0 } } },
                0, std::sqrt( 0.25 + side * side ),
                Point3D{ { 0.25, side / 2, 0 } } },
            { "three equal edges",
                { Point3D{ { 1, 0, 0 } }, Point3D{ { 0, 1, 0 } },
                    Point3D{ { 0, 0, 1 } } },
                0, std::sqrt( 2. ), Point3D{ { 0.5, 0.5, 0 } } },
            { "last edge longest",
                { Point3D{ { 0, 0, 0 } }, Point3D{ { 1, 1, 0 } },
                    Point3D{ { 2, 0, 0 } } },
                2, 2, Point3D{ { 1, 0, 0 } } },
            { "middle edge longest",
                { Point3D{ { 0, 0, 0 } }, Point3D{ { 1, 0, 0 } },
                    Point3D{ { 0, 2, 4 } } },
                1, std::sqrt( 21. ), Point3D{ { 0.5, 1, 2 } } },
            { "coincident vertices",
                { Point3D{ { 1, 2, 3 } }, Point3D{ { 1, 2, 3 } },
                    Point3D{ { 1, 2, 3 } } },
                NO_LID, 0, Point3D{} },
        };
        // Any uuid serves here; the record only stores it.
        const uuid surface;
        for( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            const auto mesh = one_triangle< 3 >( test.points );
            const BRepSplitter::TriangleToSplit record{ surface, *mesh, 0 };
            EXPECT_EQ( record.surface, surface );
            EXPECT_EQ( record.edge, test.edge );
            // A triangle with no edge of positive length yields a record that names no edge and no
            // triangle.
            EXPECT_EQ( record.triangle, test.edge == NO_LID ? NO_ID : 0 );
            // Exact equality holds because the expected values are computed from the same squared
            // components as the record's.
            EXPECT_EQ( record.length, test.length );
            EXPECT_EQ( record.midpoint, test.midpoint );
        }
        // Legs 4 and 3 put the hypotenuse on edge 1, from (4,0) to (0,3): length 5, midpoint
        // (2,1.5).
        const auto flat = one_triangle< 2 >(
            { Point2D{ { 0, 0 } }, Point2D{ { 4, 0 } }, Point2D{ { 0, 3 } } } );
        const SectionSplitter::TriangleToSplit record{ surface, *flat, 0 };
        EXPECT_EQ( record.edge, 1 );
        EXPECT_EQ( record.length, 5 );
        EXPECT_EQ( record.midpoint, ( Point2D{ { 2, 1.5 } } ) );
    }

    // The unit square in two triangles: legs 1, diagonals sqrt(2).
    TEST( Splitter, splits_only_edges_strictly_longer_than_twice_the_metric )
    {
        // The diagonal sqrt(2) equals exactly twice this limit, so a metric of limit does not
        // split, while the next smaller double makes the diagonal strictly longer and splits it.
        const auto limit = std::sqrt( 2. ) / 2;
        struct Case
        {
            double metric;
            bool splits;
        };
        for( const auto& test : std::vector< Case >{ { 10, false },
                 { limit, false }, { std::nextafter( limit, 0. ), true } } )
        {
            SCOPED_TRACE( test.metric );
            auto section =
                test::make_square_section( test::SquarePattern::regular, 1 );
            const ConstantMetric2D metric{ test.metric };
            test::ProgressRecorder progress;
            {
                // The splitter is destroyed before the report is read, so the stage is closed by
                // the time it is checked.
                SectionSplitter splitter{ section, metric };
                splitter.split();
            }
            EXPECT_EQ( nb_polygons( section ) > 2, test.splits );
            const auto report = progress.report( "Model split" );
            EXPECT_TRUE( report.ended );
            EXPECT_EQ( report.current, report.nb_steps );
            // When no edge is too long the stage announces no steps at all.
            EXPECT_EQ( report.nb_steps > 0, test.splits );
            EXPECT_MODEL_VALID( section );
        }
    }

    TEST( Splitter, empty_surface_list_splits_nothing )
    {
        auto section =
            test::make_square_section( test::SquarePattern::regular, 2 );
        const ConstantMetric2D metric{ 0.01 };
        test::ProgressRecorder progress;
        {
            // An explicit empty list selects no surface, unlike the two-argument form, which
            // splits every surface.
            SectionSplitter splitter{ section, metric, {} };
            splitter.split();
        }
        // The regular pattern at 2 gives 8 triangles, and they stay unsplit even under a metric of
        // 0.01.
        EXPECT_EQ( nb_polygons( section ), 8 );
        EXPECT_EQ( progress.report( "Model split" ).nb_steps, 0 );
    }

    // Splitting ends only for a positive finite metric: anything else stops
    // it with an exception, whether met in the scan or after splits.
    TEST( Splitter, metric_must_be_positive_and_finite )
    {
        struct Case
        {
            std::string name;
            std::function< double( const Point2D& ) > metric;
            std::string value_text;
        };
        const std::vector< Case > cases{
            { "zero", []( const Point2D& ) { return 0.; }, "0" },
            { "negative", []( const Point2D& ) { return -0.5; }, "-0.5" },
            { "nan",
                []( const Point2D& ) {
                    return std::numeric_limits< double >::quiet_NaN();
                },
                "nan" },
            { "infinite",
                []( const Point2D& ) {
                    return std::numeric_limits< double >::infinity();
                },
                "inf" },
            // Fine at the first midpoint (0.5, 0.5), zero at the midpoints
            // of the triangles the first split makes.
            { "zero after splits",
                []( const Point2D& point ) {
                    return point.value( 0 ) == 0.5 && point.value( 1 ) == 0.5
                               ? 0.1
                               : 0.;
                },
                "0" },
        };
        for( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            auto section =
                test::make_square_section( test::SquarePattern::regular, 1 );
            const test::FunctionMetric< 2 > metric{ test.metric };
            const auto failure = test::failure_of( [&] {
                SectionSplitter splitter{ section, metric };
                splitter.split();
            } );
            // rfind from position 0 only matches at the start, so this checks the message prefix;
            // the rest holds the location.
            EXPECT_EQ( failure.rfind( "lumbra: [Splitter] The metric must be "
                                      "a positive finite number, got "
                                          + test.value_text + " at ",
                           0 ),
                0u )
                << failure;
        }
    }

    // A positive metric up to the floor asks more splits than any model
    // holds (a unit square, 1e18 triangles of 1e-9): refused with the
    // message of the line stages, before any split when the scan meets it.
    TEST( Splitter, metric_must_be_larger_than_the_floor )
    {
        struct Case
        {
            std::string name;
            std::function< double( const Point2D& ) > metric;
            std::string value_text;
            bool untouched;
        };
        const std::vector< Case > cases{
            { "1e-9", []( const Point2D& ) { return 1e-9; }, "1e-09", true },
            { "1e-300", []( const Point2D& ) { return 1e-300; }, "1e-300",
                true },
            { "the floor itself",
                []( const Point2D& ) { return METRIC_EPSILON; }, "1e-06",
                true },
            // Fine at the first midpoint (0.5, 0.5), under the floor at the
            // midpoints of the triangles the first split makes.
            { "under the floor after splits",
                []( const Point2D& point ) {
                    return point.value( 0 ) == 0.5 && point.value( 1 ) == 0.5
                               ? 0.1
                               : 1e-9;
                },
                "1e-09", false },
        };
        for( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            auto section =
                test::make_square_section( test::SquarePattern::regular, 1 );
            const auto surface = section.surfaces()[0].id().string();
            const test::FunctionMetric< 2 > metric{ test.metric };
            const auto failure = test::failure_of( [&] {
                SectionSplitter splitter{ section, metric };
                splitter.split();
            } );
            const std::string start = "lumbra: [Splitter] Metric value "
                                      + test.value_text + " at point (";
            const std::string end = ") on Surface " + surface
                                    + " is not a finite number larger "
                                      "than 1e-06";
            EXPECT_EQ( failure.rfind( start, 0 ), 0u ) << failure;
            // Stops the test first, so the substr below is never called with a start past the end
            // of the message.
            ASSERT_GE( failure.size(), end.size() ) << failure;
            EXPECT_EQ( failure.substr( failure.size() - end.size() ), end )
                << failure;
            if( test.untouched )
            {
                // The scan meets the diagonal's midpoint (0.5, 0.5) first and fails there, leaving
                // the two original triangles in place.
                EXPECT_EQ( failure, start + "0.5 0.5" + end );
                EXPECT_EQ( nb_polygons( section ), 2u );
            }
        }
    }

    // Edges that halving cannot shorten would be split forever. Far from the
    // origin, neighbouring doubles are further apart than twice the metric.
    TEST( Splitter, unsplittable_geometry_fails )
    {
        // Doubles near 2^56 are 16 apart. Twice the metric is 2, so each leg of 16 is too long,
        // yet its midpoint rounds back onto an endpoint.
        const auto far = std::ldexp( 1., 56 );
        const auto next = std::nextafter( far, 2 * far );
        // From (huge, 0) to (-huge, 1) the x difference overflows to infinity.
        const auto huge = std::numeric_limits< double >::max();
        struct Case
        {
            std::string name;
            std::array< Point2D, 3 > points;
            std::string message_part;
        };
        const std::vector< Case > cases{
            { "edge between neighbouring doubles",
                { Point2D{ { far, far } }, Point2D{ { next, far } },
                    Point2D{ { far, next } } },
                "cannot be halved" },
            { "infinite edge",
                { Point2D{ { 0, 0 } }, Point2D{ { huge, 0 } },
                    Point2D{ { -huge, 1 } } },
                "has a length of inf" },
        };
        const ConstantMetric2D metric{ 1 };
        for( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            auto section = one_triangle_section( test.points );
            const auto failure = test::failure_of( [&] {
                SectionSplitter splitter{ section, metric };
                splitter.split();
            } );
            EXPECT_EQ( failure.rfind( "lumbra: [Splitter] Edge ", 0 ), 0u )
                << failure;
            EXPECT_NE( failure.find( test.message_part ), std::string::npos )
                << failure;
        }
    }

    // Splits of the line shared by the two surfaces reach the surface left
    // out of the list, whose new triangles are refined as well.
    TEST( Splitter, refines_new_triangles_of_unlisted_surfaces )
    {
        auto section = test::make_split_square_section( 1 );
        const auto upper_id = section.surfaces()[1].id();
        const auto& upper = dynamic_cast< const TriangulatedSurface2D& >(
            section.surface( upper_id ).mesh() );
        // New polygons get the attribute's default of 0, while triangles that survive unsplit keep
        // the 1 set below.
        const auto original =
            upper.polygon_attribute_manager()
                .find_or_create_attribute< VariableAttribute, index_t >(
                    "original", 0 );
        for( index_t p = 0; p < upper.nb_polygons(); p++ )
        {
            original->set_value( p, 1 );
        }
        const auto nb_original = upper.nb_polygons();
        const auto metric = test::linear_metric< 2 >( 0.02, 0.05 );
        // Only the lower surface is listed; the upper one is reached only through splits of the
        // line it shares with the lower.
        const std::vector< uuid > lower{ section.surfaces()[0].id() };
        {
            SectionSplitter splitter{ section, metric, lower };
            splitter.split();
        }
        index_t nb_new{ 0 };
        for( index_t p = 0; p < upper.nb_polygons(); p++ )
        {
            if( original->value( p ) == 1 )
            {
                continue;
            }
            nb_new++;
            // Each triangle created in the unlisted surface must also end up short enough.
            EXPECT_EQ( test::too_long( upper, p, metric ), "" );
        }
        EXPECT_GT( nb_new, 0u );
        // Fewer marked triangles remain than were marked, so some original triangles of the upper
        // surface were replaced by splits.
        EXPECT_LT( upper.nb_polygons() - nb_new, nb_original );
        EXPECT_MODEL_VALID( section );
    }
} // namespace
