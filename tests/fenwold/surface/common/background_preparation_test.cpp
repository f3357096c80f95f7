/*
 * Typed tests, run once per dimension in test::Dimensions, of how the frontal remesher prepares
 * its background surface before remeshing. The steps covered are splitting non-manifold lock
 * vertices into copies, collapsing degenerate edges, merging sliver vertices into locks, and
 * giving lock vertices their output vertices. Helper factories build small plane surfaces. Each
 * case makes a ScriptedRemesher with a constant metric and a lock list, then runs
 * repair_non_manifold_vertices or prepare_background_surface through state(). Locks are followed
 * through collapses with modifier.updated_vertex, and the results are compared with the output
 * vertices and origins from common_output.
 */
#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/geometry/distance.hpp>
#include <support/dimensions.hpp>

#include "frontal_test_support.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;
    using Ids = std::vector< index_t >;

    template < typename Dimension >
    using BackgroundPreparation = test::DimensionTest< Dimension >;
    // Instantiates every TYPED_TEST below for each type in Dimensions, and TypeParam::value gives
    // the dimension.
    TYPED_TEST_SUITE( BackgroundPreparation, test::Dimensions );

    /// Points, then triangles over them, with adjacencies.
    template < index_t dimension >
    Background< dimension > surface(
        const std::vector< std::pair< double, double > >& points,
        const std::vector< std::array< index_t, 3 > >& triangles )
    {
        // Points go in first so the triangles can refer to them by index, and adjacencies are
        // computed once every triangle exists.
        Background< dimension > result;
        for( const auto& [x, y] : points )
        {
            result.builder->create_point( plane_point< dimension >( x, y ) );
        }
        for( const auto& triangle : triangles )
        {
            result.builder->create_triangle( triangle );
        }
        result.builder->compute_polygon_adjacencies();
        return result;
    }

    /// Two triangles touching only at vertex 0 (a bow-tie).
    template < index_t dimension >
    Background< dimension > bow_tie()
    {
        // Triangles (0, 1, 2) and (0, 3, 4) share no edge, so vertex 0 has two separate fans.
        return surface< dimension >(
            { { 0, 0 }, { 1, 0 }, { 1, 1 }, { -1, 0 }, { -1, -1 } },
            { { 0, 1, 2 }, { 0, 3, 4 } } );
    }

    /// Three triangles only sharing vertex 0.
    template < index_t dimension >
    Background< dimension > three_fans()
    {
        // Each triangle takes vertex 0 with its own pair of points, which gives vertex 0 three
        // one-triangle fans.
        return surface< dimension >( { { 0, 0 }, { 1, 0 }, { 1, 1 }, { -1, 1 },
                                         { -2, 0 }, { 0, -2 }, { 1, -2 } },
            { { 0, 1, 2 }, { 0, 3, 4 }, { 0, 5, 6 } } );
    }

    /// The unit square (0, 1, 2, 3) counter-clockwise, whose edge 1 -> 2 is
    /// `length` long: triangles (0, 1, 2) and (0, 2, 3).
    template < index_t dimension >
    Background< dimension > short_edge( double length )
    {
        return surface< dimension >(
            { { 0, 0 }, { 1, 0 }, { 1, length }, { 0, 1 } },
            { { 0, 1, 2 }, { 0, 2, 3 } } );
    }

    /// Number of active triangles and the shortest active edge.
    template < index_t dimension >
    std::pair< index_t, double > active_summary(
        ScriptedRemesher< dimension >& remesher )
    {
        const auto& mesh = remesher.background_mesh();
        index_t active{ 0 };
        // Stays at 1e300 when no triangle is active, and callers read it only when the count is
        // above zero.
        double shortest{ 1e300 };
        for( index_t t = 0; t < mesh.nb_polygons(); t++ )
        {
            // Triangles replaced by edits stay in the mesh but no longer count.
            if( !remesher.state().modifier.is_triangle_active( t ) )
            {
                continue;
            }
            active++;
            for( const local_index_t e : { 0, 1, 2 } )
            {
                shortest = std::min( shortest, mesh.edge_length( { t, e } ) );
            }
        }
        return { active, shortest };
    }

    /// A vertex attribute "value" with those properties, 10 + v on vertex v.
    template < index_t dimension >
    std::shared_ptr< VariableAttribute< double > > numbered_values(
        const TriangulatedSurface< dimension >& mesh,
        const AttributeProperties& properties )
    {
        // Unset vertices would read the default -1. The value 10 + v lets a check tell which
        // original vertex a value came from.
        auto values =
            mesh.vertex_attribute_manager()
                .template find_or_create_attribute< VariableAttribute, double >(
                    "value", -1., properties );
        for( index_t v = 0; v < mesh.nb_vertices(); v++ )
        {
            values->set_value( v, 10. + v );
        }
        return values;
    }

    template < index_t dimension >
    struct LockSplitCase
    {
        std::string name;
        // A factory rather than a mesh, so every row starts from an unedited background.
        std::function< Background< dimension >() > make;
        Ids locks;
        /// Copies made per split lock vertex.
        std::vector< std::pair< index_t, std::size_t > > copies;
    };

    TYPED_TEST( BackgroundPreparation, splits_non_manifold_lock_vertices )
    {
        constexpr auto dimension = TypeParam::value;
        // The bow-tie gives one copy and three fans give two, as one fan stays on the vertex. A
        // lock listed twice is split once. An unlocked non-manifold vertex, a manifold grid and a
        // deactivated triangle split nothing.
        const std::vector< LockSplitCase< dimension > > cases{
            { "bow-tie", bow_tie< dimension >, { 0 }, { { 0, 1 } } },
            { "three fans", three_fans< dimension >, { 0 }, { { 0, 2 } } },
            { "bow-tie listed twice", bow_tie< dimension >, { 0, 0 },
                { { 0, 1 } } },
            { "bow-tie vertex not locked", bow_tie< dimension >, { 1, 2 }, {} },
            { "manifold grid", [] { return grid< dimension >( 2, 2 ); },
                { 0, 4, 8 }, {} },
            // Corners of inactive triangles belong to no fan.
            { "triangle deactivated by an earlier edit",
                [] {
                    auto result = grid< dimension >( 2, 2 );
                    // The earlier split deactivates triangle 0 of the grid. Its corners at 0, 1
                    // and 4 must not count as an extra fan.
                    TriangulatedSurfaceModifier< dimension > earlier{
                        *result.mesh, *result.builder
                    };
                    earlier.split_triangle(
                        0, plane_point< dimension >( 2. / 3, 1. / 3 ) );
                    return result;
                },
                { 0, 1, 4 }, {} },
        };
        for( const auto& row : cases )
        {
            SCOPED_TRACE( row.name );
            auto background = row.make();
            const auto& mesh = *background.mesh;
            const auto nb_vertices = mesh.nb_vertices();
            const ConstantMetric< dimension > metric{ 1. };
            ScriptedRemesher< dimension > remesher{ background, metric,
                row.locks };
            auto& impl = remesher.state();
            // Fans taken before the split, to compare with what the first copy holds afterwards.
            std::vector< PolygonsAroundVertex > first_fans;
            for( const auto& [vertex, count] : row.copies )
            {
                first_fans.push_back( mesh.polygons_around_vertex( vertex ) );
            }

            // Maps each split vertex to its copies. The size check shows that only the vertices
            // expected to split appear.
            const auto split = impl.repair_non_manifold_vertices();
            ASSERT_SURFACE_VALID( mesh );
            ASSERT_EQ( split.size(), row.copies.size() );
            index_t created{ 0 };
            for( std::size_t r = 0; r < row.copies.size(); r++ )
            {
                const auto [vertex, count] = row.copies[r];
                const auto& copies = split.at( vertex );
                ASSERT_EQ( copies.size(), count );
                // The fan found first moves to the first copy.
                EXPECT_EQ(
                    mesh.polygons_around_vertex( copies[0] ), first_fans[r] );
                for( const auto copy : copies )
                {
                    // Copies are numbered one after another from the old vertex count, and each
                    // sits on its vertex's point.
                    EXPECT_EQ( copy, nb_vertices + created++ );
                    EXPECT_EQ( mesh.point( copy ), mesh.point( vertex ) );
                }
            }
            EXPECT_EQ( mesh.nb_vertices(), nb_vertices + created );
            // Every lock vertex and copy is left with a single fan.
            for( const auto vertex : row.locks )
            {
                // A vertex has a single fan when its corner count equals the number of triangles
                // found around it.
                EXPECT_EQ( mesh.nb_vertex_corners( vertex ),
                    mesh.polygons_around_vertex( vertex ).size() );
            }
            for( index_t copy = nb_vertices; copy < mesh.nb_vertices(); copy++ )
            {
                // Each fan here is one triangle, so each copy has exactly one corner.
                EXPECT_EQ( mesh.nb_vertex_corners( copy ), 1 );
            }
        }
        // Untouched when not locked: vertex 0 of the bow-tie keeps two fans.
        auto background = bow_tie< dimension >();
        const ConstantMetric< dimension > metric{ 1. };
        const Ids locks{ 1 };
        ScriptedRemesher< dimension > remesher{ background, metric, locks };
        // With only vertex 1 locked, vertex 0 keeps two corners while polygons_around_vertex
        // reports one triangle.
        remesher.state().prepare_background_surface();
        EXPECT_EQ( background.mesh->nb_vertex_corners( 0 ), 2 );
        EXPECT_EQ( background.mesh->polygons_around_vertex( 0 ).size(), 1 );
    }

    TYPED_TEST(
        BackgroundPreparation, copies_share_the_output_vertex_of_their_lock )
    {
        constexpr auto dimension = TypeParam::value;
        auto background = three_fans< dimension >();
        const ConstantMetric< dimension > metric{ 1. };
        // Output vertices follow the lock order: 4 gets 0, and vertex 0 with its copies 7 and 8
        // shares 1. Vertex count is 7 + 2 = 9.
        const Ids locks{ 4, 0 };
        ScriptedRemesher< dimension > remesher{ background, metric, locks };
        auto& impl = remesher.state();
        impl.prepare_background_surface();
        const auto& mesh = *background.mesh;
        ASSERT_SURFACE_VALID( mesh );
        ASSERT_EQ( mesh.nb_vertices(), 9 );
        EXPECT_EQ( impl.graph.output_vertex( 4 ), 0 );
        for( const index_t vertex : { 0, 7, 8 } )
        {
            EXPECT_EQ( impl.graph.output_vertex( vertex ), 1 );
        }
        for( const index_t vertex : { 1, 2, 3, 5, 6 } )
        {
            EXPECT_EQ( impl.graph.output_vertex( vertex ), NO_ID );
        }
        const auto result = remesher.common_output();
        // One origin per output vertex, named by the lock as the caller gave it.
        EXPECT_EQ( result.origins, ( std::vector< detail::VertexOrigin >{
                                       { 4, true }, { 0, true } } ) );
        EXPECT_EQ( result.mesh->nb_vertices(), 2 );
        EXPECT_EQ( result.mesh->point( 1 ), mesh.point( 0 ) );
    }

    // A copy stands where its vertex stands: it keeps the values the vertex
    // carries, whatever the attribute lets edits do. A flattened region
    // keeps its points' positions in space in an attribute that is only
    // interpolated; a copy left at the default drew the points later
    // inserted beside it towards the origin, far off the surface.
    TYPED_TEST( BackgroundPreparation, copies_keep_the_values_of_their_vertex )
    {
        constexpr auto dimension = TypeParam::value;
        // Each row turns on a different mix of the attribute's flags, under a name for the mix.
        const std::pair< const char*, AttributeProperties > kinds[]{
            { "assigned", { true, false } },
            { "interpolated", { false, true } },
            { "assigned and interpolated", { true, true } },
        };
        for( const auto& [name, properties] : kinds )
        {
            SCOPED_TRACE( name );
            auto background = three_fans< dimension >();
            const auto& mesh = *background.mesh;
            const auto values = numbered_values( mesh, properties );
            const ConstantMetric< dimension > metric{ 1. };
            const Ids locks{ 0 };
            ScriptedRemesher< dimension > remesher{ background, metric, locks };
            const auto split = remesher.state().repair_non_manifold_vertices();
            ASSERT_EQ( split.size(), 1 );
            ASSERT_EQ( split.at( 0 ).size(), 2 );
            for( const auto copy : split.at( 0 ) )
            {
                // Each copy must read 10, vertex 0's value, and not the attribute default.
                EXPECT_EQ( values->value( copy ), 10. );
            }
            EXPECT_EQ( values->value( 0 ), 10. );
        }
    }

    template < index_t dimension >
    struct CollapseCase
    {
        std::string name;
        std::function< Background< dimension >() > make;
        Ids locks;
        index_t active;
        /// Output vertex of each lock vertex, through updated_vertex.
        Ids outputs;
    };

    TYPED_TEST( BackgroundPreparation, collapses_edges_up_to_the_bound )
    {
        constexpr auto dimension = TypeParam::value;
        // Three points stacked within 2e-7: the first collapse leaves a new
        // triangle with a degenerate edge, found by the next pass.
        const auto stacked = [] {
            // Vertices 2 and 4 stand 1e-7 and 2e-7 above vertex 1, on the same vertical line.
            return surface< dimension >(
                { { 0, 0 }, { 1, 0 }, { 1, 1e-7 }, { 0, 1 }, { 1, 2e-7 } },
                { { 0, 1, 2 }, { 0, 2, 4 }, { 0, 4, 3 } } );
        };
        // An edge of exactly 1e-6 collapses while one of 1.1e-6 stays. When locks 1 and 2 merge
        // they share output 0, and lock 3 then takes 1. Without triangles there are no edges, so
        // the 1e-9 gap is never collapsed, yet the locks still get outputs.
        const std::vector< CollapseCase< dimension > > cases{
            { "exactly 1e-6", [] { return short_edge< dimension >( 1e-6 ); },
                { 0, 1 }, 1, { 0, 1 } },
            // Neither end is a lock: a lock would take the other end in.
            { "1.1e-6 stays", [] { return short_edge< dimension >( 1.1e-6 ); },
                { 0, 3 }, 2, { 0, 1 } },
            { "two locks merged",
                [] { return short_edge< dimension >( 1e-6 ); }, { 1, 2, 3 }, 1,
                { 0, 0, 1 } },
            { "a lock merged into a vertex that is no lock",
                [] { return short_edge< dimension >( 1e-8 ); }, { 3, 2 }, 1,
                { 0, 1 } },
            { "the other end of the edge locked",
                [] { return short_edge< dimension >( 1e-8 ); }, { 3, 1 }, 1,
                { 0, 1 } },
            { "passes until none collapses", stacked, { 2, 4, 3 }, 1,
                { 0, 0, 1 } },
            { "no triangle",
                [] {
                    return surface< dimension >(
                        { { 0, 0 }, { 1, 0 }, { 1, 1e-9 } }, {} );
                },
                { 2, 0 }, 0, { 0, 1 } },
        };
        for( const auto& row : cases )
        {
            SCOPED_TRACE( row.name );
            auto background = row.make();
            const ConstantMetric< dimension > metric{ 1. };
            ScriptedRemesher< dimension > remesher{ background, metric,
                row.locks };
            auto& impl = remesher.state();
            impl.prepare_background_surface();
            ASSERT_SURFACE_VALID( *background.mesh );
            const auto [active, shortest] = active_summary( remesher );
            EXPECT_EQ( active, row.active );
            if( active > 0 )
            {
                // No active edge may be left at or under the collapse bound.
                EXPECT_GT( shortest, DEGENERATE_EDGE_LENGTH );
            }
            Ids outputs;
            std::set< index_t > distinct;
            for( const auto vertex : row.locks )
            {
                // Follows the lock through every collapse to the vertex that now stands for it.
                const auto current = impl.modifier.updated_vertex( vertex );
                distinct.insert( current );
                outputs.push_back( impl.graph.output_vertex( current ) );
            }
            EXPECT_EQ( outputs, row.outputs );
            // One locked origin per distinct surviving lock vertex, in
            // order, named by the first lock standing for it as the caller
            // gave it, even when a collapse merged that lock into a vertex
            // that is no lock.
            const auto result = remesher.common_output();
            ASSERT_EQ( result.origins.size(), distinct.size() );
            for( index_t k = 0; k < result.origins.size(); k++ )
            {
                EXPECT_TRUE( result.origins[k].locked );
                // For "two locks merged" the outputs are {0, 0, 1}, so origin 0 is named by lock 1
                // and origin 1 by lock 3.
                const auto first =
                    std::find( outputs.begin(), outputs.end(), k );
                ASSERT_NE( first, outputs.end() );
                EXPECT_EQ( result.origins[k].vertex,
                    row.locks[static_cast< std::size_t >(
                        first - outputs.begin() )] );
            }
        }
    }

    template < index_t dimension >
    struct LockNeighbourCase
    {
        std::string name;
        std::function< Background< dimension >() > make;
        double metric;
        Ids locks;
        index_t active;
    };

    TYPED_TEST( BackgroundPreparation, merges_a_sliver_vertex_into_its_lock )
    {
        constexpr auto dimension = TypeParam::value;
        // Edge 1 -> 2 is 5e-4, well above the collapse bound seen above, so only the sliver merge
        // can remove it.
        const auto sliver = [] { return short_edge< dimension >( 5e-4 ); };
        // Edges of 1e-3 within the share of the metric, but no sliver.
        const auto tiny_square = [] {
            return surface< dimension >(
                { { 0, 0 }, { 1e-3, 0 }, { 1e-3, 1e-3 }, { 0, 1e-3 } },
                { { 0, 1, 2 }, { 0, 2, 3 } } );
        };
        // At metric 1 the sliver vertex merges into its lock, whichever end the lock is. At metric
        // 0.1 it stays. Two locks are not merged here. The 1e-3 square has no sliver and keeps
        // both triangles.
        const std::vector< LockNeighbourCase< dimension > > cases{
            { "vertex beside a lock", sliver, 1., { 1, 3 }, 1 },
            { "lock beside a vertex", sliver, 1., { 2, 0 }, 1 },
            { "beyond the share of the metric", sliver, 0.1, { 1, 3 }, 2 },
            { "both ends locked", sliver, 1., { 1, 2 }, 2 },
            { "no sliver", tiny_square, 1., { 0 }, 2 },
        };
        for( const auto& row : cases )
        {
            SCOPED_TRACE( row.name );
            auto background = row.make();
            // Points saved before any edit, to check that no lock moves.
            std::vector< Point< dimension > > lock_points;
            for( const auto vertex : row.locks )
            {
                lock_points.push_back( background.mesh->point( vertex ) );
            }
            const ConstantMetric< dimension > metric{ row.metric };
            ScriptedRemesher< dimension > remesher{ background, metric,
                row.locks };
            auto& impl = remesher.state();
            impl.prepare_background_surface();
            ASSERT_SURFACE_VALID( *background.mesh );
            EXPECT_EQ( active_summary( remesher ).first, row.active );
            // Every lock keeps its place and its own output vertex.
            const auto result = remesher.common_output();
            ASSERT_EQ( result.origins.size(), row.locks.size() );
            for( index_t k = 0; k < row.locks.size(); k++ )
            {
                const auto current =
                    impl.modifier.updated_vertex( row.locks[k] );
                // Output k goes to the k-th lock because, in these rows, no two locks merge.
                EXPECT_EQ( impl.graph.output_vertex( current ), k );
                EXPECT_EQ( background.mesh->point( current ), lock_points[k] );
            }
        }
    }

    // A lock stands where its output vertex must stand: in a flattened
    // region, a free vertex the front cut a hair's breadth from a lock was
    // kept and the lock merged into it, so the front built along a border
    // bent by the free vertex's offset and the triangles it made there came
    // out flat once placed at the lock's own point.
    TYPED_TEST( BackgroundPreparation, a_lock_keeps_its_point_and_values )
    {
        constexpr auto dimension = TypeParam::value;
        struct Row
        {
            const char* name;
            Ids locks;
            index_t lock;
        };
        // The square's edge 1 -> 2 is 1e-8 long: its start is 1, its end 2.
        const Row rows[]{
            { "lock at the end of the edge", { 3, 2 }, 2 },
            { "lock at the start of the edge", { 3, 1 }, 1 },
        };
        // The value must survive under both flag settings, since a merge could otherwise overwrite
        // or interpolate it.
        const std::pair< const char*, AttributeProperties > kinds[]{
            { "assigned", { true, false } },
            { "interpolated", { false, true } },
        };
        for( const auto& row : rows )
        {
            for( const auto& [kind, properties] : kinds )
            {
                SCOPED_TRACE( std::string{ row.name } + ", " + kind );
                auto background = short_edge< dimension >( 1e-8 );
                const auto& mesh = *background.mesh;
                const auto values = numbered_values( mesh, properties );
                // Read before preparation edits the mesh.
                const auto lock_point = mesh.point( row.lock );
                const ConstantMetric< dimension > metric{ 1. };
                ScriptedRemesher< dimension > remesher{ background, metric,
                    row.locks };
                auto& impl = remesher.state();
                impl.prepare_background_surface();
                ASSERT_SURFACE_VALID( mesh );
                ASSERT_EQ( active_summary( remesher ).first, 1 );
                // Whichever end of the 1e-8 edge is the lock, the vertex left in its place has the
                // lock's point and its value 10 + lock.
                const auto survivor = impl.modifier.updated_vertex( row.lock );
                EXPECT_EQ( mesh.point( survivor ), lock_point );
                EXPECT_EQ( values->value( survivor ), 10. + row.lock );
                const auto output = impl.graph.output_vertex( survivor );
                ASSERT_NE( output, NO_ID );
                // The output vertex is placed at the lock's point too.
                EXPECT_EQ( remesher.common_output().mesh->point( output ),
                    lock_point );
            }
        }
    }

    TYPED_TEST( BackgroundPreparation, a_copy_merged_away_hands_its_output_on )
    {
        constexpr auto dimension = TypeParam::value;
        // A bow-tie at 0 whose two fans each hold a vertex 1e-7 from it (1
        // and 3): the collapses merge the lock and its copy into them.
        auto background = surface< dimension >(
            { { 0, 0 }, { 0, -1e-7 }, { -1, 0 }, { 0, 1e-7 }, { 1, 0 },
                { -1, -1 }, { 1, 1 } },
            { { 1, 0, 2 }, { 1, 2, 5 }, { 3, 0, 4 }, { 3, 4, 6 } } );
        // Vertices 1 and 3 are 1e-7 from vertex 0, one in each fan, so both of 0's fans lose their
        // edge to it.
        const ConstantMetric< dimension > metric{ 1. };
        const Ids locks{ 0 };
        ScriptedRemesher< dimension > remesher{ background, metric, locks };
        auto& impl = remesher.state();
        impl.prepare_background_surface();
        const auto& mesh = *background.mesh;
        ASSERT_SURFACE_VALID( mesh );
        // One triangle per fan is left.
        EXPECT_EQ( active_summary( remesher ).first, 2 );
        // Every vertex still in use at the lock's place stands for it.
        for( index_t t = 0; t < mesh.nb_polygons(); t++ )
        {
            if( !impl.modifier.is_triangle_active( t ) )
            {
                continue;
            }
            for( const auto vertex : mesh.polygon_vertices( t ) )
            {
                // A vertex counts as at the lock when it lies within DEGENERATE_EDGE_LENGTH of
                // vertex 0's original point. Such a vertex must carry output 0 and any other none,
                // and the streamed vertex names a failing one.
                const bool at_lock = point_point_distance(
                                         mesh.point( vertex ), mesh.point( 0 ) )
                                     <= DEGENERATE_EDGE_LENGTH;
                EXPECT_EQ(
                    impl.graph.output_vertex( vertex ), at_lock ? 0 : NO_ID )
                    << vertex;
            }
        }
        // The split and both collapses still leave a single origin.
        EXPECT_EQ( remesher.common_output().origins.size(), 1 );
    }

    TYPED_TEST(
        BackgroundPreparation, a_lock_outside_the_mesh_fails_before_any_edit )
    {
        constexpr auto dimension = TypeParam::value;
        auto background = bow_tie< dimension >();
        const ConstantMetric< dimension > metric{ 1. };
        // The bow-tie has vertices 0 to 4, so lock 5 is out of range. Lock 0 is valid and
        // non-manifold, and would be split if the check came late.
        const Ids locks{ 0, 5 };
        ScriptedRemesher< dimension > remesher{ background, metric, locks };
        try
        {
            remesher.state().prepare_background_surface();
            // FAIL is fatal and leaves the test, so the checks below run only after the expected
            // throw.
            FAIL() << "no exception";
        }
        catch( const LumbraException& error )
        {
            EXPECT_STREQ( error.what(),
                "[FrontalRemesher::prepare_background_surface] Lock vertex 5 "
                "is not a background vertex" );
        }
        // Nothing changed: vertex 0 was not split, no output vertex exists, and vertex 0 has no
        // output. This shows the lock check runs before any edit.
        EXPECT_EQ( background.mesh->nb_vertices(), 5 );
        EXPECT_EQ( remesher.remeshed().nb_vertices(), 0 );
        EXPECT_EQ( remesher.state().graph.output_vertex( 0 ), NO_ID );
    }
} // namespace
