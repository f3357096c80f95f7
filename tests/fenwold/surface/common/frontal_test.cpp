/*
 * Typed tests, run once per dimension in test::Dimensions, of the frontal remesher's lower half
 * through ScriptedRemesher on small hand-built surfaces. They cover when the remesher's three
 * named attributes exist, how process_component moves the fans of a vertex onto new vertices, how
 * a MacroEdge derives its height from the metric, and how the edge order drives the work queue.
 * The remesher always wraps a Background that must outlive it, and the queue tests fill impl.queue
 * as a heap before popping it.
 */
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/mesh/attribute_manager.hpp>
#include <support/dimensions.hpp>

#include "frontal_test_support.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;
    using Edge3 = detail::MacroEdge< 3 >;
    using BorderType = Edge3::BorderType;

    template < typename Dimension >
    using FrontalRemesherTest = test::DimensionTest< Dimension >;
    TYPED_TEST_SUITE( FrontalRemesherTest, test::Dimensions );

    bool has_attribute( const AttributeManager& manager, std::string_view name )
    {
        return manager.attribute_exists( name );
    }

    TYPED_TEST( FrontalRemesherTest, owns_its_three_attributes_for_its_life )
    {
        constexpr auto dimension = TypeParam::value;
        auto background = grid< dimension >( 2, 2 );
        const auto& vertices = background.mesh->vertex_attribute_manager();
        const auto& polygons = background.mesh->polygon_attribute_manager();
        const ConstantMetric< dimension > metric{ 1. };
        {
            // Construction alone is expected to create only "vertex info"; the two polygon
            // attributes appear only after initialize_attributes.
            ScriptedRemesher< dimension > remesher{ background, metric };
            EXPECT_TRUE( has_attribute( vertices, "vertex info" ) );
            EXPECT_FALSE( has_attribute( polygons, "triangle info" ) );
            EXPECT_FALSE( has_attribute( polygons, "edge info" ) );
            remesher.state().initialize_attributes();
            EXPECT_TRUE( has_attribute( polygons, "triangle info" ) );
            EXPECT_TRUE( has_attribute( polygons, "edge info" ) );
        }
        // Once the remesher leaves scope, all three attributes are expected gone, including those
        // that initialize_attributes created.
        EXPECT_FALSE( has_attribute( vertices, "vertex info" ) );
        EXPECT_FALSE( has_attribute( polygons, "triangle info" ) );
        EXPECT_FALSE( has_attribute( polygons, "edge info" ) );

        // Never run: only "vertex info" existed, and nothing fails.
        {
            ScriptedRemesher< dimension > remesher{ background, metric };
        }
        EXPECT_FALSE( has_attribute( vertices, "vertex info" ) );
    }

    TYPED_TEST( FrontalRemesherTest, reuses_an_existing_vertex_info )
    {
        constexpr auto dimension = TypeParam::value;
        auto background = grid< dimension >( 1, 1 );
        // The attribute is made before the remesher exists, with NO_ID as default and 5 at vertex
        // 2, so the remesher must reuse it rather than reset it: vertex 2 then counts as a macro
        // vertex, and vertex 1, still NO_ID, does not.
        background.mesh->vertex_attribute_manager()
            .template find_or_create_attribute< VariableAttribute, index_t >(
                "vertex info", NO_ID )
            ->set_value( 2, 5 );
        const ConstantMetric< dimension > metric{ 1. };
        ScriptedRemesher< dimension > remesher{ background, metric };
        EXPECT_TRUE( remesher.is_macro_vertex( 2 ) );
        EXPECT_FALSE( remesher.is_macro_vertex( 1 ) );
    }

    TYPED_TEST( FrontalRemesherTest, splits_three_fans_of_one_vertex )
    {
        constexpr auto dimension = TypeParam::value;
        // Three triangles that only share vertex 0.
        Background< dimension > background;
        // Points are 0 at the origin, then 1 to 6 at the listed coordinates.
        background.builder->create_point( plane_point< dimension >( 0, 0 ) );
        for( const auto& [x, y] :
            std::vector< std::pair< double, double > >{ { 1, 0 }, { 1, 1 },
                { -1, 1 }, { -2, 0 }, { 0, -2 }, { 1, -2 } } )
        {
            background.builder->create_point(
                plane_point< dimension >( x, y ) );
        }
        // Builds triangles (0,1,2), (0,3,4) and (0,5,6), ids 0 to 2, so vertex 0 is corner 0 of
        // each and no two triangles share an edge.
        for( const index_t first : { 1, 3, 5 } )
        {
            background.builder->create_triangle( { 0, first, first + 1 } );
        }
        background.builder->compute_polygon_adjacencies();
        const ConstantMetric< dimension > metric{ 1. };
        ScriptedRemesher< dimension > remesher{ background, metric };
        auto& impl = remesher.state();
        const auto& mesh = *background.mesh;

        // Every corner of vertex 0, written as (triangle, local corner 0).
        const PolygonsAroundVertex all{ { 0, 0 }, { 1, 0 }, { 2, 0 } };
        PolygonsAroundVertex moved;
        std::vector< index_t > created;
        // The caller's loop: move the seed's fan while another fan remains.
        for( int round = 0; round < 3; round++ )
        {
            const auto fan = mesh.polygons_around_vertex( 0 );
            // Stops when the fan still at vertex 0 is the last one. Round 0 moves one triangle (0
            // + 1 < 3), round 1 moves a second (1 + 1 < 3), and round 2 breaks (2 + 1 = 3), so
            // vertex 0 keeps the third fan.
            if( moved.size() + fan.size() == all.size() )
            {
                break;
            }
            moved.insert( moved.end(), fan.begin(), fan.end() );
            // `moved` accumulates every fan moved so far, and `all` lists all corners of the seed.
            created.push_back( impl.process_component( 0, moved, all ) );
            ASSERT_TRUE( surface_is_valid( mesh ) );
        }
        ASSERT_EQ( created.size(), 2 );
        std::set< index_t > centres;
        for( index_t t = 0; t < 3; t++ )
        {
            // Corner 0 of each triangle must end on its own vertex at the seed's position, with
            // one triangle around it.
            const auto centre = mesh.polygon_vertex( { t, 0 } );
            centres.insert( centre );
            EXPECT_EQ( mesh.point( centre ), mesh.point( 0 ) );
            EXPECT_EQ( mesh.polygons_around_vertex( centre ).size(), 1 );
        }
        EXPECT_EQ( centres.size(), 3 );
    }

    TYPED_TEST( FrontalRemesherTest, moving_the_only_fan_associates_nothing )
    {
        constexpr auto dimension = TypeParam::value;
        auto background = grid< dimension >( 1, 1 );
        const ConstantMetric< dimension > metric{ 1. };
        ScriptedRemesher< dimension > remesher{ background, metric };
        const auto& mesh = *background.mesh;
        // In grid(1, 1) vertex 0 lies on triangles (0,1,3) and (0,3,2), so its fan is the whole
        // mesh.
        const auto fan = mesh.polygons_around_vertex( 0 );
        const auto created = remesher.state().process_component( 0, fan, fan );
        // The four grid vertices use ids 0 to 3, so the new vertex gets id 4.
        EXPECT_EQ( created, 4 );
        EXPECT_EQ( mesh.point( created ), mesh.point( 0 ) );
        EXPECT_EQ( mesh.polygon_vertex( fan[0] ), created );
        // With its only fan moved, vertex 0 keeps no polygon.
        EXPECT_FALSE( mesh.seed_polygon_vertex( 0 ).has_value() );
        EXPECT_TRUE( surface_is_valid( mesh ) );
    }

    struct HeightCase
    {
        double length;
        double target;
        double height;
    };

    TEST( MacroEdge, height_follows_the_metric_within_bounds )
    {
        // With length 1, a target of 1.5 expects sqrt(1.5² − 0.5²) = sqrt(2), and a target of 1
        // expects sqrt(0.75). A target of 3 expects sqrt(3.75), the value a target of 2 would
        // give.
        const std::vector< HeightCase > cases{ { 1, 3, std::sqrt( 3.75 ) },
            { 1, 1.5, std::sqrt( 2. ) }, { 1, 1, std::sqrt( 0.75 ) },
            { 1, 0.5, 0.375 }, { 2, 0.4, std::sqrt( 0.21 ) }, { 2, 0, 0 } };
        for( const auto& row : cases )
        {
            // A fresh grid for each row, since point 1 is moved to (length, 0) so that edge 0–1
            // has the row's length.
            auto background = grid< 3 >( 2, 1 );
            background.builder->set_point(
                1, plane_point< 3 >( row.length, 0 ) );
            const ConstantMetric< 3 > metric{ row.target };
            ScriptedRemesher< 3 > remesher{ background, metric };
            const Edge3 edge{ remesher, 0, 1, BorderType::inner };
            SCOPED_TRACE( row.target );
            EXPECT_DOUBLE_EQ( edge.length, row.length );
            EXPECT_DOUBLE_EQ( edge.target, row.target );
            EXPECT_NEAR( edge.height, row.height, 1e-12 );
            EXPECT_EQ( edge.id, 0 );
            EXPECT_EQ( edge.apex, NO_ID );
            EXPECT_EQ( edge.point1, plane_point< 3 >( row.length, 0 ) );
        }
    }

    class QueueOrder : public ::testing::Test
    {
    protected:
        // Copies the prototype and changes only type and length, so each comparison depends on
        // those two fields alone.
        Edge3 make( BorderType type, double length ) const
        {
            auto edge = prototype;
            edge.type = type;
            edge.length = length;
            return edge;
        }

        // Members initialise in declaration order: the remesher needs background and metric, and
        // the prototype needs the remesher.
        Background< 3 > background{ grid< 3 >( 1, 1 ) };
        ConstantMetric< 3 > metric{ 1. };
        ScriptedRemesher< 3 > remesher{ background, metric };
        Edge3 prototype{ remesher, 0, 1, BorderType::inner };
    };

    TEST_F( QueueOrder, is_a_strict_weak_order_even_with_nan_lengths )
    {
        const auto nan = std::numeric_limits< double >::quiet_NaN();
        const auto inf = std::numeric_limits< double >::infinity();
        std::vector< Edge3 > edges;
        // This gives 14 edges: each type with lengths 0, a duplicated 1, 2, infinity and two NaNs.
        for( const auto type : { BorderType::border, BorderType::inner } )
        {
            for( const auto length : { 0., 1., 1., 2., inf, nan, nan } )
            {
                edges.push_back( make( type, length ) );
            }
        }
        const auto equivalent = []( const Edge3& a, const Edge3& b ) {
            return !( a < b ) && !( b < a );
        };
        // Checks every pair and triple (14³ = 2744) for irreflexivity, asymmetry, transitivity and
        // transitive equivalence, which std heap algorithms require.
        for( const auto& a : edges )
        {
            EXPECT_FALSE( a < a );
            for( const auto& b : edges )
            {
                EXPECT_FALSE( a < b && b < a );
                for( const auto& c : edges )
                {
                    if( a < b && b < c )
                    {
                        EXPECT_TRUE( a < c );
                    }
                    if( equivalent( a, b ) && equivalent( b, c ) )
                    {
                        EXPECT_TRUE( equivalent( a, c ) );
                    }
                }
            }
        }
        // NaN ranks below (pops after) every length of its type.
        EXPECT_TRUE(
            make( BorderType::inner, nan ) < make( BorderType::inner, inf ) );
        // A border edge, even one with NaN length, is never below an inner edge, so it still pops
        // first.
        EXPECT_FALSE(
            make( BorderType::border, nan ) < make( BorderType::inner, 0 ) );
    }

    TEST_F( QueueOrder, pops_every_border_edge_first_then_the_shortest )
    {
        // A fixed seed keeps the 200 lengths reproducible; i % 3 == 0 makes 67 border and 133
        // inner edges.
        std::mt19937 random{ 42 };
        std::uniform_real_distribution< double > length{ 0., 10. };
        auto& impl = remesher.state();
        for( int i = 0; i < 200; i++ )
        {
            impl.queue.push_back(
                make( i % 3 == 0 ? BorderType::border : BorderType::inner,
                    length( random ) ) );
            // Keeps impl.queue a heap under Edge3's < after each push, so pop_queue_element starts
            // from a valid heap.
            std::push_heap( impl.queue.begin(), impl.queue.end() );
        }
        std::vector< Edge3 > popped;
        while( !impl.queue.empty() )
        {
            popped.push_back( impl.pop_queue_element() );
        }
        ASSERT_EQ( popped.size(), 200 );
        for( std::size_t i = 1; i < popped.size(); i++ )
        {
            const auto& before = popped[i - 1];
            const auto& after = popped[i];
            // Within one type, lengths must not decrease. At the single change of type, the
            // earlier edge must be the border one.
            if( before.type == after.type )
            {
                EXPECT_LE( before.length, after.length );
            }
            else
            {
                EXPECT_EQ( before.type, BorderType::border );
            }
        }
    }
} // namespace
