/*
 * Tests an attribute manager that keeps named per-element values, both on its own and as the
 * vertex manager of a point set whose builder grows and shrinks it. The tests create attributes
 * with find_or_create_attribute and write them with set_value. They then drive the manager through
 * resize, reserve, assign_value, interpolate_value, permute_elements or delete_attribute and check
 * what the returned handles see. Handles are shared pointers, so several tests check what a handle
 * keeps after its mesh or its manager entry is gone. The thread tests join every thread before
 * reading values.
 */
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <lumbra/mesh/point_set.hpp>
#include <lumbra/mesh/point_set_builder.hpp>

namespace
{
    using namespace morvel;

    TEST( AttributeManager, HandleOutlivesMeshAndKeepsValues )
    {
        // Declared outside the block so it outlives the mesh made inside; the test expects the
        // attribute to keep its three values and stay writable after the mesh is gone.
        std::shared_ptr< VariableAttribute< double > > handle;
        {
            auto mesh = PointSet3D::create();
            auto builder = PointSetBuilder3D::create( *mesh );
            builder->create_vertices( 3 );
            handle = mesh->vertex_attribute_manager()
                         .find_or_create_attribute< VariableAttribute, double >(
                             "height", 1.5 );
            // Only element 2 overrides the default 1.5 given at creation, so elements 0 and 1 must
            // still read 1.5.
            handle->set_value( 2, 7. );
        }
        // ASSERT stops the test on a wrong size, since the reads below would otherwise index past
        // the end.
        ASSERT_EQ( handle->nb_elements(), 3 );
        EXPECT_EQ( handle->value( 0 ), 1.5 );
        EXPECT_EQ( handle->value( 2 ), 7. );
        handle->set_value( 1, 3. );
        EXPECT_EQ( handle->value( 1 ), 3. );
    }

    TEST( AttributeManager, NewElementsGetTheDefault )
    {
        auto mesh = PointSet3D::create();
        auto builder = PointSetBuilder3D::create( *mesh );
        builder->create_vertices( 2 );
        auto& manager = mesh->vertex_attribute_manager();
        // Created when two vertices exist, so it starts at two elements, both NO_ID.
        auto ids =
            manager.find_or_create_attribute< VariableAttribute, index_t >(
                "id", NO_ID );
        ids->set_value( 0, 4 );
        // Growth through either builder call must reach every attribute of the vertex manager: 2 +
        // 3 + 1 gives 6 elements, the four new ones at the default NO_ID.
        builder->create_vertices( 3 );
        builder->create_point( Point3D{ { 1., 2., 3. } } );
        ASSERT_EQ( ids->nb_elements(), 6 );
        EXPECT_EQ( ids->value( 0 ), 4 );
        for( index_t v = 1; v < 6; v++ )
        {
            EXPECT_EQ( ids->value( v ), NO_ID );
        }
        EXPECT_EQ( manager.nb_elements(), mesh->nb_vertices() );
    }

    TEST( AttributeManager, ReserveKeepsValuesAndLaterGrowthInPlace )
    {
        auto mesh = PointSet3D::create();
        auto builder = PointSetBuilder3D::create( *mesh );
        builder->create_vertices( 3 );
        auto& manager = mesh->vertex_attribute_manager();
        auto before =
            manager.find_or_create_attribute< VariableAttribute, double >(
                "before", 0. );
        for( index_t v = 0; v < 3; v++ )
        {
            before->set_value( v, v + 0.5 );
        }
        // Reserve raises capacity only: the manager and its attributes stay at three elements, as
        // the checks below show.
        manager.reserve( 30 );
        // Created after reserve, so the test also covers an attribute that joins a manager which
        // already reserved.
        auto after =
            manager.find_or_create_attribute< VariableAttribute, index_t >(
                "after", 7 );
        EXPECT_EQ( manager.nb_elements(), 3 );
        EXPECT_EQ( after->nb_elements(), 3 );
        // First-value addresses are kept to show that growth within the reserved capacity does not
        // move either attribute's storage.
        const auto* first_before = &before->value( 0 );
        const auto* first_after = &after->value( 0 );
        // Twenty-seven single creations take the count from 3 to exactly the reserved 30.
        for( index_t n = 0; n < 27; n++ )
        {
            builder->create_vertices( 1 );
        }
        ASSERT_EQ( before->nb_elements(), 30 );
        EXPECT_EQ( &before->value( 0 ), first_before );
        EXPECT_EQ( &after->value( 0 ), first_after );
        for( index_t v = 0; v < 3; v++ )
        {
            EXPECT_EQ( before->value( v ), v + 0.5 );
        }
        // Each attribute fills new elements with its own default: 0. for before, 7 for after.
        EXPECT_EQ( before->value( 29 ), 0. );
        EXPECT_EQ( after->value( 29 ), 7 );
    }

    TEST( AttributeManager, FindOrCreateKeepsExistingValues )
    {
        AttributeManager manager;
        manager.resize( 2 );
        // The braces build AttributeProperties; the table test reads the two flags as assignable
        // and interpolable.
        auto first =
            manager.find_or_create_attribute< VariableAttribute, double >(
                "metric", 1., { true, false } );
        first->set_value( 1, 5. );
        // Same name and type but another default and other properties: the existing attribute
        // comes back as it was, first default 1. and first properties kept, the new arguments
        // ignored.
        auto second =
            manager.find_or_create_attribute< VariableAttribute, double >(
                "metric", 9., { false, true } );
        EXPECT_EQ( first.get(), second.get() );
        EXPECT_EQ( second->value( 0 ), 1. );
        EXPECT_EQ( second->value( 1 ), 5. );
        EXPECT_EQ( second->default_value(), 1. );
        EXPECT_EQ( second->properties(), AttributeProperties( true, false ) );
        EXPECT_EQ(
            manager.find_attribute< double >( "metric" )->value( 1 ), 5. );
    }

    TEST( AttributeManager, OtherTypeIsRefusedWithExactMessage )
    {
        AttributeManager manager;
        manager.resize( 1 );
        const auto held =
            manager.find_or_create_attribute< VariableAttribute, double >(
                "stamp", 0. );
        held->set_value( 0, 2. );
        // The message is compared character for character, so any change to the text thrown by the
        // manager breaks this test.
        try
        {
            // Another stored type under a name that `held` still holds: the manager refuses rather
            // than replacing it.
            manager.find_or_create_attribute< VariableAttribute, index_t >(
                "stamp", 0 );
            FAIL() << "no exception";
        }
        catch( const LumbraException& error )
        {
            EXPECT_STREQ( error.what(),
                "[AttributeManager::find_or_create_attribute] Do not "
                "instantiate an attribute if an instantiated attribute of the "
                "same name with different storage already exists." );
        }
        // The held attribute stays the manager's.
        EXPECT_EQ(
            manager.find_attribute< double >( "stamp" )->value( 0 ), 2. );
        // Asking for a name under a type other than the stored one throws, as does asking for a
        // name never created.
        EXPECT_THROW(
            static_cast< void >( manager.find_attribute< bool >( "stamp" ) ),
            LumbraException );
        EXPECT_THROW(
            static_cast< void >( manager.find_attribute< double >( "absent" ) ),
            LumbraException );
        // The refused creation left exactly one entry.
        EXPECT_EQ(
            manager.attribute_names(), std::vector< std::string >{ "stamp" } );
    }

    TEST( AttributeManager, OtherTypeNobodyHoldsIsReplaced )
    {
        AttributeManager manager;
        manager.resize( 2 );
        // The returned handle is a temporary dropped at the end of the statement, so only the
        // manager holds the double attribute when index_t is requested.
        manager
            .find_or_create_attribute< VariableAttribute, double >( "2d", 4. )
            ->set_value( 1, 5. );
        // With no outside holder, the manager replaces the double attribute by a new index_t one
        // filled with 7; the old values 4. and 5. are not carried over.
        const auto replaced =
            manager.find_or_create_attribute< VariableAttribute, index_t >(
                "2d", 7 );
        EXPECT_EQ( replaced->value( 0 ), 7u );
        EXPECT_EQ( replaced->value( 1 ), 7u );
        EXPECT_EQ(
            manager.find_attribute< index_t >( "2d" ).get(), replaced.get() );
        // The replacement is the attribute the manager resizes, so the new element 2 gets 7.
        manager.resize( 3 );
        EXPECT_EQ( replaced->value( 2 ), 7u );
        EXPECT_EQ(
            manager.attribute_names(), std::vector< std::string >{ "2d" } );
    }

    TEST( AttributeManager, DeleteAttributeDetachesTheHandle )
    {
        AttributeManager manager;
        manager.resize( 2 );
        auto old = manager.find_or_create_attribute< VariableAttribute, bool >(
            "fixed", false );
        old->set_value( 0, true );
        // The second call checks that deleting a name that no longer exists does not throw.
        manager.delete_attribute( "fixed" );
        manager.delete_attribute( "fixed" );
        EXPECT_FALSE( manager.attribute_exists( "fixed" ) );
        // Resizing after deletion no longer reaches the detached handle: it keeps two elements and
        // its value.
        manager.resize( 4 );
        EXPECT_EQ( old->nb_elements(), 2 );
        EXPECT_TRUE( old->value( 0 ) );
        // The same name now gives a fresh attribute at the current size 4 with the default false,
        // not the old one.
        auto renewed =
            manager.find_or_create_attribute< VariableAttribute, bool >(
                "fixed", false );
        EXPECT_NE( renewed.get(), old.get() );
        EXPECT_EQ( renewed->nb_elements(), 4 );
        EXPECT_FALSE( renewed->value( 0 ) );
    }

    TEST( AttributeManager, OutOfRangeIndexThrows )
    {
        AttributeManager manager;
        manager.resize( 2 );
        auto values =
            manager.find_or_create_attribute< VariableAttribute, double >(
                "x", 0. );
        // Writes and reads are both range-checked against the two elements, so indices 2 and 5
        // throw.
        EXPECT_THROW( values->set_value( 2, 1. ), LumbraException );
        EXPECT_THROW(
            static_cast< void >( values->value( 5 ) ), LumbraException );
    }

    // Values of elements 0 and 1 are set, then element 2 is assigned from 0
    // and element 3 interpolated from 0 and 1 with weights 0.25, 0.75.
    struct PropertyCase
    {
        // Given to every attribute the case creates.
        AttributeProperties properties;
        // Whether element 2 is expected to take element 0's values.
        bool assigned;
        // Whether the double and Point2D attributes are expected to take the weighted value at
        // element 3.
        bool interpolated_floating;
    };

    TEST( AttributeManager, AssignableAndInterpolableTable )
    {
        // One row per flag pair: assignment follows only the first flag and interpolation only the
        // second, each independent of the other.
        const std::vector< PropertyCase > cases{
            { { false, false }, false, false },
            { { true, false }, true, false },
            { { false, true }, false, true },
            { { true, true }, true, true },
        };
        const std::array< index_t, 2 > from{ 0, 1 };
        const std::array< double, 2 > weights{ 0.25, 0.75 };
        for( const auto& test : cases )
        {
            AttributeManager manager;
            manager.resize( 4 );
            auto real =
                manager.find_or_create_attribute< VariableAttribute, double >(
                    "real", -1., test.properties );
            auto point =
                manager.find_or_create_attribute< VariableAttribute, Point2D >(
                    "point", Point2D{ { -1., -1. } }, test.properties );
            auto id =
                manager.find_or_create_attribute< VariableAttribute, index_t >(
                    "id", NO_ID, test.properties );
            auto flag =
                manager.find_or_create_attribute< VariableAttribute, bool >(
                    "flag", false, test.properties );
            real->set_value( 0, 4. );
            real->set_value( 1, 8. );
            point->set_value( 0, Point2D{ { 0., 4. } } );
            point->set_value( 1, Point2D{ { 4., 0. } } );
            id->set_value( 0, 10 );
            id->set_value( 1, 20 );
            flag->set_value( 0, true );
            flag->set_value( 1, true );

            // Copies element 0 into element 2 for every assignable attribute.
            manager.assign_value( 0, 2 );
            manager.interpolate_value( 3, from, weights );

            SCOPED_TRACE( testing::Message()
                          << test.properties.assignable << " "
                          << test.properties.interpolable );
            // Without assignment, element 2 keeps each creation default: -1., (-1, -1), NO_ID,
            // false.
            EXPECT_EQ( real->value( 2 ), test.assigned ? 4. : -1. );
            EXPECT_EQ( point->value( 2 ), test.assigned
                                              ? Point2D( { 0., 4. } )
                                              : Point2D( { -1., -1. } ) );
            EXPECT_EQ( id->value( 2 ), test.assigned ? 10 : NO_ID );
            EXPECT_EQ( flag->value( 2 ), test.assigned );

            // 0.25 * 4 + 0.75 * 8 = 7; for points, 0.25 * (0, 4) + 0.75 * (4, 0) = (3, 1).
            EXPECT_EQ(
                real->value( 3 ), test.interpolated_floating ? 7. : -1. );
            EXPECT_EQ( point->value( 3 ), test.interpolated_floating
                                              ? Point2D( { 3., 1. } )
                                              : Point2D( { -1., -1. } ) );
            // Integral values are never interpolated.
            EXPECT_EQ( id->value( 3 ), NO_ID );
            // Both source flags are true, so false here shows booleans get no interpolated value
            // even when interpolable is set.
            EXPECT_FALSE( flag->value( 3 ) );
        }
    }

    TEST( AttributeManager, BadEditArgumentsChangeNothing )
    {
        AttributeManager manager;
        manager.resize( 3 );
        auto real =
            manager.find_or_create_attribute< VariableAttribute, double >(
                "real", 0., { true, true } );
        real->set_value( 0, 1. );
        const std::array< index_t, 2 > from{ 0, 1 };
        const std::array< index_t, 2 > far{ 0, 3 };
        const std::array< double, 1 > one_weight{ 1. };
        const std::array< double, 2 > weights{ 1., 0. };
        // One weight for two sources throws.
        EXPECT_THROW(
            manager.interpolate_value( 2, from, one_weight ), LumbraException );
        // Source index 3 is outside the three elements.
        EXPECT_THROW(
            manager.interpolate_value( 2, far, weights ), LumbraException );
        // Target 3 is outside the three elements.
        EXPECT_THROW( manager.assign_value( 0, 3 ), LumbraException );
        // Element 2 still holds the default 0., so the refused interpolations wrote nothing to it.
        EXPECT_EQ( real->value( 2 ), 0. );
    }

    TEST( AttributeManager, PermuteMovesValuesAndRefusesBadMappings )
    {
        AttributeManager manager;
        manager.resize( 4 );
        auto ids =
            manager.find_or_create_attribute< VariableAttribute, index_t >(
                "id", NO_ID );
        for( index_t e = 0; e < 4; e++ )
        {
            ids->set_value( e, e );
        }
        // Refused mappings: a length of 3 for 4 elements; target 0 used twice; target 3 where only
        // three elements are kept, so valid targets are 0 to 2.
        const std::vector< std::vector< index_t > > bad{
            { 0, 1, 2 },
            { 0, 0, 1, NO_ID },
            { 0, 3, 1, NO_ID },
        };
        for( const auto& mapping : bad )
        {
            EXPECT_THROW(
                manager.permute_elements( mapping ), LumbraException );
            // A refused mapping leaves size and values untouched.
            EXPECT_EQ( manager.nb_elements(), 4 );
            EXPECT_EQ( ids->value( 3 ), 3 );
        }
        // old2new gives each old element its new index, NO_ID dropping it: 0→2, 1 dropped, 2→0,
        // 3→1, leaving values {2, 3, 0}.
        const std::vector< index_t > old2new{ 2, NO_ID, 0, 1 };
        manager.permute_elements( old2new );
        ASSERT_EQ( ids->nb_elements(), 3 );
        for( index_t e = 0; e < 4; e++ )
        {
            if( old2new[e] != NO_ID )
            {
                EXPECT_EQ( ids->value( old2new[e] ), e );
            }
        }
    }

    // Thread t writes elements t, t + 4, t + 8, and so on, so the four threads cover 0 to 63 once
    // with no shared element; if neighbouring booleans shared a storage word, lost writes would
    // show as false below.
    TEST( AttributeManager, BooleansOfDistinctElementsWriteConcurrently )
    {
        AttributeManager manager;
        manager.resize( 64 );
        auto flags =
            manager.find_or_create_attribute< VariableAttribute, bool >(
                "flag", false );
        std::vector< std::thread > threads;
        for( index_t t = 0; t < 4; t++ )
        {
            // Captures by reference are valid because every thread is joined before the test
            // returns.
            threads.emplace_back( [&flags, t] {
                for( index_t e = t; e < 64; e += 4 )
                {
                    flags->set_value( e, true );
                }
            } );
        }
        for( auto& thread : threads )
        {
            thread.join();
        }
        for( index_t e = 0; e < 64; e++ )
        {
            EXPECT_TRUE( flags->value( e ) );
        }
    }

    TEST( AttributeManager, ResizesWhileOtherThreadsManageAttributes )
    {
        // Run under ThreadSanitizer, this shows whether every call on the
        // manager takes its lock.
        AttributeManager manager;
        // Sizes run 1 to 2000, so the final size is 2000 whatever the interleaving.
        std::thread resizer{ [&manager] {
            for( index_t n = 1; n <= 2000; n++ )
            {
                manager.resize( n );
            }
        } };
        std::thread creator{ [&manager] {
            for( index_t k = 0; k < 200; k++ )
            {
                // Only eight names, so later rounds find existing attributes or recreate ones
                // deleted when k was a multiple of 3.
                const auto name = "attribute " + std::to_string( k % 8 );
                static_cast< void >(
                    manager
                        .find_or_create_attribute< VariableAttribute, double >(
                            name, 1. ) );
                if( k % 3 == 0 )
                {
                    manager.delete_attribute( name );
                }
            }
        } };
        resizer.join();
        creator.join();
        // Every surviving attribute, including those created mid-resize, must end at the final
        // size 2000.
        EXPECT_EQ( manager.nb_elements(), 2000u );
        for( const auto& name : manager.attribute_names() )
        {
            EXPECT_EQ(
                manager.find_attribute< double >( name )->nb_elements(), 2000u )
                << name;
        }
    }

    TEST( PointSet, DeleteVerticesMovesPointsAndAttributes )
    {
        auto mesh = PointSet2D::create();
        auto builder = PointSetBuilder2D::create( *mesh );
        // Created on an empty mesh; each create_point grows it, so set_value( v ) is in range.
        auto ids = mesh->vertex_attribute_manager()
                       .find_or_create_attribute< VariableAttribute, index_t >(
                           "id", NO_ID );
        for( index_t v = 0; v < 5; v++ )
        {
            builder->create_point( Point2D{ { double( v ), 0. } } );
            ids->set_value( v, v );
        }
        // Flags mark old vertices 0 and 2; the returned old2new maps the kept 1, 3 and 4.
        const auto old2new =
            builder->delete_vertices( { true, false, true, false, false } );
        ASSERT_EQ( mesh->nb_vertices(), 3 );
        for( index_t v = 0; v < 5; v++ )
        {
            if( old2new[v] != NO_ID )
            {
                // The x coordinate equals the old index, so points and attribute values moved
                // together.
                EXPECT_EQ( mesh->point( old2new[v] ).value( 0 ), v );
                EXPECT_EQ( ids->value( old2new[v] ), v );
            }
        }
        // The copy's point 0 stays at x 1., old vertex 1 kept first, so editing the original does
        // not change the clone; the clone also carries the id attribute.
        auto copy = mesh->clone();
        builder->set_point( 0, Point2D{ { 9., 9. } } );
        EXPECT_EQ( copy->point( 0 ).value( 0 ), 1. );
        EXPECT_TRUE(
            copy->vertex_attribute_manager().attribute_exists( "id" ) );
    }
} // namespace
