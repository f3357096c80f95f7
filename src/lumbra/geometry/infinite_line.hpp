#pragma once
// A straight line through an origin with a unit direction.

#include <lumbra/geometry/segment.hpp>

namespace morvel
{
    template < index_t dimension >
    class InfiniteLine
    {
    public:
        /// The direction is normalised here; a zero direction fails like
        /// Vector::normalize.
        InfiniteLine( const Vector< dimension >& direction,
            const Point< dimension >& origin )
            : direction_( direction.normalize() ), origin_( origin )
        {
        }

        explicit InfiniteLine( const Segment< dimension >& segment )
            : InfiniteLine( segment.direction(), segment.vertices()[0] )
        {
        }

        [[nodiscard]] const Vector< dimension >& direction() const
        {
            return direction_;
        }

        [[nodiscard]] const Point< dimension >& origin() const
        {
            return origin_;
        }

    private:
        Vector< dimension > direction_;
        Point< dimension > origin_;
    };

    template < index_t dimension >
    using Ray = InfiniteLine< dimension >;
    using InfiniteLine2D = InfiniteLine< 2 >;
    using InfiniteLine3D = InfiniteLine< 3 >;
} // namespace morvel
