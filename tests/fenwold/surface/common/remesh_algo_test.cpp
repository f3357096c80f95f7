/*
 * Checks the state object that one surface remesh pass fills. It keeps the metric and the lock
 * list it was given without copying them. It collects one origin per vertex created through its
 * builder and hands the built mesh over once through common_output. After the hand-over, reading
 * the remeshed surface or asking for the output again throws a LumbraException. Each test runs
 * once for every dimension in test::Dimensions.
 */
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fenwold/metric/constant_metric.hpp>
#include <fenwold/surface/common/remesh_algo.hpp>
#include <lumbra/basic/lumbra_exception.hpp>
#include <support/dimensions.hpp>

namespace
{
    using namespace morvel;
    using detail::RemeshAlgo;
    using detail::VertexOrigin;

    template < typename Dimension >
    using RemeshAlgoTest = test::DimensionTest< Dimension >;
    TYPED_TEST_SUITE( RemeshAlgoTest, test::Dimensions );

    TYPED_TEST( RemeshAlgoTest, hands_over_one_origin_per_created_vertex )
    {
        constexpr auto dimension = TypeParam::value;
        const ConstantMetric< dimension > metric{ 2. };
        // The data-pointer check below shows that lock_vertices() reads this very array, so it
        // must outlive algo.
        const std::array< index_t, 2 > locks{ 7, 3 };
        RemeshAlgo< dimension > algo{ metric, locks };
        EXPECT_EQ( &algo.metric(), &metric );
        EXPECT_EQ( algo.lock_vertices().data(), locks.data() );
        auto& builder = algo.remeshed_builder();
        for( const auto& [vertex, locked] :
            std::vector< std::pair< index_t, bool > >{
                { 7, true }, { 3, true }, { 12, false } } )
        {
            Point< dimension > point;
            // Coordinate 0 carries the vertex id so that each output point can be matched to its
            // origin; the third point has x = 12 and must get origin vertex 12.
            point.set_value( 0, vertex );
            builder.create_point( point );
            // One add_mapping per create_point keeps origins in step with vertex indices: the k-th
            // call describes output vertex k.
            algo.add_mapping( vertex, locked );
        }
        builder.create_triangle( { 0, 1, 2 } );
        EXPECT_EQ( algo.remeshed().nb_polygons(), 1 );

        auto result = algo.common_output();
        ASSERT_NE( result.mesh, nullptr );
        // Origins must be exactly as many as output vertices, or the indexed loop below would read
        // past them.
        ASSERT_EQ( result.origins.size(), result.mesh->nb_vertices() );
        for( index_t v = 0; v < result.mesh->nb_vertices(); v++ )
        {
            EXPECT_EQ(
                result.mesh->point( v ).value( 0 ), result.origins[v].vertex );
        }
        EXPECT_TRUE( result.origins[0].locked );
        EXPECT_FALSE( result.origins[2].locked );
        EXPECT_TRUE( result.remaining.empty() );
    }

    TYPED_TEST( RemeshAlgoTest, set_mapping_replaces_what_was_appended )
    {
        constexpr auto dimension = TypeParam::value;
        const ConstantMetric< dimension > metric{ 1. };
        RemeshAlgo< dimension > algo{ metric, {} };
        algo.add_mapping( 4, true );
        const std::vector< VertexOrigin > replacement{ { 9, false },
            { 1, true } };
        // set_mapping drops the earlier entry for 4 instead of appending after it, so the output
        // holds just the two replacement origins, in their order.
        algo.set_mapping( replacement );
        EXPECT_EQ( algo.common_output().origins, replacement );
    }

    TYPED_TEST( RemeshAlgoTest, an_empty_run_hands_over_once )
    {
        constexpr auto dimension = TypeParam::value;
        const ConstantMetric< dimension > metric{ 1. };
        RemeshAlgo< dimension > algo{ metric, {} };
        // Even with nothing built, the first hand-over yields a real, empty mesh rather than null.
        auto result = algo.common_output();
        ASSERT_NE( result.mesh, nullptr );
        EXPECT_EQ( result.mesh->nb_vertices(), 0 );
        EXPECT_EQ( result.mesh->nb_polygons(), 0 );
        EXPECT_TRUE( result.origins.empty() );
        EXPECT_TRUE( result.remaining.empty() );

        // Returns the text of a LumbraException that call throws, or an empty string if it throws
        // none, so a missing throw shows up as a mismatched message.
        const auto message = [&]( auto&& call ) {
            try
            {
                call();
            }
            catch( const LumbraException& error )
            {
                return std::string{ error.what() };
            }
            return std::string{};
        };
        // Both accessors refuse once the mesh was handed over; the second common_output shows the
        // hand-over happens only once.
        EXPECT_EQ( message( [&] { (void)algo.remeshed(); } ),
            "[RemeshAlgo::remeshed] The remeshed surface was handed over" );
        EXPECT_EQ( message( [&] { (void)algo.common_output(); } ),
            "[RemeshAlgo::common_output] The remeshed surface was handed "
            "over" );
    }
} // namespace
