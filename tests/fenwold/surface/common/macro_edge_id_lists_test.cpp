/*
 * Checks detail::MacroEdgeIdLists, a value holding three lists of ids, against a plain model of
 * three std::vector. A randomized run drives every write through the proxy returned by lists[k]
 * and compares reads, contains(), empty(), copies and a moved-from value after each step. Smaller
 * tests pin where the ids are stored: a single id per list stays inline, while a second id in one
 * list or a reserved id sets is_spilled(). A last test stores the value in a VariableAttribute and
 * follows it through resize, copy, permutation and modify_value.
 */
#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <absl/strings/str_cat.h>

#include <fenwold/surface/common/internal/macro_edge_id_lists.hpp>
#include <lumbra/mesh/attribute_manager.hpp>

#include <support/test_scale.hpp>

namespace
{
    using namespace morvel;
    using Ids = std::vector< index_t >;
    using Lists = detail::MacroEdgeIdLists;
    using Reference = std::array< Ids, 3 >;

    // Copies each of the three lists into a plain vector so that whole values can be compared with
    // == and printed by gtest.
    Reference read( const Lists& lists )
    {
        Reference result;
        for( local_index_t k = 0; k < 3; k++ )
        {
            const auto list = lists[k];
            result[k].assign( list.begin(), list.end() );
        }
        return result;
    }

    // contains() and empty() answer as the lists read, for the ids the
    // writes below use and the two the value keeps for itself.
    testing::AssertionResult queries_match(
        const Lists& lists, const Reference& reference )
    {
        for( local_index_t k = 0; k < 3; k++ )
        {
            // 0 to 4 are every id pick_id can produce besides NO_ID, and the last two are the
            // reserved ids, so each value the tests write is queried.
            for( const index_t id : { 0u, 1u, 2u, 3u, 4u, NO_ID, NO_ID - 1 } )
            {
                const auto& expected = reference[k];
                const auto held =
                    std::find( expected.begin(), expected.end(), id )
                    != expected.end();
                if( lists.contains( k, id ) != held )
                {
                    return testing::AssertionFailure()
                           << "list " << int{ k } << ", id " << id;
                }
            }
        }
        // empty() must be true only when all three lists are empty; one non-empty list is enough
        // to make it false.
        const auto all_empty = std::all_of( reference.begin(), reference.end(),
            []( const Ids& ids ) { return ids.empty(); } );
        if( lists.empty() != all_empty )
        {
            return testing::AssertionFailure() << "empty()";
        }
        return testing::AssertionSuccess();
    }

    // Builds a value through assign() on each list, a different write path from the push_back
    // calls used elsewhere.
    Lists make( const Reference& reference )
    {
        Lists lists;
        for( local_index_t k = 0; k < 3; k++ )
        {
            lists[k].assign( reference[k].begin(), reference[k].end() );
        }
        return lists;
    }

    // Every write of the upkeep (append one id, append a list, remove the
    // first occurrence, replace, clear) against three plain vectors, with
    // few distinct ids so that duplicates and removals meet, and NO_ID now
    // and then. Copies taken on the way must not change with the original.
    TEST( MacroEdgeIdLists, writes_match_three_plain_lists )
    {
        // A fixed seed makes any failing round reproducible; pick_id yields NO_ID about once in 16
        // draws and otherwise one of 0 to 4, so repeated ids and removals of present ids happen
        // often.
        std::mt19937 random{ 30 };
        const auto pick_id = [&] {
            return random() % 16 == 0 ? NO_ID
                                      : static_cast< index_t >( random() % 5 );
        };
        // The round count grows with the suite's test scale, for example 800 rounds at scale 2.
        const int rounds = 400 * test::test_scale();
        for( int round = 0; round < rounds; round++ )
        {
            SCOPED_TRACE( "round " + std::to_string( round ) );
            Lists lists;
            Reference reference;
            Lists copy;
            Reference copied;
            for( int step = 0; step < 12; step++ )
            {
                const auto k = static_cast< local_index_t >( random() % 3 );
                // list is taken by value, yet the assertion after the switch expects lists to show
                // the write, so lists[k] must write through to the value.
                auto list = lists[k];
                auto& expected = reference[k];
                switch( random() % 5 )
                {
                case 0:
                {
                    const auto id = pick_id();
                    list.push_back( id );
                    expected.push_back( id );
                    break;
                }
                case 1:
                {
                    // Zero to two ids are appended; a length of zero checks that an empty insert
                    // changes nothing.
                    Ids more( random() % 3 );
                    std::generate( more.begin(), more.end(), pick_id );
                    list.insert( list.end(), more.begin(), more.end() );
                    expected.insert( expected.end(), more.begin(), more.end() );
                    break;
                }
                case 2:
                {
                    // Only the first occurrence is removed on both sides; an id that is absent
                    // leaves both lists as they were.
                    const auto id = pick_id();
                    const auto found =
                        std::find( list.begin(), list.end(), id );
                    if( found != list.end() )
                    {
                        list.erase( found );
                    }
                    const auto in_expected =
                        std::find( expected.begin(), expected.end(), id );
                    if( in_expected != expected.end() )
                    {
                        expected.erase( in_expected );
                    }
                    break;
                }
                case 3:
                {
                    // Replacing with zero to two ids can turn a spilled list back into a short or
                    // empty one.
                    Ids ids( random() % 3 );
                    std::generate( ids.begin(), ids.end(), pick_id );
                    list.assign( ids.begin(), ids.end() );
                    expected = ids;
                    break;
                }
                default:
                    // One time in four the list is cleared; otherwise a snapshot is taken, and
                    // every later write to lists must leave copy equal to copied.
                    if( random() % 4 == 0 )
                    {
                        list.clear();
                        expected.clear();
                    }
                    else
                    {
                        copy = lists;
                        copied = reference;
                    }
                }
                ASSERT_EQ( read( lists ), reference );
                ASSERT_EQ( read( copy ), copied );
                ASSERT_TRUE( queries_match( lists, reference ) );
            }
            // After the move the new value must read as the old one and the moved-from value as
            // three empty lists.
            Lists moved{ std::move( lists ) };
            EXPECT_EQ( read( moved ), reference );
            EXPECT_EQ( read( lists ), Reference{} );
        }
    }

    TEST( MacroEdgeIdLists, one_id_per_list_stays_in_the_value )
    {
        // With at most one id in each list the value reports not spilled; the second id in list 1
        // spills it, and a single NO_ID spills it on its own.
        auto lists = make( { Ids{ 7 }, Ids{}, Ids{ 0 } } );
        EXPECT_FALSE( lists.is_spilled() );
        lists[1].push_back( 3 );
        EXPECT_FALSE( lists.is_spilled() );
        lists[1].push_back( 3 );
        EXPECT_TRUE( lists.is_spilled() );
        EXPECT_EQ(
            read( lists ), ( Reference{ Ids{ 7 }, Ids{ 3, 3 }, Ids{ 0 } } ) );
        EXPECT_TRUE( make( { Ids{ NO_ID }, Ids{}, Ids{} } ).is_spilled() );
    }

    // The two ids the value keeps for itself, on each list beside lists
    // held inline: they move the lists to the heap and read back as written,
    // in a copy too once the original changes.
    TEST( MacroEdgeIdLists, reserved_ids_read_back_from_every_list )
    {
        for( const auto reserved : { NO_ID, NO_ID - 1 } )
        {
            for( local_index_t k = 0; k < 3; k++ )
            {
                SCOPED_TRACE( absl::StrCat( "id ", reserved, ", list ", k ) );
                Reference expected{ Ids{ 1 }, Ids{ 2 }, Ids{ 3 } };
                expected[k] = Ids{ reserved };
                Lists lists;
                // The other two lists hold one ordinary id each, which alone would stay inline, so
                // any spill comes from the reserved id.
                for( local_index_t other = 0; other < 3; other++ )
                {
                    if( other != k )
                    {
                        lists[other].push_back( expected[other].front() );
                    }
                }
                lists[k].push_back( reserved );
                EXPECT_TRUE( lists.is_spilled() );
                EXPECT_EQ( read( lists ), expected );
                EXPECT_TRUE( queries_match( lists, expected ) );
                // Clearing the original after copying checks that the copy keeps its own lists
                // even once they are spilled.
                const Lists copy{ lists };
                lists[k].clear();
                EXPECT_EQ( read( copy ), expected );
                // The same contents built through assign() must read back identically.
                EXPECT_EQ( read( make( expected ) ), expected );
            }
        }
    }

    // The values as "edge info" holds them: reserved for ten times the
    // triangles, grown past that, renumbered, cleaned and copied with the
    // mesh's attributes.
    TEST( MacroEdgeIdLists, values_follow_the_attribute_edits )
    {
        // The four values cover an empty value, single ids, a duplicate and lists of several ids.
        const std::vector< Reference > values{
            { Ids{}, Ids{}, Ids{} },
            { Ids{ 1 }, Ids{}, Ids{ 2 } },
            { Ids{ 4, 4 }, Ids{ 5 }, Ids{} },
            { Ids{ 6 }, Ids{ 7, 8, 9 }, Ids{ 10, 11 } },
        };
        AttributeManager manager;
        // Four elements are created and room for forty reserved, so the resize to 100 below grows
        // past the reservation.
        manager.resize( 4 );
        manager.reserve( 40 );
        // New elements get the default Lists{}, which is why elements 50 and 99 are expected to
        // read as empty.
        auto attribute =
            manager.find_or_create_attribute< VariableAttribute, Lists >(
                "edge info", Lists{}, AttributeProperties{ false, false } );
        for( index_t t = 0; t < 4; t++ )
        {
            attribute->set_value( t, make( values[t] ) );
        }
        // Far past the reservation, then an edit of a copied value.
        manager.resize( 100 );
        manager.assign_value( 3, 50 );
        for( index_t t = 0; t < 4; t++ )
        {
            EXPECT_EQ( read( attribute->value( t ) ), values[t] );
        }
        EXPECT_EQ( read( attribute->value( 50 ) ), Reference{} );
        EXPECT_EQ( read( attribute->value( 99 ) ), Reference{} );

        // The copy is taken before the permutation and the later edit, so it must still show the
        // old layout afterwards.
        AttributeManager copy;
        copy.copy( manager );
        const auto copied = copy.find_attribute< Lists >( "edge info" );

        // Old elements 0 to 3 are reversed and every other element maps to NO_ID; the following
        // assertion expects only the four mapped elements to remain.
        std::vector< index_t > old2new( 100, NO_ID );
        old2new[0] = 3;
        old2new[1] = 2;
        old2new[2] = 1;
        old2new[3] = 0;
        manager.permute_elements( old2new );
        ASSERT_EQ( attribute->nb_elements(), 4 );
        for( index_t t = 0; t < 4; t++ )
        {
            // Element t now sits at old2new[t], so values[0] is read from element 3 and values[3]
            // from element 0.
            EXPECT_EQ( read( attribute->value( old2new[t] ) ), values[t] );
        }
        // Element 0 now holds what was element 3; growing its list 1 must not reach element 3 of
        // the manager copied earlier.
        attribute->modify_value(
            0, []( Lists& lists ) { lists[1].push_back( 12 ); } );
        EXPECT_EQ( read( copied->value( 3 ) ), values[3] );
    }
} // namespace
