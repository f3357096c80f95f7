/*
 * Checks that a constant metric returns its stored value at every point, including points near the
 * largest double magnitudes. It also covers negative, zero and NaN values, and destruction through
 * a pointer to the Metric3D interface. It then checks that FenwoldMetric::initialize registers a
 * single singleton across repeated calls and initializes the LumbraModel library, reusing a
 * LumbraModel library that find_or_create_library registered beforehand.
 */
#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include <fenwold/metric/common.hpp>
#include <fenwold/metric/constant_metric.hpp>
#include <lumbra/basic/singleton.hpp>
#include <lumbra/model/lumbra_model.hpp>

namespace morvel
{
    namespace
    {
        TEST( ConstantMetric, AnswersItsValueAnywhere )
        {
            const ConstantMetric3D metric{ 0.5 };
            // The points run from the origin to coordinates near the largest double magnitudes,
            // and EXPECT_EQ compares exactly, so the stored value must not depend on position at
            // all.
            for( const auto& point : { Point3D{}, Point3D{ { 1e6, -3e7, 12. } },
                     Point3D{ { 1e300, -1e300, 1e300 } } } )
            {
                EXPECT_EQ( metric.metric( point ), 0.5 ) << point.string();
            }
            EXPECT_EQ( metric.average_metric(), 0.5 );
            EXPECT_EQ( metric.constant_metric(), 0.5 );
        }

        TEST( ConstantMetric, StoresAnyValueUnchecked )
        {
            // Negative and zero sizes are returned as given, since construction rejects neither.
            for( const double value : { -1.0, 0.0 } )
            {
                const ConstantMetric2D metric{ value };
                EXPECT_EQ( metric.metric( Point2D{ { 3., 4. } } ), value );
                EXPECT_EQ( metric.average_metric(), value );
            }
            const ConstantMetric2D nan_metric{
                std::numeric_limits< double >::quiet_NaN()
            };
            // NaN compares unequal to itself, so isnan stands in for EXPECT_EQ here.
            EXPECT_TRUE( std::isnan( nan_metric.metric( Point2D{} ) ) );
        }

        TEST( ConstantMetric, DeletesThroughInterface )
        {
            std::unique_ptr< Metric3D > metric =
                std::make_unique< ConstantMetric3D >( 2. );
            EXPECT_EQ( metric->metric( Point3D{} ), 2. );
            // Resetting destroys the ConstantMetric3D through its Metric3D pointer.
            metric.reset();
        }

        TEST( FenwoldMetric, InitialisesOnceAndInitialisesModelLibrary )
        {
            FenwoldMetric::initialize();
            auto* first = Singleton::instance( typeid( FenwoldMetric ) );
            FenwoldMetric::initialize();
            auto* second = Singleton::instance( typeid( FenwoldMetric ) );
            ASSERT_NE( first, nullptr );
            // Equal pointers show that the second initialize call left the registered instance in
            // place rather than replacing it.
            EXPECT_EQ( first, second );
            auto* library = dynamic_cast< FenwoldMetric* >( first );
            ASSERT_NE( library, nullptr );
            EXPECT_TRUE( library->is_initialized() );
            auto* model = dynamic_cast< LumbraModel* >(
                Singleton::instance( typeid( LumbraModel ) ) );
            ASSERT_NE( model, nullptr );
            EXPECT_TRUE( model->is_initialized() );
        }

        TEST( FenwoldMetric, ReusesRegisteredModelLibrary )
        {
            // The model library is registered before initialize runs, so the equality below shows
            // that initialize takes over this object and initializes it instead of registering
            // another.
            auto& registered = find_or_create_library< LumbraModel >();
            FenwoldMetric::initialize();
            EXPECT_EQ(
                Singleton::instance( typeid( LumbraModel ) ), &registered );
            EXPECT_TRUE( registered.is_initialized() );
        }
    } // namespace
} // namespace morvel
