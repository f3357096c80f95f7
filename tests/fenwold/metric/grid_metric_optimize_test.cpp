/*
 * Checks GridMetric::optimize, which lowers each cell's size from its neighbours along the axes,
 * adding (gradation - 1) times the cell length per step. Results are compared with a brute-force
 * minimum over every cell, to a relative tolerance, and bit for bit with a plain forward and
 * backward sweep of every line, one axis after another. The bitwise comparison also covers NaN
 * cells, gradations below 1 and long thin grids. Fixed cases cover an unpainted grid, a cone along
 * one row, a NaN cell blocking growth, and the progress report of one task with one step per axis.
 */
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fenwold/metric/grid_metric.hpp>
#include <lumbra/basic/progress_logger.hpp>
#include <lumbra/grid/light_regular_grid.hpp>
#include <lumbra/mesh/attribute_manager.hpp>

#include <support/test_scale.hpp>

#include "grid_metric_test_values.hpp"

namespace morvel
{
    namespace
    {
        using test::LARGEST;

        template < index_t dimension >
        std::shared_ptr< VariableAttribute< double > > metric_attribute(
            const Grid< dimension >& grid )
        {
            // This is the "metric" attribute that GridMetric reads and writes, created with
            // LARGEST if absent, so tests can seed values through it and read results back from
            // it.
            return grid.cell_attribute_manager()
                .template find_or_create_attribute< VariableAttribute, double >(
                    "metric", LARGEST );
        }

        // Each cell: the least, over all cells c', of the start value of c'
        // (unpainted cells taking the default) plus (gradation - 1) times
        // the sum over axes of L_a * |index difference|.
        template < index_t dimension >
        std::vector< double > closed_form( const Grid< dimension >& grid,
            const std::vector< double >& painted, double default_metric,
            double gradation )
        {
            // Every pair of cells is tried, which is affordable because grids here have at most 6
            // cells per axis, 216 in all.
            const auto nb_cells = static_cast< index_t >( grid.nb_cells() );
            std::vector< double > result( nb_cells, LARGEST );
            for( index_t cell = 0; cell < nb_cells; cell++ )
            {
                const auto to = grid.cell_indices( cell );
                for( index_t source = 0; source < nb_cells; source++ )
                {
                    const auto from = grid.cell_indices( source );
                    double distance = 0.;
                    // The distance is the sum of per-axis steps times cell length, matching growth
                    // that moves along one axis at a time.
                    for( local_index_t a = 0; a < dimension; a++ )
                    {
                        distance +=
                            grid.cell_length_in_direction( a )
                            * std::fabs( static_cast< double >( to[a] )
                                         - static_cast< double >( from[a] ) );
                    }
                    // Unpainted sources start at the default. With cell length 2, gradation 1.5
                    // and cell 0 painted 1, cell 3 gets min(10, 1 + 0.5 * 2 * 3) = 4.
                    const auto start = painted[source] == LARGEST
                                           ? default_metric
                                           : painted[source];
                    // The pair where source equals cell bounds each cell by its own start value.
                    result[cell] = std::min(
                        result[cell], start + ( gradation - 1. ) * distance );
                }
            }
            return result;
        }

        // Random grids (some one cell thick), random painted cells (some
        // above the default), gradations from exactly 1 up.
        template < index_t dimension >
        void check_closed_form( std::mt19937& random )
        {
            std::uniform_int_distribution< index_t > count{ 1, 6 };
            std::uniform_real_distribution< double > length{ 0.25, 3. };
            std::uniform_real_distribution< double > value{ 0.5, 15. };
            std::uniform_int_distribution< int > coin{ 0, 3 };
            // At gradation 1 the increment is zero, so every cell takes the smallest start value
            // in the grid.
            for( const double gradation : { 1., 1.2, 1.5, 2.5 } )
            {
                std::array< index_t, dimension > counts;
                std::array< double, dimension > lengths;
                for( index_t a = 0; a < dimension; a++ )
                {
                    counts[a] = count( random );
                    lengths[a] = length( random );
                }
                const LightRegularGrid< dimension > grid{ Point< dimension >{},
                    counts, lengths };
                // Painted values go up to 15, above the default of 10, so some painted cells get
                // lowered by their neighbours.
                GridMetric< dimension > metric{ grid, 10. };
                const auto attribute = metric_attribute( grid );
                const auto nb_cells = static_cast< index_t >( grid.nb_cells() );
                std::vector< double > painted( nb_cells, LARGEST );
                for( index_t cell = 0; cell < nb_cells; cell++ )
                {
                    if( coin( random ) == 0 )
                    {
                        painted[cell] = value( random );
                        // The barycenter lies strictly inside its cell, so exactly that cell is
                        // painted.
                        metric.paint_point(
                            grid.cell_barycenter( grid.cell_indices( cell ) ),
                            painted[cell] );
                    }
                }
                metric.optimize( gradation );
                const auto expected =
                    closed_form( grid, painted, 10., gradation );
                for( index_t cell = 0; cell < nb_cells; cell++ )
                {
                    // A relative tolerance is used because the sums are formed in another order
                    // than in the sweeps.
                    EXPECT_NEAR( attribute->value( cell ), expected[cell],
                        1e-12 * expected[cell] )
                        << "cell " << cell << " gradation " << gradation;
                }
            }
        }

        TEST( GridMetricOptimize, MatchesClosedForm )
        {
            std::mt19937 random{ 3 };
            for( int repeat = 0; repeat < test::scaled( 10 ); repeat++ )
            {
                check_closed_form< 2 >( random );
                check_closed_form< 3 >( random );
            }
        }

        // The plain definition: unpainted cells take the default, then every
        // line along axis 0, 1, ... is swept alone, forward then backward,
        // each cell lowered only when strictly above its candidate.
        template < index_t dimension >
        std::vector< double > line_by_line( const Grid< dimension >& grid,
            std::vector< double > values, double default_metric,
            double gradation )
        {
            // NaN never equals LARGEST, so NaN cells stay NaN. Every comparison with NaN is false,
            // so a NaN cell is never lowered and never lowers a neighbour.
            for( auto& value : values )
            {
                if( value == LARGEST )
                {
                    value = default_metric;
                }
            }
            const auto lower = [&]( std::uint64_t to, std::uint64_t from,
                                   double length ) {
                const auto candidate =
                    ( gradation - 1. ) * length + values[from];
                // A cell changes only when strictly above its candidate, so equal values keep
                // their own bits.
                if( values[to] > candidate )
                {
                    values[to] = candidate;
                }
            };
            for( local_index_t axis = 0; axis < dimension; axis++ )
            {
                const auto nb = grid.nb_cells_in_direction( axis );
                const auto length = grid.cell_length_in_direction( axis );
                // Each line starts at a cell whose index along the axis is 0, and the loop below
                // gathers its nb cells in order.
                for( std::uint64_t start = 0; start < grid.nb_cells(); start++ )
                {
                    auto cell = grid.cell_indices( start );
                    if( cell[axis] != 0 )
                    {
                        continue;
                    }
                    std::vector< std::uint64_t > line;
                    for( index_t i = 0; i < nb; i++ )
                    {
                        cell[axis] = i;
                        line.push_back( grid.cell_index( cell ) );
                    }
                    for( index_t i = 1; i < nb; i++ )
                    {
                        lower( line[i], line[i - 1], length );
                    }
                    // The unsigned countdown visits nb - 2 down to 0, each cell pulling from its
                    // right neighbour, and it runs no iterations when nb is 1.
                    for( index_t i = nb - 1; i-- > 0; )
                    {
                        lower( line[i], line[i + 1], length );
                    }
                }
            }
            return values;
        }

        // Bit-for-bit: NaN cells, unpainted cells, values above the default
        // and gradations below 1 (each step lowers) included.
        template < index_t dimension >
        void check_line_by_line( const std::array< index_t, dimension >& counts,
            std::mt19937& random )
        {
            std::uniform_real_distribution< double > length{ 0.25, 3. };
            // Values reach 80, above the default of 40.
            std::uniform_real_distribution< double > value{ 0.5, 80. };
            std::uniform_int_distribution< int > kind{ 0, 9 };
            std::array< double, dimension > lengths;
            for( auto& l : lengths )
            {
                l = length( random );
            }
            const LightRegularGrid< dimension > grid{ Point< dimension >{},
                counts, lengths };
            const auto attribute = metric_attribute( grid );
            const auto nb_cells = static_cast< index_t >( grid.nb_cells() );
            // At 0.7 the increment is negative: with cell length 1, each step lowers the candidate
            // by 0.3 below its neighbour's value.
            for( const double gradation : { 0.7, 1., 1.2, 2.5 } )
            {
                std::vector< double > start( nb_cells, LARGEST );
                for( auto& cell : start )
                {
                    // Kind 0 (one in ten) makes a NaN cell, kinds 1 to 3 a random value, and the
                    // rest stay LARGEST, meaning unpainted.
                    const auto k = kind( random );
                    if( k == 0 )
                    {
                        cell = std::numeric_limits< double >::quiet_NaN();
                    }
                    else if( k < 4 )
                    {
                        cell = value( random );
                    }
                }
                for( index_t cell = 0; cell < nb_cells; cell++ )
                {
                    // The values are seeded before the metric is built, and the expected result
                    // treats them as painted, so construction keeps values already in the
                    // attribute.
                    attribute->set_value( cell, start[cell] );
                }
                GridMetric< dimension > metric{ grid, 40. };
                metric.optimize( gradation );
                const auto expected =
                    line_by_line( grid, start, 40., gradation );
                index_t nb_different = 0;
                for( index_t cell = 0; cell < nb_cells; cell++ )
                {
                    // Comparing bits makes NaN cells match NaN expectations and counts any
                    // rounding difference as a mismatch.
                    if( std::bit_cast< std::uint64_t >(
                            attribute->value( cell ) )
                        != std::bit_cast< std::uint64_t >( expected[cell] ) )
                    {
                        nb_different++;
                    }
                }
                EXPECT_EQ( nb_different, 0u )
                    << "gradation " << gradation << ", first counts "
                    << counts[0] << " x " << counts[1];
            }
        }

        TEST( GridMetricOptimize, EqualsLineByLineSweeps )
        {
            std::mt19937 random{ 17 };
            // Odd sizes: lines along axis 0 not a multiple of the lines swept
            // together, runs cut into chunks of unequal width, lines of one
            // cell; the larger grids need several tasks per axis.
            for( const auto& counts : std::vector< std::array< index_t, 2 > >{
                     { 1, 1 }, { 1, 9 }, { 13, 1 }, { 7, 23 }, { 301, 299 },
                     { 3, 30001 }, { 30001, 3 } } )
            {
                check_line_by_line< 2 >( counts, random );
            }
            for( const auto& counts : std::vector< std::array< index_t, 3 > >{
                     { 1, 1, 1 }, { 5, 1, 7 }, { 1, 11, 3 }, { 9, 7, 1 },
                     { 37, 41, 45 }, { 301, 299, 3 }, { 3, 5, 4999 } } )
            {
                check_line_by_line< 3 >( counts, random );
            }
        }

        TEST( GridMetricOptimize, UnpaintedGridTakesTheDefault )
        {
            const LightRegularGrid3D grid{ Point3D{}, { 3, 2, 4 },
                { 1., 2., 0.5 } };
            GridMetric3D metric{ grid, 7. };
            // With nothing painted, every one of the 3 * 2 * 4 = 24 cells keeps the default of 7
            // at any gradation.
            metric.optimize( 1.3 );
            const auto attribute = metric_attribute( grid );
            for( index_t cell = 0; cell < 24; cell++ )
            {
                EXPECT_EQ( attribute->value( cell ), 7. );
            }
            EXPECT_EQ( metric.average_metric(), 7. );
        }

        TEST( GridMetricOptimize, ConeAlongOneLine )
        {
            const LightRegularGrid2D grid{ Point2D{}, { 12, 1 }, { 2., 1. } };
            GridMetric2D metric{ grid, 10. };
            // The point lies in cell 0, whose length is 2. At gradation 1.5 each step adds 0.5 * 2
            // = 1, so cell i gets 1 + i, capped by the default of 10 from cell 9 on.
            metric.paint_point( Point2D{ { 1., 0.5 } }, 1. );
            metric.optimize( 1.5 );
            const auto attribute = metric_attribute( grid );
            for( index_t cell = 0; cell < 12; cell++ )
            {
                EXPECT_EQ(
                    attribute->value( cell ), std::min( 10., 1. + cell ) );
            }
        }

        TEST( GridMetricOptimize, NaNCellsStopTheCone )
        {
            const LightRegularGrid2D grid{ Point2D{}, { 3, 1 }, { 1., 1. } };
            GridMetric2D metric{ grid, 10. };
            const auto attribute = metric_attribute( grid );
            attribute->set_value( 0, 1. );
            // Cell 2 stays unpainted. Without the NaN it would get 1 + (2 - 1) * 1 * 2 = 3, but
            // the NaN between them blocks growth, so it keeps the default of 10.
            attribute->set_value(
                1, std::numeric_limits< double >::quiet_NaN() );
            metric.optimize( 2. );
            EXPECT_EQ( attribute->value( 0 ), 1. );
            EXPECT_TRUE( std::isnan( attribute->value( 1 ) ) );
            EXPECT_EQ( attribute->value( 2 ), 10. );
        }

        // Keeps every title started, plus the step count and final count of the last task.
        class RecordingSink final : public ProgressSink
        {
        public:
            void start( uuid, std::string_view title, index_t steps ) override
            {
                titles.emplace_back( title );
                nb_steps = steps;
            }

            void update( uuid, index_t, index_t ) override {}

            void end( uuid, index_t current, index_t ) override
            {
                done = current;
            }

            std::vector< std::string > titles;
            index_t nb_steps{ 0 };
            index_t done{ 0 };
        };

        TEST( GridMetricOptimize, ReportsOneStepPerAxis )
        {
            const auto sink = std::make_shared< RecordingSink >();
            // The sink is swapped only for the inner block, where the metric is also destroyed;
            // the previous sink is then restored for later tests.
            const auto previous = ProgressLogger::set_sink( sink );
            {
                const LightRegularGrid3D grid{ Point3D{}, { 2, 2, 2 },
                    { 1., 1., 1. } };
                GridMetric3D metric{ grid, 1. };
                metric.optimize( 1.2 );
            }
            ProgressLogger::set_sink( previous );
            EXPECT_EQ( sink->titles,
                std::vector< std::string >{ "Optimizing GridMetric" } );
            // One step per axis of the 3D grid, and all of them reported done at the end.
            EXPECT_EQ( sink->nb_steps, 3u );
            EXPECT_EQ( sink->done, 3u );
        }
    } // namespace
} // namespace morvel
