/*
 * Generates, parses and prints 128-bit identifiers held as two 64-bit words. A new identifier
 * takes both words from a per-thread engine, then forces the version and variant bits. Parsing and
 * printing walk the 36-character text, with dashes at fixed positions. Hex digits fill or read
 * four bits at a time: the first 16 go to high_ and the rest to low_.
 */
#include <lumbra/basic/uuid.hpp>

#include <array>
#include <random>

#include <lumbra/basic/lumbra_exception.hpp>

namespace
{
    constexpr std::size_t TEXT_LENGTH = 36;
    // Positions in the text; 32 digits plus these 4 dashes make the 36 characters.
    constexpr std::array< std::size_t, 4 > DASH_POSITIONS{ 8, 13, 18, 23 };
    constexpr char HEX_DIGITS[] = "0123456789abcdef";

    std::mt19937_64& thread_engine()
    {
        // One engine per thread: no lock on creation. Each engine is seeded
        // with 256 bits from the system source so that threads and processes
        // draw independent sequences.
        thread_local std::mt19937_64 engine{ [] {
            std::random_device device;
            std::seed_seq seeds{ device(), device(), device(), device(),
                device(), device(), device(), device() };
            return std::mt19937_64{ seeds };
        }() };
        return engine;
    }

    int hex_value( char digit )
    {
        if( digit >= '0' && digit <= '9' )
        {
            return digit - '0';
        }
        if( digit >= 'a' && digit <= 'f' )
        {
            return digit - 'a' + 10;
        }
        if( digit >= 'A' && digit <= 'F' )
        {
            return digit - 'A' + 10;
        }
        return -1;
    }

    bool is_dash_position( std::size_t position )
    {
        for( const auto dash : DASH_POSITIONS )
        {
            if( dash == position )
            {
                return true;
            }
        }
        return false;
    }
} // namespace

namespace morvel
{
    uuid::uuid()
    {
        auto& engine = thread_engine();
        high_ = engine();
        low_ = engine();
        // Version 4 in digit 13, variant 10xx in digit 17.
        high_ = ( high_ & ~std::uint64_t{ 0xF000 } ) | 0x4000;
        // Clears the top two bits of low_ and sets the highest, so the first digit of low_ is
        // always 8, 9, a or b.
        low_ = ( low_ & ~( std::uint64_t{ 0xC } << 60 ) )
               | ( std::uint64_t{ 0x8 } << 60 );
    }

    uuid::uuid( std::string_view text )
    {
        const auto invalid = [&text] {
            return lumbra_exception( "[uuid] Invalid string: ", text );
        };
        // The length is checked first, so the loop below may index all 36 positions.
        if( text.size() != TEXT_LENGTH )
        {
            throw invalid();
        }
        std::size_t nb_digits = 0;
        for( std::size_t position = 0; position < TEXT_LENGTH; position++ )
        {
            const auto character = text[position];
            if( is_dash_position( position ) )
            {
                if( character != '-' )
                {
                    throw invalid();
                }
                continue;
            }
            const auto value = hex_value( character );
            if( value < 0 )
            {
                throw invalid();
            }
            // Digits 0-15 shift into high_ and 16-31 into low_, both starting at zero; after
            // reading "1234", high_ is 0x1234.
            auto& half = nb_digits < 16 ? high_ : low_;
            half = ( half << 4 ) | static_cast< std::uint64_t >( value );
            nb_digits++;
        }
    }

    std::string uuid::string() const
    {
        std::string result;
        result.reserve( TEXT_LENGTH );
        for( std::size_t digit = 0; digit < 32; digit++ )
        {
            // This tests the length written so far, not the digit index: after 8 digits the size
            // is 8, so a dash goes before the ninth digit.
            if( is_dash_position( result.size() ) )
            {
                result += '-';
            }
            const auto half = digit < 16 ? high_ : low_;
            // Each half's first digit takes bits 60-63 and its sixteenth bits 0-3; digit 17 shifts
            // low_ right by 56.
            const auto shift = 4 * ( 15 - digit % 16 );
            result += HEX_DIGITS[( half >> shift ) & 0xF];
        }
        return result;
    }
} // namespace morvel
