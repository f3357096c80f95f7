/*
 * Adds vector operations to Point by inheriting from it. The constructors wrap a Point or a
 * coordinate array, or take the difference of two points. Each arithmetic operator forwards to
 * Point's operator and wraps the result back into a Vector, so chained expressions keep the Vector
 * type and its methods. Lengths are built on the dot product, and cross is only available in 3D,
 * which is checked at compile time.
 */
#pragma once
// Vectors of dimension 2 and 3: a Point with length, normalisation, dot and
// cross products. normalize() fails like Point division on a zero vector.

#include <cmath>

#include <lumbra/geometry/point.hpp>

namespace morvel
{
    template < index_t dimension >
    class Vector : public Point< dimension >
    {
    public:
        constexpr Vector() = default;

        constexpr explicit Vector( const Point< dimension >& coordinates )
            : Point< dimension >( coordinates )
        {
        }

        constexpr explicit Vector(
            const std::array< double, dimension >& values )
            : Point< dimension >( values )
        {
        }

        /// The vector going from `from` to `to`.
        constexpr Vector(
            const Point< dimension >& from, const Point< dimension >& to )
            : Point< dimension >( to - from )
        {
        }

        [[nodiscard]] constexpr double length2() const
        {
            // This is the squared norm, with no square root: (3,4) gives 25. Compare squared
            // lengths to avoid a sqrt.
            return dot( *this );
        }

        [[nodiscard]] double length() const
        {
            // For (3,4) this gives sqrt(25) = 5.
            return std::sqrt( length2() );
        }

        [[nodiscard]] Vector normalize() const
        {
            // The cast selects Point's division, and the explicit constructor wraps the resulting
            // Point back into a Vector.
            return Vector{ static_cast< const Point< dimension >& >( *this )
                           / length() };
        }

        [[nodiscard]] constexpr double dot( const Vector& other ) const
        {
            double result = 0.;
            for( index_t c = 0; c < dimension; c++ )
            {
                result += this->value( c ) * other.value( c );
            }
            return result;
        }

        [[nodiscard]] constexpr Vector cross( const Vector& other ) const
            requires( dimension == 3 )
        {
            const auto& a = *this;
            // Each component pairs the other two axes in cyclic order. For example, (1,0,0)
            // crossed with (0,1,0) gives (0,0,1), and swapping the operands flips the sign.
            return Vector{ std::array< double, 3 >{
                a.value( 1 ) * other.value( 2 )
                    - a.value( 2 ) * other.value( 1 ),
                a.value( 2 ) * other.value( 0 )
                    - a.value( 0 ) * other.value( 2 ),
                a.value( 0 ) * other.value( 1 )
                    - a.value( 1 ) * other.value( 0 ) } };
        }

        // These operators hide Point's versions, which return Point. Without them, `a + b` on
        // vectors would lose length, dot and cross.
        [[nodiscard]] constexpr Vector operator+( const Vector& other ) const
        {
            return Vector{ Point< dimension >::operator+( other ) };
        }

        [[nodiscard]] constexpr Vector operator-( const Vector& other ) const
        {
            return Vector{ Point< dimension >::operator-( other ) };
        }

        [[nodiscard]] constexpr Vector operator*( double multiplier ) const
        {
            return Vector{ Point< dimension >::operator*( multiplier ) };
        }

        [[nodiscard]] Vector operator/( double divider ) const
        {
            return Vector{ Point< dimension >::operator/( divider ) };
        }
    };

    template < index_t dimension >
    [[nodiscard]] constexpr Vector< dimension > operator*(
        double multiplier, const Vector< dimension >& vector )
    {
        // Lets the scalar come first: `2. * v` equals `v * 2.`.
        return vector * multiplier;
    }

    /// The z component of the 3D cross product of two 2D vectors: positive
    /// when `b` turns counter-clockwise from `a`.
    [[nodiscard]] constexpr double dot_perpendicular(
        const Vector< 2 >& a, const Vector< 2 >& b )
    {
        // For a=(1,0) and b=(0,1) this gives 1. Parallel vectors give 0, and b=(0,-1) gives -1.
        return a.value( 0 ) * b.value( 1 ) - a.value( 1 ) * b.value( 0 );
    }

    using Vector2D = Vector< 2 >;
    using Vector3D = Vector< 3 >;
} // namespace morvel
