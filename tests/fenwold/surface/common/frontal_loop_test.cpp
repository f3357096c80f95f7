/*
 * Runs the whole frontal remesher on background grids through GridApexRemesher. That scripted
 * front takes as apex the third vertex of the uncovered triangle beside a one-edge macro edge, and
 * finds no apex for longer macro edges. The tests check valid meshes, origins that follow the
 * locks, area split exactly between the output and the remaining surfaces, identical output over
 * two runs, and a single allowed remesh call. Other tests cover the queue order (border elements
 * first), the pop bound that stops the front, and, through RetryFixture, how one queue element
 * retries scripted cuts and handles chosen apexes. RetryFixture sets up the state by hand in the
 * order prepare_background_surface, initialize_attributes, initialize_queue, then pops the first
 * element.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <absl/strings/str_cat.h>
#include <gtest/gtest.h>

#include <lumbra/geometry/distance.hpp>

#include <support/dimensions.hpp>
#include <support/mesh_measures.hpp>

#include "frontal_test_support.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;
    using Ids = std::vector< index_t >;

    template < typename Dimension >
    using FrontalLoop = test::DimensionTest< Dimension >;
    TYPED_TEST_SUITE( FrontalLoop, test::Dimensions );

    /// The border loop of grid( n, n ), in the direction of its edges.
    Ids border_loop( index_t n )
    {
        // Each side adds n vertices starting at its own corner, so every corner appears once and
        // the loop has 4n vertices.
        Ids loop;
        for( index_t i = 0; i < n; i++ )
        {
            loop.push_back( grid_vertex( n, i, 0 ) );
        }
        for( index_t j = 0; j < n; j++ )
        {
            loop.push_back( grid_vertex( n, n, j ) );
        }
        for( index_t i = n; i > 0; i-- )
        {
            loop.push_back( grid_vertex( n, i, n ) );
        }
        for( index_t j = n; j > 0; j-- )
        {
            loop.push_back( grid_vertex( n, 0, j ) );
        }
        return loop;
    }

    /// A front whose macro edges join only vertices that share a
    /// background edge, whose apex is the third vertex of the uncovered
    /// background triangle on the left of a one-edge macro edge (none
    /// otherwise), and which checks at every apex search that the element being
    /// processed ranks first among the open macro edges still queued.
    template < index_t dimension >
    class GridApexRemesher : public ScriptedRemesher< dimension >
    {
    public:
        GridApexRemesher( Background< dimension >& background,
            const Metric< dimension >& metric,
            std::span< const index_t > locks )
            : ScriptedRemesher< dimension >( background, metric, locks )
        {
        }

        /// The direct path when the two vertices share a background edge.
        std::optional< std::vector< SurfacePath > > propagate_along_path(
            const detail::MacroEdge< dimension >& /*edge*/, index_t from,
            index_t to ) const override
        {
            // An empty path means the two vertices join directly. nullopt means no path, which for
            // this front is every pair not joined by a background edge.
            const auto& mesh = this->background_mesh();
            if( mesh.polygon_edge_from_vertices( from, to )
                || mesh.polygon_edge_from_vertices( to, from ) )
            {
                return std::vector< SurfacePath >{};
            }
            return std::nullopt;
        }

        std::optional< detail::Apex< dimension > > compute_new_apex(
            const detail::MacroEdge< dimension >& edge,
            const Point< dimension >& origin ) override
        {
            const auto& graph = this->state().graph;
            // Only open elements (second output triangle NO_ID) are compared. The element being
            // processed must not compare less than any of them.
            for( const auto& queued : this->state().queue )
            {
                if( graph.output_triangles( queued.id ).second == NO_ID )
                {
                    EXPECT_FALSE( edge < queued )
                        << "macro edge " << edge.id << " before " << queued.id;
                }
            }
            searched.push_back( edge.type );
            const auto& mesh = this->background_mesh();
            // This background edge exists only when the macro edge is a single background edge,
            // and its polygon is the triangle to the macro edge's left.
            const auto left =
                mesh.polygon_edge_from_vertices( edge.vertex0, edge.vertex1 );
            // No apex when the macro edge spans several background edges, or when its left
            // triangle is already covered by a macro triangle.
            if( !left || this->is_macro_triangle( left->polygon ) )
            {
                return std::nullopt;
            }
            // The previous edge of the triangle starts at its third vertex, the one not on the
            // macro edge.
            const auto& point = mesh.point( mesh.polygon_vertex(
                PolygonVertex{ mesh.previous_polygon_edge( *left ) } ) );
            return detail::Apex< dimension >{ point, left->polygon,
                point_point_distance( origin, point ), 0., origin };
        }

        /// The border type of every element searched, in order.
        std::vector< typename detail::MacroEdge< dimension >::BorderType >
            searched;
    };

    /// The area of the active triangles but the (active) `left_out` ones.
    template < index_t dimension >
    double area_without( const SurfaceMesh< dimension >& mesh,
        std::span< const index_t > left_out )
    {
        // Outer triangles sit in a remaining mesh but outside its region, so they are subtracted
        // before the areas are summed against the background.
        auto area = active_area( mesh );
        for( const auto t : left_out )
        {
            area -= mesh.polygon_area( t );
        }
        return area;
    }

    /// Every output vertex as (point, origin), every triangle as its
    /// vertices, every remaining surface as its size: what two runs must
    /// share.
    template < index_t dimension >
    std::string describe( const detail::RemeshedSurface< dimension >& result )
    {
        // Points are printed as strings, so two runs compare equal only when every vertex lands at
        // the same place.
        std::ostringstream out;
        for( index_t v = 0; v < result.mesh->nb_vertices(); v++ )
        {
            out << result.mesh->point( v ).string() << " "
                << result.origins[v].vertex << result.origins[v].locked << ";";
        }
        for( index_t t = 0; t < result.mesh->nb_polygons(); t++ )
        {
            for( const auto v : result.mesh->polygon_vertices( t ) )
            {
                out << v << ",";
            }
        }
        for( const auto& remaining : result.remaining )
        {
            out << "|" << remaining.mesh->nb_polygons() << ","
                << remaining.outer_triangles.size();
        }
        return out.str();
    }

    template < index_t dimension >
    struct LoopCase
    {
        std::string name;
        // Cells per side of the square grid.
        index_t n;
        // Locked vertices, in the order they become output vertices 0, 1, and so on.
        Ids locks;
        /// Regions left open: this front has no apex for a macro edge of
        /// several background edges unless it is closed from its other
        /// side.
        std::size_t nb_remaining;
        // Value of the constant metric; the zero and NaN cases set it.
        double metric{ 1. };
    };

    TYPED_TEST( FrontalLoop, builds_a_sound_surface_from_the_locks )
    {
        constexpr auto dimension = TypeParam::value;
        const auto all = border_loop( 3 );
        // With 4 x 4 cells locked at corners and mid-sides, every border macro edge spans two
        // background edges, so none gets an apex and one region stays open. In the mixed case,
        // stretches such as 0-1 (one edge), 1-3 (two) and 4-19 (three) are all closed in the end.
        const std::vector< LoopCase< dimension > > cases{
            { "every border vertex locked", 3, all, 0 },
            { "every other border vertex locked", 4,
                { 0, 2, 4, 14, 24, 22, 20, 10 }, 1 },
            { "border stretches of one to three edges", 4,
                { 0, 1, 3, 4, 19, 24, 21, 20, 10 }, 0 },
            { "no lock", 2, {}, 0 },
            // Zero heights and NaN lengths keep the order and the run sound.
            { "zero metric", 3, all, 0, 0. },
            { "NaN metric", 3, all, 0, std::nan( "" ) },
        };
        for( const auto& row : cases )
        {
            SCOPED_TRACE( row.name );
            std::vector< std::string > runs;
            // Each case runs twice on fresh grids; their descriptions must match, so the run is
            // deterministic.
            for( int run = 0; run < 2; run++ )
            {
                auto background = grid< dimension >( row.n, row.n );
                const auto area = active_area( *background.mesh );
                const ConstantMetric< dimension > metric{ row.metric };
                GridApexRemesher< dimension > remesher{ background, metric,
                    row.locks };
                const auto result = remesher.remesh();
                EXPECT_SURFACE_VALID( *result.mesh );
                EXPECT_SURFACE_VALID( *background.mesh );
                ASSERT_EQ( result.origins.size(), result.mesh->nb_vertices() );
                for( index_t v = 0; v < result.mesh->nb_vertices(); v++ )
                {
                    const auto& origin = result.origins[v];
                    // The first locks.size() output vertices are the locks, in the order given,
                    // and only they are locked.
                    EXPECT_EQ( origin.locked, v < row.locks.size() );
                    if( v < row.locks.size() )
                    {
                        EXPECT_EQ( origin.vertex, row.locks[v] );
                    }
                    // Every output vertex sits exactly on its background origin.
                    EXPECT_EQ( result.mesh->point( v ),
                        background.mesh->point( origin.vertex ) );
                }
                // The front and the remaining regions share the surface.
                double covered = active_area( *result.mesh );
                for( const auto& remaining : result.remaining )
                {
                    EXPECT_SURFACE_VALID( *remaining.mesh );
                    covered += area_without(
                        *remaining.mesh, remaining.outer_triangles );
                }
                // The tolerance is relative: 1e-9 of the grid's area, which is 9e-9 for the 3 x 3
                // grid of unit cells.
                EXPECT_NEAR( covered, area, 1e-9 * area );
                EXPECT_EQ( result.remaining.size(), row.nb_remaining );
                runs.push_back( describe( result ) );
                const auto nb_vertices = background.mesh->nb_vertices();
                // A second remesh must throw with this exact message. The inner catch checks the
                // text and rethrows, so EXPECT_THROW still sees the exception.
                EXPECT_THROW(
                    {
                        try
                        {
                            static_cast< void >( remesher.remesh() );
                        }
                        catch( const LumbraException& error )
                        {
                            EXPECT_STREQ( error.what(),
                                "[FrontalRemesher::remesh] The remesher has "
                                "already run" );
                            throw;
                        }
                    },
                    LumbraException );
                // The rejected call adds no background vertex.
                EXPECT_EQ( background.mesh->nb_vertices(), nb_vertices );
            }
            EXPECT_EQ( runs[0], runs[1] );
        }
    }

    TYPED_TEST(
        FrontalLoop, a_front_stopped_by_its_pop_bound_leaves_the_rest_open )
    {
        constexpr auto dimension = TypeParam::value;
        struct Row
        {
            std::string name;
            // nullopt leaves the bound to the remesher, which takes it from the background; 0
            // stops the front before its first pop.
            std::optional< std::size_t > max_pops;
            bool stopped;
        };
        // Unbounded the front covers the grid (see the test above).
        for( const auto& row : std::vector< Row >{
                 { "the bound from the background", std::nullopt, false },
                 { "no pop", 0, true }, { "five pops", 5, true } } )
        {
            SCOPED_TRACE( row.name );
            auto background = grid< dimension >( 3, 3 );
            const auto area = active_area( *background.mesh );
            const ConstantMetric< dimension > metric{ 1. };
            const auto locks = border_loop( 3 );
            GridApexRemesher< dimension > remesher{ background, metric, locks };
            const uuid surface;
            remesher.set_surface_id( surface );
            // Set on the state before remesh, so the queue processing reads it.
            remesher.state().max_pops = row.max_pops;
            WarningCapture capture;
            const auto result = remesher.remesh();
            if( row.stopped )
            {
                ASSERT_EQ( capture.warnings.size(), 1 );
                // Only the prefix is checked, since the message goes on after "with ".
                EXPECT_TRUE( capture.warnings[0].starts_with(
                    absl::StrCat( "[FrontalRemesher::process_queue] Surface ",
                        surface.string(), ": the front stopped after ",
                        *row.max_pops, " queue pops with " ) ) )
                    << capture.warnings[0];
                // A stopped front always leaves some region open.
                EXPECT_FALSE( result.remaining.empty() );
            }
            else
            {
                EXPECT_TRUE( capture.warnings.empty() );
                EXPECT_TRUE( result.remaining.empty() );
            }
            // What the front left open comes out as remaining surfaces.
            EXPECT_SURFACE_VALID( *result.mesh );
            double covered = active_area( *result.mesh );
            for( const auto& remaining : result.remaining )
            {
                EXPECT_SURFACE_VALID( *remaining.mesh );
                covered +=
                    area_without( *remaining.mesh, remaining.outer_triangles );
            }
            EXPECT_NEAR( covered, area, 1e-9 * area );
        }
    }

    TYPED_TEST( FrontalLoop, takes_border_edges_first_then_the_shortest )
    {
        constexpr auto dimension = TypeParam::value;
        // Border stretches of one, two and three edges, some around a
        // corner: border macro edges of several lengths.
        auto background = grid< dimension >( 4, 4 );
        // Border macro edges here span one, two or three background edges, so the border elements
        // differ in length.
        const Ids locks{ 0, 1, 3, 4, 19, 24, 21, 20, 10 };
        const ConstantMetric< dimension > metric{ 1. };
        GridApexRemesher< dimension > remesher{ background, metric, locks };
        const auto result = remesher.remesh();
        EXPECT_SURFACE_VALID( *result.mesh );
        using BorderType = typename detail::MacroEdge< dimension >::BorderType;
        const auto& searched = remesher.searched;
        // The first search is on a border element and an inner search comes later. No border
        // search follows the first inner one, so every border element is taken before any inner
        // element.
        const auto first_inner =
            std::find( searched.begin(), searched.end(), BorderType::inner );
        ASSERT_NE( first_inner, searched.begin() );
        ASSERT_NE( first_inner, searched.end() );
        EXPECT_EQ(
            std::count( first_inner, searched.end(), BorderType::border ), 0 );
    }

    /// A queue element of grid( 8, 8 ) locked at its corners, and a script
    /// that answers every macro-edge search with an interior vertex nearer
    /// to the element's midpoint than the one before.
    template < index_t dimension >
    struct RetryFixture
    {
        RetryFixture()
        {
            auto& impl = remesher.state();
            // The state is set up by hand in this order, without remesh, so the tests can call
            // single steps.
            impl.prepare_background_surface();
            impl.initialize_attributes();
            impl.initialize_queue();
            // The first element popped is the one each test below processes.
            edge = impl.pop_queue_element();
            const auto middle = ( edge->point0 + edge->point1 ) * 0.5;
            // Keyed by distance, and emplace keeps the first vertex at any given distance, so each
            // scripted answer lies at a new distance.
            std::map< double, index_t > by_distance;
            for( index_t j = 1; j < 8; j++ )
            {
                for( index_t i = 1; i < 8; i++ )
                {
                    const auto v = grid_vertex( 8, i, j );
                    if( v != center )
                    {
                        by_distance.emplace(
                            point_point_distance(
                                background.mesh->point( v ), middle ),
                            v );
                    }
                }
            }
            // Answers are pushed from farthest to nearest, so each one is nearer than the one
            // before. Each cut holds a single interior vertex, paired with a refined entry of {0}.
            for( auto it = by_distance.rbegin(); it != by_distance.rend();
                 ++it )
            {
                GeometricSurfacePath< dimension > cut;
                cut.vertex = it->second;
                cut.point = background.mesh->point( it->second );
                remesher.cuts.push_back( { cut } );
                remesher.refined.push_back( { 0 } );
            }
            // A hand-made apex at centre vertex (4, 4) inside grid triangle (8, 4, 4, false), with
            // the element's midpoint as its last argument.
            apex.emplace( background.mesh->point( center ),
                grid_triangle( 8, 4, 4, false ), 4., 0., middle );
        }

        // Members initialise in declaration order, and the remesher is built from background,
        // metric and locks, so it must stay declared after them.
        const index_t center{ grid_vertex( 8, 4, 4 ) };
        Background< dimension > background{ grid< dimension >( 8, 8 ) };
        ConstantMetric< dimension > metric{ 1. };
        // The four corners of the 9 x 9 vertex grid, so there are four border macro edges of eight
        // background edges each.
        Ids locks{ 0, 8, 80, 72 };
        ScriptedRemesher< dimension > remesher{ background, metric, locks };
        std::optional< detail::MacroEdge< dimension > > edge;
        std::optional< detail::Apex< dimension > > apex;
    };

    TYPED_TEST( FrontalLoop, bounds_the_retries_of_one_element )
    {
        constexpr auto dimension = TypeParam::value;
        RetryFixture< dimension > fixture;
        auto& remesher = fixture.remesher;
        auto& impl = remesher.state();
        remesher.join_when_unscripted = true;
        const auto scripted = remesher.refined.size();
        // There are more scripted answers than the bound uses, so stopping at 17 comes from the
        // bound, not from running out of answers.
        ASSERT_GT( scripted, 20 );
        const auto nb_edges = impl.graph.nb_macro_edges();

        EXPECT_FALSE( impl.process_point( *fixture.edge, *fixture.apex ) );
        // The first attempt and sixteen retries, each at a new vertex.
        EXPECT_EQ( scripted - remesher.refined.size(), 17 );
        // The failed element leaves no extra macro edge, its second side open and no output
        // triangle.
        EXPECT_EQ( impl.graph.nb_macro_edges(), nb_edges );
        EXPECT_EQ(
            impl.graph.output_triangles( fixture.edge->id ).second, NO_ID );
        EXPECT_EQ( remesher.remeshed().nb_polygons(), 0 );
        EXPECT_SURFACE_VALID( *fixture.background.mesh );
        // No background edge keeps a macro edge id created during a rejected attempt.
        for( index_t t = 0; t < fixture.background.mesh->nb_polygons(); t++ )
        {
            for( const local_index_t e : { 0, 1, 2 } )
            {
                for( const auto id : impl.graph.macro_edges( { t, e } ) )
                {
                    EXPECT_LT( id, nb_edges );
                }
            }
        }
    }

    TYPED_TEST( FrontalLoop, an_apex_at_an_end_of_the_edge_builds_nothing )
    {
        constexpr auto dimension = TypeParam::value;
        RetryFixture< dimension > fixture;
        auto& impl = fixture.remesher.state();
        fixture.remesher.join_when_unscripted = true;
        auto& edge = *fixture.edge;
        const auto nb_edges = impl.graph.nb_macro_edges();
        for( const auto end : { edge.vertex0, edge.vertex1 } )
        {
            // The apex is placed on vertex0, then on vertex1, of the element itself.
            edge.apex = end;
            // The check is centred on the element's midpoint, as in the fixture.
            typename ScriptedRemesher< dimension >::Impl::ImproveCheck check{
                ( edge.point0 + edge.point1 ) * 0.5
            };
            typename ScriptedRemesher< dimension >::Impl::RetryState retries;
            EXPECT_FALSE(
                impl.process_macro_triangle( edge, 0.05, check, retries ) );
            // With the apex at an end of the edge, the call adds neither a macro edge nor an
            // output triangle.
            EXPECT_EQ( impl.graph.nb_macro_edges(), nb_edges );
            EXPECT_EQ( fixture.remesher.remeshed().nb_polygons(), 0 );
        }
    }

    TYPED_TEST( FrontalLoop, follows_the_macro_edge_the_apex_stopped_on )
    {
        constexpr auto dimension = TypeParam::value;
        struct Row
        {
            std::string name;
            /// The macro edge the apex stopped on: the queue edge's own, a
            /// neighbouring border macro edge, or NO_ID (snapped where no
            /// macro edge runs).
            enum struct On
            {
                own,
                other,
                none
            } on;
            /// Apex searches made for the element.
            std::size_t searches;
        };
        const std::vector< Row > rows{
            { "on the queue edge itself", Row::On::own, 1 },
            { "next to another border macro edge", Row::On::other, 2 },
            { "on no named macro edge", Row::On::none, 1 },
        };
        for( const auto& row : rows )
        {
            SCOPED_TRACE( row.name );
            RetryFixture< dimension > fixture;
            auto& remesher = fixture.remesher;
            auto& impl = remesher.state();
            // The fixture's scripted cuts are dropped, so only the apexes below drive the element.
            remesher.cuts.clear();
            remesher.refined.clear();
            auto& edge = *fixture.edge;
            // The four corner locks give four macro edges, so this id names a different macro
            // edge.
            const auto other = ( edge.id + 1 ) % impl.graph.nb_macro_edges();
            const auto height = edge.height;
            const auto& apex = *fixture.apex;
            const auto on = row.on == Row::On::own     ? edge.id
                            : row.on == Row::On::other ? other
                                                       : NO_ID;
            // Inside its triangle: inserting it would add a vertex.
            const auto point =
                fixture.background.mesh->polygon_barycenter( apex.triangle );
            // The first search returns the interior point, marked as stopped on `on`; the second
            // search returns nothing.
            remesher.apexes.push_back( detail::Apex< dimension >{
                point, apex.triangle, on, 0.01 * height, 0.5, apex.foot } );
            remesher.apexes.push_back( std::nullopt );
            const auto nb_vertices = fixture.background.mesh->nb_vertices();
            bool built{ true };
            EXPECT_NO_THROW( built = impl.process_queue_element( edge ) );
            EXPECT_FALSE( built );
            // Searches made equal the scripted apexes consumed out of the two pushed.
            EXPECT_EQ( 2 - remesher.apexes.size(), row.searches );
            // Only the "other" row changes the height, to half of |0.01 * height - 0.5|. For
            // example, a height of 10 gives |0.1 - 0.5| * 0.5 = 0.2.
            EXPECT_EQ( edge.height, row.on == Row::On::other
                                        ? std::abs( 0.01 * height - 0.5 ) * 0.5
                                        : height );
            // When the apex stopped on the element's own macro edge, the barycenter is not
            // inserted into the background.
            if( row.on == Row::On::own )
            {
                EXPECT_EQ(
                    fixture.background.mesh->nb_vertices(), nb_vertices );
            }
            EXPECT_SURFACE_VALID( *fixture.background.mesh );
        }
    }
} // namespace
