/*
 * Checks that remeshing a 2D section rejects unsound input by name and accepts input its stages
 * can handle. Each case starts from plain `Lists` (points, triangles and bounding polylines) made
 * by `square`, `strip` or the other makers, sometimes edited. `build` turns the lists into a
 * `Section`, and some cases then untie or move vertices on the built model. For refused cases, the
 * expected message is put together from component ids read back from that section. The test then
 * checks that `remesh` throws exactly that message and leaves the model state unchanged. Accepted
 * cases only require the remeshed output to be valid.
 */
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <absl/strings/str_cat.h>

#include <lumbra/mesh/edged_curve_builder.hpp>
#include <lumbra/mesh/point_set_builder.hpp>
#include <lumbra/mesh/surface_mesh_builder.hpp>
#include <lumbra/model/section_builder.hpp>

#include <fenwold/core/input_check.hpp>
#include <fenwold/metric/constant_metric.hpp>
#include <fenwold/section/common.hpp>
#include <fenwold/section/remesh.hpp>

#include <support/model_building.hpp>
#include <support/model_state.hpp>
#include <support/model_validator.hpp>

#include "../core/core_test_helpers.hpp"

namespace
{
    using namespace morvel;
    using P = Point2D;

    // Used to plant non-finite coordinates; the expected messages print them as "nan" and "inf".
    constexpr double NaN = std::numeric_limits< double >::quiet_NaN();
    constexpr double INF = std::numeric_limits< double >::infinity();

    /// A section as a user builds it from lists: one surface, lines given
    /// by their points, each bounding the surface, with a corner at both
    /// ends; then every vertex tied by position.
    struct Lists
    {
        // Indexed by `triangles`; a vertex keeps its index even when no triangle uses it.
        std::vector< P > points;
        std::vector< std::array< index_t, 3 > > triangles;
        // Lines are given by positions, not by vertex indices; a line's first and last points
        // become its corners.
        std::vector< std::vector< P > > lines;
    };

    // The surface comes first, then each line with its two corners and its boundary relations.
    // Tying by position comes last, once every piece exists, so surface, line and corner vertices
    // at equal positions share one unique vertex.
    Section build( const Lists& lists )
    {
        Section section;
        SectionBuilder builder{ section };
        const auto surface = test::add_triangle_surface< 2 >(
            builder, lists.points, lists.triangles );
        // Corners made so far, searched linearly. Lines that share an end share one corner, so the
        // four sides of `square` make four corners, each bounding two lines.
        std::vector< std::pair< P, uuid > > corners;
        const auto corner_at = [&]( const P& point ) {
            for( const auto& [where, id] : corners )
            {
                // Exact equality: an end point off by any amount gets a corner of its own.
                if( where == point )
                {
                    return id;
                }
            }
            corners.emplace_back(
                point, test::add_corner< 2 >( builder, point ) );
            return corners.back().second;
        };
        for( const auto& points : lists.lines )
        {
            const auto line = test::add_polyline< 2 >( builder, points );
            builder.add_corner_line_boundary_relationship(
                corner_at( points.front() ), line );
            builder.add_corner_line_boundary_relationship(
                corner_at( points.back() ), line );
            builder.add_line_surface_boundary_relationship( line, surface );
        }
        // Tests that need missing ties undo some of these afterwards with `untie_surface` or
        // `untie_line`.
        test::tie_vertices_by_position( section );
        return section;
    }

    /// The unit square as n x n cells of two triangles (vertex i + (n+1) j
    /// at (i/n, j/n); triangles 2c and 2c+1 in cell c), bounded by four
    /// lines of `line_n` edges counter-clockwise from (0, 0).
    Lists square( index_t n, index_t line_n )
    {
        Lists lists;
        for( index_t j = 0; j <= n; j++ )
        {
            for( index_t i = 0; i <= n; i++ )
            {
                // Vertex i + (n+1) j sits at (i/n, j/n); for n = 4, vertex 12 is i = 2, j = 2, at
                // (0.5, 0.5).
                lists.points.push_back( P{ { static_cast< double >( i ) / n,
                    static_cast< double >( j ) / n } } );
            }
        }
        for( index_t j = 0; j < n; j++ )
        {
            for( index_t i = 0; i < n; i++ )
            {
                const auto v = i + ( n + 1 ) * j;
                // Both triangles of a cell run counter-clockwise in (x, y). For n = 4, triangle 10
                // is cell 5 (i = 1, j = 1, v = 6): (6, 7, 12), at (0.25 0.25, 0.5 0.25, 0.5 0.5).
                lists.triangles.push_back( { v, v + 1, v + n + 2 } );
                lists.triangles.push_back( { v, v + n + 2, v + n + 1 } );
            }
        }
        const std::array< P, 4 > ends{ P{ { 0, 0 } }, P{ { 1, 0 } },
            P{ { 1, 1 } }, P{ { 0, 1 } } };
        for( index_t k = 0; k < 4; k++ )
        {
            // Side k runs from ends[k] to ends[k+1], so side 0 is the bottom. When `line_n`
            // differs from `n`, line vertices fall between surface border vertices.
            lists.lines.push_back( test::segment_points< 2 >(
                ends[k], ends[( k + 1 ) % 4], line_n ) );
        }
        return lists;
    }

    Lists square()
    {
        // 25 vertices and 32 triangles, with lines whose vertices match the border vertices one
        // for one.
        return square( 4, 4 );
    }

    /// A rectangle 1 x width of two triangles, one line per side.
    Lists strip( double width )
    {
        Lists lists;
        lists.points = { P{ { 0, 0 } }, P{ { 1, 0 } }, P{ { 1, width } },
            P{ { 0, width } } };
        lists.triangles = { { 0, 1, 2 }, { 0, 2, 3 } };
        for( index_t k = 0; k < 4; k++ )
        {
            // Side k joins point k to point k+1, so side 1 is the right side from (1, 0) to (1,
            // width), and its length is `width`.
            lists.lines.push_back(
                { lists.points[k], lists.points[( k + 1 ) % 4] } );
        }
        return lists;
    }

    /// The same triangles turning the other way.
    Lists turned_over( Lists lists )
    {
        for( auto& triangle : lists.triangles )
        {
            // Swapping the last two indices reverses each triangle's turn but moves no point, so
            // the lines still tie to the border.
            std::swap( triangle[1], triangle[2] );
        }
        return lists;
    }

    /// Two unit squares of one cell side by side in one surface, [0, 1] and
    /// [2, 3] along x, each with its four sides; the second turns clockwise.
    Lists counter_clockwise_and_clockwise()
    {
        auto first = square( 1, 1 );
        const auto second = turned_over( square( 1, 1 ) );
        // Here 4: the second square's vertex indices are shifted past the first's.
        const auto offset = static_cast< index_t >( first.points.size() );
        for( auto point : second.points )
        {
            point.set_value( 0, point.value( 0 ) + 2 );
            first.points.push_back( point );
        }
        for( const auto& triangle : second.triangles )
        {
            // The second square's triangles come after the first's two, so triangle 2 is its first
            // one, (0, 3, 1) turned, which reads (2 0, 3 1, 3 0) once shifted.
            first.triangles.push_back( { triangle[0] + offset,
                triangle[1] + offset, triangle[2] + offset } );
        }
        for( auto line : second.lines )
        {
            for( auto& point : line )
            {
                // The line points move with the surface points, so the position ties still match.
                point.set_value( 0, point.value( 0 ) + 2 );
            }
            first.lines.push_back( line );
        }
        return first;
    }

    std::string surface_name( const Section& section )
    {
        // Reads the first surface; every section here has exactly one.
        return section.surfaces().begin()->component_id().string();
    }

    /// The line of that index in model order.
    const Line2D& nth_line( const Section& section, index_t index )
    {
        // The index counts through the model's line range. The expected messages take index 0 as
        // the bottom side and 4 as the first line added after the four outer sides.
        auto line = section.lines().begin();
        for( index_t k = 0; k < index; k++ )
        {
            ++line;
        }
        return *line;
    }

    std::string line_name( const Section& section, index_t index )
    {
        return nth_line( section, index ).component_id().string();
    }

    std::string corner_name( const Section& section )
    {
        return section.corners().begin()->component_id().string();
    }

    void untie_surface(
        Section& section, const std::vector< index_t >& vertices )
    {
        SectionBuilder builder{ section };
        const auto& surface = *section.surfaces().begin();
        for( const auto v : vertices )
        {
            // Only the surface's vertex loses its tie; the line and corner vertices at that spot
            // keep theirs.
            builder.unset_unique_vertex( { surface.component_id(), v } );
        }
    }

    /// Unties every vertex of the line of that index from its unique
    /// vertex, as if it were never tied.
    void untie_line( Section& section, index_t index )
    {
        SectionBuilder builder{ section };
        const auto& line = nth_line( section, index );
        for( index_t v = 0; v < line.mesh().nb_vertices(); v++ )
        {
            // Every vertex of the line, ends included, so its corners no longer share a unique
            // vertex with it either.
            builder.unset_unique_vertex( { line.component_id(), v } );
        }
    }

    /// The square with a hole of the 2 x 2 cells in its middle, whose
    /// border has no line.
    Lists square_with_hole()
    {
        auto lists = square();
        std::vector< std::array< index_t, 3 > > kept;
        for( index_t t = 0; t < lists.triangles.size(); t++ )
        {
            // t / 2 is the cell; this assumes the 4 x 4 grid of `square()`.
            const auto i = ( t / 2 ) % 4;
            const auto j = ( t / 2 ) / 4;
            // Keeps a cell unless both i and j are 1 or 2. That drops the block [0.25, 0.75]^2 and
            // leaves 24 triangles. Vertex 12 stays in the list but no triangle uses it.
            if( i < 1 || i > 2 || j < 1 || j > 2 )
            {
                kept.push_back( lists.triangles[t] );
            }
        }
        lists.triangles = kept;
        return lists;
    }

    struct Refused
    {
        std::string name;
        // Builds a fresh section for each row, so no row sees another's edits.
        std::function< Section() > make;
        /// The message without "[remesh] ".
        std::function< std::string( const Section& ) > message;
    };

    std::vector< Refused > refused_models()
    {
        std::vector< Refused > rows;
        rows.push_back( { "border vertex without tie",
            [] {
                auto section = build( square() );
                // Vertex 2 is (0.5, 0) on the bottom border.
                untie_surface( section, { 2 } );
                return section;
            },
            []( const Section& s ) {
                return surface_name( s )
                       + ": border vertex tied to no line vertex, at vertex 2 "
                         "(0.5 0)";
            } } );
        rows.push_back( { "surface tied to nothing",
            [] {
                auto section = build( square() );
                std::vector< index_t > all( 25 );
                for( index_t v = 0; v < all.size(); v++ )
                {
                    all[v] = v;
                }
                untie_surface( section, all );
                return section;
            },
            []( const Section& s ) {
                return surface_name( s )
                       + ": border loop carries no line (the vertices of "
                       + line_name( s, 0 )
                       + " are not tied to the surface's), at vertex 0 (0 0)";
            } } );
        rows.push_back( { "line finer than the surface border",
            [] { return build( square( 4, 8 ) ); },
            []( const Section& s ) {
                return line_name( s, 0 ) + ": vertex not on the border of "
                       + surface_name( s ) + ", at vertex 1 (0.125 0)";
            } } );
        rows.push_back( { "line vertex 0.01 off the border",
            [] {
                auto lists = square( 4, 8 );
                // Lifts bottom-line vertex 1 by 0.01 off the border as well as off any surface
                // vertex.
                lists.lines[0][1] = P{ { 0.125, 0.01 } };
                return build( lists );
            },
            []( const Section& s ) {
                return line_name( s, 0 ) + ": vertex not on the border of "
                       + surface_name( s ) + ", at vertex 1 (0.125 0.01)";
            } } );
        rows.push_back(
            { "hole without a line", [] { return build( square_with_hole() ); },
                []( const Section& s ) {
                    return surface_name( s )
                           + ": border loop carries no line, at vertex 6 (0.25 "
                             "0.25)";
                } } );
        // The hole's lines are given but their vertices left untied, as
        // when the ties are forgotten after building from lists.
        rows.push_back( { "hole lines not tied",
            [] {
                auto lists = square_with_hole();
                const std::array< P, 4 > ends{ P{ { 0.25, 0.25 } },
                    P{ { 0.75, 0.25 } }, P{ { 0.75, 0.75 } },
                    P{ { 0.25, 0.75 } } };
                for( index_t k = 0; k < 4; k++ )
                {
                    // Two edges per side match the hole border's 0.25 spacing, so the positions
                    // alone would tie.
                    lists.lines.push_back( test::segment_points< 2 >(
                        ends[k], ends[( k + 1 ) % 4], 2 ) );
                }
                auto section = build( lists );
                for( index_t line = 4; line < 8; line++ )
                {
                    untie_line( section, line );
                }
                return section;
            },
            []( const Section& s ) {
                return surface_name( s )
                       + ": border loop carries no line (the vertices of "
                       + line_name( s, 4 )
                       + " are not tied to the surface's), at vertex 6 (0.25 "
                         "0.25)";
            } } );
        rows.push_back( { "NaN corner",
            [] {
                auto section = build( square() );
                SectionBuilder builder{ section };
                // Moves the single vertex of the first corner; the lines ending there keep their
                // own points.
                builder.corner_mesh_builder( section.corners().begin()->id() )
                    ->set_point( 0, P{ { NaN, 0 } } );
                return section;
            },
            []( const Section& s ) {
                return corner_name( s )
                       + ": non-finite coordinate, at vertex 0 (nan 0)";
            } } );
        rows.push_back( { "NaN inside the surface",
            [] {
                auto lists = square();
                // Vertex 12 is the interior vertex at (0.5, 0.5), so the fault is in the surface,
                // not on its border.
                lists.points[12] = P{ { 0.5, NaN } };
                return build( lists );
            },
            []( const Section& s ) {
                return surface_name( s )
                       + ": non-finite coordinate, at vertex 12 (0.5 nan)";
            } } );
        rows.push_back( { "infinite line point",
            [] {
                auto section = build( square() );
                SectionBuilder builder{ section };
                // On the bottom line of 4 edges, vertex 2 was (0.5, 0).
                builder.line_mesh_builder( section.lines().begin()->id() )
                    ->set_point( 2, P{ { INF, 0 } } );
                return section;
            },
            []( const Section& s ) {
                return line_name( s, 0 )
                       + ": non-finite coordinate, at vertex 2 (inf 0)";
            } } );
        rows.push_back( { "non-manifold vertex inside",
            [] {
                // A second closed fan around vertex 12.
                auto lists = square();
                // Here 25: the six new points come after the grid's vertices.
                const auto first =
                    static_cast< index_t >( lists.points.size() );
                for( index_t k = 0; k < 6; k++ )
                {
                    const auto angle = k * std::numbers::pi / 3;
                    // Six points on a circle of radius 0.1 around (0.5, 0.5), by increasing angle.
                    lists.points.push_back( P{ { 0.5 + 0.1 * std::cos( angle ),
                        0.5 + 0.1 * std::sin( angle ) } } );
                }
                for( index_t k = 0; k < 6; k++ )
                {
                    // Each fan triangle runs counter-clockwise. Vertex 12 then has two closed
                    // fans, the grid's and this one, with no line or corner there.
                    lists.triangles.push_back(
                        { 12, first + k, first + ( k + 1 ) % 6 } );
                }
                return build( lists );
            },
            []( const Section& s ) {
                return surface_name( s )
                       + ": non-manifold vertex tied to no line or corner, at "
                         "vertex 12 (0.5 0.5)";
            } } );
        // Two squares touching at (1, 1), which two lines pass through
        // without a corner: through one vertex of both, or through a vertex
        // of each.
        for( const bool shared : { true, false } )
        {
            rows.push_back( { shared ? "bow-tie vertex inside a line"
                                     : "pieces touching inside a line",
                [shared] {
                    Lists lists;
                    lists.points = { P{ { 0, 0 } }, P{ { 1, 0 } },
                        P{ { 1, 1 } }, P{ { 0, 1 } }, P{ { 2, 1 } },
                        P{ { 2, 2 } }, P{ { 1, 2 } }, P{ { 1, 1 } } };
                    // Shared: the second square uses vertex 2 itself. Otherwise it uses vertex 7,
                    // a separate vertex at the same position that the position tie then joins to
                    // vertex 2. Both cases expect the same message, at vertex 2.
                    const index_t touching = shared ? 2 : 7;
                    lists.triangles = { { 0, 1, 2 }, { 0, 2, 3 },
                        { touching, 4, 5 }, { touching, 5, 6 } };
                    const auto& p = lists.points;
                    lists.lines = { { p[0], p[1] }, { p[1], p[2], p[4] },
                        { p[4], p[5] }, { p[5], p[6], p[2], p[3] },
                        { p[3], p[0] } };
                    return build( lists );
                },
                []( const Section& s ) {
                    return surface_name( s )
                           + ": non-manifold vertex tied to a line but to no "
                             "corner, at vertex 2 (1 1)";
                } } );
        }
        rows.push_back( { "duplicated triangle",
            [] {
                auto lists = square();
                // The copy of triangle 10, (6, 7, 12), gets index 32, after the grid's 32
                // triangles.
                lists.triangles.push_back( lists.triangles[10] );
                return build( lists );
            },
            []( const Section& s ) {
                return surface_name( s )
                       + ": triangle given twice, at triangle 32 (0.25 0.25, "
                         "0.5 0.25, 0.5 0.5)";
            } } );
        rows.push_back( { "triangle turned against its neighbours",
            [] {
                auto lists = square();
                // Only triangle 10 is reversed; it now reads (6, 12, 7) against neighbours that
                // run counter-clockwise.
                std::swap( lists.triangles[10][1], lists.triangles[10][2] );
                return build( lists );
            },
            []( const Section& s ) {
                return surface_name( s )
                       + ": triangle turned against its neighbours, at "
                         "triangle 10 (0.25 0.25, 0.5 0.5, 0.5 0.25)";
            } } );
        rows.push_back( { "triangle using one vertex twice",
            [] {
                auto lists = square();
                // Vertex 13 is (0.75, 0.5); the new triangle gets index 32.
                lists.triangles.push_back( { 12, 13, 13 } );
                return build( lists );
            },
            []( const Section& s ) {
                return surface_name( s )
                       + ": polygon uses one vertex twice, at triangle 32 (0.5 "
                         "0.5, 0.75 0.5, 0.75 0.5)";
            } } );
        // Drawn in (x, depth): the fill refuses one or two cells per side
        // and leaves most of four uncovered.
        for( const index_t n : { 1, 2, 4 } )
        {
            rows.push_back(
                { absl::StrCat( "clockwise square of ", n, " cells" ),
                    [n] { return build( turned_over( square( n, n ) ) ); },
                    [n]( const Section& s ) {
                        // Turned triangle 0 is (0, n + 2, 1), at (0 0, side side, side 0). For n =
                        // 2, side is 0.5 and the message ends "(0 0, 0.5 0.5, 0.5 0)".
                        const auto side = 1. / n;
                        return surface_name( s )
                               + absl::StrCat( ": piece of the surface turning "
                                               "clockwise (negative area), at "
                                               "triangle 0 (0 0, ",
                                   side, " ", side, ", ", side, " 0)" );
                    } } );
        }
        rows.push_back( { "clockwise piece beside a counter-clockwise one",
            [] { return build( counter_clockwise_and_clockwise() ); },
            []( const Section& s ) {
                return surface_name( s )
                       + ": piece of the surface turning clockwise (negative "
                         "area), at triangle 2 (2 0, 3 1, 3 0)";
            } } );
        rows.push_back( { "sliver 1 x 1e-7",
            [] { return build( strip( 1e-7 ) ); },
            []( const Section& s ) {
                return line_name( s, 1 )
                       + ": line of length 1e-07, which surface preparation "
                         "collapses (edges up to 1e-06), at vertex 0 (1 0)";
            } } );
        return rows;
    }

    // Each model is refused by name before anything is changed; today's
    // stages would fail on it with no word of what is wrong, loop, or
    // return a wrong result as success.
    TEST( RemeshSectionInput, refuses_unsound_models_before_any_edit )
    {
        // Runs before building any model in this test.
        FenwoldSection::initialize();
        // Remeshing never gets far enough to use this metric, since every row must be refused
        // before any edit.
        const ConstantMetric< 2 > metric{ 0.2 };
        for( const auto& row : refused_models() )
        {
            SCOPED_TRACE( row.name );
            auto section = row.make();
            // Snapshot taken before the call, so the second check below shows the refusal left
            // nothing changed.
            const auto before = test::model_state( section );
            EXPECT_EQ(
                test::failure_of( [&] { (void)remesh( section, metric ); } ),
                "lumbra: [remesh] " + row.message( section ) );
            EXPECT_EQ( test::model_state( section ), before );
        }
    }

    // What the stages handle on purpose or run soundly stays accepted and
    // gives a valid model.
    TEST( RemeshSectionInput, keeps_accepting_what_the_stages_handle )
    {
        FenwoldSection::initialize();
        const ConstantMetric< 2 > metric{ 0.2 };
        const std::vector< std::pair< std::string, std::function< Lists() > > >
            rows{
                { "collinear triangle",
                    [] {
                        // Vertex 25 splits edge 12-13 on the side of
                        // triangle 20 (12, 13, 18) only; a flat triangle
                        // (12, 13, 25) closes the other side.
                        auto lists = square();
                        // (0.625, 0.5) lies halfway along edge 12-13, from (0.5, 0.5) to (0.75,
                        // 0.5).
                        lists.points.push_back( P{ { 0.625, 0.5 } } );
                        // Triangle 20 was (12, 13, 18), in cell i = 2, j = 2. Replaced by two
                        // halves split at 25, while triangle 21 (12, 18, 17) stays.
                        lists.triangles[20] = { 12, 25, 18 };
                        lists.triangles.push_back( { 25, 13, 18 } );
                        lists.triangles.push_back( { 12, 13, 25 } );
                        return lists;
                    } },
                { "zero-area triangles",
                    [] {
                        auto lists = square();
                        // Moves vertex 12 onto vertex 17's position, (0.5, 0.75). Triangles
                        // joining the two, or lying along y = 0.75, then have zero area.
                        lists.points[12] = P{ { 0.5, 0.75 } };
                        return lists;
                    } },
                { "three coincident vertices",
                    [] {
                        auto lists = square();
                        for( const index_t v : { 11, 12, 13 } )
                        {
                            // Vertices 11, 12 and 13, from row y = 0.5, all land on vertex 18's
                            // position.
                            lists.points[v] = P{ { 0.75, 0.75 } };
                        }
                        return lists;
                    } },
                { "edge of 1e-7 inside the surface",
                    [] {
                        auto lists = square();
                        // Puts vertex 12 1e-7 left of vertex 18, which shares triangle 20 with it,
                        // so edge 12-18 is 1e-7 long.
                        lists.points[12] = P{ { 0.75 - 1e-7, 0.75 } };
                        return lists;
                    } },
                { "edge of 1e-7 inside a line",
                    [] {
                        auto lists = square();
                        // Vertex 25 at (0.5, 0) splits triangle 2 (2, 3, 8);
                        // vertex 2 moves 1e-7 away from it.
                        const P middle{ { 0.5, 0 } };
                        const P near{ { 0.5 - 1e-7, 0 } };
                        lists.points[2] = near;
                        lists.points.push_back( middle );
                        // Triangle 4 was (2, 3, 8), in cell i = 2, j = 0; the halves keep the same
                        // turn.
                        lists.triangles[4] = { 2, 25, 8 };
                        lists.triangles.push_back( { 25, 3, 8 } );
                        // The bottom line gains both points, so each of its vertices ties to a
                        // border vertex, and one of its edges is 1e-7 long.
                        lists.lines[0] = { P{ { 0, 0 } }, P{ { 0.25, 0 } },
                            near, middle, P{ { 0.75, 0 } }, P{ { 1, 0 } } };
                        return lists;
                    } },
                { "fin on an inner edge",
                    [] {
                        auto lists = square();
                        lists.points.push_back( P{ { 0.6, 0.55 } } );
                        // Edge 12-13 already bounds triangle 20 and cell 6's (7, 13, 12); this
                        // third triangle on it makes a fin.
                        lists.triangles.push_back( { 12, 13, 25 } );
                        return lists;
                    } },
                { "sliver 1 x 1e-4", [] { return strip( 1e-4 ); } },
                { "counter-clockwise square of 1 cell",
                    [] { return square( 1, 1 ); } },
                { "counter-clockwise square of 2 cells",
                    [] { return square( 2, 2 ); } },
            };
        for( const auto& [name, make] : rows )
        {
            SCOPED_TRACE( name );
            auto section = build( make() );
            // Only the output model is checked; the vertex mapping is not used.
            auto [output, mapping] = remesh( section, metric );
            EXPECT_MODEL_VALID( output );
        }
    }

    // Two squares of one surface touching at a corner: surface preparation
    // splits such a vertex, so the check lets it through.
    TEST( RemeshSectionInput, bow_tie_on_a_corner_passes_the_check )
    {
        Lists lists;
        // Vertex 2, (1, 1), is used by the triangles of both squares.
        lists.points = { P{ { 0, 0 } }, P{ { 1, 0 } }, P{ { 1, 1 } },
            P{ { 0, 1 } }, P{ { 2, 1 } }, P{ { 2, 2 } }, P{ { 1, 2 } } };
        lists.triangles = { { 0, 1, 2 }, { 0, 2, 3 }, { 2, 4, 5 },
            { 2, 5, 6 } };
        // One line per side. Four lines then end at (1, 1), so `build` makes a corner there,
        // unlike the bow-tie rows that are refused.
        const std::array< std::array< index_t, 2 >, 8 > sides{ { { 0, 1 },
            { 1, 2 }, { 2, 3 }, { 3, 0 }, { 2, 4 }, { 4, 5 }, { 5, 6 },
            { 6, 2 } } };
        for( const auto& [a, b] : sides )
        {
            lists.lines.push_back( { lists.points[a], lists.points[b] } );
        }
        const auto section = build( lists );
        // Calls the check on its own, named "remesh", without running the remeshing stages.
        EXPECT_EQ( test::failure_of(
                       [&] { check_remeshing_input( section, "remesh" ); } ),
            "no exception" );
    }
} // namespace
