#include <lumbra/grid/rasterize.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/grid/internal/grid_axis.hpp>

namespace
{
    using morvel::index_t;
    using morvel::Point;

    // Convex hull of its points, a clipped element. Clipping n points by a
    // plane keeps the k inside and adds at most two crossings per run of
    // inside points, so at most k + 2 min(k, n - k) <= 1.5 n points come
    // out, even for degenerate (flat or repeated) inputs: an element of three
    // points clipped by the four planes of two slabs ends with at most 13.
    template < index_t dimension >
    class ConvexSet
    {
    public:
        static constexpr std::size_t CAPACITY = 16;

        ConvexSet() = default;

        explicit ConvexSet( std::span< const Point< dimension > > points )
        {
            for( const auto& point : points )
            {
                push_back( point );
            }
        }

        void push_back( const Point< dimension >& point )
        {
            if( size_ == CAPACITY )
            {
                throw morvel::lumbra_exception(
                    "[rasterize] Too many corners in a clipped element" );
            }
            points_[size_++] = point;
        }

        [[nodiscard]] std::size_t size() const
        {
            return size_;
        }

        [[nodiscard]] bool empty() const
        {
            return size_ == 0;
        }

        [[nodiscard]] const Point< dimension >& operator[](
            std::size_t index ) const
        {
            return points_[index];
        }

        [[nodiscard]] const Point< dimension >* begin() const
        {
            return points_.data();
        }

        [[nodiscard]] const Point< dimension >* end() const
        {
            return points_.data() + size_;
        }

    private:
        std::array< Point< dimension >, CAPACITY > points_;
        std::size_t size_{ 0 };
    };

    // Walks the slabs of axis 0 that the element meets, clips the element
    // to each slab, then does the same on the next axis within it: the cells
    // of the last axis are those met by the clipped part, which is convex
    // and so meets a cell exactly when its extent on that axis does.
    template < index_t dimension >
    class Rasterizer
    {
        using CellIndices = typename morvel::Grid< dimension >::CellIndices;

    public:
        Rasterizer( const morvel::Grid< dimension >& grid,
            std::span< const Point< dimension > > vertices )
        {
            for( index_t a = 0; a < dimension; a++ )
            {
                const auto direction =
                    static_cast< morvel::local_index_t >( a );
                auto& axis = axes_[a];
                axis = morvel::detail::GridAxis{ grid.origin().value( a ),
                    grid.cell_length_in_direction( direction ),
                    grid.nb_cells_in_direction( direction ) };
                auto magnitude = std::max( std::fabs( axis.boundary( 0 ) ),
                    std::fabs( axis.boundary( axis.nb_cells() ) ) );
                for( const auto& vertex : vertices )
                {
                    magnitude =
                        std::max( magnitude, std::fabs( vertex.value( a ) ) );
                }
                // A clipped corner carries a few roundings of coordinates of
                // that magnitude: the margin keeps touching cells listed.
                tolerances_[a] =
                    1e-9 * axis.length()
                    + 32. * std::numeric_limits< double >::epsilon()
                          * magnitude;
            }
        }

        std::vector< CellIndices > rasterize(
            std::span< const Point< dimension > > vertices )
        {
            for( const auto& vertex : vertices )
            {
                for( index_t a = 0; a < dimension; a++ )
                {
                    if( !std::isfinite( vertex.value( a ) ) )
                    {
                        return {};
                    }
                }
            }
            // Most elements of a fine mesh meet a few cells.
            cells_.reserve( 8 );
            visit( ConvexSet< dimension >{ vertices }, 0 );
            return std::move( cells_ );
        }

    private:
        void visit( const ConvexSet< dimension >& set, index_t a )
        {
            auto lo = set[0].value( a );
            auto hi = lo;
            for( const auto& point : set )
            {
                lo = std::min( lo, point.value( a ) );
                hi = std::max( hi, point.value( a ) );
            }
            const auto& axis = axes_[a];
            const auto tolerance = tolerances_[a];
            const auto range =
                axis.cell_range( lo - tolerance, hi + tolerance );
            if( !range )
            {
                return;
            }
            for( auto i = range->first; i <= range->second; i++ )
            {
                current_[a] = i;
                if( a + 1 == dimension )
                {
                    cells_.push_back( current_ );
                    continue;
                }
                const auto slab_min = axis.boundary( i ) - tolerance;
                const auto slab_max = axis.boundary( i + 1 ) + tolerance;
                // Most elements of a fine mesh lie within one slab: nothing
                // to cut then.
                if( lo >= slab_min && hi <= slab_max )
                {
                    visit( set, a + 1 );
                    continue;
                }
                const auto in_slab =
                    clip( clip( set, a, slab_min, true ), a, slab_max, false );
                if( !in_slab.empty() )
                {
                    visit( in_slab, a + 1 );
                }
            }
        }

        // Keeps the part of the set on one closed side of the plane where
        // coordinate a equals value.
        static ConvexSet< dimension > clip( const ConvexSet< dimension >& set,
            index_t a, double value, bool keep_above )
        {
            const auto inside = [&]( const Point< dimension >& point ) {
                return keep_above ? point.value( a ) >= value
                                  : point.value( a ) <= value;
            };
            ConvexSet< dimension > result;
            const auto size = set.size();
            for( std::size_t v = 0; v < size; v++ )
            {
                const auto& previous = set[( v + size - 1 ) % size];
                const auto& current = set[v];
                const auto current_inside = inside( current );
                if( current_inside != inside( previous ) )
                {
                    const auto t =
                        ( value - previous.value( a ) )
                        / ( current.value( a ) - previous.value( a ) );
                    auto crossing = previous + ( current - previous ) * t;
                    crossing.set_value( a, value );
                    result.push_back( crossing );
                }
                if( current_inside )
                {
                    result.push_back( current );
                }
            }
            return result;
        }

    private:
        std::array< morvel::detail::GridAxis, dimension > axes_;
        std::array< double, dimension > tolerances_;
        CellIndices current_{};
        std::vector< CellIndices > cells_;
    };

    template < index_t dimension >
    std::vector< typename morvel::Grid< dimension >::CellIndices > rasterize(
        const morvel::Grid< dimension >& grid,
        std::span< const Point< dimension > > vertices )
    {
        return Rasterizer< dimension >{ grid, vertices }.rasterize( vertices );
    }
} // namespace

namespace morvel
{
    template < index_t dimension >
    std::vector< typename Grid< dimension >::CellIndices > rasterize_segment(
        const Grid< dimension >& grid, const Segment< dimension >& segment )
    {
        return rasterize< dimension >( grid, segment.vertices() );
    }

    template < index_t dimension >
    std::vector< typename Grid< dimension >::CellIndices > rasterize_triangle(
        const Grid< dimension >& grid, const Triangle< dimension >& triangle )
    {
        return rasterize< dimension >( grid, triangle.vertices() );
    }

    template std::vector< Grid< 2 >::CellIndices > rasterize_segment(
        const Grid< 2 >&, const Segment< 2 >& );
    template std::vector< Grid< 3 >::CellIndices > rasterize_segment(
        const Grid< 3 >&, const Segment< 3 >& );
    template std::vector< Grid< 2 >::CellIndices > rasterize_triangle(
        const Grid< 2 >&, const Triangle< 2 >& );
    template std::vector< Grid< 3 >::CellIndices > rasterize_triangle(
        const Grid< 3 >&, const Triangle< 3 >& );
} // namespace morvel
