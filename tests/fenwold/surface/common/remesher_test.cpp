/*
 * Exercises the worker that remeshes one surface of a section or BRep after its corners and lines
 * were remeshed. The LinesDone fixture builds a background model, an empty output model, a
 * constant metric and the RemeshingData that ties them, then runs the corner and line stages. Each
 * run call wraps a ScriptedSurfaceRemesher whose script receives the worker, so it can inspect
 * locks or place points and triangles. Tests cover the order and unique vertices of lock vertices,
 * the one-remesh-per-surface rule, transfer tables and their out-of-range failures, removal of
 * duplicated triangles, and how closing a region depends on what was placed before it.
 */
#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <gtest/gtest.h>

#include <lumbra/mesh/attribute_manager.hpp>
#include <lumbra/mesh/triangulated_surface_builder.hpp>
#include <lumbra/model/brep_builder.hpp>
#include <lumbra/model/section_builder.hpp>

#include <fenwold/corner/remesh.hpp>
#include <fenwold/line/2d/remesh.hpp>
#include <fenwold/line/3d/remesh.hpp>
#include <fenwold/line/common/remeshed_line_attribute.hpp>
#include <fenwold/metric/constant_metric.hpp>
#include <fenwold/surface/common/remesher.hpp>

#include <support/fixtures.hpp>
#include <support/model_building.hpp>
#include <support/surface_validator.hpp>

#include "../../core/core_test_helpers.hpp"
#include "../surface_stage_test_helpers.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;
    using SectionData = RemeshingData< Section, SectionGeometricModifier >;
    using BRepData = RemeshingData< BRep, BRepGeometricModifier >;
    using Worker = detail::SurfaceRemesher< SectionData >;
    using Script = ScriptedSurfaceRemesher< SectionData >::Script;

    /// A context whose corners and lines are remeshed.
    template < typename Model >
    struct LinesDone
    {
        using Data = RemeshingData< Model,
            std::conditional_t< std::is_same_v< Model, BRep >,
                BRepGeometricModifier, SectionGeometricModifier > >;
        // Taken from Data, so the 2D section and the 3D BRep contexts share one body.
        static constexpr auto dimension = Data::dimension;

        // Members are built in declaration order, so background, output and metric exist before
        // data is made from them; data is declared last and is therefore destroyed first. Corners
        // are remeshed before lines, and both before any surface run.
        LinesDone( Model model, double size )
            : background( std::move( model ) ), metric( size )
        {
            data = std::make_unique< Data >( background, output, metric );
            remesh_corners( *data );
            remesh_lines( *data );
        }

        const Surface< dimension >& first_surface() const
        {
            // Dereferences begin() unchecked, so the model needs at least one surface.
            return *background.surfaces().begin();
        }

        // Each call builds a new worker over the shared data and returns what remesh reports: the
        // output component id and one unique vertex per output vertex. A second call on the same
        // surface throws, as the once-only test shows.
        detail::RemeshedCMV run( const Surface< dimension >& surface,
            const typename ScriptedSurfaceRemesher< Data >::Script& script )
        {
            ScriptedSurfaceRemesher< Data > worker{ *data, surface, script };
            return worker.remesh();
        }

        const SurfaceMesh< dimension >& output_mesh(
            const Surface< dimension >& surface ) const
        {
            // Background and output ids differ; output_id translates the surface's component id
            // before the output surface is looked up.
            return output.surface( data->output_id( surface.component_id() ) )
                .mesh();
        }

        Model background;
        Model output;
        ConstantMetric< dimension > metric;
        std::unique_ptr< Data > data;
    };

    // A script that does nothing, so the run only places the lock vertices.
    const Script NOTHING = []( Worker& ) {};

    /// Per background surface vertex standing at an output line point: the
    /// output unique vertex the line stage recorded there.
    template < typename Model >
    absl::flat_hash_map< index_t, index_t > expected_locks( const Model& model,
        const Surface< detail::ModelTraits< Model >::dimension >& surface )
    {
        // Keyed by background surface vertex. A surface vertex reached from two lines is written
        // twice and keeps the value from the line visited last.
        absl::flat_hash_map< index_t, index_t > expected;
        for( const auto& line : model.boundaries( surface ) )
        {
            const auto attribute = line.mesh()
                                       .vertex_attribute_manager()
                                       .template find_attribute< index_t >(
                                           remeshed_line_attribute );
            for( index_t v = 0; v < line.mesh().nb_vertices(); v++ )
            {
                // The output unique vertex the line stage stored for this line vertex, or NO_ID
                // where it stored none.
                const auto value = attribute->value( v );
                const auto unique_vertex =
                    model.unique_vertex( { line.component_id(), v } );
                // Without an output value or a background unique vertex there is nothing to tie,
                // so no lock is expected here.
                if( value == NO_ID || unique_vertex == NO_ID )
                {
                    continue;
                }
                // Every surface vertex sharing the unique vertex expects the same output value, so
                // two surface vertices at one line point give two entries.
                for( const auto vertex : model.component_mesh_vertices(
                         unique_vertex, surface.id() ) )
                {
                    expected[vertex] = value;
                }
            }
        }
        return expected;
    }

    TEST( SurfaceRemesher, locks_the_line_points_as_the_first_output_vertices )
    {
        LinesDone< Section > run{ make_split_square_section( 2 ), 0.2 };
        // Every surface is checked, each with its own run inside the same context.
        for( const auto& surface : run.background.surfaces() )
        {
            const auto expected = expected_locks( run.background, surface );
            std::vector< index_t > locks;
            // The script copies the lock list while the worker exists and checks that lock k
            // became output vertex k at the same position.
            const auto result = run.run( surface, [&]( Worker& worker ) {
                locks = worker.lock_vertices();
                for( index_t k = 0; k < locks.size(); k++ )
                {
                    EXPECT_TRUE( worker.is_locked( locks[k] ) );
                    EXPECT_EQ( worker.remeshed().point( k ),
                        worker.background_mesh().point( locks[k] ) );
                }
            } );
            // One lock per expected surface vertex, and the output holds only the locks because
            // the script adds nothing.
            ASSERT_EQ( locks.size(), expected.size() );
            ASSERT_EQ( result.unique_vertices.size(), locks.size() );
            for( index_t k = 0; k < locks.size(); k++ )
            {
                // Lock k is output vertex k, so unique_vertices[k] must be the value the line
                // stage recorded for that background vertex.
                EXPECT_EQ( result.unique_vertices[k], expected.at( locks[k] ) );
            }
            // The returned component is the output surface, a Surface2D with the translated id,
            // not the background surface.
            EXPECT_EQ( result.component_id,
                ComponentID( Surface2D::component_type_static(),
                    run.data->output_id( surface.component_id() ) ) );
            EXPECT_EQ( run.output_mesh( surface ).nb_vertices(), locks.size() );
        }
    }

    TEST(
        SurfaceRemesher, locks_boundary_lines_then_internal_lines_then_corners )
    {
        // The checks below expect this surface to have border lines on the unit square, an inner
        // line at y = 0.5 and an internal corner.
        LinesDone< BRep > run{ make_internal_line_brep( 2 ), 0.2 };
        const auto& surface = run.first_surface();
        const auto& corner =
            run.background.corner( internal_corner( run.background ) );
        const auto corner_point = corner.mesh().point( 0 );
        std::vector< Point3D > locked_points;
        const auto result = run.run(
            surface, [&]( detail::SurfaceRemesher< BRepData >& worker ) {
                // Records lock positions in lock order, since the order is what is checked.
                for( const auto vertex : worker.lock_vertices() )
                {
                    locked_points.push_back(
                        worker.background_mesh().point( vertex ) );
                }
            } );
        ASSERT_FALSE( locked_points.empty() );
        // The internal corner comes last among all locks.
        EXPECT_EQ( locked_points.back(), corner_point );
        // Border points lie on a side of the unit square, with x or y equal to 0 or 1; every other
        // lock must be on the inner line.
        const auto on_border = []( const Point3D& point ) {
            return point.value( 0 ) == 0. || point.value( 0 ) == 1.
                   || point.value( 1 ) == 0. || point.value( 1 ) == 1.;
        };
        bool inside_seen{ false };
        index_t nb_inside{ 0 };
        // k + 1 < size leaves out the last lock, the corner, which was already checked.
        for( index_t k = 0; k + 1 < locked_points.size(); k++ )
        {
            if( on_border( locked_points[k] ) )
            {
                // Once an inner-line point was seen, no border point may follow; the sequence
                // border, inner, border fails at its third lock.
                EXPECT_FALSE( inside_seen ) << "lock " << k;
            }
            else
            {
                inside_seen = true;
                nb_inside++;
                EXPECT_DOUBLE_EQ( locked_points[k].value( 1 ), 0.5 );
            }
        }
        // At least two inner-line points are required, so the ordering check covers more than a
        // single one.
        EXPECT_GE( nb_inside, 2u );
        const ComponentID output_corner{ Corner3D::component_type_static(),
            run.data->output_id( corner.component_id() ) };
        // The corner lock is tied to the unique vertex of vertex 0 of the output corner.
        EXPECT_EQ( result.unique_vertices.back(),
            run.output.unique_vertex( { output_corner, 0 } ) );
    }

    TEST( SurfaceRemesher, a_surface_is_remeshed_once )
    {
        LinesDone< Section > run{ make_split_square_section( 2 ), 0.2 };
        const auto& surface = run.first_surface();
        // The first run places only the locks, which gives the output mesh its vertices.
        static_cast< void >( run.run( surface, NOTHING ) );
        const auto nb_vertices = run.output_mesh( surface ).nb_vertices();
        ASSERT_GT( nb_vertices, 0u );
        // failure_of yields the failure text as a string; rfind at position 0 tests that it starts
        // with the prefix, whatever surface id lies between prefix and suffix.
        const auto failure = failure_of(
            [&] { static_cast< void >( run.run( surface, NOTHING ) ); } );
        EXPECT_EQ(
            failure.rfind( "lumbra: [SurfaceRemesher] Output Surface ", 0 ),
            0u )
            << failure;
        EXPECT_TRUE( failure.ends_with(
            " already has a mesh: a context remeshes its surfaces once" ) );
        // The refused run leaves the existing output mesh as it was.
        EXPECT_EQ( run.output_mesh( surface ).nb_vertices(), nb_vertices );
    }

    TEST( SurfaceRemesher, a_surface_without_lines_locks_nothing )
    {
        // A section holding one meshed rectangle surface over the unit square and no lines, so no
        // line point exists to lock.
        Section model;
        {
            SectionBuilder builder{ model };
            const auto surface = builder.add_surface();
            mesh_rectangle< 2 >( *builder.surface_mesh_builder( surface ),
                Point2D{ { 0., 0. } }, Vector2D{ { 1., 0. } },
                Vector2D{ { 0., 1. } }, 2, 2 );
        }
        // Gives the hand-built model its unique vertices before the context is created from it.
        tie_vertices_by_position( model );
        LinesDone< Section > run{ std::move( model ), 0.5 };
        const auto result = run.run( run.first_surface(), [&](
                                                              Worker& worker ) {
            EXPECT_TRUE( worker.lock_vertices().empty() );
            // The created point has no background origin, so its unique vertex comes back as
            // NO_ID.
            worker.remeshed_builder().create_point( Point2D{ { 0.5, 0.5 } } );
        } );
        EXPECT_EQ( result.unique_vertices, std::vector< index_t >( 1, NO_ID ) );
    }

    /// The middle vertex of the first boundary line of the first surface
    /// that became an output point, and the surface vertex tied with it.
    struct LinePoint
    {
        // Points into the fixture's background model and is valid only while that fixture lives.
        const Line2D* line;
        index_t line_vertex;
        index_t surface_vertex;
    };

    // Walks the boundary lines of the first surface in order and returns the first line vertex
    // that has an output value, is not shared with a corner and is tied to exactly one vertex of
    // that surface.
    LinePoint inner_line_point( const LinesDone< Section >& run )
    {
        const auto& surface = run.first_surface();
        const auto& model = run.background;
        for( const auto& line : model.boundaries( surface ) )
        {
            const auto attribute =
                line.mesh()
                    .vertex_attribute_manager()
                    .find_attribute< index_t >( remeshed_line_attribute );
            for( index_t v = 0; v < line.mesh().nb_vertices(); v++ )
            {
                const auto unique_vertex =
                    model.unique_vertex( { line.component_id(), v } );
                // Corner points are left out, so only a vertex inside a line is returned.
                if( attribute->value( v ) == NO_ID
                    || model.has_component_mesh_vertices(
                        unique_vertex, Corner2D::component_type_static() ) )
                {
                    continue;
                }
                const auto vertices = model.component_mesh_vertices(
                    unique_vertex, surface.id() );
                // Exactly one surface vertex, so removing this point changes the lock count by
                // exactly one.
                if( vertices.size() == 1 )
                {
                    return { &line, v, vertices.front() };
                }
            }
        }
        // Thrown when no line point qualifies, which fails the calling test.
        throw std::logic_error{ "no inner line point" };
    }

    // The line stage may leave a line vertex without unique vertex; it has
    // no surface vertex to lock.
    TEST( SurfaceRemesher, skips_line_points_without_unique_vertex_or_output )
    {
        // Both variants drop the same line point: once by untying its unique vertex, once by
        // erasing its output value.
        for( const bool untie : { true, false } )
        {
            SCOPED_TRACE( untie ? "untied" : "no output point" );
            LinesDone< Section > run{ make_split_square_section( 2 ), 0.2 };
            const auto point = inner_line_point( run );
            // Counted before the edit, so one fewer lock is expected after it.
            const auto nb_expected =
                expected_locks( run.background, run.first_surface() ).size();
            if( untie )
            {
                run.data->background_builder().unset_unique_vertex(
                    { point.line->component_id(), point.line_vertex } );
            }
            else
            {
                // Setting NO_ID makes the line vertex look as if the line stage produced no output
                // point there.
                detail::find_or_create_remeshed_line_attribute(
                    point.line->mesh() )
                    ->set_value( point.line_vertex, NO_ID );
            }
            run.run( run.first_surface(), [&]( Worker& worker ) {
                EXPECT_FALSE( worker.is_locked( point.surface_vertex ) );
                // Only that one surface vertex lost its lock.
                EXPECT_EQ( worker.lock_vertices().size(), nb_expected - 1 );
            } );
        }
    }

    TEST(
        SurfaceRemesher, two_surface_vertices_on_one_line_point_get_two_locks )
    {
        LinesDone< Section > run{ make_split_square_section( 2 ), 0.2 };
        const auto point = inner_line_point( run );
        const auto& surface = run.first_surface();
        const auto unique_vertex = run.background.unique_vertex(
            { point.line->component_id(), point.line_vertex } );
        // twin gets this position here and the same unique vertex below, so two surface vertices
        // stand on one line point.
        const auto position = surface.mesh().point( point.surface_vertex );
        index_t twin;
        {
            auto builder = run.data->background_builder().surface_mesh_builder(
                surface.id() );
            // The builder lives only in this block, so it is released before the model builder
            // ties the twin.
            twin = builder->create_point( position );
        }
        run.data->background_builder().set_unique_vertex(
            { surface.component_id(), twin }, unique_vertex );
        index_t first{ NO_ID };
        index_t second{ NO_ID };
        // add_remeshed_point returns the output vertex of a background vertex, so the two results
        // can be compared.
        const auto result = run.run( surface, [&]( Worker& worker ) {
            first = worker.add_remeshed_point( point.surface_vertex );
            second = worker.add_remeshed_point( twin );
        } );
        // Two distinct output vertices at one position, both tied to the line point's output
        // unique vertex.
        ASSERT_NE( first, second );
        EXPECT_EQ( run.output_mesh( surface ).point( first ),
            run.output_mesh( surface ).point( second ) );
        EXPECT_EQ( result.unique_vertices.at( first ),
            result.unique_vertices.at( second ) );
        EXPECT_NE( result.unique_vertices.at( first ), NO_ID );
    }

    TEST( SurfaceRemesher,
        locking_again_and_following_edits_keep_one_output_vertex )
    {
        LinesDone< Section > run{ make_split_square_section( 2 ), 0.2 };
        // The script adds a free vertex, locks it again and then rewrites vertex mappings,
        // checking that no output vertex is duplicated.
        run.run( run.first_surface(), [&]( Worker& worker ) {
            const auto nb_locks = worker.lock_vertices().size();
            const auto& mesh = worker.background_mesh();
            // An inner vertex of the 2 x 2 grid is not on a line.
            index_t inner{ NO_ID };
            index_t other{ NO_ID };
            // inner becomes the first unlocked vertex and other the last, since the ternary writes
            // other for each later unlocked vertex.
            for( index_t v = 0; v < mesh.nb_vertices(); v++ )
            {
                if( !worker.is_locked( v ) )
                {
                    ( inner == NO_ID ? inner : other ) = v;
                }
            }
            ASSERT_NE( other, NO_ID );
            // Adding a free vertex creates one output vertex and makes it a lock; a second call
            // returns the same index.
            const auto output = worker.add_remeshed_point( inner );
            EXPECT_EQ( worker.add_remeshed_point( inner ), output );
            EXPECT_EQ( worker.remeshed().nb_vertices(), nb_locks + 1 );
            EXPECT_EQ( worker.lock_vertices().size(), nb_locks + 1 );

            const auto locked = worker.lock_vertices().front();
            // other is mapped from NO_ID, itself and a lock, and after the update shares that
            // lock's output vertex; inner is mapped from the lock but keeps the output it already
            // had.
            const std::vector< MultiMapping< index_t > > edits{
                { other, { NO_ID, other, locked } },
                { inner, { locked } },
            };
            worker.update_vertices( edits );
            EXPECT_TRUE( worker.is_locked( other ) );
            // other now resolves to the same output vertex as locked.
            EXPECT_EQ( worker.add_remeshed_point( other ),
                worker.add_remeshed_point( locked ) );
            // An entry a vertex has is kept.
            EXPECT_EQ( worker.add_remeshed_point( inner ), output );
            // No edit created an output vertex or a lock, so both counts stay at nb_locks + 1.
            EXPECT_EQ( worker.remeshed().nb_vertices(), nb_locks + 1 );
            EXPECT_EQ( worker.lock_vertices().size(), nb_locks + 1 );
        } );
    }

    /// A free-standing triangulated surface of the given points and
    /// triangles, adjacencies computed.
    std::unique_ptr< TriangulatedSurface2D > small_mesh(
        const std::vector< Point2D >& points,
        const std::vector< std::array< index_t, 3 > >& triangles )
    {
        // Adjacencies are computed so that a transfer has adjacencies to copy.
        auto mesh = TriangulatedSurface2D::create();
        auto builder = TriangulatedSurfaceBuilder2D::create( *mesh );
        for( const auto& point : points )
        {
            builder->create_point( point );
        }
        for( const auto& triangle : triangles )
        {
            builder->create_triangle( triangle );
        }
        builder->compute_polygon_adjacencies();
        return mesh;
    }

    /// A result holding the first three lock points, locked, and one
    /// free point at their centre, with three triangles around it.
    detail::RemeshedSurface< 2 > fan_result( const Worker& worker )
    {
        // Needs at least three locks, since locks[k] is read for k = 0, 1, 2.
        const auto& locks = worker.lock_vertices();
        const auto& mesh = worker.background_mesh();
        std::vector< Point2D > points;
        for( index_t k = 0; k < 3; k++ )
        {
            points.push_back( mesh.point( locks[k] ) );
        }
        // The centroid sits inside the triangle of the three locks; for (0,0), (1,0) and (0,1) it
        // is (1/3, 1/3).
        points.push_back( ( points[0] + points[1] + points[2] ) * ( 1. / 3. ) );
        detail::RemeshedSurface< 2 > result;
        result.mesh =
            small_mesh( points, { { 0, 1, 3 }, { 1, 2, 3 }, { 2, 0, 3 } } );
        for( index_t k = 0; k < 3; k++ )
        {
            // Locked origins hold lock vertex ids; the centre has no origin and stays free.
            result.origins.push_back( { locks[k], true } );
        }
        result.origins.push_back( { NO_ID, false } );
        return result;
    }

    TEST( SurfaceRemesher, transfers_map_locked_vertices_and_copy_adjacencies )
    {
        LinesDone< Section > run{ make_split_square_section( 2 ), 0.2 };
        run.run( run.first_surface(), [&]( Worker& worker ) {
            const auto nb_locks =
                static_cast< index_t >( worker.lock_vertices().size() );
            const auto result = fan_result( worker );
            // Lock k is output vertex k, so the locked points map to 0, 1, 2 and the free centre
            // becomes the next new vertex, nb_locks.
            const auto map = worker.transfer_remeshed( result );
            EXPECT_EQ( map, ( std::vector< index_t >{ 0, 1, 2, nb_locks } ) );
            const auto& output = worker.remeshed();
            ASSERT_EQ( output.nb_polygons(), 3u );
            for( index_t p = 0; p < 3; p++ )
            {
                index_t nb_adjacent{ 0 };
                for( local_index_t e = 0; e < 3; e++ )
                {
                    // Counts the edges that have a neighbouring polygon.
                    nb_adjacent += output.polygon_adjacent( { p, e } ) ? 1 : 0;
                }
                // Each fan triangle meets the two others across its edges
                // to the centre, and nothing across its lock-lock edge.
                EXPECT_EQ( nb_adjacent, 2u );
            }

            // A region of the result, remeshed again: its locked vertices
            // reach the output through the region and the first map.
            detail::RemainingSurface< 2 > region;
            region.mesh =
                small_mesh( { result.mesh->point( 1 ), result.mesh->point( 2 ),
                                result.mesh->point( 3 ) },
                    { { 0, 1, 2 } } );
            // Region vertex i stands on result vertex remeshed_vertices[i]: 0 on 1, 1 on 2 and 2
            // on 3.
            region.remeshed_vertices = { 1, 2, 3 };
            detail::RemeshedSurface< 2 > second;
            second.mesh =
                small_mesh( { result.mesh->point( 2 ), result.mesh->point( 3 ),
                                Point2D{ { 0.3, 0.3 } } },
                    {} );
            // A locked origin here names a region vertex. Vertex 1 goes to result vertex 2, which
            // map sends to 2; vertex 2 goes to result vertex 3, which map sends to nb_locks; the
            // free point becomes nb_locks + 1.
            second.origins = { { 1, true }, { 2, true }, { NO_ID, false } };
            const auto second_map =
                worker.transfer_remeshed( region, second, map );
            EXPECT_EQ( second_map,
                ( std::vector< index_t >{ 2, nb_locks, nb_locks + 1 } ) );
            // second has no triangles, so the polygon count stays at three.
            EXPECT_EQ( output.nb_polygons(), 3u );

            // Every vertex of a region lies on the earlier result: no point.
            const auto nb_vertices = output.nb_vertices();
            // Each region vertex has a result vertex, so map sends 1, 2, 3 to 1, 2, nb_locks
            // without creating a point.
            const auto fill_map = worker.fill_remaining( region, map );
            EXPECT_EQ( output.nb_vertices(), nb_vertices );
            EXPECT_EQ( fill_map, ( std::vector< index_t >{ 1, 2, nb_locks } ) );
            // An empty mesh with an empty map adds no polygon.
            worker.transfer_remeshed_polygons( *small_mesh( {}, {} ), {} );
            EXPECT_EQ( output.nb_polygons(), 3u );
        } );
    }

    TEST( SurfaceRemesher, transfers_fail_on_ids_their_tables_lack )
    {
        struct Case
        {
            std::string name;
            std::function< void( Worker& ) > transfer;
        };
        // Each case breaks one table lookup of a transfer and must throw std::out_of_range.
        const std::vector< Case > cases{
            { "locked origin that is no lock vertex",
                []( Worker& worker ) {
                    auto result = fan_result( worker );
                    // NO_ID - 1 is not among the lock vertices.
                    result.origins[0].vertex = NO_ID - 1;
                    static_cast< void >( worker.transfer_remeshed( result ) );
                } },
            { "fewer origins than vertices",
                []( Worker& worker ) {
                    auto result = fan_result( worker );
                    result.origins.pop_back();
                    static_cast< void >( worker.transfer_remeshed( result ) );
                } },
            { "polygon vertex beyond the map",
                []( Worker& worker ) {
                    const auto result = fan_result( worker );
                    // The fan uses vertex 3, one past this map.
                    const std::vector< index_t > map{ 0, 1, 2 };
                    worker.transfer_remeshed_polygons( *result.mesh, map );
                } },
            { "locked origin beyond the region",
                []( Worker& worker ) {
                    const auto result = fan_result( worker );
                    const auto map = worker.transfer_remeshed( result );
                    detail::RemainingSurface< 2 > region;
                    // In the region form a locked origin names a region vertex, and this region
                    // holds only vertex 0.
                    region.remeshed_vertices = { 0 };
                    static_cast< void >(
                        worker.transfer_remeshed( region, result, map ) );
                } },
            { "region vertex beyond the earlier map",
                []( Worker& worker ) {
                    const auto result = fan_result( worker );
                    detail::RemainingSurface< 2 > region;
                    // Every region vertex points at result vertex 7, past a three-entry map.
                    region.remeshed_vertices.assign(
                        worker.background_mesh().nb_vertices(), 7 );
                    const std::vector< index_t > map{ 0, 1, 2 };
                    static_cast< void >(
                        worker.transfer_remeshed( region, result, map ) );
                } },
            { "filled vertex beyond the earlier map",
                []( Worker& worker ) {
                    auto result = fan_result( worker );
                    detail::RemainingSurface< 2 > region;
                    region.mesh = std::move( result.mesh );
                    // Region vertex 2 stands on 9, past the three-entry map.
                    region.remeshed_vertices = { 0, 1, 9, NO_ID };
                    const std::vector< index_t > map{ 0, 1, 2 };
                    static_cast< void >( worker.fill_remaining( region, map ) );
                } },
        };
        for( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            // A fresh context for each case, because a surface can be remeshed only once.
            LinesDone< Section > run{ make_split_square_section( 2 ), 0.2 };
            EXPECT_THROW( run.run( run.first_surface(), test.transfer ),
                std::out_of_range );
        }
    }

    /// Output triangle (i, j, k) of vertices named by the script: lock
    /// vertex 0, 1, 2, 3 or new point 4, 5.
    using NamedTriangle = std::array< index_t, 3 >;

    // The triangles of one run and which of them must survive.
    struct DuplicateCase
    {
        std::string name;
        std::vector< NamedTriangle > triangles;
        /// Triangles left, as indices into `triangles`.
        std::vector< index_t > kept;
    };

    // Triangle (1, 2, 3) is always there and never duplicated. Vertices
    // 0, 4 and 5 serve the duplicates, so that their removal leaves lock
    // vertex 0 and both new points without triangle.
    TEST( SurfaceRemesher, duplicated_triangles_go_and_unique_vertices_follow )
    {
        const std::vector< DuplicateCase > cases{
            { "pillow: opposite orientations",
                { { 1, 2, 3 }, { 0, 4, 5 }, { 0, 5, 4 } }, { 0 } },
            { "same orientation twice",
                { { 1, 2, 3 }, { 0, 4, 5 }, { 4, 5, 0 } }, { 0, 1 } },
            { "three copies, both orientations",
                { { 1, 2, 3 }, { 0, 4, 5 }, { 5, 0, 4 }, { 0, 5, 4 } }, { 0 } },
            { "sharing two vertices only",
                { { 1, 2, 3 }, { 0, 4, 5 }, { 4, 0, 1 } }, { 0, 1, 2 } },
        };
        // The unique vertex recorded at each lock position, from a run
        // that places nothing.
        absl::flat_hash_map< std::array< double, 2 >, index_t > unique_at;
        {
            // A run that places nothing outputs only the locks, which gives the reference unique
            // vertex for each lock position.
            LinesDone< Section > run{ make_split_square_section( 2 ), 0.2 };
            const auto result = run.run( run.first_surface(), NOTHING );
            const auto& mesh = run.output_mesh( run.first_surface() );
            for( index_t v = 0; v < mesh.nb_vertices(); v++ )
            {
                // Keys are exact coordinate pairs, and later output points are looked up by the
                // same exact values.
                unique_at[{
                    mesh.point( v ).value( 0 ), mesh.point( v ).value( 1 ) }] =
                    result.unique_vertices.at( v );
            }
        }
        for( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            LinesDone< Section > run{ make_split_square_section( 2 ), 0.2 };
            std::vector< Point2D > placed;
            const auto result = run.run( run.first_surface(), [&]( Worker&
                                                                      worker ) {
                auto& builder = worker.remeshed_builder();
                // Entries 0 to 3 are output vertices 0 to 3, which are locks because locks come
                // first; entries 4 and 5 are new free points.
                std::array< index_t, 6 > vertices{ 0, 1, 2, 3 };
                vertices[4] = builder.create_point( Point2D{ { 0.4, 0.2 } } );
                vertices[5] = builder.create_point( Point2D{ { 0.6, 0.3 } } );
                for( const auto& triangle : test.triangles )
                {
                    const std::array< index_t, 3 > output{
                        vertices[triangle[0]], vertices[triangle[1]],
                        vertices[triangle[2]]
                    };
                    // Triangles are placed as given, duplicates included, and the worker must
                    // remove the duplicates itself.
                    builder.create_polygon( output );
                }
            } );
            const auto& mesh = run.output_mesh( run.first_surface() );
            // kept is used only through its size: the pillow leaves one triangle, the same
            // orientation twice leaves two, and sharing just two vertices is no duplicate, so all
            // three stay.
            ASSERT_EQ( mesh.nb_polygons(), test.kept.size() );
            ASSERT_EQ( result.unique_vertices.size(), mesh.nb_vertices() );
            for( index_t v = 0; v < mesh.nb_vertices(); v++ )
            {
                const auto& point = mesh.point( v );
                const auto found =
                    unique_at.find( { point.value( 0 ), point.value( 1 ) } );
                // The new points at (0.4, 0.2) and (0.6, 0.3) match no lock position and must get
                // NO_ID; each lock keeps its reference unique vertex whether or not it still
                // carries a triangle.
                EXPECT_EQ( result.unique_vertices[v],
                    found == unique_at.end() ? NO_ID : found->second )
                    << "vertex " << v;
            }
            // After the removals the mesh must still pass the surface validator.
            EXPECT_TRUE( surface_is_valid( mesh ) );
        }
    }
} // namespace

namespace
{
    struct LaterRegionCase
    {
        std::string name;
        // Triangles over the points w0 .. w3 of the second region and x
        // (index 4), placed after the first region was closed.
        std::vector< std::array< index_t, 3 > > placed;
        // True when the second close adds two triangles, false when it adds none.
        bool filled;
    };

    // Two square regions closed one after the other, each bounded by four
    // output edges and left empty by its passes. Whatever was placed
    // between the two closes counts for the second: a triangle running along
    // its cycle the way its fill would keeps it open, a pillow (a triangle
    // and its reversed copy, both removed as duplicates) does not.
    TEST( SurfaceRemesher, a_region_closes_against_everything_placed_before_it )
    {
        const std::vector< LaterRegionCase > cases{
            { "nothing placed", {}, true },
            { "a triangle along the cycle", { { 0, 1, 4 } }, false },
            { "a pillow along the cycle", { { 0, 1, 4 }, { 1, 0, 4 } }, true },
            { "a triangle placed twice the same way",
                { { 0, 1, 4 }, { 1, 4, 0 } }, false },
        };
        for( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            LinesDone< Section > run{ make_split_square_section( 2 ), 0.2 };
            index_t first_fill{ 0 };
            index_t second_fill{ 0 };
            run.run( run.first_surface(), [&]( Worker& worker ) {
                auto& builder = worker.remeshed_builder();
                // Creates the four output points of a square with side 0.1 and lower-left corner
                // (x, y), going counter-clockwise from that corner.
                const auto square = [&]( double x, double y ) {
                    std::array< index_t, 4 > corners{};
                    const std::array< Point2D, 4 > points{ Point2D{ { x, y } },
                        Point2D{ { x + 0.1, y } },
                        Point2D{ { x + 0.1, y + 0.1 } },
                        Point2D{ { x, y + 0.1 } } };
                    for( index_t k = 0; k < 4; k++ )
                    {
                        corners[k] = builder.create_point( points[k] );
                    }
                    return corners;
                };
                // The outline of square c has edges from c[k] to c[k+1], wrapping from 3 back to
                // 0, and first_polygon is the polygon count at the moment the outline is made.
                const auto outline = [&]( const std::array< index_t, 4 >& c ) {
                    detail::RegionOutline result;
                    for( index_t k = 0; k < 4; k++ )
                    {
                        result.cycle.push_back( { c[k], c[( k + 1 ) % 4] } );
                    }
                    result.first_polygon = worker.remeshed().nb_polygons();
                    return result;
                };
                // Both squares and x exist before any close; x at (0.65, 0.5) lies below the
                // second square, which spans 0.6 to 0.7.
                const auto first = square( 0.2, 0.2 );
                const auto second = square( 0.6, 0.6 );
                const auto x = builder.create_point( Point2D{ { 0.65, 0.5 } } );
                worker.close_region( outline( first ) );
                // Only locks exist before the first close, so its two fill triangles make the
                // absolute count 2.
                first_fill = worker.remeshed().nb_polygons();
                for( const auto& triangle : test.placed )
                {
                    std::array< index_t, 3 > vertices{};
                    for( index_t k = 0; k < 3; k++ )
                    {
                        // Index 4 names x, and 0 to 3 name the corners of the second square.
                        vertices[k] =
                            triangle[k] == 4 ? x : second[triangle[k]];
                    }
                    builder.create_polygon( vertices );
                }
                const auto before = worker.remeshed().nb_polygons();
                // This outline is made after the placed triangles, so its first_polygon already
                // counts them.
                worker.close_region( outline( second ) );
                // Only the triangles added by this close are counted.
                second_fill = worker.remeshed().nb_polygons() - before;
            } );
            EXPECT_EQ( first_fill, 2u );
            EXPECT_EQ( second_fill, test.filled ? 2u : 0u );
        }
    }
} // namespace
