#include <calvex/cutter_surface/internal/strip_retriangulation.hpp>

#include <algorithm>
#include <cmath>
#include <optional>

#include <absl/container/inlined_vector.h>

#include <lumbra/geometry/vector.hpp>

namespace
{
    using namespace morvel;

    using Flat = Vector< 2 >;

    // A new triangle whose doubled area is not above this share of its
    // longest squared edge is refused: the strip is then split as before,
    // rather than made into a sliver the later geometric tests misread.
    constexpr double MIN_RELATIVE_AREA = 1e-10;

    // The strip in its own plane, with the segment's start at the origin.
    template < index_t dimension >
    class StripPlane;

    template <>
    class StripPlane< 2 >
    {
    public:
        StripPlane( const Point< 2 >& origin, const Point< 2 >&,
            std::span< const detail::TriangleCorners >,
            absl::FunctionRef< Point< 2 >( index_t ) > )
            : origin_( origin )
        {
        }

        [[nodiscard]] bool valid() const
        {
            return true;
        }

        [[nodiscard]] Flat flat( const Point< 2 >& point ) const
        {
            return Flat{ origin_, point };
        }

    private:
        Point< 2 > origin_;
    };

    template <>
    class StripPlane< 3 >
    {
    public:
        // The plane's normal sums the strip's area vectors, so that it
        // points the way the triangles turn and no sliver of the strip
        // decides it alone.
        StripPlane( const Point< 3 >& origin, const Point< 3 >& towards,
            std::span< const detail::TriangleCorners > strip,
            absl::FunctionRef< Point< 3 >( index_t ) > point )
            : origin_( origin )
        {
            Vector< 3 > normal;
            for( const auto& corners : strip )
            {
                const auto p0 = point( corners[0] );
                normal = normal
                         + Vector< 3 >{ p0, point( corners[1] ) }.cross(
                             Vector< 3 >{ p0, point( corners[2] ) } );
            }
            const auto normal_length = normal.length();
            const Vector< 3 > along{ origin, towards };
            const auto along_length = along.length();
            if( normal_length <= 0 || along_length <= 0 )
            {
                return;
            }
            const auto unit_normal = normal / normal_length;
            auto in_plane = along - unit_normal * along.dot( unit_normal );
            const auto in_plane_length = in_plane.length();
            if( in_plane_length <= 0.5 * along_length )
            {
                return;
            }
            u_ = in_plane / in_plane_length;
            v_ = unit_normal.cross( u_ );
            valid_ = true;
        }

        [[nodiscard]] bool valid() const
        {
            return valid_;
        }

        [[nodiscard]] Flat flat( const Point< 3 >& point ) const
        {
            const Vector< 3 > offset{ origin_, point };
            return Flat{ { offset.dot( u_ ), offset.dot( v_ ) } };
        }

    private:
        Point< 3 > origin_;
        Vector< 3 > u_;
        Vector< 3 > v_;
        bool valid_{ false };
    };

    // Twice the area of (a, b, c) when it is strictly positive against the
    // triangle's size.
    bool strictly_positive( const Flat& a, const Flat& b, const Flat& c )
    {
        const Vector< 2 > ab{ a, b };
        const Vector< 2 > ac{ a, c };
        const Vector< 2 > bc{ b, c };
        const auto longest =
            std::max( { ab.length2(), ac.length2(), bc.length2() } );
        return dot_perpendicular( ab, ac ) > MIN_RELATIVE_AREA * longest;
    }

    struct SideVertex
    {
        index_t vertex;
        Flat point;
    };

    using Side = absl::InlinedVector< SideVertex, 16 >;

    class SideTriangulation
    {
    public:
        SideTriangulation(
            const Side& side, std::vector< detail::TriangleCorners >& created )
            : side_( side ), created_( created )
        {
        }

        // Triangulates the polygon of the base from `base_start` to
        // `base_end` and the side vertices [first, last), which lie to the
        // left of the base. Each step settles one side vertex, so the
        // recursion is as deep as the side is long.
        bool fill( const SideVertex& base_start, const SideVertex& base_end,
            std::size_t first, std::size_t last )
        {
            if( first >= last )
            {
                return true;
            }
            auto chosen = first;
            auto widest = std::optional< double >{};
            for( auto i = first; i < last; i++ )
            {
                const Vector< 2 > to_start{ side_[i].point, base_start.point };
                const Vector< 2 > to_end{ side_[i].point, base_end.point };
                const auto lengths = to_start.length() * to_end.length();
                if( lengths <= 0 )
                {
                    return false;
                }
                // The widest angle has the smallest cosine.
                const auto cosine = to_start.dot( to_end ) / lengths;
                if( !widest || cosine < *widest )
                {
                    widest = cosine;
                    chosen = i;
                }
            }
            const auto& apex = side_[chosen];
            if( !strictly_positive(
                    base_start.point, base_end.point, apex.point ) )
            {
                return false;
            }
            created_.push_back(
                { base_start.vertex, base_end.vertex, apex.vertex } );
            return fill( base_start, apex, first, chosen )
                   && fill( apex, base_end, chosen + 1, last );
        }

    private:
        const Side& side_;
        std::vector< detail::TriangleCorners >& created_;
    };

    void add_once( Side& side, index_t vertex, const Flat& point )
    {
        if( side.empty() || side.back().vertex != vertex )
        {
            side.push_back( { vertex, point } );
        }
    }
} // namespace

namespace morvel
{
    namespace detail
    {
        template < index_t dimension >
        bool retriangulate_strip( index_t start, index_t end,
            std::span< const std::array< index_t, 2 > > crossed,
            std::span< const TriangleCorners > strip,
            absl::FunctionRef< Point< dimension >( index_t ) > point,
            std::vector< TriangleCorners >& created )
        {
            const StripPlane< dimension > plane{ point( start ), point( end ),
                strip, point };
            if( !plane.valid() || crossed.empty() )
            {
                return false;
            }
            const SideVertex first{ start, plane.flat( point( start ) ) };
            const SideVertex last{ end, plane.flat( point( end ) ) };
            Side left;
            Side right;
            for( const auto& [edge_start, edge_end] : crossed )
            {
                // Crossing out of a triangle, whose half-edge has the
                // triangle on its left, the segment leaves the edge's start
                // on its right and its end on its left.
                const auto left_point = plane.flat( point( edge_end ) );
                const auto right_point = plane.flat( point( edge_start ) );
                if( !strictly_positive( first.point, last.point, left_point )
                    || !strictly_positive(
                        last.point, first.point, right_point ) )
                {
                    return false;
                }
                add_once( left, edge_end, left_point );
                add_once( right, edge_start, right_point );
            }
            // A strip crossed strictly keeps one triangle per side vertex.
            if( left.size() + right.size() != strip.size() )
            {
                return false;
            }
            absl::InlinedVector< index_t, 32 > seen{ start, end };
            for( const auto* side : { &left, &right } )
            {
                for( const auto& vertex : *side )
                {
                    seen.push_back( vertex.vertex );
                }
            }
            std::sort( seen.begin(), seen.end() );
            if( std::adjacent_find( seen.begin(), seen.end() ) != seen.end() )
            {
                return false;
            }
            std::reverse( right.begin(), right.end() );
            const auto before = created.size();
            if( !SideTriangulation{ left, created }.fill(
                    first, last, 0, left.size() )
                || !SideTriangulation{ right, created }.fill(
                    last, first, 0, right.size() ) )
            {
                created.resize( before );
                return false;
            }
            return true;
        }

        template bool retriangulate_strip< 2 >( index_t, index_t,
            std::span< const std::array< index_t, 2 > >,
            std::span< const TriangleCorners >,
            absl::FunctionRef< Point< 2 >( index_t ) >,
            std::vector< TriangleCorners >& );
        template bool retriangulate_strip< 3 >( index_t, index_t,
            std::span< const std::array< index_t, 2 > >,
            std::span< const TriangleCorners >,
            absl::FunctionRef< Point< 3 >( index_t ) >,
            std::vector< TriangleCorners >& );
    } // namespace detail
} // namespace morvel
