/*
 * Point stores its coordinates in a fixed-size array of doubles. The binary arithmetic operators
 * copy the left operand and delegate to the compound ones, so each coordinate loop and the
 * division check live in one place. Equality and ordering compare the raw arrays. inexact_equal
 * gives a distance-based comparison instead. Hashing goes through Abseil on the same array, so
 * points can key hashed containers.
 */
#pragma once
// Points of dimension 2 and 3: coordinates, coordinate-wise arithmetic,
// exact and tolerant comparison.
//
// Division by a scalar fails with LumbraException when the divisor's
// magnitude is not above 1e-30 (also for a NaN divisor).

#include <array>
#include <cmath>
#include <initializer_list>
#include <string>

#include <absl/hash/hash.h>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/basic/tolerances.hpp>
#include <lumbra/basic/types.hpp>

namespace morvel
{
    template < index_t dimension >
    class Point
    {
        // Only dimensions 1, 2 and 3 compile.
        static_assert( dimension >= 1 && dimension <= 3 );

    public:
        static constexpr index_t dim = dimension;

        // A default point has every coordinate at zero.
        constexpr Point()
        {
            values_.fill( 0. );
        }

        constexpr explicit Point(
            const std::array< double, dimension >& values )
            : values_( values )
        {
        }

        // std::array indexing does not check the index, so it must be below dimension; the same
        // holds for set_value.
        [[nodiscard]] constexpr double value( local_index_t index ) const
        {
            return values_[index];
        }

        constexpr void set_value( local_index_t index, double value )
        {
            values_[index] = value;
        }

        [[nodiscard]] constexpr const std::array< double, dimension >&
        values() const
        {
            return values_;
        }

        // Coordinate-wise exact equality, so 0.0 and -0.0 compare equal and a NaN coordinate makes
        // a point unequal to itself.
        [[nodiscard]] constexpr bool operator==( const Point& other ) const
        {
            return values_ == other.values_;
        }

        // Lexicographic order of the arrays: the first differing coordinate decides, so (1, 5) <
        // (2, 0).
        [[nodiscard]] constexpr bool operator<( const Point& other ) const
        {
            return values_ < other.values_;
        }

        /// True when the two points are closer than epsilon.
        [[nodiscard]] bool inexact_equal(
            const Point& other, double epsilon = 1e-8 ) const
        {
            double square = 0.;
            for( index_t c = 0; c < dimension; c++ )
            {
                const auto diff = values_[c] - other.values_[c];
                square += diff * diff;
            }
            // Squares are compared so no square root is taken, and the test is strict: (0, 0)
            // against (3e-9, 4e-9) gives 2.5e-17 < 1e-16, true; a distance of exactly epsilon is
            // false.
            return square < epsilon * epsilon;
        }

        [[nodiscard]] constexpr Point operator+( const Point& other ) const
        {
            Point result{ *this };
            result += other;
            return result;
        }

        [[nodiscard]] constexpr Point operator-( const Point& other ) const
        {
            Point result{ *this };
            result -= other;
            return result;
        }

        [[nodiscard]] constexpr Point operator*( double multiplier ) const
        {
            Point result{ *this };
            result *= multiplier;
            return result;
        }

        [[nodiscard]] Point operator/( double divider ) const
        {
            Point result{ *this };
            result /= divider;
            return result;
        }

        constexpr Point& operator+=( const Point& other )
        {
            for( index_t c = 0; c < dimension; c++ )
            {
                values_[c] += other.values_[c];
            }
            return *this;
        }

        constexpr Point& operator-=( const Point& other )
        {
            for( index_t c = 0; c < dimension; c++ )
            {
                values_[c] -= other.values_[c];
            }
            return *this;
        }

        constexpr Point& operator*=( double multiplier )
        {
            for( auto& value : values_ )
            {
                value *= multiplier;
            }
            return *this;
        }

        Point& operator/=( double divider )
        {
            // The negated comparison also sends a NaN divisor to the throw. The check runs before
            // any coordinate changes, so a throwing call leaves the point intact.
            if( !( std::fabs( divider ) > NULL_LENGTH ) )
            {
                throw lumbra_exception( "[Point::operator/] Cannot divide "
                                        "Point by something close to zero" );
            }
            for( auto& value : values_ )
            {
                value /= divider;
            }
            return *this;
        }

        /// Coordinates separated by single spaces, as "1 2.5 -3".
        [[nodiscard]] std::string string() const
        {
            std::string result;
            for( index_t c = 0; c < dimension; c++ )
            {
                // A space goes before every coordinate but the first, so there is no trailing
                // separator.
                if( c != 0 )
                {
                    result += ' ';
                }
                absl::StrAppend( &result, values_[c] );
            }
            return result;
        }

        template < typename H >
        friend H AbslHashValue( H hash, const Point& point )
        {
            return H::combine( std::move( hash ), point.values_ );
        }

    private:
        std::array< double, dimension > values_;
    };

    // Lets the scalar stand on the left: 2. * p equals p * 2.
    template < index_t dimension >
    [[nodiscard]] constexpr Point< dimension > operator*(
        double multiplier, const Point< dimension >& point )
    {
        return point * multiplier;
    }

    using Point1D = Point< 1 >;
    using Point2D = Point< 2 >;
    using Point3D = Point< 3 >;
} // namespace morvel
