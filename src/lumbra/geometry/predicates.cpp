#include <lumbra/geometry/predicates.hpp>

#include <gmp.h>

namespace
{
    template < typename... Points >
    void check_finite( std::string_view caller, const Points&... points )
    {
        const auto check = [caller]( const auto& point ) {
            for( const auto value : point.values() )
            {
                if( !std::isfinite( value ) )
                {
                    throw morvel::lumbra_exception( "[", caller,
                        "] Cannot decide a side with a non-finite coordinate (",
                        point.string(), ")" );
                }
            }
        };
        ( check( points ), ... );
    }

    // A rational number of GMP. Every double is one exactly, and sums,
    // differences and products of rationals are exact, so an expression
    // evaluated in them has the sign of its exact value.
    class Rational
    {
    public:
        explicit Rational( double value )
        {
            mpq_init( value_ );
            mpq_set_d( value_, value );
        }
        ~Rational()
        {
            mpq_clear( value_ );
        }
        Rational( Rational&& other ) noexcept
        {
            mpq_init( value_ );
            mpq_swap( value_, other.value_ );
        }
        Rational& operator=( Rational&& other ) noexcept
        {
            mpq_swap( value_, other.value_ );
            return *this;
        }

        friend Rational operator-( const Rational& a, const Rational& b )
        {
            Rational result{ 0. };
            mpq_sub( result.value_, a.value_, b.value_ );
            return result;
        }
        friend Rational operator+( const Rational& a, const Rational& b )
        {
            Rational result{ 0. };
            mpq_add( result.value_, a.value_, b.value_ );
            return result;
        }
        friend Rational operator*( const Rational& a, const Rational& b )
        {
            Rational result{ 0. };
            mpq_mul( result.value_, a.value_, b.value_ );
            return result;
        }
        [[nodiscard]] morvel::Side side() const
        {
            const auto sign = mpq_sgn( value_ );
            if( sign > 0 )
            {
                return morvel::Side::positive;
            }
            if( sign < 0 )
            {
                return morvel::Side::negative;
            }
            return morvel::Side::zero;
        }

    private:
        mpq_t value_;
    };

    template < morvel::index_t dimension >
    Rational difference( const morvel::Point< dimension >& to,
        const morvel::Point< dimension >& from,
        morvel::index_t coordinate )
    {
        return Rational{ to.value( coordinate ) }
               - Rational{ from.value( coordinate ) };
    }
} // namespace

namespace morvel
{
    namespace detail
    {
        Side exact_orientation_2d( const Point2D& a,
            const Point2D& b,
            const Point2D& c,
            std::string_view caller )
        {
            check_finite( caller, a, b, c );
            return ( difference( b, a, 0 ) * difference( c, a, 1 )
                     - difference( b, a, 1 ) * difference( c, a, 0 ) )
                .side();
        }

        Side exact_orientation_3d( const Point3D& a,
            const Point3D& b,
            const Point3D& c,
            const Point3D& d,
            std::string_view caller )
        {
            check_finite( caller, a, b, c, d );
            const auto bx = difference( b, a, 0 );
            const auto by = difference( b, a, 1 );
            const auto bz = difference( b, a, 2 );
            const auto cx = difference( c, a, 0 );
            const auto cy = difference( c, a, 1 );
            const auto cz = difference( c, a, 2 );
            const auto dx = difference( d, a, 0 );
            const auto dy = difference( d, a, 1 );
            const auto dz = difference( d, a, 2 );
            return ( bx * ( cy * dz - cz * dy ) + by * ( cz * dx - cx * dz )
                     + bz * ( cx * dy - cy * dx ) )
                .side();
        }

        template < index_t dimension >
        Side exact_dot_sign( const Vector< dimension >& normal,
            const Point< dimension >& point,
            const Point< dimension >& origin,
            std::string_view caller )
        {
            check_finite( caller, normal, point, origin );
            Rational sum{ 0. };
            for( index_t c = 0; c < dimension; c++ )
            {
                sum = sum
                      + Rational{ normal.value( c ) }
                            * difference( point, origin, c );
            }
            return sum.side();
        }
        template Side exact_dot_sign( const Vector< 2 >&,
            const Point< 2 >&,
            const Point< 2 >&,
            std::string_view );
        template Side exact_dot_sign( const Vector< 3 >&,
            const Point< 3 >&,
            const Point< 3 >&,
            std::string_view );
    } // namespace detail
} // namespace morvel
