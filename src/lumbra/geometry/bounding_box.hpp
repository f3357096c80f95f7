/*
 * Stores a box as its min and max corners and grows it by taking the componentwise minimum and
 * maximum with each added point. A default box starts with inverted corners, min at the largest
 * double and max at the lowest. Emptiness is read from coordinate 0 alone, because construction
 * and add_point always treat every coordinate together. intersects, extends and squared_distance
 * test emptiness before they use the corners, while contains relies on the inverted corners alone.
 */
#pragma once
// Axis-aligned bounding boxes. A default box is empty: it contains and
// intersects nothing until a point is added. Boxes are closed, so boxes that
// only touch intersect.

#include <algorithm>
#include <limits>

#include <lumbra/geometry/vector.hpp>

namespace morvel
{
    template < index_t dimension >
    class BoundingBox
    {
    public:
        // Inverted corners let the first add_point set both min and max to that point, since any
        // finite coordinate is below the largest double and above the lowest.
        BoundingBox()
        {
            min_ = Point< dimension >{ filled(
                std::numeric_limits< double >::max() ) };
            max_ = Point< dimension >{ filled(
                std::numeric_limits< double >::lowest() ) };
        }

        [[nodiscard]] const Point< dimension >& min() const
        {
            return min_;
        }

        [[nodiscard]] const Point< dimension >& max() const
        {
            return max_;
        }

        // One coordinate is enough: the constructor inverts every coordinate and add_point fixes
        // all of them in one call, so coordinates never disagree about emptiness.
        [[nodiscard]] bool empty() const
        {
            return min_.value( 0 ) > max_.value( 0 );
        }

        // Coordinates only widen here, so a box never shrinks by adding points.
        void add_point( const Point< dimension >& point )
        {
            for( index_t c = 0; c < dimension; c++ )
            {
                min_.set_value(
                    c, std::min( min_.value( c ), point.value( c ) ) );
                max_.set_value(
                    c, std::max( max_.value( c ), point.value( c ) ) );
            }
        }

        void add_box( const BoundingBox& box )
        {
            // Skipping is needed because an empty box's corners are the extreme doubles; adding
            // them as points would stretch this box over the whole range.
            if( box.empty() )
            {
                return;
            }
            add_point( box.min_ );
            add_point( box.max_ );
        }

        /// Grows the box by `offset` on every side; an empty box stays empty.
        void extends( double offset )
        {
            if( empty() )
            {
                return;
            }
            for( index_t c = 0; c < dimension; c++ )
            {
                min_.set_value( c, min_.value( c ) - offset );
                max_.set_value( c, max_.value( c ) + offset );
            }
        }

        [[nodiscard]] bool contains( const Point< dimension >& point ) const
        {
            for( index_t c = 0; c < dimension; c++ )
            {
                // Strict comparisons keep a point lying exactly on a face inside the closed box.
                if( point.value( c ) < min_.value( c )
                    || point.value( c ) > max_.value( c ) )
                {
                    return false;
                }
            }
            return true;
        }

        [[nodiscard]] bool intersects( const BoundingBox& box ) const
        {
            if( empty() || box.empty() )
            {
                return false;
            }
            for( index_t c = 0; c < dimension; c++ )
            {
                // Two boxes are apart only when one lies strictly beyond the other on some axis.
                // Faces that touch, where max equals the other's min, still count as intersecting.
                if( max_.value( c ) < box.min_.value( c )
                    || min_.value( c ) > box.max_.value( c ) )
                {
                    return false;
                }
            }
            return true;
        }

        [[nodiscard]] Point< dimension > center() const
        {
            return ( min_ + max_ ) * 0.5;
        }

        [[nodiscard]] Vector< dimension > diagonal() const
        {
            // Runs from min to max, so its components are the box's extents along each axis.
            return Vector< dimension >{ min_, max_ };
        }

        /// Squared Euclidean distance from the point to the box, 0 inside;
        /// infinite for an empty box.
        [[nodiscard]] double squared_distance(
            const Point< dimension >& point ) const
        {
            if( empty() )
            {
                return std::numeric_limits< double >::infinity();
            }
            // Only coordinates outside the box add a gap. For the box [0,1]x[0,1] and the point
            // (3,-1), the gaps are 2 and 1, giving 5.
            double result = 0.;
            for( index_t c = 0; c < dimension; c++ )
            {
                const auto v = point.value( c );
                double gap = 0.;
                if( v < min_.value( c ) )
                {
                    gap = min_.value( c ) - v;
                }
                else if( v > max_.value( c ) )
                {
                    gap = v - max_.value( c );
                }
                result += gap * gap;
            }
            return result;
        }

    private:
        // Builds the constant corner coordinates the constructor needs.
        static std::array< double, dimension > filled( double value )
        {
            std::array< double, dimension > values;
            values.fill( value );
            return values;
        }

    private:
        Point< dimension > min_;
        Point< dimension > max_;
    };

    using BoundingBox2D = BoundingBox< 2 >;
    using BoundingBox3D = BoundingBox< 3 >;
} // namespace morvel
