/*
 * Exact fallbacks for the inline filters of the header. Coordinates are first checked to be
 * finite. Orientations then go to CGAL's exact-predicate kernel, and the dot sign to CGAL's exact
 * rationals. CGAL's sign is mapped back to Side. The caller name serves only to label the error
 * message.
 */
#include <lumbra/geometry/predicates.hpp>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Exact_rational.h>

namespace
{
    using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;

    // The fold expression checks the arguments in order and throws on the first non-finite
    // coordinate, naming the caller and that argument's coordinates; any argument with values()
    // and string() fits, including the normal vector.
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

    // The doubles pass unchanged into the kernel's points, so the predicate sees exactly the given
    // coordinates.
    Kernel::Point_2 to_cgal( const morvel::Point2D& point )
    {
        return { point.value( 0 ), point.value( 1 ) };
    }

    Kernel::Point_3 to_cgal( const morvel::Point3D& point )
    {
        return { point.value( 0 ), point.value( 1 ), point.value( 2 ) };
    }

    morvel::Side to_side( CGAL::Sign sign )
    {
        if( sign == CGAL::POSITIVE )
        {
            return morvel::Side::positive;
        }
        if( sign == CGAL::NEGATIVE )
        {
            return morvel::Side::negative;
        }
        // The only sign left after positive and negative is CGAL::ZERO.
        return morvel::Side::zero;
    }
} // namespace

namespace morvel
{
    namespace detail
    {
        Side exact_orientation_2d( const Point2D& a, const Point2D& b,
            const Point2D& c, std::string_view caller )
        {
            // The check comes before any conversion, so CGAL never sees a NaN or infinite
            // coordinate.
            check_finite( caller, a, b, c );
            return to_side(
                CGAL::orientation( to_cgal( a ), to_cgal( b ), to_cgal( c ) ) );
        }

        Side exact_orientation_3d( const Point3D& a, const Point3D& b,
            const Point3D& c, const Point3D& d, std::string_view caller )
        {
            check_finite( caller, a, b, c, d );
            return to_side( CGAL::orientation(
                to_cgal( a ), to_cgal( b ), to_cgal( c ), to_cgal( d ) ) );
        }

        // No kernel predicate takes a free vector with a point pair, and
        // building the point origin + normal would round: evaluate the sum
        // in rationals, which are exact for sums and products of doubles.
        template < index_t dimension >
        Side exact_dot_sign( const Vector< dimension >& normal,
            const Point< dimension >& point, const Point< dimension >& origin,
            std::string_view caller )
        {
            check_finite( caller, normal, point, origin );
            // Each double converts to a rational without rounding, so the differences, products
            // and sum below are exact and the sign is the true one.
            CGAL::Exact_rational sum{ 0 };
            for( index_t c = 0; c < dimension; c++ )
            {
                sum += CGAL::Exact_rational{ normal.value( c ) }
                       * ( CGAL::Exact_rational{ point.value( c ) }
                           - CGAL::Exact_rational{ origin.value( c ) } );
            }
            return to_side( CGAL::sign( sum ) );
        }

        // The template is defined only in this file, so the two dimensions the header uses are
        // instantiated here.
        template Side exact_dot_sign( const Vector< 2 >&, const Point< 2 >&,
            const Point< 2 >&, std::string_view );
        template Side exact_dot_sign( const Vector< 3 >&, const Point< 3 >&,
            const Point< 3 >&, std::string_view );
    } // namespace detail
} // namespace morvel
