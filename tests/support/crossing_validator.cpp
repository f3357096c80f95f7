#include <support/model_checks.hpp>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/strings/str_cat.h>

#include <lumbra/geometry/aabb.hpp>
#include <lumbra/geometry/intersection_detection.hpp>
#include <lumbra/geometry/position.hpp>
#include <lumbra/geometry/predicates.hpp>
#include <lumbra/geometry/triangles_meeting.hpp>
#include <lumbra/mesh/edged_curve.hpp>
#include <lumbra/mesh/surface_mesh.hpp>
#include <lumbra/model/model_traits.hpp>

#include <support/internal/problem_report.hpp>
#include <support/mesh_measures.hpp>

namespace
{
    using namespace morvel;

    using morvel::test::degrees_between;
    using morvel::test::detail::Problems;
    using morvel::test::detail::report;

    template < typename Model >
    constexpr index_t dimension_of =
        morvel::detail::ModelTraits< Model >::dimension;

    /// An active triangle of a surface, its vertices given as keys: the
    /// unique vertex of a tied vertex, a number past every unique vertex
    /// for an untied one.
    struct SoupTriangle
    {
        std::array< index_t, 3 > keys;
        /// Rank of the surface in model order.
        index_t surface;
        index_t polygon;
    };

    /// The triangles of every surface over one position per key.
    template < index_t dimension >
    struct Soup
    {
        std::vector< Point< dimension > > points;
        std::vector< SoupTriangle > triangles;
        /// In 3D, the triangles with their keys as ties, as the geometry
        /// library compares them.
        std::vector< TiedTriangle > tied;
        std::vector< std::string > surface_names;

        [[nodiscard]] Triangle< dimension > triangle( index_t t ) const
        {
            const auto& keys = triangles[t].keys;
            return { points[keys[0]], points[keys[1]], points[keys[2]] };
        }

        /// "Surface <uuid>: triangles 3 and 7" for one surface,
        /// "Surface <uuid> triangle 3 and Surface <uuid> triangle 7" for
        /// two.
        [[nodiscard]] std::string pair_text( index_t t0, index_t t1 ) const
        {
            const auto& a = triangles[t0];
            const auto& b = triangles[t1];
            if( a.surface == b.surface )
            {
                return absl::StrCat( surface_names[a.surface], ": triangles ",
                    a.polygon, " and ", b.polygon );
            }
            return absl::StrCat( surface_names[a.surface], " triangle ",
                a.polygon, " and ", surface_names[b.surface], " triangle ",
                b.polygon );
        }
    };

    template < typename Model >
    Soup< dimension_of< Model > > make_soup( const Model& model )
    {
        constexpr auto dimension = dimension_of< Model >;
        Soup< dimension > soup;
        const auto nb_unique = model.nb_unique_vertices();
        soup.points.resize( nb_unique );
        std::vector< bool > placed( nb_unique, false );
        std::vector< index_t > keys;
        for( const auto& surface : model.surfaces() )
        {
            const auto rank =
                static_cast< index_t >( soup.surface_names.size() );
            soup.surface_names.push_back( surface.component_id().string() );
            const auto& mesh = surface.mesh();
            keys.assign( mesh.nb_vertices(), NO_ID );
            const auto key = [&]( index_t v ) {
                if( keys[v] != NO_ID )
                {
                    return keys[v];
                }
                const auto unique =
                    model.unique_vertex( { surface.component_id(), v } );
                if( unique != NO_ID && unique < nb_unique )
                {
                    if( !placed[unique] )
                    {
                        soup.points[unique] = mesh.point( v );
                        placed[unique] = true;
                    }
                    keys[v] = unique;
                }
                else
                {
                    keys[v] = static_cast< index_t >( soup.points.size() );
                    soup.points.push_back( mesh.point( v ) );
                }
                return keys[v];
            };
            for( index_t p = 0; p < mesh.nb_polygons(); p++ )
            {
                if( !mesh.is_polygon_active( p ) )
                {
                    continue;
                }
                const auto vertices = mesh.polygon_vertices( p );
                if( vertices.size() != 3
                    || std::ranges::any_of( vertices,
                        [&]( index_t v ) { return v >= mesh.nb_vertices(); } ) )
                {
                    continue;
                }
                const SoupTriangle triangle{ { key( vertices[0] ),
                                                 key( vertices[1] ),
                                                 key( vertices[2] ) },
                    rank, p };
                const auto& k = triangle.keys;
                if( k[0] == k[1] || k[1] == k[2] || k[0] == k[2] )
                {
                    continue;
                }
                const Triangle< dimension > corners{ soup.points[k[0]],
                    soup.points[k[1]], soup.points[k[2]] };
                if constexpr( dimension == 3 )
                {
                    TiedTriangle tied{ corners, k };
                    if( !tied.has_area() )
                    {
                        continue;
                    }
                    soup.tied.push_back( std::move( tied ) );
                }
                else if( triangle_area_sign( corners ) == Side::zero )
                {
                    continue;
                }
                soup.triangles.push_back( triangle );
            }
        }
        return soup;
    }

    // -----------------------------------------------------------------
    // Crossings

    /// Whether the closed segment meets the closed triangle, exactly.
    bool segment_meets_triangle(
        const Segment2D& segment, const Triangle2D& triangle )
    {
        for( const auto& end : segment.vertices() )
        {
            if( point_triangle_position( end, triangle ) != Position::outside )
            {
                return true;
            }
        }
        const auto& v = triangle.vertices();
        for( index_t e = 0; e < 3; e++ )
        {
            if( segment_segment_intersection_detection(
                    segment, Segment2D{ v[e], v[( e + 1 ) % 3] } )
                    .first
                != Position::outside )
            {
                return true;
            }
        }
        return false;
    }

    /// The side of `triangle` opposite its vertex k.
    Segment2D opposite_side( const Triangle2D& triangle, index_t k )
    {
        const auto& v = triangle.vertices();
        return { v[( k + 1 ) % 3], v[( k + 2 ) % 3] };
    }

    /// Two closed triangles meet when a side of one meets the other: a
    /// side of the smaller crosses the larger or lies inside it.
    bool triangles_meet( const Triangle2D& a, const Triangle2D& b )
    {
        for( index_t k = 0; k < 3; k++ )
        {
            if( segment_meets_triangle( opposite_side( a, k ), b )
                || segment_meets_triangle( opposite_side( b, k ), a ) )
            {
                return true;
            }
        }
        return false;
    }

    /// Triangles (u, w, a) and (u, w, b) overlap beyond their shared side
    /// when a and b lie on the same side of it.
    bool overlap_beyond_side(
        const Point2D& u, const Point2D& w, const Point2D& a, const Point2D& b )
    {
        const auto turn = triangle_area_sign( { u, w, a } );
        if( turn != Side::zero )
        {
            return triangle_area_sign( { u, w, b } ) == turn;
        }
        return false;
    }

    /// The vertices two soup triangles share.
    struct Sharing
    {
        Sharing( const SoupTriangle& first, const SoupTriangle& second )
        {
            for( index_t i = 0; i < 3; i++ )
            {
                for( index_t j = 0; j < 3; j++ )
                {
                    if( first.keys[i] == second.keys[j] )
                    {
                        at[i] = j;
                        nb_shared++;
                    }
                }
            }
        }

        /// The vertex of the first triangle that the second lacks, when
        /// they share two.
        [[nodiscard]] index_t free_first() const
        {
            return static_cast< index_t >(
                std::ranges::find( at, 3 ) - at.begin() );
        }

        /// The vertex of the second triangle that the first lacks, when
        /// they share two.
        [[nodiscard]] index_t free_second() const
        {
            index_t free = 0;
            while( std::ranges::find( at, free ) != at.end() )
            {
                free++;
            }
            return free;
        }

        /// The vertex of the first triangle that the second has, when they
        /// share one.
        [[nodiscard]] index_t shared_first() const
        {
            return static_cast< index_t >(
                std::ranges::find_if( at, []( index_t j ) { return j != 3; } )
                - at.begin() );
        }

        /// at[k]: the vertex of the second at vertex k of the first, or 3.
        std::array< index_t, 3 > at{ 3, 3, 3 };
        index_t nb_shared{ 0 };
    };

    /// Whether two triangles of a section meet beyond what they share.
    /// What two triangles sharing a vertex have in common is convex and
    /// holds that vertex: when it holds more, its far end lies on the side
    /// opposite the vertex of one of them.
    bool planar_triangles_meet(
        const Soup< 2 >& soup, index_t t0, index_t t1, const Sharing& sharing )
    {
        const auto& a = soup.triangles[t0].keys;
        const auto& b = soup.triangles[t1].keys;
        const auto ta = soup.triangle( t0 );
        const auto tb = soup.triangle( t1 );
        if( sharing.nb_shared == 3 )
        {
            return true;
        }
        if( sharing.nb_shared == 2 )
        {
            const auto free_a = sharing.free_first();
            return overlap_beyond_side( soup.points[a[( free_a + 1 ) % 3]],
                soup.points[a[( free_a + 2 ) % 3]], soup.points[a[free_a]],
                soup.points[b[sharing.free_second()]] );
        }
        if( sharing.nb_shared == 1 )
        {
            const auto shared_a = sharing.shared_first();
            return segment_meets_triangle( opposite_side( ta, shared_a ), tb )
                   || segment_meets_triangle(
                       opposite_side( tb, sharing.at[shared_a] ), ta );
        }
        return triangles_meet( ta, tb );
    }

    /// The problem of two triangles meeting beyond what they share, if
    /// they do; in 3D, as the geometry library decides it.
    template < index_t dimension >
    std::optional< std::string > crossing(
        const Soup< dimension >& soup, index_t t0, index_t t1 )
    {
        const Sharing sharing{ soup.triangles[t0], soup.triangles[t1] };
        if constexpr( dimension == 3 )
        {
            if( !tied_triangles_meeting( soup.tied[t0], soup.tied[t1] ) )
            {
                return std::nullopt;
            }
        }
        else if( !planar_triangles_meet( soup, t0, t1, sharing ) )
        {
            return std::nullopt;
        }
        const auto& a = soup.triangles[t0].keys;
        const auto pair = soup.pair_text( t0, t1 );
        if( sharing.nb_shared == 3 )
        {
            return absl::StrCat( pair, " are one triangle given twice" );
        }
        if( sharing.nb_shared == 2 )
        {
            const auto free_a = sharing.free_first();
            return absl::StrCat( pair,
                " overlap beyond their shared edge from (",
                soup.points[a[( free_a + 1 ) % 3]].string(), ") to (",
                soup.points[a[( free_a + 2 ) % 3]].string(), ")" );
        }
        if( sharing.nb_shared == 1 )
        {
            return absl::StrCat( pair, " cross beyond their shared vertex at (",
                soup.points[a[sharing.shared_first()]].string(), ")" );
        }
        const auto ta = soup.triangle( t0 );
        const auto& v = ta.vertices();
        return absl::StrCat( pair,
            " meet though they share no vertex (the first spans (",
            v[0].string(), "), (", v[1].string(), ") and (", v[2].string(),
            "))" );
    }

    /// Candidate pairs come from a box tree over the triangles, in the
    /// tree's pair order (by first triangle, then second), so problems come
    /// in a stable order.
    template < index_t dimension >
    void check_crossings( const Soup< dimension >& soup, Problems& problems )
    {
        std::vector< BoundingBox< dimension > > boxes( soup.triangles.size() );
        for( index_t t = 0; t < soup.triangles.size(); t++ )
        {
            for( const auto key : soup.triangles[t].keys )
            {
                boxes[t].add_point( soup.points[key] );
            }
        }
        const AABBTree< dimension > tree{ boxes };
        tree.compute_self_element_bbox_intersections(
            [&]( index_t t0, index_t t1 ) {
                if( auto problem = crossing( soup, t0, t1 ) )
                {
                    problems.push_back( std::move( *problem ) );
                }
                return false;
            } );
    }

    // -----------------------------------------------------------------
    // Planar sections

    void check_counter_clockwise( const Soup< 2 >& soup, Problems& problems )
    {
        for( index_t t = 0; t < soup.triangles.size(); t++ )
        {
            if( triangle_area_sign( soup.triangle( t ) ) == Side::negative )
            {
                const auto& triangle = soup.triangles[t];
                report( problems, soup.surface_names[triangle.surface],
                    ": triangle ", triangle.polygon, " turns clockwise" );
            }
        }
    }

    // -----------------------------------------------------------------
    // Folds and angles at lines (BRep)

    /// A triangle's use of an edge: the edge's keys, the lower first, and
    /// whether the triangle runs along it from the lower.
    struct EdgeUse
    {
        index_t low;
        index_t high;
        index_t triangle;
        bool forward;

        [[nodiscard]] bool same_edge( const EdgeUse& other ) const
        {
            return low == other.low && high == other.high;
        }
    };

    /// Every use of every edge of the soup, the uses of one edge side by
    /// side, by triangle (so by surface).
    std::vector< EdgeUse > edge_uses( const Soup< 3 >& soup )
    {
        std::vector< EdgeUse > uses;
        uses.reserve( 3 * soup.triangles.size() );
        for( index_t t = 0; t < soup.triangles.size(); t++ )
        {
            const auto& keys = soup.triangles[t].keys;
            for( index_t e = 0; e < 3; e++ )
            {
                const auto from = keys[e];
                const auto to = keys[( e + 1 ) % 3];
                uses.push_back( { std::min( from, to ), std::max( from, to ), t,
                    from < to } );
            }
        }
        std::ranges::sort( uses, []( const EdgeUse& x, const EdgeUse& y ) {
            return std::tie( x.low, x.high, x.triangle )
                   < std::tie( y.low, y.high, y.triangle );
        } );
        return uses;
    }

    /// Calls visit(first, last) for each run of uses of one edge.
    template < typename Visitor >
    void visit_edges( const std::vector< EdgeUse >& uses, Visitor&& visit )
    {
        for( std::size_t first = 0; first < uses.size(); )
        {
            auto last = first + 1;
            while( last < uses.size() && uses[last].same_edge( uses[first] ) )
            {
                last++;
            }
            visit( first, last );
            first = last;
        }
    }

    Vector3D normal( const Soup< 3 >& soup, index_t t )
    {
        const auto triangle = soup.triangle( t );
        const auto& v = triangle.vertices();
        return Vector3D{ v[0], v[1] }.cross( Vector3D{ v[0], v[2] } );
    }

    /// Two triangles of one surface that alone share an edge turn their
    /// normals by at most MAX_NEIGHBOUR_TURN_DEGREES; a pair that runs along
    /// the edge the same way (validate_model tells) is compared with one of
    /// them turned over.
    void check_folds( const Soup< 3 >& soup, const std::vector< EdgeUse >& uses,
        Problems& problems )
    {
        visit_edges( uses, [&]( std::size_t first, std::size_t last ) {
            for( auto begin = first; begin < last; )
            {
                const auto surface =
                    soup.triangles[uses[begin].triangle].surface;
                auto end = begin + 1;
                while(
                    end < last
                    && soup.triangles[uses[end].triangle].surface == surface )
                {
                    end++;
                }
                if( end - begin == 2 )
                {
                    const auto& x = uses[begin];
                    const auto& y = uses[begin + 1];
                    const auto sign = x.forward != y.forward ? 1. : -1.;
                    const auto degrees =
                        degrees_between( normal( soup, x.triangle ),
                            normal( soup, y.triangle ) * sign );
                    if( degrees > test::MAX_NEIGHBOUR_TURN_DEGREES )
                    {
                        report( problems,
                            soup.pair_text( x.triangle, y.triangle ),
                            " fold along their edge from (",
                            soup.points[x.low].string(), ") to (",
                            soup.points[x.high].string(),
                            "): their normals are ", degrees,
                            " degrees apart, more than ",
                            test::MAX_NEIGHBOUR_TURN_DEGREES );
                    }
                }
                begin = end;
            }
        } );
    }

    /// The part across the edge of the way from its lower end to the apex
    /// of a triangle holding it. The angle at the edge between the
    /// half-planes of two triangles is the one between theirs: 180 degrees
    /// when they lie flat, 0 when folded onto each other.
    Vector3D across_edge(
        const Soup< 3 >& soup, const EdgeUse& edge, index_t t )
    {
        const auto& u = soup.points[edge.low];
        const Vector3D along{ u, soup.points[edge.high] };
        const auto& keys = soup.triangles[t].keys;
        index_t apex = 0;
        while( keys[apex] == edge.low || keys[apex] == edge.high )
        {
            apex++;
        }
        const Vector3D to_apex{ u, soup.points[keys[apex]] };
        return to_apex - along * ( to_apex.dot( along ) / along.length2() );
    }

    /// The smallest angle between two surfaces along one line, where it is
    /// met, and how many of the line's edges are under the bound.
    struct LineAngle
    {
        double degrees{ 180. };
        index_t edge{ NO_ID };
        std::array< index_t, 2 > triangles{ NO_ID, NO_ID };
        index_t nb_sharp_edges{ 0 };
    };

    /// For each line in model order, the angles its surfaces make.
    std::vector< LineAngle > line_angles( const BRep& model,
        const Soup< 3 >& soup, const std::vector< EdgeUse >& uses )
    {
        // Line edges through unique vertices: the keys of tied vertices.
        absl::flat_hash_map< std::pair< index_t, index_t >,
            std::pair< index_t, index_t > >
            line_edges;
        index_t rank = 0;
        for( const auto& line : model.lines() )
        {
            const auto& mesh = line.mesh();
            for( index_t e = 0; e < mesh.nb_edges(); e++ )
            {
                if( !mesh.is_edge_active( e ) )
                {
                    continue;
                }
                const auto ends = mesh.edge_vertices( e );
                if( ends[0] >= mesh.nb_vertices()
                    || ends[1] >= mesh.nb_vertices() )
                {
                    continue;
                }
                const auto u0 =
                    model.unique_vertex( { line.component_id(), ends[0] } );
                const auto u1 =
                    model.unique_vertex( { line.component_id(), ends[1] } );
                if( u0 != NO_ID && u1 != NO_ID && u0 != u1 )
                {
                    line_edges.emplace(
                        std::pair{ std::min( u0, u1 ), std::max( u0, u1 ) },
                        std::pair{ rank, e } );
                }
            }
            rank++;
        }
        std::vector< LineAngle > angles( model.nb_lines() );
        visit_edges( uses, [&]( std::size_t first, std::size_t last ) {
            const auto found = line_edges.find(
                std::pair{ uses[first].low, uses[first].high } );
            if( found == line_edges.end() )
            {
                return;
            }
            auto& angle = angles[found->second.first];
            bool sharp = false;
            for( auto i = first; i < last; i++ )
            {
                const auto t0 = uses[i].triangle;
                const auto across = across_edge( soup, uses[first], t0 );
                for( auto j = i + 1; j < last; j++ )
                {
                    const auto t1 = uses[j].triangle;
                    if( soup.triangles[t0].surface
                        == soup.triangles[t1].surface )
                    {
                        continue;
                    }
                    const auto degrees = degrees_between(
                        across, across_edge( soup, uses[first], t1 ) );
                    sharp = sharp || degrees < test::MIN_SURFACE_ANGLE_DEGREES;
                    if( degrees < angle.degrees )
                    {
                        angle.degrees = degrees;
                        angle.edge = found->second.second;
                        angle.triangles[0] = t0;
                        angle.triangles[1] = t1;
                    }
                }
            }
            angle.nb_sharp_edges += sharp ? 1 : 0;
        } );
        return angles;
    }

    void check_line_angles( const BRep& input, const BRep& output,
        const Soup< 3 >& soup, const std::vector< EdgeUse >& uses,
        Problems& problems )
    {
        if( input.nb_lines() != output.nb_lines() )
        {
            report( problems, "The output has ", output.nb_lines(),
                " lines and the input ", input.nb_lines(),
                ": the angles at lines cannot be compared" );
            return;
        }
        const auto input_soup = make_soup( input );
        const auto before =
            line_angles( input, input_soup, edge_uses( input_soup ) );
        const auto after = line_angles( output, soup, uses );
        for( index_t l = 0; l < after.size(); l++ )
        {
            const auto& angle = after[l];
            if( angle.nb_sharp_edges == 0
                || before[l].degrees < test::MIN_SURFACE_ANGLE_DEGREES )
            {
                continue;
            }
            const auto& a = soup.triangles[angle.triangles[0]];
            const auto& b = soup.triangles[angle.triangles[1]];
            report( problems, output.lines()[l].component_id().string(), ": ",
                soup.surface_names[a.surface], " and ",
                soup.surface_names[b.surface], " meet at ", angle.degrees,
                " degrees at its edge ", angle.edge, " (triangles ", a.polygon,
                " and ", b.polygon, "), under ",
                test::MIN_SURFACE_ANGLE_DEGREES, " on ", angle.nb_sharp_edges,
                " edges, where the input's smallest angle on the line was ",
                before[l].degrees );
        }
    }

    template < typename Model >
    Model copy_model( const Model& model )
    {
        Model copy;
        typename morvel::detail::ModelTraits< Model >::Builder{ copy }.copy(
            model );
        return copy;
    }
} // namespace

namespace morvel::test
{
    BRep copy_of( const BRep& model )
    {
        return copy_model( model );
    }

    Section copy_of( const Section& model )
    {
        return copy_model( model );
    }

    std::vector< std::string > validate_crossings_and_folds(
        const BRep& input, const BRep& output )
    {
        Problems problems;
        const auto soup = make_soup( output );
        check_crossings( soup, problems );
        const auto uses = edge_uses( soup );
        check_folds( soup, uses, problems );
        check_line_angles( input, output, soup, uses, problems );
        return problems;
    }

    std::vector< std::string > validate_crossings_and_folds(
        const Section& /*input*/, const Section& output )
    {
        Problems problems;
        const auto soup = make_soup( output );
        check_crossings( soup, problems );
        check_counter_clockwise( soup, problems );
        return problems;
    }
} // namespace morvel::test
