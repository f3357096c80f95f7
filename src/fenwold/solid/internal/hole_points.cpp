#include <fenwold/solid/internal/hole_points.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>

#include <lumbra/basic/disjoint_sets.hpp>
#include <lumbra/geometry/aabb.hpp>
#include <lumbra/geometry/intersection_detection.hpp>
#include <lumbra/geometry/vector.hpp>

namespace
{
    using namespace morvel;
    using Triangles = std::span< const std::array< index_t, 3 > >;

    // Bounds of the searches: the largest triangles of a shell tried, the
    // halvings of the step off a triangle, and the rays cast from a point
    // before its side is left undecided.
    constexpr index_t MAX_PROBED_TRIANGLES = 8;
    constexpr index_t MAX_HALVINGS = 40;
    constexpr index_t MAX_RAYS = 16;
    // A few shells cost a few scans of the triangles each, far less than
    // building a box tree over them (seconds for half a million
    // triangles); many shells get the tree.
    constexpr std::size_t MAX_SCANNED_SHELLS = 16;

    class Boundary
    {
    public:
        Boundary( std::span< const Point3D > points, Triangles triangles,
            std::size_t nb_shells )
            : points_( points ), triangles_( triangles )
        {
            for( const auto& point : points )
            {
                box_.add_point( point );
            }
            if( nb_shells > MAX_SCANNED_SHELLS )
            {
                tree_.emplace( boxes() );
            }
        }

        [[nodiscard]] Triangle3D triangle( index_t t ) const
        {
            const auto& vertices = triangles_[t];
            return { points_[vertices[0]], points_[vertices[1]],
                points_[vertices[2]] };
        }

        /// Two points facing each other across triangle t, off its centroid
        /// along its normal: the segment between them crosses t inside and
        /// meets no other triangle, so they lie in the two parts of space
        /// that t separates.
        [[nodiscard]] std::optional< std::array< Point3D, 2 > > straddle(
            index_t t ) const
        {
            const auto triangle = this->triangle( t );
            const auto& v = triangle.vertices();
            const auto normal =
                Vector3D{ v[0], v[1] }.cross( Vector3D{ v[0], v[2] } );
            const auto twice_area = normal.length();
            const auto longest = std::max( { Vector3D{ v[0], v[1] }.length(),
                Vector3D{ v[1], v[2] }.length(),
                Vector3D{ v[2], v[0] }.length() } );
            if( !( twice_area > 0. ) || !( longest > 0. ) )
            {
                return std::nullopt;
            }
            const auto unit = normal / twice_area;
            const auto centroid = triangle.barycenter();
            // A quarter of the smallest height first: well inside the
            // triangle's prism, then closer while another triangle is near.
            auto step = 0.25 * twice_area / longest;
            for( index_t halving = 0; halving < MAX_HALVINGS; halving++ )
            {
                const auto front = centroid + unit * step;
                const auto back = centroid - unit * step;
                if( crosses_only( t, back, front ) )
                {
                    return std::array< Point3D, 2 >{ back, front };
                }
                step *= 0.5;
            }
            return std::nullopt;
        }

        /// Whether a ray from the point crosses the triangles an odd number
        /// of times; nothing when every ray tried touches an edge or a
        /// vertex, or runs in a triangle's plane. The point must lie on no
        /// triangle.
        [[nodiscard]] std::optional< bool > is_odd( const Point3D& point ) const
        {
            // Short rays towards the nearest side of the boundary's box,
            // slightly slanted so that they miss the edges and the planes of
            // the axis-aligned faces models are made of.
            local_index_t axis = 0;
            double sign = 1.;
            double nearest = std::numeric_limits< double >::infinity();
            for( local_index_t c = 0; c < 3; c++ )
            {
                const auto below = point.value( c ) - box_.min().value( c );
                const auto above = box_.max().value( c ) - point.value( c );
                if( below < nearest )
                {
                    nearest = below;
                    axis = c;
                    sign = -1.;
                }
                if( above < nearest )
                {
                    nearest = above;
                    axis = c;
                    sign = 1.;
                }
            }
            const auto margin = 0.01 * box_.diagonal().length();
            const auto length = std::max( nearest, 0. ) + margin;
            for( index_t ray = 1; ray <= MAX_RAYS; ray++ )
            {
                // Slopes spread over (-1/4, 1/4) by two irrational steps.
                const auto slope = [ray]( double step ) {
                    return 0.5 * ( std::fmod( 0.5 + ray * step, 1. ) - 0.5 );
                };
                Vector3D direction;
                direction.set_value( axis, sign );
                direction.set_value(
                    ( axis + 1 ) % 3, slope( 0.6180339887498949 ) );
                direction.set_value(
                    ( axis + 2 ) % 3, slope( 0.7548776662466927 ) );
                const auto far = point + direction * length;
                if( const auto odd = crossings_are_odd( point, far ) )
                {
                    return odd;
                }
            }
            return std::nullopt;
        }

    private:
        [[nodiscard]] BoundingBox3D box( index_t t ) const
        {
            BoundingBox3D result;
            for( const auto v : triangles_[t] )
            {
                result.add_point( points_[v] );
            }
            return result;
        }

        [[nodiscard]] std::vector< BoundingBox3D > boxes() const
        {
            std::vector< BoundingBox3D > result;
            result.reserve( triangles_.size() );
            for( index_t t = 0; t < triangles_.size(); t++ )
            {
                result.push_back( box( t ) );
            }
            return result;
        }

        template < typename Action >
        void for_each_near(
            const Point3D& from, const Point3D& to, const Action& action ) const
        {
            BoundingBox3D reach;
            reach.add_point( from );
            reach.add_point( to );
            const Segment3D segment{ from, to };
            const auto visit = [&]( index_t t ) {
                return action( t, segment_triangle_intersection_detection(
                                      segment, triangle( t ) ) );
            };
            if( tree_ )
            {
                tree_->compute_bbox_element_bbox_intersections( reach, visit );
                return;
            }
            for( index_t t = 0; t < triangles_.size(); t++ )
            {
                if( box( t ).intersects( reach ) && visit( t ) )
                {
                    return;
                }
            }
        }

        [[nodiscard]] bool crosses_only(
            index_t crossed, const Point3D& from, const Point3D& to ) const
        {
            bool sound = true;
            bool crosses = false;
            for_each_near( from, to, [&]( index_t t, const auto& meeting ) {
                if( t == crossed )
                {
                    crosses = meeting.first == Position::inside
                              && meeting.second == Position::inside;
                    sound = sound && crosses;
                }
                else if( meeting.first != Position::outside )
                {
                    sound = false;
                }
                return !sound;
            } );
            return sound && crosses;
        }

        /// The parity of the crossings of the segment, when every triangle
        /// it meets is crossed strictly inside, at a point strictly between
        /// its ends.
        [[nodiscard]] std::optional< bool > crossings_are_odd(
            const Point3D& from, const Point3D& to ) const
        {
            bool odd = false;
            bool clean = true;
            for_each_near( from, to, [&]( index_t, const auto& meeting ) {
                if( meeting.first == Position::outside )
                {
                    return false;
                }
                if( meeting.first == Position::inside
                    && meeting.second == Position::inside )
                {
                    odd = !odd;
                    return false;
                }
                clean = false;
                return true;
            } );
            if( !clean )
            {
                return std::nullopt;
            }
            return odd;
        }

        std::span< const Point3D > points_;
        Triangles triangles_;
        BoundingBox3D box_;
        std::optional< AABBTree3D > tree_;
    };

    /// The triangles of each shell, shells in order of their first
    /// triangle, triangles in order.
    std::vector< std::vector< index_t > > shells(
        index_t nb_points, Triangles triangles )
    {
        // The triangles around each point, to join the triangles that share
        // an edge without hashing every edge.
        std::vector< index_t > first_around( nb_points + 1, 0 );
        for( const auto& triangle : triangles )
        {
            for( const auto v : triangle )
            {
                first_around[v + 1]++;
            }
        }
        for( index_t v = 0; v < nb_points; v++ )
        {
            first_around[v + 1] += first_around[v];
        }
        const auto nb_triangles = static_cast< index_t >( triangles.size() );
        std::vector< index_t > around( first_around.back() );
        {
            auto next = first_around;
            for( index_t t = 0; t < nb_triangles; t++ )
            {
                for( const auto v : triangles[t] )
                {
                    around[next[v]++] = t;
                }
            }
        }
        DisjointSets sets{ nb_triangles };
        for( index_t t = 0; t < nb_triangles; t++ )
        {
            for( local_index_t e = 0; e < 3; e++ )
            {
                const auto from = triangles[t][e];
                const auto to = triangles[t][( e + 1 ) % 3];
                for( auto a = first_around[from]; a < first_around[from + 1];
                     a++ )
                {
                    const auto& other = triangles[around[a]];
                    if( around[a] != t
                        && std::find( other.begin(), other.end(), to )
                               != other.end() )
                    {
                        sets.merge( t, around[a] );
                    }
                }
            }
        }
        std::vector< std::vector< index_t > > result;
        std::vector< index_t > shell_of_root( nb_triangles, NO_ID );
        for( index_t t = 0; t < nb_triangles; t++ )
        {
            auto& shell = shell_of_root[sets.find( t )];
            if( shell == NO_ID )
            {
                shell = static_cast< index_t >( result.size() );
                result.emplace_back();
            }
            result[shell].push_back( t );
        }
        return result;
    }

    /// The largest triangles of the shell first (the farthest step off
    /// them), ties by index.
    std::vector< index_t > probed_triangles(
        const Boundary& boundary, std::vector< index_t > shell )
    {
        std::vector< std::pair< double, index_t > > by_area;
        by_area.reserve( shell.size() );
        for( const auto t : shell )
        {
            const auto triangle = boundary.triangle( t );
            const auto& v = triangle.vertices();
            by_area.emplace_back( -Vector3D{ v[0], v[1] }
                                       .cross( Vector3D{ v[0], v[2] } )
                                       .length2(),
                t );
        }
        const auto nb_probed =
            std::min< std::size_t >( MAX_PROBED_TRIANGLES, by_area.size() );
        std::partial_sort(
            by_area.begin(), by_area.begin() + nb_probed, by_area.end() );
        std::vector< index_t > result;
        for( std::size_t p = 0; p < nb_probed; p++ )
        {
            result.push_back( by_area[p].second );
        }
        return result;
    }
    /// The shell through the point of smallest x, when no other shell goes
    /// through that point: the region lies just inside it and the unbounded
    /// outside just outside it, so it needs no hole.
    std::optional< std::size_t > outermost_shell(
        std::span< const Point3D > points, Triangles triangles,
        const std::vector< std::vector< index_t > >& shells )
    {
        const auto leftmost = static_cast< index_t >( std::distance(
            points.begin(), std::min_element( points.begin(), points.end(),
                                []( const Point3D& a, const Point3D& b ) {
                                    return a.value( 0 ) < b.value( 0 );
                                } ) ) );
        std::optional< std::size_t > result;
        for( std::size_t s = 0; s < shells.size(); s++ )
        {
            const auto through = std::any_of(
                shells[s].begin(), shells[s].end(), [&]( index_t t ) {
                    const auto& vertices = triangles[t];
                    return std::find(
                               vertices.begin(), vertices.end(), leftmost )
                           != vertices.end();
                } );
            if( through && result )
            {
                return std::nullopt;
            }
            if( through )
            {
                result = s;
            }
        }
        return result;
    }
} // namespace

namespace morvel::detail
{
    std::vector< Point3D > hole_points(
        std::span< const Point3D > points, Triangles triangles )
    {
        auto all_shells =
            shells( static_cast< index_t >( points.size() ), triangles );
        if( all_shells.size() <= 1 )
        {
            return {};
        }
        const Boundary boundary{ points, triangles, all_shells.size() };
        const auto outermost = outermost_shell( points, triangles, all_shells );
        std::vector< Point3D > holes;
        for( std::size_t s = 0; s < all_shells.size(); s++ )
        {
            if( s == outermost )
            {
                continue;
            }
            for( const auto t :
                probed_triangles( boundary, std::move( all_shells[s] ) ) )
            {
                const auto sides = boundary.straddle( t );
                if( !sides )
                {
                    continue;
                }
                const auto odd = boundary.is_odd( sides->front() );
                if( !odd )
                {
                    continue;
                }
                // The two sides of one triangle have opposite parities: the
                // even one is out of the region.
                holes.push_back( *odd ? sides->back() : sides->front() );
                break;
            }
        }
        return holes;
    }
} // namespace morvel::detail
