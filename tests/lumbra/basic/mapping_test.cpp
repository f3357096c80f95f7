/*
 * Checks that BijectiveMapping stays one-to-one when a pair is remapped, erased or cleared, and
 * that lookups of absent values throw std::out_of_range. It also checks that ModelMapping keeps
 * one such mapping per ComponentType, creating, replacing, iterating and copying them.
 * expect_bijective compares both directions of a mapping against the expected input-to-output
 * pairs. The last test checks that ComponentID and ComponentMeshVertex compare and hash on every
 * field.
 */
#include <lumbra/basic/mapping.hpp>
#include <lumbra/basic/model_mapping.hpp>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <gtest/gtest.h>

#include <lumbra/basic/component_id.hpp>
#include <lumbra/basic/component_mesh_vertex.hpp>

namespace morvel
{
    namespace
    {
        using Pairs = absl::flat_hash_map< int, std::string >;

        // Besides the forward map, this checks the size of the reverse map and looks up each pair
        // both ways. A stale entry left on either side would make the sizes or the lookups
        // disagree.
        void expect_bijective(
            const BijectiveMapping< int, std::string >& mapping,
            const Pairs& expected )
        {
            EXPECT_EQ( mapping.size(), expected.size() );
            EXPECT_EQ( mapping.in2out_map(), expected );
            EXPECT_EQ( mapping.out2in_map().size(), expected.size() );
            for( const auto& [in, out] : expected )
            {
                EXPECT_TRUE( mapping.has_mapping_input( in ) );
                EXPECT_TRUE( mapping.has_mapping_output( out ) );
                EXPECT_EQ( mapping.in2out( in ), out );
                EXPECT_EQ( mapping.out2in( out ), in );
            }
        }
    } // namespace

    TEST( BijectiveMapping, StaysBijectiveOnRemapping )
    {
        struct Case
        {
            std::string name;
            std::vector< std::pair< int, std::string > > maps;
            Pairs expected;
        };
        // Each case maps its pairs in order. In "both sides taken", 1→a and 2→b are followed by
        // 1→b, which drops 1→a because input 1 moves and drops 2→b because output b is taken,
        // leaving only {1:b}. In "swap", 1→b leaves {1:b}, and then 2→a adds the second pair.
        const std::vector< Case > cases{
            { "distinct pairs", { { 1, "a" }, { 2, "b" } },
                { { 1, "a" }, { 2, "b" } } },
            { "input remapped", { { 1, "a" }, { 1, "b" } }, { { 1, "b" } } },
            { "output remapped", { { 1, "a" }, { 2, "a" } }, { { 2, "a" } } },
            { "both sides taken", { { 1, "a" }, { 2, "b" }, { 1, "b" } },
                { { 1, "b" } } },
            { "same pair twice", { { 1, "a" }, { 1, "a" } }, { { 1, "a" } } },
            { "swap", { { 1, "a" }, { 2, "b" }, { 1, "b" }, { 2, "a" } },
                { { 1, "b" }, { 2, "a" } } },
        };
        for( const auto& test : cases )
        {
            // Names the failing case in the output, since all cases share one test.
            SCOPED_TRACE( test.name );
            BijectiveMapping< int, std::string > mapping;
            for( const auto& [in, out] : test.maps )
            {
                mapping.map( in, out );
            }
            expect_bijective( mapping, test.expected );
        }
    }

    TEST( BijectiveMapping, MapAcceptsValuesHeldByTheMapping )
    {
        BijectiveMapping< std::string > mapping;
        mapping.map( "a long input text beyond small-string size",
            "a long output text beyond small-string size" );
        mapping.map( "other", "another" );
        // The arguments come from the mapping's own lookups: "other" and the long output text.
        // Mapping them together drops "other"→"another" and the long input's pair, leaving only
        // other→long output. The long texts are beyond the small-string buffer of common standard
        // libraries, so their characters live in separately allocated storage.
        mapping.map( mapping.out2in( "another" ),
            mapping.in2out( "a long input text beyond small-string size" ) );
        EXPECT_EQ( mapping.size(), 1u );
        EXPECT_EQ( mapping.in2out( "other" ),
            "a long output text beyond small-string size" );
    }

    TEST( BijectiveMapping, EraseRemovesBothSides )
    {
        BijectiveMapping< int, std::string > mapping;
        mapping.map( 1, "a" );
        mapping.map( 2, "b" );
        mapping.map( 3, "c" );
        // Each erase removes the pair from both directions. Erasing an input or output that is not
        // mapped, such as 7 or "z", changes nothing and does not throw.
        mapping.erase_in( 1 );
        mapping.erase_out( "b" );
        mapping.erase_in( 7 );
        mapping.erase_out( "z" );
        expect_bijective( mapping, { { 3, "c" } } );
        EXPECT_FALSE( mapping.has_mapping_output( "a" ) );
        EXPECT_FALSE( mapping.has_mapping_input( 2 ) );
        mapping.clear();
        expect_bijective( mapping, {} );
    }

    TEST( BijectiveMapping, AbsentValuesAreOutOfRange )
    {
        BijectiveMapping< uuid > mapping;
        const uuid in;
        const uuid out;
        EXPECT_THROW( (void)mapping.in2out( in ), std::out_of_range );
        mapping.map( in, out );
        // Two default-built uuids are separate identifiers, so in is only an input and out is only
        // an output. A lookup in the wrong direction throws. After erase_in, out has no input
        // either.
        EXPECT_THROW( (void)mapping.in2out( out ), std::out_of_range );
        EXPECT_THROW( (void)mapping.out2in( in ), std::out_of_range );
        mapping.erase_in( in );
        EXPECT_THROW( (void)mapping.out2in( out ), std::out_of_range );
    }

    TEST( ModelMapping, TypesAreLookedUpCreatedAndReplaced )
    {
        const ComponentType line{ "Line" };
        const ComponentType surface{ "Surface" };
        const uuid background;
        const uuid output;

        ModelMapping mapping;
        EXPECT_FALSE( mapping.has_mapping_type( line ) );
        EXPECT_THROW( (void)mapping.at( line ), std::out_of_range );
        const auto& constant = mapping;
        EXPECT_THROW( (void)constant.at( line ), std::out_of_range );

        mapping.mapping_or_create( line ).map( background, output );
        // A second mapping_or_create on an existing type keeps its pairs; the lookup below still
        // finds output.
        mapping.mapping_or_create( line );
        EXPECT_EQ( mapping.size(), 1u );
        EXPECT_EQ( constant.at( line ).in2out( background ), output );
        EXPECT_THROW(
            (void)constant.at( line ).in2out( output ), std::out_of_range );

        BijectiveMapping< uuid > surfaces;
        surfaces.map( output, background );
        mapping.set_mapping( surface, surfaces );
        // set_mapping replaces the whole mapping for a type, here with an empty one.
        mapping.set_mapping( line, {} );
        EXPECT_EQ( mapping.at( line ).size(), 0u );
        EXPECT_EQ( mapping.at( surface ).in2out( output ), background );

        absl::flat_hash_set< ComponentType > visited;
        for( const auto& [type, type_mapping] : mapping )
        {
            visited.insert( type );
        }
        EXPECT_EQ( visited,
            ( absl::flat_hash_set< ComponentType >{ line, surface } ) );

        // Changing the copy leaves the original's types and pairs untouched, so copies do not
        // share state. The moved-to object keeps all three types.
        auto copy = mapping;
        copy.mapping_or_create( ComponentType{ "Block" } );
        copy.at( surface ).clear();
        EXPECT_EQ( mapping.size(), 2u );
        EXPECT_EQ( mapping.at( surface ).size(), 1u );
        const auto moved = std::move( copy );
        EXPECT_EQ( moved.size(), 3u );
    }

    TEST( ComponentID, EqualityAndHashFollowTypeAndIdentifier )
    {
        const uuid id;
        const uuid other_id;
        const ComponentID line{ ComponentType{ "Line" }, id };
        // Only the first candidate matches line: the same type name and the same identifier,
        // rebuilt from its text. A different type or identifier makes it unequal.
        const std::vector< std::pair< ComponentID, bool > > cases{
            { ComponentID{ ComponentType{ "Line" }, uuid{ id.string() } },
                true },
            { ComponentID{ ComponentType{ "Surface" }, id }, false },
            { ComponentID{ ComponentType{ "Line" }, other_id }, false },
        };
        for( const auto& [candidate, equal] : cases )
        {
            SCOPED_TRACE( candidate.string() );
            EXPECT_EQ( candidate == line, equal );
            const ComponentMeshVertex vertex{ candidate, 3 };
            // Vertices are equal only when both the component and the index match, so index 4
            // never equals index 3. The hash sets below must agree with ==.
            EXPECT_EQ( ( vertex == ComponentMeshVertex{ line, 3 } ), equal );
            EXPECT_NE( vertex, ( ComponentMeshVertex{ line, 4 } ) );
            absl::flat_hash_set< ComponentID > ids{ line };
            absl::flat_hash_set< ComponentMeshVertex > vertices{ { line, 3 } };
            EXPECT_EQ( ids.contains( candidate ), equal );
            EXPECT_EQ( vertices.contains( vertex ), equal );
        }
        EXPECT_EQ( line.string(), "Line " + id.string() );
        EXPECT_EQ( line.type().get(), "Line" );
        EXPECT_EQ( line.id(), id );
    }
} // namespace morvel
