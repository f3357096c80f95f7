/*
 * Checks CustomGridMetric, which reads cell sizes from a named double cell attribute of a grid.
 * Queries outside the grid throw with a fixed message, and cells not yet given a value read as
 * test::LARGEST. Values are read from the attribute at each query, so later writes are seen by
 * every metric on that name, including values a GridMetric painted. Construction fails when an
 * attribute of the name has another type, or when the attribute manager's size differs from the
 * cell count.
 */
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include <fenwold/metric/custom_grid_metric.hpp>
#include <fenwold/metric/grid_metric.hpp>
#include <lumbra/grid/light_regular_grid.hpp>
#include <lumbra/mesh/attribute_manager.hpp>

#include "grid_metric_test_values.hpp"

namespace morvel
{
    namespace
    {
        using test::LARGEST;

        TEST( CustomGridMetric, RefusesPointsOutsideTheGrid )
        {
            const LightRegularGrid3D grid{ Point3D{}, { 2, 2, 2 },
                { 1., 1., 1. } };
            const CustomGridMetric3D metric{ grid, "size" };
            // The grid spans 0 to 2 on each axis: the first point lies past the upper x edge, the
            // second just below 0, and the NaN fails every range comparison.
            for( const auto& point :
                { Point3D{ { 2.5, 1., 1. } }, Point3D{ { -1e-9, 1., 1. } },
                    Point3D{ { std::numeric_limits< double >::quiet_NaN(), 1.,
                        1. } } } )
            {
                // A try block is used instead of EXPECT_THROW so the exact message can be checked
                // as well.
                try
                {
                    (void)metric.metric( point );
                    ADD_FAILURE() << point.string() << ": no exception";
                }
                catch( const LumbraException& error )
                {
                    EXPECT_STREQ( error.what(), "[CustomGridMetric::metric] "
                                                "Query point is outisde the "
                                                "grid" );
                }
            }
        }

        TEST( CustomGridMetric, ReadsTheCallersValues )
        {
            const LightRegularGrid2D grid{ Point2D{}, { 2, 1 }, { 1., 1. } };
            const CustomGridMetric2D metric{ grid, "size" };
            // Before any value is written, cells read as LARGEST; the corner (2, 1) is still
            // inside because the grid's bounds are closed.
            EXPECT_EQ( metric.metric( Point2D{ { 0.5, 0.5 } } ), LARGEST );
            EXPECT_EQ( metric.metric( Point2D{ { 2., 1. } } ), LARGEST );

            auto size =
                grid.cell_attribute_manager()
                    .find_or_create_attribute< VariableAttribute, double >(
                        "size", 0. );
            size->set_value( 0, 2. );
            size->set_value( 1, 1. );
            const Point2D shared_face{ { 1., 0.5 } };
            // The point (1, 0.5) lies on the face shared by cells 0 and 1. The test asks the grid
            // which cell it lists first and expects that cell's value, 2 for cell 0 and 1
            // otherwise.
            const auto first =
                grid.cell_index( grid.cells( shared_face ).front() );
            EXPECT_EQ( metric.metric( shared_face ), first == 0 ? 2. : 1. );
            EXPECT_EQ( metric.metric( Point2D{ { 1.5, 0. } } ), 1. );
            // The average is (2 + 1) / 2 = 1.5.
            EXPECT_EQ( metric.average_metric(), 1.5 );

            const CustomGridMetric2D twin{ grid, "size" };
            // The value is written after both metrics exist, and both read 4, so neither holds a
            // copy of the values.
            size->set_value( 1, 4. );
            EXPECT_EQ( twin.metric( Point2D{ { 1.5, 0.5 } } ), 4. );
            EXPECT_EQ( metric.metric( Point2D{ { 1.5, 0.5 } } ), 4. );
        }

        TEST( CustomGridMetric, ReadsAGridMetricsValuesByName )
        {
            const LightRegularGrid2D grid{ Point2D{}, { 2, 1 }, { 1., 1. } };
            GridMetric2D painted{ grid, 5. };
            painted.paint_point( Point2D{ { 0.5, 0.5 } }, 2. );
            const CustomGridMetric2D custom{ grid, "metric" };
            EXPECT_EQ( custom.metric( Point2D{ { 0.25, 0.5 } } ), 2. );
            // Only cell 0 was painted, and before optimize the unpainted cell 1 reads LARGEST
            // through the named attribute.
            EXPECT_EQ( custom.metric( Point2D{ { 1.75, 0.5 } } ), LARGEST );

            // An attribute of that name and another type, in use.
            const auto held =
                grid.cell_attribute_manager()
                    .find_or_create_attribute< VariableAttribute, float >(
                        "other", 1.f );
            // The "other" attribute holds floats, so building a metric that reads doubles under
            // that name throws.
            EXPECT_THROW(
                CustomGridMetric2D( grid, "other" ), LumbraException );
        }

        // A grid whose attribute manager holds one element too few.
        class ShortAttributeGrid final : public Grid2D
        {
        public:
            ShortAttributeGrid() : Grid2D( Point2D{}, { 2, 2 }, { 1., 1. } )
            {
                // A 2 x 2 grid has 4 cells, but its attribute manager is sized to 3.
                attributes_.resize( 3 );
            }

            // Overriding the manager means both metrics see the short attributes, not the grid's
            // own.
            AttributeManager& cell_attribute_manager() const override
            {
                return attributes_;
            }

        private:
            mutable AttributeManager attributes_;
        };

        TEST( CustomGridMetric, RefusesAttributesNotMatchingTheCells )
        {
            const ShortAttributeGrid grid;
            // Turns a construction into its exception text, or "no exception", so EXPECT_EQ can
            // compare the whole message.
            const auto message = []( auto&& build ) -> std::string {
                try
                {
                    build();
                }
                catch( const LumbraException& error )
                {
                    return error.what();
                }
                return "no exception";
            };
            EXPECT_EQ( message( [&] {
                CustomGridMetric2D{ grid, "size" };
            } ),
                "[CustomGridMetric] The grid has 4 cells but its cell "
                "attributes hold 3 values" );
            EXPECT_EQ( message( [&] {
                GridMetric2D{ grid, 1. };
            } ),
                "[GridMetric] The grid has 4 cells but its cell attributes "
                "hold 3 values" );
        }
    } // namespace
} // namespace morvel
