/*
 * Checks how BRep and Section metric constraints validate their input and choose what
 * `build_metric` returns. One size, with or without a default, gives a constant metric; a default
 * plus a size, or several sizes, give a grid metric whose values stay between the smallest and
 * largest size. The tests also check that a failed build leaves the stored default and gradation
 * unchanged. They check the progress reports of a grid build, the cell-size floor and memory bound
 * of `detail::grid_layout`, and the refusal of models whose bounding box is empty or not finite.
 * `SmallBRep` is the shared fixture, `set_size` picks the setter by kind, and `message_of` turns a
 * thrown `std::exception` into its text so tests can compare exact messages.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "constraints_test_models.hpp"

#include <fenwold/metric/brep_grid_metric.hpp>
#include <fenwold/metric/brep_metric_constraints.hpp>
#include <fenwold/metric/constant_metric.hpp>
#include <fenwold/metric/grid_metric.hpp>
#include <fenwold/metric/internal/grid_layout.hpp>
#include <fenwold/metric/section_metric_constraints.hpp>
#include <lumbra/basic/lumbra_exception.hpp>

namespace morvel
{
    namespace
    {
        // Invalid setter inputs; the expected messages print them as "nan", "inf" and "-inf".
        const double NaN = std::numeric_limits< double >::quiet_NaN();
        const double INF = std::numeric_limits< double >::infinity();

        /// A block [0, 4]^3 with six boundary surfaces, two corners, two
        /// lines and two one-triangle surfaces inside it.
        struct SmallBRep
        {
            // Fills a single block over [0, 4]^3 and then adds the corners, lines and triangles
            // through the same builder, so they all belong to the BRep that `brep()` returns.
            // `Size::index` selects an entry by its position in the vectors below.
            SmallBRep()
            {
                metric_test::add_voxel_block(
                    model, metric_test::cube_block( 0, 4, 1 ) );
                auto& builder = model.builder;
                corners = {
                    metric_test::add_corner( builder, Point3D{ { 0, 0, 0 } } ),
                    metric_test::add_corner( builder, Point3D{ { 4, 4, 4 } } )
                };
                lines = { metric_test::add_line( builder,
                              Point3D{ { 0, 0, 0 } }, Point3D{ { 4, 0, 0 } } ),
                    metric_test::add_line( builder, Point3D{ { 0, 4, 0 } },
                        Point3D{ { 4, 4, 0 } } ) };
                surfaces = { metric_test::add_triangle(
                                 builder, { Point3D{ { 0, 0, 4 } },
                                              Point3D{ { 4, 0, 4 } },
                                              Point3D{ { 0, 4, 4 } } } ),
                    metric_test::add_triangle( builder,
                        { Point3D{ { 4, 4, 2 } }, Point3D{ { 0, 4, 2 } },
                            Point3D{ { 4, 0, 2 } } } ) };
            }

            // Returned by reference: constraints built on it must not outlive this fixture.
            [[nodiscard]] const BRep& brep() const
            {
                return model.brep;
            }

            metric_test::BlockModel model;
            // Index 0 is the corner at the origin and index 1 the corner at (4, 4, 4); tests query
            // those points by these indices.
            std::vector< uuid > corners;
            // Index 0 runs along the y = 0 edge and index 1 along y = 4, both at z = 0.
            std::vector< uuid > lines;
            // Index 0 lies on the top face z = 4; index 1 crosses the block's interior at z = 2.
            std::vector< uuid > surfaces;
        };

        // Chooses which of the four setters `set_size` calls.
        enum struct Kind
        {
            corner,
            line,
            surface,
            block
        };

        // One size constraint: `index` is a position in the matching `SmallBRep` vector and is
        // ignored for blocks, since the fixture has one block.
        struct Size
        {
            Kind kind;
            index_t index;
            double size;
        };

        // Each branch returns the result of a void setter. `s.index` must be within the vector for
        // its kind, because the vectors are indexed without a check.
        void set_size( BRepMetricConstraints& constraints, const SmallBRep& m,
            const Size& s )
        {
            const auto& brep = m.brep();
            switch( s.kind )
            {
            case Kind::corner:
                return constraints.set_corner_metric(
                    brep.corner( m.corners[s.index] ), s.size );
            case Kind::line:
                return constraints.set_line_metric(
                    brep.line( m.lines[s.index] ), s.size );
            case Kind::surface:
                return constraints.set_surface_metric(
                    brep.surface( m.surfaces[s.index] ), s.size );
            // The fixture has one block, so `s.index` is not read here.
            case Kind::block:
                return constraints.set_block_metric(
                    m.model.block3d(), s.size );
            }
        }

        // Steps by 0.5, which is exact in binary, so 4 is reached: 9 values per axis give 9 × 9 ×
        // 9 = 729 points, including all eight box corners.
        std::vector< Point3D > sample_points()
        {
            std::vector< Point3D > points;
            for( double x = 0; x <= 4; x += 0.5 )
            {
                for( double y = 0; y <= 4; y += 0.5 )
                {
                    for( double z = 0; z <= 4; z += 0.5 )
                    {
                        points.push_back( Point3D{ { x, y, z } } );
                    }
                }
            }
            return points;
        }

        // Only `std::exception` and its subclasses are caught; any other thrown type leaves this
        // function uncaught. The text "no error" means the call returned normally.
        std::string message_of( const std::function< void() >& call )
        {
            try
            {
                call();
            }
            catch( const std::exception& error )
            {
                return error.what();
            }
            return "no error";
        }

        // One table covers every branch of `build_metric`: no size fails, a single size (or only a
        // default) gives a constant, and any two sizes give a grid.
        TEST( MetricConstraints, BuildMetricDecisionTable )
        {
            enum struct Expected
            {
                fails,
                constant,
                grid
            };
            struct Case
            {
                std::string name;
                double default_metric;
                std::vector< Size > sizes;
                Expected expected;
                double value; // constant, or the default cell value
            };
            // A default of 0 means "not set", because the setter itself rejects 0. For grid cases,
            // `value` is the largest size in the case. For example, "two surfaces" sets 0.3 and
            // 0.8, so every sampled value must lie in [0.3, 0.8].
            const std::vector< Case > cases{
                { "nothing", 0., {}, Expected::fails, 0. },
                { "default only", 2., {}, Expected::constant, 2. },
                { "one corner", 0., { { Kind::corner, 0, 0.3 } },
                    Expected::constant, 0.3 },
                { "one line", 0., { { Kind::line, 1, 0.4 } },
                    Expected::constant, 0.4 },
                { "one surface", 0., { { Kind::surface, 0, 0.5 } },
                    Expected::constant, 0.5 },
                { "one block", 0., { { Kind::block, 0, 0.6 } },
                    Expected::constant, 0.6 },
                { "one line and a default", 2., { { Kind::line, 0, 0.3 } },
                    Expected::grid, 2. },
                { "two surfaces", 0.,
                    { { Kind::surface, 0, 0.3 }, { Kind::surface, 1, 0.8 } },
                    Expected::grid, 0.8 },
                { "a block and a corner", 0.,
                    { { Kind::block, 0, 0.5 }, { Kind::corner, 1, 0.7 } },
                    Expected::grid, 0.7 },
            };
            for( const auto& test_case : cases )
            {
                // Failures inside the loop report the case name.
                SCOPED_TRACE( test_case.name );
                SmallBRep model;
                BRepMetricConstraints constraints{ model.brep() };
                // Skipping the setter here is the only way to leave the default unset, since
                // `set_default_metric( 0. )` throws.
                if( test_case.default_metric != 0. )
                {
                    constraints.set_default_metric( test_case.default_metric );
                }
                // Starts at `value` and drops to each size: for "a block and a corner", min(0.7,
                // 0.5, 0.7) = 0.5.
                double smallest = test_case.value;
                for( const auto& size : test_case.sizes )
                {
                    set_size( constraints, model, size );
                    smallest = std::min( smallest, size.size );
                }
                // Only the "nothing" case reaches this branch: it has neither a default nor a
                // size.
                if( test_case.expected == Expected::fails )
                {
                    EXPECT_EQ( message_of( [&] {
                        static_cast< void >( constraints.build_metric() );
                    } ),
                        "[MetricConstraints] Define at least the default "
                        "metric" );
                    continue;
                }
                // A reference to a metric that the constraints object keeps; the concrete type is
                // found with `dynamic_cast` below.
                const auto& metric = constraints.build_metric();
                if( test_case.expected == Expected::constant )
                {
                    const auto* constant =
                        dynamic_cast< const ConstantMetric3D* >( &metric );
                    ASSERT_NE( constant, nullptr );
                    EXPECT_EQ( constant->constant_metric(), test_case.value );
                    continue;
                }
                ASSERT_NE(
                    dynamic_cast< const BRepGridMetric* >( &metric ), nullptr );
                // The grid may blend sizes through gradation, but no sample may leave the
                // [smallest, value] range.
                for( const auto& point : sample_points() )
                {
                    const auto value = metric.metric( point );
                    EXPECT_LE( value, test_case.value ) << point.string();
                    EXPECT_GE( value, smallest ) << point.string();
                }
                for( const auto& size : test_case.sizes )
                {
                    // Only grid cases get here. The only corner in a grid case is index 1 at (4,
                    // 4, 4), which is the point checked.
                    if( size.kind == Kind::corner )
                    {
                        EXPECT_LE( metric.metric( Point3D{ { 4, 4, 4 } } ),
                            size.size );
                    }
                    // (2.1, 2.1, 2.9) lies inside the block, away from the sized corner at (4, 4,
                    // 4), so the block size must hold exactly there.
                    if( size.kind == Kind::block )
                    {
                        EXPECT_EQ(
                            metric.metric( Point3D{ { 2.1, 2.1, 2.9 } } ),
                            size.size );
                    }
                }
            }
        }

        // The 2D counterpart: a fresh object reports default 0 and gradation 1.2. One corner size
        // gives `ConstantMetric2D`; a second corner makes the same object build a `GridMetric2D`
        // on the next `build_metric`.
        TEST( MetricConstraints, SectionBuildsTwoDimensionalMetrics )
        {
            Section section;
            SectionBuilder builder{ section };
            const auto corner0 =
                metric_test::add_corner( builder, Point2D{ { 0, 0 } } );
            const auto corner1 =
                metric_test::add_corner( builder, Point2D{ { 3, 2 } } );
            SectionMetricConstraints constraints{ section };
            // Unlike the component getters, the default is read back as a plain number, with 0
            // meaning unset.
            EXPECT_EQ( constraints.default_metric(), 0. );
            EXPECT_EQ( constraints.gradation(), 1.2 );
            constraints.set_corner_metric( section.corner( corner0 ), 0.25 );
            const auto* constant = dynamic_cast< const ConstantMetric2D* >(
                &constraints.build_metric() );
            ASSERT_NE( constant, nullptr );
            EXPECT_EQ( constant->constant_metric(), 0.25 );

            constraints.set_corner_metric( section.corner( corner1 ), 0.5 );
            const auto& metric = constraints.build_metric();
            ASSERT_NE(
                dynamic_cast< const GridMetric2D* >( &metric ), nullptr );
            EXPECT_EQ( metric.metric( Point2D{ { 0, 0 } } ), 0.25 );
            EXPECT_EQ( metric.metric( Point2D{ { 3, 2 } } ), 0.5 );
            // (30, 20) lies far outside the section's box [0, 3] × [0, 2], yet the query returns a
            // value: the size of the nearer corner, at (3, 2).
            EXPECT_EQ( metric.metric( Point2D{ { 30, 20 } } ), 0.5 );
        }

        // Each size setter and the gradation setter is fed boundary values. A rejected value must
        // throw with the exact message and leave the getter's result as it was; an accepted one
        // must be stored as given.
        TEST( MetricConstraints, SetterMessages )
        {
            SmallBRep model;
            const auto& brep = model.brep();
            const std::string epsilon =
                "[MetricConstraints] Metric should be larger than epsilon, "
                "provided ";
            const std::string gradation = "[MetricConstraints] Gradation "
                                          "should be larger than 1, provided ";
            // Adapts each setter and getter to a common signature; the getters return
            // `std::optional` so the default, the gradation and the component sizes compare the
            // same way.
            struct Setter
            {
                std::string name;
                std::function< void( BRepMetricConstraints&, double ) > set;
                std::function< std::optional< double >(
                    const BRepMetricConstraints& ) >
                    get;
            };
            // The component getters all read entry 0 of their kind; the block entry uses the
            // single block.
            const std::vector< Setter > size_setters{
                { "default",
                    []( auto& c, double v ) { c.set_default_metric( v ); },
                    []( const auto& c ) -> std::optional< double > {
                        return c.default_metric();
                    } },
                { "corner",
                    [&]( auto& c, double v ) {
                        c.set_corner_metric(
                            brep.corner( model.corners[0] ), v );
                    },
                    [&]( const auto& c ) {
                        return c.corner_metric(
                            brep.corner( model.corners[0] ) );
                    } },
                { "line",
                    [&]( auto& c, double v ) {
                        c.set_line_metric( brep.line( model.lines[0] ), v );
                    },
                    [&]( const auto& c ) {
                        return c.line_metric( brep.line( model.lines[0] ) );
                    } },
                { "surface",
                    [&]( auto& c, double v ) {
                        c.set_surface_metric(
                            brep.surface( model.surfaces[0] ), v );
                    },
                    [&]( const auto& c ) {
                        return c.surface_metric(
                            brep.surface( model.surfaces[0] ) );
                    } },
                { "block",
                    [&]( auto& c, double v ) {
                        c.set_block_metric( model.model.block3d(), v );
                    },
                    [&]( const auto& c ) {
                        return c.block_metric( model.model.block3d() );
                    } },
            };
            const Setter gradation_setter{ "gradation",
                []( auto& c, double v ) { c.set_gradation( v ); },
                []( const auto& c ) -> std::optional< double > {
                    return c.gradation();
                } };
            // An empty `message` means the value must be accepted.
            struct Case
            {
                double value;
                std::string message; // empty: accepted
            };
            // Shows the bound is strict: 1e-6 is rejected and 1.1e-6 accepted. NaN and -inf fall
            // under the epsilon message, while +inf gets its own "finite" message.
            const std::vector< Case > size_cases{ { 1e-6, epsilon + "1e-06" },
                { 0., epsilon + "0" }, { -0.5, epsilon + "-0.5" },
                { NaN, epsilon + "nan" }, { -INF, epsilon + "-inf" },
                { INF, "[MetricConstraints] Metric should be finite, provided "
                       "inf" },
                { 1.1e-6, "" }, { 123456789., "" } };
            // Gradation must be strictly above 1 (1 is rejected, 1.0000001 accepted) and finite.
            const std::vector< Case > gradation_cases{ { 1., gradation + "1" },
                { 0.5, gradation + "0.5" }, { NaN, gradation + "nan" },
                { INF,
                    "[MetricConstraints] Gradation should be finite, provided "
                    "inf" },
                { 1.0000001, "" }, { 3., "" } };
            // A fresh constraints object for each case keeps an accepted value from one case from
            // becoming the `before` value of the next.
            const auto run = [&]( const Setter& setter,
                                 const std::vector< Case >& cases ) {
                for( const auto& test_case : cases )
                {
                    SCOPED_TRACE( setter.name + " " + test_case.message );
                    BRepMetricConstraints constraints{ brep };
                    // Read before the call, so a rejected call can be shown to leave the stored
                    // value as it was.
                    const auto before = setter.get( constraints );
                    const auto message = message_of(
                        [&] { setter.set( constraints, test_case.value ); } );
                    if( test_case.message.empty() )
                    {
                        EXPECT_EQ( message, "no error" );
                        // Compares an `std::optional< double >` with a plain double, which is true
                        // only when a value is present and equal.
                        EXPECT_EQ( setter.get( constraints ), test_case.value );
                    }
                    else
                    {
                        EXPECT_EQ( message, test_case.message );
                        EXPECT_EQ( setter.get( constraints ), before );
                    }
                }
            };
            for( const auto& setter : size_setters )
            {
                run( setter, size_cases );
            }
            run( gradation_setter, gradation_cases );
        }

        // A second set on the same corner replaces the first. A corner never set, and a line never
        // set, both read back as `std::nullopt`.
        TEST( MetricConstraints, ComponentSizesOverwriteAndLookUp )
        {
            SmallBRep model;
            const auto& brep = model.brep();
            BRepMetricConstraints constraints{ brep };
            const auto& corner = brep.corner( model.corners[0] );
            constraints.set_corner_metric( corner, 0.5 );
            constraints.set_corner_metric( corner, 0.2 );
            EXPECT_EQ( constraints.corner_metric( corner ), 0.2 );
            EXPECT_EQ(
                constraints.corner_metric( brep.corner( model.corners[1] ) ),
                std::nullopt );
            // Maps are kept per kind.
            EXPECT_EQ( constraints.line_metric( brep.line( model.lines[0] ) ),
                std::nullopt );
        }

        // A built metric keeps its values after later setter calls; only the next `build_metric`
        // produces a new object.
        TEST( MetricConstraints, BuiltMetricStaysAsBuiltUntilTheNextBuild )
        {
            SmallBRep model;
            BRepMetricConstraints constraints{ model.brep() };
            constraints.set_default_metric( 2. );
            const auto& first = constraints.build_metric();
            // Changes both gradation and default after the first build; the read on the next line
            // must still see 2.
            constraints.set_gradation( 1.5 );
            constraints.set_default_metric( 3. );
            EXPECT_EQ( first.metric( Point3D{} ), 2. );
            // Past this point `first` is only compared by address, not read.
            const auto& second = constraints.build_metric();
            // A new object, created while the first still existed.
            EXPECT_NE( &first, &second );
            const auto* constant =
                dynamic_cast< const ConstantMetric3D* >( &second );
            ASSERT_NE( constant, nullptr );
            // The gradation of 1.5 does not touch a constant metric: it equals the new default.
            EXPECT_EQ( constant->constant_metric(), 3. );
            // The grid path, twice: the second grid replaces the first.
            constraints.set_corner_metric(
                model.brep().corner( model.corners[0] ), 0.5 );
            const auto& grid_first = constraints.build_metric();
            // Two builds with no change in between still give two distinct objects.
            const auto& grid_second = constraints.build_metric();
            EXPECT_NE( &grid_first, &grid_second );
            // `Point3D{}` is the origin, the corner sized 0.5.
            EXPECT_EQ( grid_second.metric( Point3D{} ), 0.5 );
        }

        // Each case makes the build throw after the default and gradation were set, then checks
        // both are still as set.
        TEST( MetricConstraints, FailedBuildKeepsTheConstraints )
        {
            SmallBRep model;
            // A second, separate fixture whose corners do not belong to `model`'s BRep.
            SmallBRep other;
            struct Case
            {
                std::string name;
                std::function< void( BRepMetricConstraints& ) > set;
                std::function< void( BRepMetricConstraints& ) > check_error;
            };
            const std::vector< Case > cases{
                { "corner of another model",
                    [&]( auto& c ) {
                        c.set_corner_metric(
                            other.brep().corner( other.corners[0] ), 0.5 );
                    },
                    []( auto& c ) {
                        // A corner from another model makes the build throw `LumbraException`.
                        EXPECT_THROW( static_cast< void >( c.build_metric() ),
                            LumbraException );
                    } },
                { "polygonal surface",
                    [&]( auto& c ) {
                        // Added to the shared `model`, so this polygonal triangle stays in the
                        // fixture after this case.
                        const auto id = metric_test::add_triangle(
                            model.model.builder,
                            { Point3D{ { 0, 0, 0 } }, Point3D{ { 1, 0, 0 } },
                                Point3D{ { 0, 1, 0 } } },
                            SurfaceMeshType::polygonal );
                        c.set_surface_metric( model.brep().surface( id ), 0.5 );
                    },
                    []( auto& c ) {
                        // A surface whose mesh was created as polygonal makes the build throw
                        // `std::bad_cast`.
                        EXPECT_THROW( static_cast< void >( c.build_metric() ),
                            std::bad_cast );
                    } },
            };
            for( const auto& test_case : cases )
            {
                SCOPED_TRACE( test_case.name );
                BRepMetricConstraints constraints{ model.brep() };
                constraints.set_default_metric( 2. );
                constraints.set_gradation( 1.4 );
                test_case.set( constraints );
                test_case.check_error( constraints );
                EXPECT_EQ( constraints.default_metric(), 2. );
                EXPECT_EQ( constraints.gradation(), 1.4 );
            }
        }

        TEST( MetricConstraints, CreatingGridMetricProgress )
        {
            SmallBRep model;
            // The recorder captures progress reports until `uninstall`; each scope below runs one
            // build, one succeeding and one throwing.
            const auto recorder = metric_test::ProgressRecorder::install();
            {
                // The braces end each constraints object before the reports are read.
                BRepMetricConstraints constraints{ model.brep() };
                set_size( constraints, model, { Kind::corner, 0, 0.5 } );
                set_size( constraints, model, { Kind::corner, 1, 0.6 } );
                set_size( constraints, model, { Kind::line, 0, 0.7 } );
                set_size( constraints, model, { Kind::surface, 1, 0.8 } );
                set_size( constraints, model, { Kind::block, 0, 0.9 } );
                static_cast< void >( constraints.build_metric() );
            }
            {
                // Closed on failure too.
                SmallBRep other;
                BRepMetricConstraints constraints{ model.brep() };
                // This line belongs to `other`, not to the model the constraints were built on, so
                // the build throws. The step count is still 1 + 2 lines = 3.
                set_size( constraints, other, { Kind::line, 0, 0.7 } );
                set_size( constraints, model, { Kind::line, 1, 0.7 } );
                EXPECT_ANY_THROW(
                    static_cast< void >( constraints.build_metric() ) );
            }
            // Uninstalled before reading, so no later report is added while the reports are
            // checked.
            recorder->uninstall();
            const auto reports =
                recorder->reports_titled( "Creating GridMetric" );
            // Exactly one report per build, the failed one included.
            ASSERT_EQ( reports.size(), 2u );
            bool seen_success = false;
            for( const auto& report : reports )
            {
                EXPECT_TRUE( report.ended );
                if( report.nb_steps == 5 )
                {
                    // 1 + 2 corners + 1 line + 1 surface; blocks are not
                    // counted.
                    EXPECT_EQ( report.final_count, 5u );
                    seen_success = true;
                }
                else
                {
                    EXPECT_EQ( report.nb_steps, 3u );
                    // The failing build throws before completing, so its count stays below its 3
                    // steps.
                    EXPECT_LT( report.final_count, 3u );
                }
            }
            EXPECT_TRUE( seen_success );
        }

        // Builds the box spanned by two opposite points.
        BoundingBox3D box( const Point3D& min, const Point3D& max )
        {
            BoundingBox3D result;
            result.add_point( min );
            result.add_point( max );
            return result;
        }

        // When the requested size would need more than 2^32 − 1 cells, the cell length is raised
        // to the floor given by the extent plus one. For the 1000 cube: cbrt(1001^3 / 4294967295)
        // ≈ 0.616, which gives about 1625 cells per axis and 1625^3 ≈ 4.291e9, just below the
        // bound.
        TEST( MetricConstraints, CellSizeFloor )
        {
            const auto layout = detail::grid_layout(
                box( Point3D{}, Point3D{ { 1000, 1000, 1000 } } ), 1e-5 );
            EXPECT_DOUBLE_EQ( layout.cell_length,
                std::cbrt( 1001. * 1001. * 1001. / 4294967295. ) );
            EXPECT_GT( layout.cell_length, 0.6 );
            EXPECT_LT( layout.cell_length, 0.7 );
            EXPECT_EQ( layout.nb_cells[0], layout.nb_cells[1] );
            EXPECT_EQ( layout.nb_cells[0], layout.nb_cells[2] );
            EXPECT_LT( layout.total_cells(), 4294967295u );
            // The grid covers the box.
            EXPECT_GT( static_cast< double >( layout.nb_cells[0] )
                           * layout.cell_length,
                1000. );

            // A size above the floor is the cell length.
            const auto sized = detail::grid_layout(
                box( Point3D{}, Point3D{ { 10, 5, 0 } } ), 0.5 );
            // 0.5 is above the floor, so it is kept. The cell counts are extent / length + 1: 10 /
            // 0.5 + 1 = 21 and 5 / 0.5 + 1 = 11.
            EXPECT_EQ( sized.cell_length, 0.5 );
            EXPECT_EQ( sized.nb_cells[0], 21u );
            EXPECT_EQ( sized.nb_cells[1], 11u );
            EXPECT_EQ( sized.nb_cells[2], 1u ); // flat along z

            BoundingBox2D square;
            square.add_point( Point2D{} );
            square.add_point( Point2D{ { 1e5, 1e5 } } );
            // The 2D floor uses a square root: 100001 / sqrt(4294967295) ≈ 1.53, far above the
            // requested 1e-3.
            const auto flat = detail::grid_layout( square, 1e-3 );
            EXPECT_EQ( flat.cell_length,
                std::sqrt( 100001. * 100001. / 4294967295. ) );
        }

        // `checked_cell_counts` refuses any layout above `detail::MAX_GRID_METRIC_CELLS`, and
        // `build_metric` goes through the same refusal.
        TEST( MetricConstraints, GridsBeyondTheMemoryBoundAreRefused )
        {
            struct Case
            {
                std::string name;
                Point3D max;
                double size;
            };
            // All three exceed the bound, each in a different way: many cells at the floor, one
            // very long axis, and a count beyond 64 bits.
            const std::vector< Case > cases{
                // Near 4294967295 cells at the floor: 32 GiB of values.
                { "floor", Point3D{ { 1000, 1000, 1000 } }, 1e-5 },
                // More than 2^32 cells on one axis.
                { "long axis", Point3D{ { 1e12, 0, 0 } }, 1e-5 },
                // More cells than a 64-bit count holds.
                { "huge", Point3D{ { 1e300, 0, 0 } }, 1e-5 },
            };
            for( const auto& test_case : cases )
            {
                SCOPED_TRACE( test_case.name );
                const auto layout = detail::grid_layout(
                    box( Point3D{}, test_case.max ), test_case.size );
                // The layout may hold more cells than the bound; only `checked_cell_counts`
                // refuses it.
                EXPECT_GT(
                    layout.total_cells(), detail::MAX_GRID_METRIC_CELLS );
                const auto message = message_of( [&] {
                    static_cast< void >(
                        detail::checked_cell_counts( layout ) );
                } );
                EXPECT_EQ(
                    message.rfind( "[MetricConstraints] A grid of ", 0 ), 0u )
                    << message;
                // The message names the 2 GiB limit in bytes, which is 2^31.
                EXPECT_NE(
                    message.find( "2147483648 bytes" ), std::string::npos )
                    << message;
            }
            // Ties the cell bound to 2 GiB of doubles: 2^31 / 8 = 2^28 cells.
            EXPECT_EQ( detail::MAX_GRID_METRIC_CELLS * sizeof( double ),
                std::uint64_t{ 2 } << 30 );

            // Through build_metric: refused before any grid is allocated.
            BRep brep;
            // The BRep holds only two corners, whose box spans the 1000 cube. Sizing both at 1e-5
            // reaches the grid path at the floor.
            BRepBuilder builder{ brep };
            const auto c0 = metric_test::add_corner( builder, Point3D{} );
            const auto c1 = metric_test::add_corner(
                builder, Point3D{ { 1000, 1000, 1000 } } );
            BRepMetricConstraints constraints{ brep };
            constraints.set_corner_metric( brep.corner( c0 ), 1e-5 );
            constraints.set_corner_metric( brep.corner( c1 ), 1e-5 );
            const auto message = message_of(
                [&] { static_cast< void >( constraints.build_metric() ); } );
            EXPECT_EQ(
                message.rfind( "[MetricConstraints] A grid of ", 0 ), 0u )
                << message;
        }

        // Every case sizes corners 0 and 1, so each list holds at least two entries. A corner with
        // no vertex, or with any non-finite coordinate, makes the build refuse the grid.
        TEST( MetricConstraints, ModelWithoutFiniteBoxHasNoGrid )
        {
            const auto nan = std::nan( "" );
            struct Case
            {
                std::string name;
                // `std::nullopt` adds a corner with no vertex through `builder.add_corner()`.
                std::vector< std::optional< Point3D > > corners;
            };
            for( const auto& test : std::vector< Case >{
                     { "no vertex", { std::nullopt, std::nullopt } },
                     // The boxes alone would leave these corners out.
                     { "NaN coordinate",
                         { Point3D{ { 0, 0, 0 } }, Point3D{ { 1, 1, 1 } },
                             Point3D{ { nan, 2, 2 } } } },
                     { "NaN coordinates", { Point3D{ { nan, nan, nan } },
                                              Point3D{ { 1, 1, 1 } } } },
                     { "infinite coordinate",
                         { Point3D{ { 0, 0, 0 } },
                             Point3D{ { HUGE_VAL, 1, 1 } } } } } )
            {
                SCOPED_TRACE( test.name );
                BRep brep;
                BRepBuilder builder{ brep };
                std::vector< uuid > corners;
                for( const auto& point : test.corners )
                {
                    corners.push_back(
                        point ? metric_test::add_corner( builder, *point )
                              : builder.add_corner() );
                }
                BRepMetricConstraints constraints{ brep };
                // In "NaN coordinate", the NaN corner is index 2, which gets no size, yet the
                // expected refusal still holds.
                constraints.set_corner_metric( brep.corner( corners[0] ), 1. );
                constraints.set_corner_metric( brep.corner( corners[1] ), 2. );
                EXPECT_EQ( message_of( [&] {
                    static_cast< void >( constraints.build_metric() );
                } ),
                    "[MetricConstraints] The model's bounding box is empty or "
                    "not finite: no grid can cover it" );
            }
        }
    } // namespace
} // namespace morvel
