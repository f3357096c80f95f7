/*
 * Tests GridMetric on light regular grids whose cell sizes live in a double cell attribute named
 * "metric" with default LARGEST. They check the painting rule (a cell keeps the smaller of its
 * value and the painted size, ignores a NaN size and stays NaN once NaN), how points on shared
 * faces or outside the grid are read, and that several metrics share one attribute. They also
 * check that painting whole meshes in parallel matches painting element by element, and that
 * concurrent paint_cell calls lose no update. The helpers metric_attribute, unit_grid and
 * same_value are used across tests.
 */
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fenwold/metric/grid_metric.hpp>
#include <fenwold/metric/internal/grid_metric_impl.hpp>
#include <lumbra/grid/light_regular_grid.hpp>
#include <lumbra/mesh/edged_curve_builder.hpp>
#include <lumbra/mesh/point_set_builder.hpp>
#include <lumbra/mesh/triangulated_surface_builder.hpp>
#include <task/async/parallel.hpp>
#include <task/async/thread_limit.hpp>

#include <support/test_scale.hpp>

#include "grid_metric_test_values.hpp"

namespace morvel
{
    namespace
    {
        using test::LARGEST;
        // Used both as a painted size and as a value already held by a cell.
        const double NaN = std::numeric_limits< double >::quiet_NaN();

        // Asks for the attribute with the name and default the metric itself uses, so the test
        // reads and writes the metric's own cell values, whether this call or the metric creates
        // it first.
        std::shared_ptr< VariableAttribute< double > > metric_attribute(
            const Grid2D& grid )
        {
            return grid.cell_attribute_manager()
                .find_or_create_attribute< VariableAttribute, double >(
                    "metric", LARGEST );
        }

        // Cells of side 1 from the origin.
        LightRegularGrid2D unit_grid( index_t nx, index_t ny )
        {
            // Cell (i, j) spans [i, i+1] x [j, j+1], so a grid of nx by ny cells covers [0, nx] x
            // [0, ny].
            return { Point2D{}, { nx, ny }, { 1., 1. } };
        }

        // NaN never equals itself under ==, so two NaNs are treated as equal here. All other
        // values need exact equality, which the bit-for-bit comparison of parallel and serial
        // painting relies on.
        bool same_value( double a, double b )
        {
            return ( std::isnan( a ) && std::isnan( b ) ) || a == b;
        }

        // Each case is (held, painted, expected). For example, held 2 painted 1.5 gives 1.5, held
        // 2 painted 3 keeps 2, held 2 painted NaN keeps 2, and held NaN painted 1 stays NaN.
        TEST( GridMetric, PaintingRule )
        {
            struct Case
            {
                double held;
                double painted;
                double expected;
            };
            const std::vector< Case > cases{ { 2., 3., 2. }, { 2., 2., 2. },
                { 2., 1.5, 1.5 }, { 2., NaN, 2. }, { LARGEST, NaN, LARGEST },
                { NaN, 1., NaN }, { LARGEST, 4., 4. } };
            const auto grid = unit_grid( 2, 2 );
            GridMetric2D metric{ grid, 10. };
            const auto attribute = metric_attribute( grid );
            for( const auto& test : cases )
            {
                // In a 2x2 unit grid the point (1.5, 1.5) lies inside cell (1, 1) only, and the
                // test treats that cell as index 3.
                attribute->set_value( 3, test.held );
                metric.paint_point( Point2D{ { 1.5, 1.5 } }, test.painted );
                EXPECT_TRUE(
                    same_value( attribute->value( 3 ), test.expected ) )
                    << test.held << " painted with " << test.painted << " gave "
                    << attribute->value( 3 );
                // Cell 0 does not hold the point, so it must keep the default however cell 3
                // changes.
                EXPECT_EQ( attribute->value( 0 ), LARGEST );
            }
        }

        // Both orderings of the two values are tried, so a metric that returned the minimum or the
        // maximum on the shared face would fail one of them; only the first cell listed by
        // grid.cells may decide.
        TEST( GridMetric, MetricReadsFirstListedCellAndDefaultOutside )
        {
            const auto grid = unit_grid( 2, 1 );
            GridMetric2D metric{ grid, 10. };
            const auto attribute = metric_attribute( grid );
            const Point2D shared_face{ { 1., 0.5 } };
            ASSERT_EQ( grid.cells( shared_face ).size(), 2u );
            for( const auto& values :
                { std::array{ 1., 2. }, std::array{ 2., 1. } } )
            {
                attribute->set_value( 0, values[0] );
                attribute->set_value( 1, values[1] );
                const auto first =
                    grid.cell_index( grid.cells( shared_face ).front() );
                // first is 0 or 1 and picks the value stored in that listed cell.
                EXPECT_EQ( metric.metric( shared_face ),
                    values[static_cast< std::size_t >( first )] );
                EXPECT_EQ(
                    metric.metric( Point2D{ { 0.5, 0.5 } } ), values[0] );
                // x = 2.5 lies beyond the grid's extent of 2, and a NaN coordinate lies in no
                // cell; both read the metric's default of 10.
                EXPECT_EQ( metric.metric( Point2D{ { 2.5, 0.5 } } ), 10. );
                EXPECT_EQ( metric.metric( Point2D{ { NaN, 0.5 } } ), 10. );
            }
        }

        TEST( GridMetric, PaintsEveryCellHoldingThePoint )
        {
            const LightRegularGrid3D grid{ Point3D{}, { 3, 3, 3 },
                { 1., 1., 1. } };
            GridMetric3D metric{ grid, 10. };
            const auto attribute =
                grid.cell_attribute_manager()
                    .find_or_create_attribute< VariableAttribute, double >(
                        "metric", LARGEST );
            // x = 3.5 lies past the grid's extent of 3, so no cell may change.
            metric.paint_point( Point3D{ { 3.5, 1., 1. } }, 1. );
            for( index_t cell = 0; cell < 27; cell++ )
            {
                EXPECT_EQ( attribute->value( cell ), LARGEST );
            }
            // (1, 2, 1) is a grid vertex shared by the cells with i in {0, 1}, j in {1, 2} and k
            // in {0, 1}, which is 2 x 2 x 2 = 8 cells, matching the holds test below.
            metric.paint_point( Point3D{ { 1., 2., 1. } }, 1. );
            index_t painted = 0;
            for( index_t cell = 0; cell < 27; cell++ )
            {
                const auto indices = grid.cell_indices( cell );
                const auto holds =
                    indices[0] <= 1 && indices[1] >= 1 && indices[2] <= 1;
                EXPECT_EQ( attribute->value( cell ), holds ? 1. : LARGEST );
                painted += holds ? 1 : 0;
            }
            EXPECT_EQ( painted, 8u );
        }

        // A value set before any metric exists is read by the first metric, and a paint through
        // the first is seen by the second, whose own default of 20 does not reset the shared
        // cells.
        TEST( GridMetric, SharesTheGridAttribute )
        {
            const auto grid = unit_grid( 2, 2 );
            const auto attribute = metric_attribute( grid );
            attribute->set_value( 0, 3. );
            GridMetric2D first{ grid, 10. };
            EXPECT_EQ( first.metric( Point2D{ { 0.5, 0.5 } } ), 3. );
            GridMetric2D second{ grid, 20. };
            first.paint_point( Point2D{ { 1.5, 0.5 } }, 4. );
            EXPECT_EQ( second.metric( Point2D{ { 1.5, 0.5 } } ), 4. );

            const auto other = unit_grid( 2, 2 );
            // An attribute of that name and another type, in use.
            const auto held =
                other.cell_attribute_manager()
                    .find_or_create_attribute< VariableAttribute, int >(
                        "metric", 0 );
            // The name is already taken by an int attribute, so the double attribute cannot be
            // found or created and construction must throw.
            EXPECT_THROW( GridMetric2D( other, 1. ), LumbraException );
        }

        TEST( GridMetric, AverageCountsUnpaintedCells )
        {
            const auto grid = unit_grid( 2, 1 );
            GridMetric2D metric{ grid, 10. };
            // Unpainted cells still hold LARGEST and take part in the average, so the expected
            // result is infinity rather than the default 10. After cells of 1 and 4 are painted,
            // the average is (1 + 4) / 2 = 2.5.
            EXPECT_EQ( metric.average_metric(),
                std::numeric_limits< double >::infinity() );
            metric.paint_point( Point2D{ { 0.5, 0.5 } }, 1. );
            metric.paint_point( Point2D{ { 1.5, 0.5 } }, 4. );
            EXPECT_EQ( metric.average_metric(), 2.5 );
        }

        TEST( GridMetric, PaintingEmptyMeshesChangesNothing )
        {
            const auto grid = unit_grid( 2, 2 );
            GridMetric2D metric{ grid, 10. };
            // Each mesh kind has no vertices or elements, so no cell may leave LARGEST.
            metric.paint_mesh( *PointSet2D::create(), 1. );
            metric.paint_mesh( *EdgedCurve2D::create(), 1. );
            metric.paint_mesh( *TriangulatedSurface2D::create(), 1. );
            const auto attribute = metric_attribute( grid );
            for( index_t cell = 0; cell < 4; cell++ )
            {
                EXPECT_EQ( attribute->value( cell ), LARGEST );
            }
        }

        // Random meshes reaching outside the grid, over random cell values
        // (some below the size, some NaN): painting in parallel gives the
        // same values, bit for bit, as painting element by element.
        template < index_t dimension >
        void check_parallel_painting( std::mt19937& random )
        {
            // Both grids have 9 cells of length 0.5 per axis, covering [0, 4.5], while coordinates
            // are drawn from [-0.5, 5], so some elements reach outside the grid.
            std::array< index_t, dimension > counts;
            std::array< double, dimension > lengths;
            counts.fill( 9 );
            lengths.fill( 0.5 );
            const LightRegularGrid< dimension > parallel_grid{
                Point< dimension >{}, counts, lengths
            };
            const LightRegularGrid< dimension > serial_grid{
                Point< dimension >{}, counts, lengths
            };
            std::uniform_real_distribution< double > coordinate{ -0.5, 5. };
            std::uniform_real_distribution< double > value{ 0.5, 3. };
            std::uniform_int_distribution< index_t > vertex{ 0, 39 };
            const auto random_point = [&] {
                Point< dimension > point;
                for( index_t a = 0; a < dimension; a++ )
                {
                    point.set_value( a, coordinate( random ) );
                }
                return point;
            };

            auto points = PointSet< dimension >::create();
            auto curve = EdgedCurve< dimension >::create();
            auto surface = TriangulatedSurface< dimension >::create();
            auto point_builder =
                PointSetBuilder< dimension >::create( *points );
            auto curve_builder =
                EdgedCurveBuilder< dimension >::create( *curve );
            auto surface_builder =
                TriangulatedSurfaceBuilder< dimension >::create( *surface );
            // All three meshes share the same 40 vertices. The 60 edges and triangles use
            // independently drawn indices, so an element may repeat a vertex.
            for( index_t v = 0; v < 40; v++ )
            {
                const auto point = random_point();
                point_builder->create_point( point );
                curve_builder->create_point( point );
                surface_builder->create_point( point );
            }
            for( index_t e = 0; e < 60; e++ )
            {
                // Triangles reuse vertices, so they share edges.
                curve_builder->create_edge(
                    vertex( random ), vertex( random ) );
                surface_builder->create_triangle(
                    { vertex( random ), vertex( random ), vertex( random ) } );
            }

            const auto nb_cells =
                static_cast< index_t >( parallel_grid.nb_cells() );
            auto parallel_values =
                parallel_grid.cell_attribute_manager()
                    .template find_or_create_attribute< VariableAttribute,
                        double >( "metric", LARGEST );
            auto serial_values =
                serial_grid.cell_attribute_manager()
                    .template find_or_create_attribute< VariableAttribute,
                        double >( "metric", LARGEST );
            for( index_t cell = 0; cell < nb_cells; cell++ )
            {
                // Cells that are multiples of 7 start as NaN, other multiples of 3 get a random
                // size in [0.5, 3), and the rest get LARGEST. For example, cell 21 is NaN because
                // 7 is tested first, cell 3 gets a random size and cell 4 gets LARGEST.
                const auto held = cell % 7 == 0   ? NaN
                                  : cell % 3 == 0 ? value( random )
                                                  : LARGEST;
                parallel_values->set_value( cell, held );
                serial_values->set_value( cell, held );
            }

            GridMetric< dimension > parallel{ parallel_grid, 10. };
            GridMetric< dimension > serial{ serial_grid, 10. };
            // The second round uses smaller sizes, so it lowers cells the first round painted. The
            // offsets give points, curve and surface distinct sizes, such as 2, 2.125 and 2.25.
            for( const auto size : { 2., 1.25 } )
            {
                parallel.paint_mesh( *points, size );
                parallel.paint_mesh( *curve, size + 0.125 );
                parallel.paint_mesh( *surface, size + 0.25 );
                for( index_t v = 0; v < points->nb_vertices(); v++ )
                {
                    serial.paint_point( points->point( v ), size );
                }
                for( index_t e = 0; e < curve->nb_edges(); e++ )
                {
                    serial.paint_segment( curve->segment( e ), size + 0.125 );
                }
                for( index_t t = 0; t < surface->nb_polygons(); t++ )
                {
                    serial.paint_triangle(
                        surface->triangle( t ), size + 0.25 );
                }
            }
            // Counts cells below 3, which include the cells given random sizes before painting as
            // well as painted ones. NaN and LARGEST are not counted.
            index_t changed = 0;
            for( index_t cell = 0; cell < nb_cells; cell++ )
            {
                EXPECT_TRUE( same_value( parallel_values->value( cell ),
                    serial_values->value( cell ) ) )
                    << "cell " << cell;
                changed += parallel_values->value( cell ) < 3. ? 1 : 0;
            }
            // The threshold is 81 / 4 = 20 cells in 2D and 729 / 4 = 182 cells in 3D.
            EXPECT_GT( changed, nb_cells / 4 );
        }

        TEST( GridMetric, PaintMeshEqualsPaintingOneByOne )
        {
            // A fixed seed makes the meshes reproducible. The generator is shared, so each repeat
            // and dimension draws new meshes.
            std::mt19937 random{ 7 };
            for( const std::size_t threads : { 1, 8 } )
            {
                // paint_mesh is compared against serial painting both when it may use one thread
                // and when it may use eight.
                const async::ThreadLimit limit{ threads };
                for( int repeat = 0; repeat < test::scaled( 3 ); repeat++ )
                {
                    check_parallel_painting< 2 >( random );
                    check_parallel_painting< 3 >( random );
                }
            }
        }

        // Many threads lowering the same few cells with different sizes:
        // each cell must end with the smallest size it received.
        TEST( GridMetric, ConcurrentPaintingLosesNoUpdate )
        {
            const async::ThreadLimit limit{ 8 };
            const auto grid = unit_grid( 2, 2 );
            // GridMetricImpl is built on the grid directly, and paint_cell is called on a const
            // object from many threads at once.
            const detail::GridMetricImpl< 2 > record{ grid, "metric",
                "GridMetric" };
            const index_t nb_paintings = test::scaled< index_t >( 200000 );
            // Sizes decrease with i, so later paintings keep lowering the
            // cells while earlier ones may still be running.
            const auto size = [&]( index_t i ) {
                // Sizes run from nb_paintings + 1 at i = 0 down to 2 at the last i.
                return 1. + static_cast< double >( nb_paintings - i );
            };
            async::parallel_for< index_t >( 0, nb_paintings, [&]( index_t i ) {
                // Every i paints two neighbouring cells, and every fifth i sends NaN to the second
                // one, which must not lower it.
                record.paint_cell( i % 4, size( i ) );
                record.paint_cell(
                    ( i + 1 ) % 4, i % 5 == 0 ? NaN : size( i ) );
            } );
            std::array< double, 4 > expected;
            expected.fill( LARGEST );
            // The expected values replay the same paintings serially with std::min, skipping the
            // NaN paintings. For example, the last i = nb_paintings - 1 gives size 2 to cell i % 4
            // and, unless i % 5 == 0, also to the next cell.
            for( index_t i = 0; i < nb_paintings; i++ )
            {
                expected[i % 4] = std::min( expected[i % 4], size( i ) );
                if( i % 5 != 0 )
                {
                    expected[( i + 1 ) % 4] =
                        std::min( expected[( i + 1 ) % 4], size( i ) );
                }
            }
            for( index_t cell = 0; cell < 4; cell++ )
            {
                EXPECT_EQ( record.attribute().value( cell ), expected[cell] );
            }
        }
    } // namespace
} // namespace morvel
