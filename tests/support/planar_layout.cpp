/*
 * Builds test models from a PlanarLayout of polylines and the surfaces they bound. A grid of
 * vertical sides (slabs) is laid over the layout, each line is snapped onto the side vertices it
 * crosses, and each surface is triangulated slab by slab between its bounding lines. Slabs picks
 * the side abscissas and the vertices on each; line_points and mesh_region both look vertices up
 * through it, so lines and surface meshes share exact positions. make_planar then adds corners,
 * polylines and surface meshes through a builder, with the same code serving Section in two
 * dimensions and BRep in three. The fixture functions below assemble small layouts, in which a
 * line's index in layout.lines is how surfaces name it.
 */
#include <support/planar_layout.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include <absl/container/flat_hash_map.h>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/model/brep_builder.hpp>
#include <lumbra/model/section_builder.hpp>

#include <support/model_building.hpp>

namespace
{
    using namespace morvel;
    using namespace morvel::test;

    /// Abscissas or ordinates closer than this are one.
    constexpr double SAME_VALUE = 1e-12;

    // One straight piece of a polyline, from one key point to the next; value 0 of a point is its
    // abscissa and value 1 its ordinate.
    struct Segment
    {
        Point2D from;
        Point2D to;

        // Exact comparison: a segment counts as vertical only if its ends share the same abscissa
        // bit for bit.
        [[nodiscard]] bool vertical() const
        {
            return from.value( 0 ) == to.value( 0 );
        }
        [[nodiscard]] double min_x() const
        {
            return std::min( from.value( 0 ), to.value( 0 ) );
        }
        [[nodiscard]] double max_x() const
        {
            return std::max( from.value( 0 ), to.value( 0 ) );
        }
        // Widened by SAME_VALUE at both ends, so an abscissa that is off from an end by rounding
        // still counts as inside.
        [[nodiscard]] bool spans( double x ) const
        {
            return min_x() - SAME_VALUE <= x && x <= max_x() + SAME_VALUE;
        }
        /// The ordinate at x, exact at the ends; not for a vertical segment.
        [[nodiscard]] double y_at( double x ) const
        {
            // Returning the stored ordinate at an end, rather than interpolating, means a key
            // point's own abscissa gives back its exact ordinate, which Slabs stores and level
            // later finds again.
            if( x == from.value( 0 ) )
            {
                return from.value( 1 );
            }
            if( x == to.value( 0 ) )
            {
                return to.value( 1 );
            }
            // Linear interpolation; e.g. from (0, 0) to (2, 1) at x = 0.5 gives t = 0.25 and y =
            // 0.25.
            const auto t =
                ( x - from.value( 0 ) ) / ( to.value( 0 ) - from.value( 0 ) );
            return from.value( 1 ) + t * ( to.value( 1 ) - from.value( 1 ) );
        }
    };

    // Pairs consecutive key points, so a line of n points gives n - 1 segments, and none for fewer
    // than two.
    std::vector< Segment > segments_of( const std::vector< Point2D >& line )
    {
        std::vector< Segment > segments;
        for( std::size_t k = 0; k + 1 < line.size(); k++ )
        {
            segments.push_back( Segment{ line[k], line[k + 1] } );
        }
        return segments;
    }

    /// Sorted values without those within SAME_VALUE of a kept one, then
    /// the filling values that stand at least `gap` from every kept one.
    std::vector< double > merge_values( std::vector< double > values,
        const std::vector< double >& filling, double gap )
    {
        // Sorted first so that std::unique sees near-equal values next to each other; its
        // predicate compares each value with the last kept one, so e.g. 0, 5e-13, 0.3 keeps 0 and
        // 0.3.
        std::sort( values.begin(), values.end() );
        values.erase(
            std::unique( values.begin(), values.end(),
                []( double a, double b ) { return b - a < SAME_VALUE; } ),
            values.end() );
        // Filling values are tested only against this copy of the given values, not against each
        // other; e.g. given {0, 0.43, 1} with gap 0.05 and filling 0, 0.2, 0.4, 0.6, 0.8, 1, this
        // keeps 0.2, 0.6 and 0.8, drops 0 and 1 (distance 0), and drops 0.4 (distance 0.03).
        const auto given = values;
        for( const auto value : filling )
        {
            if( std::none_of( given.begin(), given.end(), [&]( double kept ) {
                    return std::abs( kept - value ) < gap;
                } ) )
            {
                values.push_back( value );
            }
        }
        std::sort( values.begin(), values.end() );
        return values;
    }

    /// `from`, then every `size` up to but short of `to`.
    std::vector< double > steps( double from, double to, double size )
    {
        std::vector< double > values;
        // The count rounds up and each value is capped at `to`, so the last value is `to` itself:
        // from 0 to 1 with size 0.3 gives count 4 and 0, 0.3, 0.6, 0.9, 1. Equal ends give just
        // `from`.
        const auto count =
            static_cast< index_t >( std::ceil( ( to - from ) / size ) );
        for( index_t k = 0; k <= count; k++ )
        {
            values.push_back( std::min( to, from + k * size ) );
        }
        return values;
    }

    /// The slab sides and the vertices along each.
    class Slabs
    {
    public:
        // The side abscissas are every key-point abscissa plus evenly spaced ones over the
        // layout's x range. Each side's vertices are where segments cross it, plus evenly spaced
        // ordinates over the layout's whole y range. Filling values within size / 4 of a kept
        // value are dropped.
        Slabs( const PlanarLayout& layout, double size )
        {
            // Written as a negation so that NaN, which fails every comparison, is rejected along
            // with zero and negative sizes.
            if( !( size > 0 ) )
            {
                throw lumbra_exception(
                    "[make_planar_section] The size must be positive" );
            }
            std::vector< Segment > segments;
            for( const auto& line : layout.lines )
            {
                for( const auto& segment : segments_of( line ) )
                {
                    segments.push_back( segment );
                }
            }
            std::vector< double > key_x;
            // Starting from far-out sentinels lets the first point set both bounds.
            std::array< double, 2 > low{ 1e300, 1e300 };
            std::array< double, 2 > high{ -1e300, -1e300 };
            for( const auto& line : layout.lines )
            {
                for( const auto& point : line )
                {
                    key_x.push_back( point.value( 0 ) );
                    for( const index_t c : { 0, 1 } )
                    {
                        low[c] = std::min( low[c], point.value( c ) );
                        high[c] = std::max( high[c], point.value( c ) );
                    }
                }
            }
            // A quarter of the step; e.g. size 0.2 gives gap 0.05.
            const auto gap = size / 4;
            xs_ = merge_values( key_x, steps( low[0], high[0], size ), gap );
            const auto filling = steps( low[1], high[1], size );
            // ys_ gets one sorted vector per entry of xs_, in the same order, so a single side
            // index reaches both.
            for( const auto x : xs_ )
            {
                std::vector< double > crossings;
                for( const auto& segment : segments )
                {
                    // A vertical segment lying on this side adds both of its ends, since y_at
                    // cannot be used on it; vertical segments elsewhere touch no other side.
                    if( segment.vertical() )
                    {
                        if( segment.from.value( 0 ) == x )
                        {
                            crossings.push_back( segment.from.value( 1 ) );
                            crossings.push_back( segment.to.value( 1 ) );
                        }
                    }
                    else if( segment.spans( x ) )
                    {
                        // At a key abscissa y_at returns the key point's own ordinate, so every
                        // key point becomes exactly a vertex.
                        crossings.push_back( segment.y_at( x ) );
                    }
                }
                ys_.push_back( merge_values( crossings, filling, gap ) );
            }
        }

        [[nodiscard]] index_t nb_sides() const
        {
            return static_cast< index_t >( xs_.size() );
        }

        [[nodiscard]] double x( index_t side ) const
        {
            return xs_[side];
        }

        /// The side at abscissa x (one of the key abscissas).
        [[nodiscard]] index_t side_at( double x ) const
        {
            // A nearest rather than an exact lookup, so an abscissa merged with another within
            // SAME_VALUE still finds its side.
            return level_in( xs_, x );
        }

        /// The vertex of the side nearest to ordinate y.
        [[nodiscard]] index_t level( index_t side, double y ) const
        {
            // Because this returns the nearest level, an ordinate computed again by y_at lands on
            // the crossing the constructor stored for it.
            return level_in( ys_[side], y );
        }

        [[nodiscard]] Point2D point( index_t side, index_t level ) const
        {
            return Point2D{ { xs_[side], ys_[side][level] } };
        }

    private:
        // Returns the index of the nearest value; on a tie the upper one wins, because the lower
        // is taken only when strictly closer. E.g. in {0, 0.2, 0.4}, 0.25 gives index 1 and 0.3
        // gives index 2. The vector must not be empty.
        [[nodiscard]] static index_t level_in(
            const std::vector< double >& values, double value )
        {
            const auto above =
                std::lower_bound( values.begin(), values.end(), value );
            auto found = above;
            if( above == values.end()
                || ( above != values.begin()
                     && value - *( above - 1 ) < *above - value ) )
            {
                found = above - 1;
            }
            return static_cast< index_t >( found - values.begin() );
        }

        // Sorted side abscissas.
        std::vector< double > xs_;
        // For each side, the sorted vertex ordinates, indexed by level.
        std::vector< std::vector< double > > ys_;
    };

    /// The vertices of a line at the slab sides it crosses, in its order.
    std::vector< Point2D > line_points(
        const Slabs& slabs, const std::vector< Point2D >& line )
    {
        std::vector< Point2D > points;
        // Skips a point equal to the last one, because the end of one segment and the start of the
        // next snap to the same vertex.
        const auto append = [&points]( const Point2D& point ) {
            if( points.empty() || !( points.back() == point ) )
            {
                points.push_back( point );
            }
        };
        for( const auto& segment : segments_of( line ) )
        {
            const auto first = slabs.side_at( segment.from.value( 0 ) );
            const auto last = slabs.side_at( segment.to.value( 0 ) );
            // A vertical segment stays on one side and takes every level between its ends, so the
            // line keeps the vertices that other lines or the filling put there.
            if( segment.vertical() )
            {
                const auto bottom =
                    slabs.level( first, segment.from.value( 1 ) );
                const auto top = slabs.level( first, segment.to.value( 1 ) );
                // Levels are walked as int in the segment's direction, so a downward segment keeps
                // the line's order; the loop runs through top inclusive.
                const auto step = bottom <= top ? 1 : -1;
                for( auto level = static_cast< int >( bottom );; level += step )
                {
                    append(
                        slabs.point( first, static_cast< index_t >( level ) ) );
                    if( level == static_cast< int >( top ) )
                    {
                        break;
                    }
                }
                continue;
            }
            // Otherwise the segment gets one vertex per side from its first side to its last, each
            // being the level nearest the segment's ordinate there; walking backwards for a
            // right-to-left segment keeps the line's order.
            const auto step = first <= last ? 1 : -1;
            for( auto side = static_cast< int >( first );; side += step )
            {
                const auto s = static_cast< index_t >( side );
                append( slabs.point(
                    s, slabs.level( s, segment.y_at( slabs.x( s ) ) ) ) );
                if( side == static_cast< int >( last ) )
                {
                    break;
                }
            }
        }
        return points;
    }

    // The triangles index into points.
    struct PlanarMesh
    {
        std::vector< Point2D > points;
        std::vector< std::array< index_t, 3 > > triangles;
    };

    /// The region the lines enclose, band by band in every slab.
    PlanarMesh mesh_region( const Slabs& slabs, const PlanarLayout& layout,
        const std::vector< index_t >& bounding )
    {
        // Vertical segments are left out because they lie on a side and cross no slab's interior.
        std::vector< Segment > segments;
        for( const auto line : bounding )
        {
            for( const auto& segment : segments_of( layout.lines.at( line ) ) )
            {
                if( !segment.vertical() )
                {
                    segments.push_back( segment );
                }
            }
        }
        PlanarMesh mesh;
        // Maps (side, level) to an index in mesh.points, so slabs and bands that meet at a side
        // share those vertices; points appear in first-use order.
        absl::flat_hash_map< std::pair< index_t, index_t >, index_t > vertices;
        const auto vertex = [&]( index_t side, index_t level ) {
            const auto [found, added] =
                vertices.try_emplace( std::pair{ side, level },
                    static_cast< index_t >( mesh.points.size() ) );
            if( added )
            {
                mesh.points.push_back( slabs.point( side, level ) );
            }
            return found->second;
        };
        for( index_t left = 0; left + 1 < slabs.nb_sides(); left++ )
        {
            const auto right = left + 1;
            const auto middle = ( slabs.x( left ) + slabs.x( right ) ) / 2;
            std::vector< const Segment* > crossing;
            for( const auto& segment : segments )
            {
                // Segments run between key points, and all key points lie on sides, so a segment
                // spanning both sides of a slab crosses it from side to side.
                if( segment.spans( slabs.x( left ) )
                    && segment.spans( slabs.x( right ) ) )
                {
                    crossing.push_back( &segment );
                }
            }
            // Inside and outside alternate across the bounding segments, so a slab needs an even
            // number of them to be cut into bands.
            if( crossing.size() % 2 != 0 )
            {
                throw lumbra_exception( "[make_planar_section] The lines of "
                                        "a surface do not enclose it" );
            }
            // Sorted at the middle rather than at a side, where two segments may meet at a shared
            // key point. Consecutive pairs then bound the bands inside the region.
            std::sort( crossing.begin(), crossing.end(),
                [middle]( const Segment* a, const Segment* b ) {
                    return a->y_at( middle ) < b->y_at( middle );
                } );
            for( std::size_t band = 0; band < crossing.size(); band += 2 )
            {
                const auto& lower = *crossing[band];
                const auto& upper = *crossing[band + 1];
                const std::array< index_t, 2 > sides{ left, right };
                std::array< std::vector< index_t >, 2 > chains;
                std::array< std::vector< double >, 2 > heights;
                for( const index_t s : { 0, 1 } )
                {
                    // Each side's chain runs from the vertex nearest the lower segment up to the
                    // vertex nearest the upper one.
                    const auto x = slabs.x( sides[s] );
                    const auto bottom =
                        slabs.level( sides[s], lower.y_at( x ) );
                    const auto top = slabs.level( sides[s], upper.y_at( x ) );
                    const auto low = slabs.point( sides[s], bottom ).value( 1 );
                    const auto span =
                        slabs.point( sides[s], top ).value( 1 ) - low;
                    for( auto level = bottom; level <= top; level++ )
                    {
                        chains[s].push_back( vertex( sides[s], level ) );
                        // Heights are scaled to 0..1 along each chain so that chains with
                        // different vertex counts can be zipped; a chain whose ends coincide, as
                        // where a band closes to a point, gets height 0.
                        heights[s].push_back(
                            span > 0
                                ? ( slabs.point( sides[s], level ).value( 1 )
                                      - low )
                                      / span
                                : 0. );
                    }
                }
                // Zip the two sides from the bottom up, always climbing on
                // the side whose next vertex is lower.
                std::size_t i{ 0 };
                std::size_t j{ 0 };
                const auto nb_left = chains[0].size();
                const auto nb_right = chains[1].size();
                // Each step adds one triangle and advances one chain, so a band gets (nb_left - 1)
                // + (nb_right - 1) triangles. E.g. left heights 0, 0.5, 1 and right heights 0, 1
                // give (L0, R0, L1), then (L1, R0, L2) on a tie, then (L2, R0, R1).
                while( i + 1 < nb_left || j + 1 < nb_right )
                {
                    // With levels rising in y and the left side at the smaller abscissa, both
                    // triangle shapes list their corners counterclockwise.
                    if( j + 1 == nb_right
                        || ( i + 1 < nb_left
                             && heights[0][i + 1] <= heights[1][j + 1] ) )
                    {
                        mesh.triangles.push_back(
                            { chains[0][i], chains[1][j], chains[0][i + 1] } );
                        i++;
                    }
                    else
                    {
                        mesh.triangles.push_back(
                            { chains[0][i], chains[1][j], chains[1][j + 1] } );
                        j++;
                    }
                }
            }
        }
        return mesh;
    }

    // Copies the two planar coordinates; any further coordinate keeps whatever a default Point
    // holds.
    template < index_t dimension >
    Point< dimension > lifted( const Point2D& point )
    {
        Point< dimension > result;
        result.set_value( 0, point.value( 0 ) );
        result.set_value( 1, point.value( 1 ) );
        return result;
    }

    // Shared by both model kinds: dimension picks the point type, and Builder must offer the
    // corner, line, surface and relationship calls used here.
    template < index_t dimension, typename Builder, typename Model >
    Model make_planar( const PlanarLayout& layout, double size )
    {
        const Slabs slabs{ layout, size };
        Model model;
        Builder builder{ model };
        std::vector< std::pair< Point2D, uuid > > corners;
        // Corners are found by exact position in a linear search, so lines whose ends are the same
        // key point share one corner.
        const auto corner_at = [&]( const Point2D& point ) {
            for( const auto& [where, id] : corners )
            {
                if( where == point )
                {
                    return id;
                }
            }
            corners.emplace_back( point, add_corner< dimension >( builder,
                                             lifted< dimension >( point ) ) );
            return corners.back().second;
        };
        std::vector< uuid > lines;
        for( const auto& key_points : layout.lines )
        {
            // A line with a single point would have no segment to snap.
            if( key_points.size() < 2 )
            {
                throw lumbra_exception( "[make_planar_section] A line needs "
                                        "two key points" );
            }
            auto points = line_points( slabs, key_points );
            // A closed line repeats its first key point at its end; the snapped copy of that point
            // is dropped, closed is passed to add_polyline instead, and only the front corner is
            // attached.
            const auto closed = key_points.front() == key_points.back();
            if( closed )
            {
                points.pop_back();
            }
            std::vector< Point< dimension > > placed;
            for( const auto& point : points )
            {
                placed.push_back( lifted< dimension >( point ) );
            }
            const auto line =
                add_polyline< dimension >( builder, placed, closed );
            builder.add_corner_line_boundary_relationship(
                corner_at( key_points.front() ), line );
            if( !closed )
            {
                builder.add_corner_line_boundary_relationship(
                    corner_at( key_points.back() ), line );
            }
            // lines keeps the order of layout.lines, so the line indices stored in layout.surfaces
            // index it.
            lines.push_back( line );
        }
        for( const auto& bounding : layout.surfaces )
        {
            const auto mesh = mesh_region( slabs, layout, bounding );
            const auto surface = builder.add_surface();
            {
                auto mesh_builder = builder.surface_mesh_builder( surface );
                // Points are created in mesh.points order, which is the order the triangle indices
                // were taken in.
                for( const auto& point : mesh.points )
                {
                    mesh_builder->create_point( lifted< dimension >( point ) );
                }
                for( const auto& triangle : mesh.triangles )
                {
                    mesh_builder->create_polygon( triangle );
                }
                mesh_builder->compute_polygon_adjacencies();
            }
            for( const auto line : bounding )
            {
                builder.add_line_surface_boundary_relationship(
                    lines.at( line ), surface );
            }
        }
        // Runs once every corner, line and surface mesh exists.
        tie_vertices_by_position( model );
        return model;
    }
} // namespace

namespace
{
    using P = Point2D;

    /// The box [0, 1] x [0, 0.5] with its top cut at the given points (left
    /// to right), as described in the header.
    PlanarLayout box_layout( const std::vector< P >& top_cuts )
    {
        PlanarLayout layout;
        layout.lines.push_back( { P{ { 0, 0 } }, P{ { 1, 0 } } } );
        layout.lines.push_back( { P{ { 1, 0 } }, P{ { 1, 0.5 } } } );
        std::vector< P > top{ P{ { 1, 0.5 } } };
        // Cuts are given left to right but the top runs right to left, so they are inserted
        // reversed, keeping the boundary's direction continuous.
        top.insert( top.end(), top_cuts.rbegin(), top_cuts.rend() );
        top.push_back( P{ { 0, 0.5 } } );
        for( std::size_t k = 0; k + 1 < top.size(); k++ )
        {
            layout.lines.push_back( { top[k], top[k + 1] } );
        }
        layout.lines.push_back( { P{ { 0, 0.5 } }, P{ { 0, 0 } } } );
        auto& box = layout.surfaces.emplace_back();
        for( index_t l = 0; l < layout.lines.size(); l++ )
        {
            box.push_back( l );
        }
        return layout;
    }

    /// A new surface bounded by the given new lines, which also bound the
    /// surfaces `around`.
    void add_surface( PlanarLayout& layout,
        const std::vector< std::vector< P > >& lines,
        const std::vector< index_t >& around )
    {
        // New line indices continue from layout.lines.size(). Each new line is also added to every
        // surface in `around`, so e.g. a hole's line bounds both the hole and the box.
        std::vector< index_t > bounding;
        for( const auto& line : lines )
        {
            const auto id = static_cast< index_t >( layout.lines.size() );
            layout.lines.push_back( line );
            bounding.push_back( id );
            for( const auto surface : around )
            {
                layout.surfaces[surface].push_back( id );
            }
        }
        layout.surfaces.push_back( std::move( bounding ) );
    }

    /// A regular polygon of 16 sides as one closed line from its vertex at
    /// `start` (radians).
    std::vector< P > disk_line( const P& centre, double start )
    {
        constexpr index_t nb_sides = 16;
        constexpr double radius = 0.15;
        std::vector< P > points;
        for( index_t k = 0; k <= nb_sides; k++ )
        {
            // Angles use k % nb_sides, so the last point repeats the first exactly and make_planar
            // sees the line as closed.
            const auto angle =
                start + 2 * std::numbers::pi * ( k % nb_sides ) / nb_sides;
            points.push_back(
                P{ { centre.value( 0 ) + radius * std::cos( angle ),
                    centre.value( 1 ) + radius * std::sin( angle ) } } );
        }
        return points;
    }

    // A point on the box top, where box_layout cuts the top for the triangle's apex.
    const P APEX{ { 0.6, 0.5 } };

    // Adds a triangle whose apex is APEX on the top; its lines are also added to surface 0.
    void add_triangle( PlanarLayout& layout )
    {
        const P left{ { 0.45, 0.35 } };
        const P right{ { 0.75, 0.35 } };
        add_surface( layout,
            { { APEX, left }, { left, right }, { right, APEX } }, { 0 } );
    }
} // namespace

namespace morvel::test
{
    PlanarLayout apex_on_top()
    {
        // Cutting the top at APEX makes the triangle's apex a key point of both the top and the
        // triangle.
        auto layout = box_layout( { APEX } );
        add_triangle( layout );
        return layout;
    }

    PlanarLayout disk_on_top()
    {
        // A disk centred at (0.5, 0.35) with radius 0.15 and its first vertex at angle pi/2 puts
        // that vertex on the top's cut at (0.5, 0.5), up to rounding.
        auto layout = box_layout( { P{ { 0.5, 0.5 } } } );
        add_surface( layout,
            { disk_line( P{ { 0.5, 0.35 } }, std::numbers::pi / 2 ) }, { 0 } );
        return layout;
    }

    PlanarLayout apex_on_interface()
    {
        auto layout = box_layout( { APEX } );
        add_triangle( layout );
        // Lines 2 and 3 are the pieces of the box's top.
        std::vector< index_t > above{ 2, 3 };
        // The box top pieces and these three new lines enclose [0, 1] x [0.5, 1], a surface above
        // the box that meets the triangle's apex on their shared top.
        for( const auto& line :
            std::vector< std::vector< P > >{ { P{ { 1, 0.5 } }, P{ { 1, 1 } } },
                { P{ { 1, 1 } }, P{ { 0, 1 } } },
                { P{ { 0, 1 } }, P{ { 0, 0.5 } } } } )
        {
            above.push_back( static_cast< index_t >( layout.lines.size() ) );
            layout.lines.push_back( line );
        }
        // This surface gets index 2, after the box and the triangle.
        layout.surfaces.push_back( std::move( above ) );
        return layout;
    }

    PlanarLayout disks_touching()
    {
        // Disks of radius 0.15 with centres 0.3 apart meet at (0.5, 0.25). The first starts at
        // angle 0 and the second at pi, so each has a vertex there, up to rounding.
        auto layout = box_layout( {} );
        add_surface( layout, { disk_line( P{ { 0.35, 0.25 } }, 0 ) }, { 0 } );
        add_surface( layout,
            { disk_line( P{ { 0.65, 0.25 } }, std::numbers::pi ) }, { 0 } );
        return layout;
    }

    PlanarLayout quarters()
    {
        const std::array< P, 4 > ends{ P{ { 0, 0 } }, P{ { 1, 0 } },
            P{ { 1, 0.5 } }, P{ { 0, 0.5 } } };
        const P centre{ { 0.5, 0.25 } };
        PlanarLayout layout;
        for( index_t k = 0; k < 4; k++ )
        {
            layout.lines.push_back( { ends[k], ends[( k + 1 ) % 4] } );
            layout.lines.push_back( { centre, ends[k] } );
        }
        for( index_t k = 0; k < 4; k++ )
        {
            layout.surfaces.push_back(
                { 2 * k, 2 * k + 1, ( 2 * k + 3 ) % 8 } );
        }
        return layout;
    }

    Section make_planar_section( const PlanarLayout& layout, double size )
    {
        // Builds two-dimensional points through SectionBuilder.
        return make_planar< 2, SectionBuilder, Section >( layout, size );
    }

    BRep make_planar_brep( const PlanarLayout& layout, double size )
    {
        // Builds the same layout, lifted to three-dimensional points, through BRepBuilder.
        return make_planar< 3, BRepBuilder, BRep >( layout, size );
    }
} // namespace morvel::test
