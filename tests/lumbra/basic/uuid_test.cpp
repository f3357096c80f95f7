/*
 * Checks uuid's text form, order, parsing of bad input, uniqueness across threads and hashing.
 * Default construction draws a fresh identifier. string() and the string constructor must
 * round-trip. Text must be 36 characters of lowercase hex with dashes, in the random (version 4)
 * UUID layout. Bad text must throw LumbraException with a fixed message.
 */
#include <lumbra/basic/uuid.hpp>

#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <gtest/gtest.h>

#include <lumbra/basic/lumbra_exception.hpp>

namespace morvel
{
    namespace
    {
        bool is_lower_hex( char c )
        {
            return ( c >= '0' && c <= '9' ) || ( c >= 'a' && c <= 'f' );
        }
    } // namespace

    TEST( Uuid, TextRoundTripKeepsIdentity )
    {
        for( int i = 0; i < 100; i++ )
        {
            const uuid id;
            const auto text = id.string();
            ASSERT_EQ( text.size(), 36u );
            for( std::size_t c = 0; c < text.size(); c++ )
            {
                // Dashes sit at positions 8, 13, 18 and 23, giving groups of 8-4-4-4-12 hex
                // digits. Every other character must be lowercase hex.
                if( c == 8 || c == 13 || c == 18 || c == 23 )
                {
                    ASSERT_EQ( text[c], '-' ) << text;
                }
                else
                {
                    ASSERT_TRUE( is_lower_hex( text[c] ) ) << text;
                }
            }
            // Position 14 holds the version digit and position 19 the variant digit, one of 8, 9,
            // a or b.
            EXPECT_EQ( text[14], '4' ) << text;
            EXPECT_NE(
                std::string{ "89ab" }.find( text[19] ), std::string::npos )
                << text;
            const uuid read{ text };
            EXPECT_EQ( read, id );
            EXPECT_EQ( read.string(), text );
        }
    }

    TEST( Uuid, UpperCaseTextReadsAsLowerCase )
    {
        const uuid lower{ "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d" };
        const uuid upper{ "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D" };
        EXPECT_EQ( lower, upper );
        EXPECT_EQ( upper.string(), "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d" );
    }

    TEST( Uuid, OrderFollowsText )
    {
        // Each text is greater than the one before it. Neighbouring pairs differ only in the last
        // digit, in the trailing twelve digits against the group before them, or across the 7 to 8
        // step in the first digit. So < must follow the text from left to right, with the first
        // digit compared as unsigned.
        const std::vector< std::string > texts{
            "00000000-0000-0000-0000-000000000001",
            "00000000-0000-0000-ffff-ffffffffffff",
            "00000000-0000-0001-0000-000000000000",
            "7fffffff-ffff-ffff-ffff-ffffffffffff",
            "80000000-0000-0000-0000-000000000000",
            "ffffffff-ffff-ffff-ffff-fffffffffffe",
        };
        for( std::size_t i = 0; i + 1 < texts.size(); i++ )
        {
            EXPECT_LT( uuid{ texts[i] }, uuid{ texts[i + 1] } ) << texts[i];
            EXPECT_FALSE( uuid{ texts[i + 1] } < uuid{ texts[i] } );
            EXPECT_NE( uuid{ texts[i] }, uuid{ texts[i + 1] } );
        }
    }

    TEST( Uuid, MalformedTextIsRejected )
    {
        // The bad shapes are: empty; one digit short or one too many; no dashes; a non-hex letter;
        // a trailing space; a sign; dashes moved by one place; underscores; braces; and a NUL byte
        // as the last character.
        const std::vector< std::string > texts{
            "",
            "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4",
            "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d0",
            "0a1b2c3d4e5f4a6b8c7d9e0f1a2b3c4d",
            "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4g",
            "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4 ",
            "+a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d",
            "0a1b2c3-d4e5f-4a6b-8c7d-9e0f1a2b3c4d",
            "0a1b2c3d-4e5f4-a6b-8c7d-9e0f1a2b3c4d",
            "0a1b2c3d-4e5f-4a6b-8c7d9-e0f1a2b3c4d",
            "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c-d",
            "0a1b2c3d_4e5f_4a6b_8c7d_9e0f1a2b3c4d",
            "{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c}",
            std::string( "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4\0", 36 ),
        };
        for( const auto& text : texts )
        {
            try
            {
                const uuid id{ text };
                ADD_FAILURE() << "accepted '" << text << "' as " << id.string();
            }
            catch( const LumbraException& error )
            {
                // The message must be the fixed prefix followed by the rejected text.
                const auto expected = "[uuid] Invalid string: " + text;
                EXPECT_STREQ( error.what(), expected.c_str() );
            }
        }
    }

    TEST( Uuid, ManyDrawsFromSeveralThreadsAreDistinct )
    {
        constexpr int nb_threads = 8;
        constexpr int per_thread = 5000;
        std::vector< std::vector< uuid > > drawn( nb_threads );
        {
            std::vector< std::jthread > threads;
            for( int t = 0; t < nb_threads; t++ )
            {
                threads.emplace_back( [&drawn, t] {
                    for( int i = 0; i < per_thread; i++ )
                    {
                        // Each thread writes only its own inner vector, and the jthreads join when
                        // the block closes. The set then holds 8 × 5000 = 40000 entries only if
                        // every draw was distinct.
                        drawn[t].emplace_back();
                    }
                } );
            }
        }
        absl::flat_hash_set< uuid > all;
        for( const auto& ids : drawn )
        {
            all.insert( ids.begin(), ids.end() );
        }
        EXPECT_EQ( all.size(), std::size_t{ nb_threads * per_thread } );
    }

    TEST( Uuid, HashedMapsFindEqualIdentifiers )
    {
        std::vector< uuid > ids( 200 );
        absl::flat_hash_map< uuid, std::size_t > absl_map;
        std::unordered_map< uuid, std::size_t > std_map;
        for( std::size_t i = 0; i < ids.size(); i++ )
        {
            absl_map.emplace( ids[i], i );
            std_map.emplace( ids[i], i );
        }
        for( std::size_t i = 0; i < ids.size(); i++ )
        {
            const uuid copy{ ids[i].string() };
            EXPECT_EQ( absl_map.at( copy ), i );
            EXPECT_EQ( std_map.at( copy ), i );
        }
        // A freshly drawn identifier must not collide with any of the 200 keys.
        EXPECT_FALSE( absl_map.contains( uuid{} ) );
        EXPECT_EQ( std_map.count( uuid{} ), 0u );
    }
} // namespace morvel
