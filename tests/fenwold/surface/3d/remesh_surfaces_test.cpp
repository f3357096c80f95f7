#include <algorithm>
#include <array>
#include <functional>
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <gtest/gtest.h>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/geometry/normal.hpp>
#include <lumbra/geometry/triangle.hpp>
#include <lumbra/geometry/vector.hpp>
#include <lumbra/mesh/attribute_manager.hpp>
#include <lumbra/mesh/variable_attribute.hpp>
#include <quillet/surface/common.hpp>

#include <fenwold/core/origin_triangle.hpp>
#include <fenwold/corner/remesh.hpp>
#include <fenwold/line/3d/remesh.hpp>
#include <fenwold/line/common/remeshed_line_attribute.hpp>
#include <fenwold/metric/constant_metric.hpp>
#include <fenwold/surface/2d/common.hpp>
#include <fenwold/surface/3d/common.hpp>
#include <fenwold/surface/3d/detail_remesh.hpp>
#include <fenwold/surface/3d/remesh.hpp>
#include <fenwold/surface/common/common.hpp>

#include <support/fixtures.hpp>
#include <support/model_validator.hpp>
#include <support/surface_validator.hpp>

#include "../../../quillet/surface/test_meshes.hpp"
#include "../../core/core_test_helpers.hpp"
#include "../surface_stage_test_helpers.hpp"
#include "box_face_fixture.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;
    using BRepData = RemeshingData< BRep, BRepGeometricModifier >;
    using Stage = std::function< void( BRepData& ) >;

    /// Corners, lines and `stage` on `background`, which keeps what the
    /// run made of it.
    BRep run_stages_on(
        BRep& background, const Metric3D& metric, const Stage& stage )
    {
        BRep output;
        BRepData data{ background, output, metric };
        remesh_corners( data );
        remesh_lines( data );
        stage( data );
        return output;
    }

    BRep run_stages(
        BRep background, const Metric3D& metric,
        const Stage& stage = []( BRepData& data ) { remesh_surfaces( data ); } )
    {
        return run_stages_on( background, metric, stage );
    }

    TEST( RemeshSurfaces3D, a_bound_reached_names_the_surface )
    {
        expect_cut_chains_name_the_surface< BRep >(
            []( BRep model, const auto& metric ) {
                return run_stages( std::move( model ), metric );
            } );
    }

    /// The vector area of the border: the area of a planar surface.
    double enclosed_area_3d( const SurfaceMesh3D& mesh )
    {
        Vector3D twice;
        for( index_t p = 0; p < mesh.nb_polygons(); p++ )
        {
            if( !mesh.is_polygon_active( p ) )
            {
                continue;
            }
            for( local_index_t e = 0; e < mesh.nb_polygon_edges( p ); e++ )
            {
                if( mesh.is_edge_on_border( { p, e } ) )
                {
                    const Vector3D a{ mesh.point(
                        mesh.polygon_edge_vertex( { p, e }, 0 ) ) };
                    const Vector3D b{ mesh.point(
                        mesh.polygon_edge_vertex( { p, e }, 1 ) ) };
                    twice = twice + a.cross( b );
                }
            }
        }
        return 0.5 * twice.length();
    }

    bool is_planar( const SurfaceMesh3D& mesh )
    {
        const auto box = mesh.bounding_box();
        for( const local_index_t axis : { 0, 1, 2 } )
        {
            if( box.max().value( axis ) - box.min().value( axis ) < 1e-12 )
            {
                return true;
            }
        }
        return false;
    }

    /// Per output surface, the area of its background surface before the
    /// surface stage.
    using BackgroundAreas = absl::flat_hash_map< uuid, double >;

    /// Conforming, following its lines, areas kept: a planar surface's is
    /// the area its lines enclose, a curved one's within 1% of its
    /// background's. `flat_triangles` as in expect_valid_along_lines.
    void expect_sound_surfaces( const BRep& output, bool flat_triangles,
        const BackgroundAreas& background_areas = {} )
    {
        expect_valid_along_lines( output, flat_triangles );
        for( const auto& surface : output.surfaces() )
        {
            if( !is_planar( surface.mesh() ) )
            {
                const auto background = background_areas.find( surface.id() );
                if( background != background_areas.end() )
                {
                    EXPECT_NEAR( active_area( surface.mesh() ),
                        background->second, 0.01 * background->second )
                        << surface.id().string();
                }
                continue;
            }
            const auto enclosed = enclosed_area_3d( surface.mesh() );
            EXPECT_GT( enclosed, 0. );
            EXPECT_NEAR(
                active_area( surface.mesh() ), enclosed, 1e-9 * enclosed )
                << surface.id().string();
        }
    }

    /// Stands in for a library: notes which of the others were ready when
    /// it was initialised.
    template < typename Base >
    class RecordingLibrary : public Base
    {
    public:
        static inline bool quillet_was_ready{ false };
        static inline bool surface2d_was_ready{ false };

    protected:
        void do_initialize() override
        {
            quillet_was_ready =
                find_or_create_library< QuilletSurface >().is_initialized();
            surface2d_was_ready =
                find_or_create_library< FenwoldSurface2d >().is_initialized();
            Base::do_initialize();
        }
    };

    TEST( FenwoldSurface3d, initialises_quillet_then_surface2d )
    {
        auto quillet = std::make_unique< RecordingLibrary< QuilletSurface > >();
        const auto* registered = quillet.get();
        Singleton::set_instance(
            typeid( QuilletSurface ), std::move( quillet ) );
        Singleton::set_instance( typeid( FenwoldSurface2d ),
            std::make_unique< RecordingLibrary< FenwoldSurface2d > >() );
        FenwoldSurface3d::initialize();
        FenwoldSurface3d::initialize();
        EXPECT_FALSE( RecordingLibrary< QuilletSurface >::surface2d_was_ready );
        EXPECT_TRUE( RecordingLibrary< FenwoldSurface2d >::quillet_was_ready );
        EXPECT_EQ(
            Singleton::instance( typeid( QuilletSurface ) ), registered );
        expect_initialized(
            { &typeid( FenwoldSurface3d ), &typeid( FenwoldSurface2d ),
                &typeid( FenwoldSurfaceCommon ), &typeid( QuilletSurface ) } );
    }

    using RunCase = StageRun< BRep >;

    const ConstantMetric3D CONSTANT{ 0.2 };
    const auto GRADED = linear_metric< 3 >( 0.15, 0.05 );
    // The largest size of both on the fixtures, all within x in [-1, 1].
    constexpr double LARGEST_SIZE = 0.2;

    // Every row records a shortfall against GOAL_SHARE_IN_BAND, some
    // against GOAL_MIN_ANGLE too, with what the stage reaches.
    std::vector< RunCase > runs()
    {
        return {
            // The advancing front along planes: 92% to 93% of the edges in
            // the band on the cube faces.
            { "two blocks, constant",
                [] { return make_two_blocks_brep( 1, false ); }, &CONSTANT,
                0.93, GOAL_MIN_ANGLE },
            { "two blocks, graded",
                [] { return make_two_blocks_brep( 1, false ); }, &GRADED, 0.92,
                GOAL_MIN_ANGLE },
            // 87% to 90% on the square with an internal line, whose two
            // sides place their own triangles.
            { "internal line, constant",
                [] { return make_internal_line_brep( 1 ); }, &CONSTANT, 0.87,
                GOAL_MIN_ANGLE },
            { "internal line, graded",
                [] { return make_internal_line_brep( 1 ); }, &GRADED, 0.89,
                GOAL_MIN_ANGLE },
            // On the hemispheres the front leaves regions whose flat copies
            // the 2D front does not mesh: the fill closes them with slivers
            // (angles down to 4 degrees), and 54% to 65% of the edges are
            // in the band.
            { "hemispheres, constant",
                [] { return make_hemispheres_brep( 1 ); }, &CONSTANT, 0.54, 4.,
                1. },
            { "hemispheres, graded", [] { return make_hemispheres_brep( 1 ); },
                &GRADED, 0.65, 4., 1. },
            // On the cylinder's side (a coarse octagonal prism) only 55% to
            // 66% in the band, with angles down to 7 degrees: a path is split
            // only where it crosses a background edge, and the prism's long
            // triangles leave few such points.
            { "cylinder, constant", [] { return make_cylinder_brep( 1 ); },
                &CONSTANT, 0.55, 7., 2. },
            { "cylinder, graded", [] { return make_cylinder_brep( 1 ); },
                &GRADED, 0.66, 7., 2. },
        };
    }

    /// Corners, lines and surfaces, with the background areas of the
    /// surfaces as they were before the surface stage and the surfaces whose
    /// areas stray from them further than chords can take them.
    BRep run_measured( const RunCase& run, BackgroundAreas& areas,
        std::vector< std::string >& area_problems )
    {
        return run_stages( run.make(), *run.metric, [&]( BRepData& data ) {
            for( const auto& surface : data.background().surfaces() )
            {
                areas[data.output_id( surface.component_id() )] =
                    active_area( surface.mesh() );
            }
            remesh_surfaces( data );
            area_problems =
                stage_area_problems( data, run.curvature, LARGEST_SIZE );
        } );
    }

    TEST( RemeshSurfaces3D, every_surface_follows_its_lines_and_the_metric )
    {
        for_each_case_and_thread_count( runs(), [&]( const RunCase& run ) {
            ProgressRecorder progress;
            BackgroundAreas areas;
            std::vector< std::string > area_problems;
            const auto output = run_measured( run, areas, area_problems );
            expect_sound_surfaces( output, false, areas );
            EXPECT_TRUE( area_problems.empty() ) << area_problems.front();
            const auto report = progress.report( "Remeshing Surfaces" );
            EXPECT_EQ( report.current, output.nb_surfaces() );
            expect_figures( output, run );
        } );
    }

    // The list names the bottom cap, the top cap, then the side; the top
    // circle lost its record of the line stage, so the top cap and the
    // side fail, and the top cap is the first of them in the list.
    TEST( RemeshSurfaces3D,
        the_first_failing_surface_in_the_list_reaches_the_caller )
    {
        const ConstantMetric3D metric{ 0.2 };
        for( const std::size_t threads : { 1u, 8u } )
        {
            SCOPED_TRACE( threads );
            const async::ThreadLimit limit{ threads };
            std::string failure;
            std::vector< uuid > listed;
            BRepData* context{ nullptr };
            const auto output = run_stages(
                make_cylinder_brep( 1 ), metric, [&]( BRepData& data ) {
                    context = &data;
                    const auto& model = data.background();
                    const auto surfaces = detail::all_surface_ids( model );
                    listed = { surfaces[1], surfaces[2], surfaces[0] };
                    const auto& top = *std::next( model.lines().begin() );
                    top.mesh().vertex_attribute_manager().delete_attribute(
                        remeshed_line_attribute );
                    failure =
                        failure_of( [&] { remesh_surfaces( data, listed ); } );
                    // The output ids while the context lives.
                    for( auto& id : listed )
                    {
                        id = data.output_id(
                            { Surface3D::component_type_static(), id } );
                    }
                } );
            EXPECT_EQ( failure,
                "lumbra: [AttributeManager::find_attribute] Attribute "
                "remeshed_line_attribute does not exist" );
            EXPECT_GT( output.surface( listed[0] ).mesh().nb_polygons(), 0u );
            EXPECT_TRUE( all_tied( output, output.surface( listed[0] ) ) );
            // The top cap failed on its first line, before any point.
            EXPECT_EQ( output.surface( listed[1] ).mesh().nb_vertices(), 0u );
            EXPECT_FALSE( all_tied( output, output.surface( listed[2] ) ) );
        }
    }

    /// Finer towards the plane x = 0: 0.05 there, 0.25 at x = 1.
    class FinerTowardsXZero final : public Metric3D
    {
    public:
        [[nodiscard]] double metric( const Point3D& point ) const override
        {
            return 0.05 + 0.2 * point.value( 0 );
        }
        [[nodiscard]] double average_metric() const override
        {
            return 0.15;
        }
    };

    /// The position in `surfaces` of the one whose points all have x = `x`.
    std::size_t face_at_x(
        std::span< const Surface3D* const > surfaces, double x )
    {
        for( std::size_t s = 0; s < surfaces.size(); s++ )
        {
            const auto& mesh = surfaces[s]->mesh();
            bool all{ mesh.nb_vertices() > 0 };
            for( index_t v = 0; v < mesh.nb_vertices(); v++ )
            {
                all = all && mesh.point( v ).value( 0 ) == x;
            }
            if( all )
            {
                return s;
            }
        }
        return surfaces.size();
    }

    TEST( RemeshSurfaces3D, surfaces_asking_for_more_elements_start_first )
    {
        const auto model = make_cube_brep( 2, false );
        std::vector< const Surface3D* > surfaces;
        for( const auto& surface : model.surfaces() )
        {
            surfaces.push_back( &surface );
        }
        // Positions refer to the list as given, whatever its order.
        std::reverse( surfaces.begin(), surfaces.end() );
        // Six unit squares at one size ask for as many elements each.
        EXPECT_EQ( detail::surface_start_order< 3 >(
                       surfaces, ConstantMetric3D{ 0.1 } ),
            ( std::vector< std::size_t >{ 0, 1, 2, 3, 4, 5 } ) );
        const auto graded =
            detail::surface_start_order< 3 >( surfaces, FinerTowardsXZero{} );
        ASSERT_EQ( graded.size(), 6u );
        auto sorted = graded;
        std::sort( sorted.begin(), sorted.end() );
        EXPECT_EQ( sorted, ( std::vector< std::size_t >{ 0, 1, 2, 3, 4, 5 } ) );
        EXPECT_EQ( graded.front(), face_at_x( surfaces, 0. ) );
        EXPECT_EQ( graded.back(), face_at_x( surfaces, 1. ) );
    }

    // Under a graded size the surfaces start in another order than the
    // model's, and at eight threads in no fixed order at all.
    TEST( RemeshSurfaces3D,
        a_graded_size_gives_the_same_meshes_at_any_thread_count )
    {
        using Meshes = std::vector< std::pair< std::vector< Point3D >,
            std::vector< std::array< index_t, 3 > > > >;
        const auto meshes_at = [&]( std::size_t threads ) {
            const async::ThreadLimit limit{ threads };
            const auto output =
                run_stages( make_cube_brep( 2, false ), FinerTowardsXZero{} );
            Meshes meshes;
            for( const auto& surface : output.surfaces() )
            {
                const auto& mesh = dynamic_cast< const TriangulatedSurface3D& >(
                    surface.mesh() );
                auto& [points, triangles] = meshes.emplace_back();
                for( index_t v = 0; v < mesh.nb_vertices(); v++ )
                {
                    points.push_back( mesh.point( v ) );
                }
                for( index_t t = 0; t < mesh.nb_polygons(); t++ )
                {
                    if( mesh.is_polygon_active( t ) )
                    {
                        triangles.push_back( mesh.triangle_vertices( t ) );
                    }
                }
            }
            return meshes;
        };
        const auto one = meshes_at( 1 );
        ASSERT_EQ( one.size(), 6u );
        for( const auto& [points, triangles] : one )
        {
            EXPECT_GT( triangles.size(), 0u );
        }
        EXPECT_TRUE( one == meshes_at( 8 ) );
    }

    // ------------------------------------------------------------------
    // The parameterisation tier

    struct FlatCase
    {
        std::string name;
        std::function< Point3D( double, double ) > place;
        double min_ratio;
        double max_ratio;
    };

    TEST( LSCMRemesher, the_flat_copy_keeps_ids_lengths_and_orientation )
    {
        const std::vector< FlatCase > cases{
            { "tilted plane", tilted_plane, 1. - 1e-9, 1. + 1e-9 },
            { "quarter cylinder", quarter_cylinder, 0.9, 1.1 },
        };
        const ConstantMetric3D metric{ 0.1 };
        for( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            const auto mesh = grid_surface( 12, 8, test.place );
            detail::LSCMRemesher remesher{ *mesh, metric, {}, {}, {},
                unfilled_pass< 2 > };
            const auto flat = remesher.compute_parameterized_mesh();
            ASSERT_EQ( flat->nb_vertices(), mesh->nb_vertices() );
            ASSERT_EQ( flat->nb_polygons(), mesh->nb_polygons() );
            const auto position =
                flat->vertex_attribute_manager().find_attribute< Point3D >(
                    "3d" );
            for( index_t v = 0; v < mesh->nb_vertices(); v++ )
            {
                EXPECT_EQ( position->value( v ), mesh->point( v ) );
            }
            for( index_t t = 0; t < mesh->nb_polygons(); t++ )
            {
                const auto vertices = mesh->triangle_vertices( t );
                ASSERT_EQ( flat->triangle_vertices( t ), vertices );
                const auto& a = flat->point( vertices[0] );
                const auto& b = flat->point( vertices[1] );
                const auto& c = flat->point( vertices[2] );
                const auto signed_area =
                    ( b.value( 0 ) - a.value( 0 ) )
                        * ( c.value( 1 ) - a.value( 1 ) )
                    - ( c.value( 0 ) - a.value( 0 ) )
                          * ( b.value( 1 ) - a.value( 1 ) );
                EXPECT_GT( signed_area, 0. ) << "triangle " << t;
                for( local_index_t e = 0; e < 3; e++ )
                {
                    const auto from = vertices[e];
                    const auto to = vertices[( e + 1 ) % 3];
                    const auto ratio =
                        Vector2D{ flat->point( from ), flat->point( to ) }
                            .length()
                        / Vector3D{ mesh->point( from ), mesh->point( to ) }
                              .length();
                    EXPECT_GE( ratio, test.min_ratio );
                    EXPECT_LE( ratio, test.max_ratio );
                }
            }
        }
    }

    /// What the 2D pass of the tier was given.
    struct FlatCall
    {
        index_t nb_vertices{ 0 };
        index_t nb_active_triangles{ 0 };
        double size{ 0 };
        std::vector< index_t > lock_vertices;
        std::vector< Point2D > points;
        std::vector< Point3D > positions;
    };

    detail::SurfacePass< 2 > recording_pass( FlatCall& call )
    {
        return [&call]( const TriangulatedSurface2D& flat,
                   TriangulatedSurfaceBuilder2D& builder,
                   const Metric2D& metric, std::span< const index_t > locks ) {
            call.nb_vertices = flat.nb_vertices();
            for( index_t t = 0; t < flat.nb_polygons(); t++ )
            {
                call.nb_active_triangles += flat.is_polygon_active( t ) ? 1 : 0;
            }
            call.size = metric.metric( Point2D{ { 5., 5. } } );
            call.lock_vertices.assign( locks.begin(), locks.end() );
            const auto position =
                flat.vertex_attribute_manager().find_attribute< Point3D >(
                    "3d" );
            for( index_t v = 0; v < flat.nb_vertices(); v++ )
            {
                call.points.push_back( flat.point( v ) );
                call.positions.push_back( position->value( v ) );
            }
            return unfilled_pass< 2 >( flat, builder, metric, locks );
        };
    }

    /// A planar region below a notch (vertices 0, 1, 2 along its top, 1
    /// dipping into it), with the bottom corners 3 (right) and 4 (left),
    /// a vertex 5 in the middle of the bottom, and one context triangle
    /// (the last) on the right, out to vertex 6.
    std::unique_ptr< TriangulatedSurface3D > notched_region()
    {
        auto mesh = TriangulatedSurface3D::create();
        TriangulatedSurfaceBuilder3D builder{ *mesh };
        for( const auto& [x, y] : std::vector< std::pair< double, double > >{
                 { 0., 0. }, { 0.5, -0.3 }, { 1., 0. }, { 1., -1. },
                 { 0., -1. }, { 0.5, -1. }, { 1.5, -0.5 } } )
        {
            builder.create_point( Point3D{ { x, y, 0.2 } } );
        }
        for( const auto& triangle :
            std::vector< std::array< index_t, 3 > >{ { 0, 4, 1 }, { 1, 4, 5 },
                { 1, 5, 3 }, { 1, 3, 2 }, { 3, 6, 2 } } )
        {
            builder.create_triangle( triangle );
        }
        builder.compute_polygon_adjacencies();
        return mesh;
    }

    struct FanCase
    {
        std::string name;
        std::vector< index_t > path;
        bool fan;
    };

    // A path runs with the region on its right. Only a path that bends
    // away from the region gets a fan: one centre at the midpoint of its
    // ends and a triangle per edge.
    TEST( LSCMRemesher,
        closes_bent_border_paths_by_fans_and_drops_context_triangles )
    {
        const std::vector< FanCase > cases{
            { "bending away from the region", { 0, 1, 2 }, true },
            { "along its chord", { 3, 5, 4 }, false },
            { "bulging out of the region", { 2, 3, 5 }, false },
            { "two vertices", { 2, 3 }, false },
            { "one vertex", { 3 }, false },
        };
        const auto mesh = notched_region();
        const std::vector< index_t > context{ 4 };
        const std::vector< index_t > locks{ 0, 2, 4 };
        const auto metric = linear_metric< 3 >( 0.3, 1. );
        for( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            FlatCall call;
            detail::LSCMRemesher remesher{ *mesh, metric, locks, context,
                { test.path }, recording_pass( call ) };
            const auto flat_result = remesher.remesh_in_2d();
            const index_t nb_fan_triangles =
                test.fan ? static_cast< index_t >( test.path.size() - 1 ) : 0;
            ASSERT_EQ(
                call.nb_vertices, mesh->nb_vertices() + ( test.fan ? 1 : 0 ) );
            EXPECT_EQ( call.nb_active_triangles,
                mesh->nb_polygons() - context.size() + nb_fan_triangles );
            EXPECT_DOUBLE_EQ( call.size, metric.metric( mesh->point( 0 ) ) );
            EXPECT_EQ( call.lock_vertices, locks );
            if( test.fan )
            {
                const auto centre = mesh->nb_vertices();
                const auto flat_midpoint = ( call.points[test.path.front()]
                                               + call.points[test.path.back()] )
                                           * 0.5;
                EXPECT_TRUE(
                    call.points[centre].inexact_equal( flat_midpoint, 1e-12 ) );
                EXPECT_TRUE( call.positions[centre].inexact_equal(
                    ( mesh->point( test.path.front() )
                        + mesh->point( test.path.back() ) )
                        * 0.5,
                    1e-12 ) );
            }
            // Lock vertices keep their ids: the flat copy numbers its
            // vertices as the region does.
            for( index_t v = 0; v < mesh->nb_vertices(); v++ )
            {
                EXPECT_EQ( call.positions[v], mesh->point( v ) );
            }
            EXPECT_EQ( flat_result.mesh->nb_vertices(), locks.size() );
        }
    }

    TEST( LSCMRemesher, lifts_the_flat_result_and_its_regions_into_space )
    {
        const auto mesh = grid_surface( 4, 3, quarter_cylinder );
        const std::vector< index_t > locks{ 0, 4, 19, 7 };
        const ConstantMetric3D metric{ 0.3 };
        const auto result = detail::remesh_surface_using_parameterization(
            *mesh, metric, locks, {}, {}, unfilled_pass< 2 > );
        ASSERT_EQ( result.mesh->nb_vertices(), locks.size() );
        ASSERT_EQ( result.origins.size(), locks.size() );
        for( index_t k = 0; k < locks.size(); k++ )
        {
            EXPECT_EQ( result.origins[k].vertex, locks[k] );
            EXPECT_TRUE( result.origins[k].locked );
            EXPECT_EQ( result.mesh->point( k ), mesh->point( locks[k] ) );
        }
        ASSERT_EQ( result.remaining.size(), 1u );
        const auto& region = result.remaining.front();
        ASSERT_EQ( region.mesh->nb_polygons(), mesh->nb_polygons() );
        ASSERT_EQ(
            region.remeshed_vertices.size(), region.mesh->nb_vertices() );
        // The region copies the flat mesh: its vertices are back at their
        // points in space, its triangles keep their orientation and
        // adjacency.
        EXPECT_NEAR( active_area( *region.mesh ), active_area( *mesh ), 1e-12 );
        for( index_t v = 0; v < region.mesh->nb_vertices(); v++ )
        {
            const auto earlier = region.remeshed_vertices[v];
            if( earlier != NO_ID )
            {
                EXPECT_EQ(
                    region.mesh->point( v ), result.mesh->point( earlier ) );
            }
        }
        for( index_t t = 0; t < region.mesh->nb_polygons(); t++ )
        {
            index_t nb_adjacent{ 0 };
            for( local_index_t e = 0; e < 3; e++ )
            {
                nb_adjacent +=
                    region.mesh->polygon_adjacent( { t, e } ) ? 1 : 0;
            }
            EXPECT_GE( nb_adjacent, 1u );
        }
    }

    // The 2D pass names a lock by its id after its own edits: a lock
    // merged into another vertex comes back under that vertex's id. The
    // tier names the locks again by their order when each has its own
    // output vertex; a pass that merged two locks is left as it reports.
    TEST( LSCMRemesher,
        names_the_lock_vertices_of_the_flat_result_by_their_order )
    {
        const auto mesh = grid_surface( 4, 3, quarter_cylinder );
        const std::vector< index_t > locks{ 0, 4, 19, 7 };
        const ConstantMetric3D metric{ 0.3 };
        for( const bool merged : { false, true } )
        {
            SCOPED_TRACE( merged ? "two locks merged" : "renamed only" );
            const auto result = detail::remesh_surface_using_parameterization(
                *mesh, metric, locks, {}, {},
                [merged]( const TriangulatedSurface2D& flat,
                    TriangulatedSurfaceBuilder2D& builder, const Metric2D& size,
                    std::span< const index_t > lock_vertices ) {
                    auto flat_result = unfilled_pass< 2 >(
                        flat, builder, size, lock_vertices );
                    // Lock 4 comes back as vertex 3, at its place.
                    flat_result.origins[1].vertex = 3;
                    if( merged )
                    {
                        flat_result.origins.back().locked = false;
                    }
                    return flat_result;
                } );
            EXPECT_EQ( result.origins[1].vertex, merged ? 3u : 4u );
            EXPECT_EQ( result.mesh->point( 1 ),
                mesh->point( result.origins[1].vertex ) );
            EXPECT_EQ( result.origins[2].vertex, 19u );
        }
    }

    // A region vertex 1e-8 from a lock, as the plane pass leaves them where
    // its front closes on itself: the flat pass merges the two, and every
    // locked vertex of the result must still name one of the locks, which
    // is all the transfer into the output can look up.
    TEST( LSCMRemesher, a_lock_merged_in_the_flat_copy_keeps_its_name )
    {
        // A fan around (0.5, 0.5) over the unit square's corners (locks 0
        // to 3) and two border vertices: 5, 1e-8 before corner 0 (the
        // collapse keeps 5 and merges lock 0 into it), and lock 6, 1e-8
        // before corner 2 (two locks merge).
        auto mesh = TriangulatedSurface3D::create();
        auto builder = TriangulatedSurfaceBuilder3D::create( *mesh );
        for( const auto& point : { Point3D{ { 0, 0, 0 } },
                 Point3D{ { 1, 0, 0 } }, Point3D{ { 1, 1, 0 } },
                 Point3D{ { 0, 1, 0 } }, Point3D{ { 0.5, 0.5, 0 } },
                 Point3D{ { 0, 1e-8, 0 } }, Point3D{ { 1, 1 - 1e-8, 0 } } } )
        {
            builder->create_point( point );
        }
        for( const auto& triangle :
            { std::array< index_t, 3 >{ 5, 0, 4 }, { 0, 1, 4 }, { 1, 6, 4 },
                { 6, 2, 4 }, { 2, 3, 4 }, { 3, 5, 4 } } )
        {
            builder->create_triangle( triangle );
        }
        builder->compute_polygon_adjacencies();
        const std::vector< index_t > locks{ 0, 1, 2, 3, 6 };
        const ConstantMetric3D metric{ 0.3 };
        const auto result = detail::remesh_surface_using_parameterization(
            *mesh, metric, locks, {}, {} );
        index_t locked{ 0 };
        for( const auto& origin : result.origins )
        {
            if( origin.locked )
            {
                locked++;
                EXPECT_NE(
                    std::ranges::find( locks, origin.vertex ), locks.end() )
                    << "locked vertex named " << origin.vertex;
            }
        }
        EXPECT_EQ( locked, 4u );
    }

    struct LiftCase
    {
        std::string name;
        // Triangles over vertices of the notched region: those the flat
        // pass places, and those it leaves as its one region.
        std::vector< std::array< index_t, 3 > > placed;
        std::vector< std::array< index_t, 3 > > left;
        bool given_up;
        // Triangles the region copies after its own, from around its cycle
        // where the pass covered them.
        std::vector< std::array< index_t, 3 > > context{};
    };

    /// A flat pass that places the case's triangles, over result vertices
    /// made for the lock vertices first, then for the other vertices they
    /// use, and leaves its other triangles as a region, with the case's
    /// context triangles after them.
    detail::SurfacePass< 2 > scripted_pass( const LiftCase& test )
    {
        return [&test]( const TriangulatedSurface2D& flat,
                   TriangulatedSurfaceBuilder2D&, const Metric2D& metric,
                   std::span< const index_t > locks ) {
            detail::RemeshAlgo< 2 > algo{ metric, locks };
            auto& builder = algo.remeshed_builder();
            std::vector< index_t > result_vertex( flat.nb_vertices(), NO_ID );
            const auto add = [&]( index_t vertex, bool locked ) {
                if( result_vertex[vertex] == NO_ID )
                {
                    result_vertex[vertex] =
                        builder.create_point( flat.point( vertex ) );
                    algo.add_mapping( vertex, locked );
                }
                return result_vertex[vertex];
            };
            for( const auto lock : locks )
            {
                add( lock, true );
            }
            for( const auto& triangle : test.placed )
            {
                builder.create_triangle( { add( triangle[0], false ),
                    add( triangle[1], false ), add( triangle[2], false ) } );
            }
            builder.compute_polygon_adjacencies();
            auto result = algo.common_output();
            if( test.left.empty() )
            {
                return result;
            }
            detail::RemainingSurface< 2 > region;
            region.mesh = TriangulatedSurface2D::create();
            auto region_builder =
                TriangulatedSurfaceBuilder2D::create( *region.mesh );
            for( index_t v = 0; v < flat.nb_vertices(); v++ )
            {
                region_builder->create_point( flat.point( v ) );
                region.background_vertices.push_back( v );
                region.remeshed_vertices.push_back( result_vertex[v] );
            }
            for( const auto& triangle : test.left )
            {
                region_builder->create_triangle( triangle );
            }
            for( const auto& triangle : test.context )
            {
                region.outer_triangles.push_back(
                    region_builder->create_triangle( triangle ) );
            }
            region_builder->compute_polygon_adjacencies();
            result.remaining.push_back( std::move( region ) );
            return result;
        };
    }

    // A flat result is lifted back through the points of the vertices it
    // comes from. Where two adjacent triangles of it face opposite sides in
    // space, the tier places nothing and leaves the region's own triangles
    // (without the context ones) whole to the fill, instead of what the
    // pass left, each lock vertex standing for its result vertex.
    TEST( LSCMRemesher,
        a_flat_result_that_turns_over_in_space_leaves_the_region_whole )
    {
        // In the notched region's plane, (0 1 2) faces up and (0 2 5),
        // across the edge from 0 to 2, down.
        const std::vector< LiftCase > cases{
            { "placed triangles facing one side", { { 0, 4, 1 }, { 1, 4, 5 } },
                {}, false },
            { "placed triangles folded over each other",
                { { 0, 1, 2 }, { 0, 2, 5 } }, {}, true },
            { "placed triangles folded over each other, a region left",
                { { 0, 1, 2 }, { 0, 2, 5 } }, { { 1, 4, 5 } }, true },
        };
        const auto mesh = notched_region();
        const std::vector< index_t > context{ 4 };
        const std::vector< index_t > locks{ 0, 2, 3, 4 };
        const ConstantMetric3D metric{ 0.3 };
        double own_area{ 0 };
        for( index_t t = 0; t + context.size() < mesh->nb_polygons(); t++ )
        {
            own_area += mesh->polygon_area( t );
        }
        for( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            const auto result = detail::remesh_surface_using_parameterization(
                *mesh, metric, locks, context, {}, scripted_pass( test ) );
            if( !test.given_up )
            {
                EXPECT_EQ( result.mesh->nb_polygons(), test.placed.size() );
                EXPECT_TRUE( result.remaining.empty() );
                continue;
            }
            EXPECT_EQ( result.mesh->nb_polygons(), 0u );
            ASSERT_EQ( result.origins.size(), locks.size() );
            for( index_t k = 0; k < locks.size(); k++ )
            {
                EXPECT_EQ( result.origins[k],
                    ( detail::VertexOrigin{ locks[k], true } ) );
                EXPECT_EQ( result.mesh->point( k ), mesh->point( locks[k] ) );
            }
            ASSERT_EQ( result.remaining.size(), 1u );
            const auto& region = result.remaining.front();
            EXPECT_EQ( region.mesh->nb_polygons(),
                mesh->nb_polygons() - context.size() );
            EXPECT_NEAR( active_area( *region.mesh ), own_area, 1e-12 );
            // Vertex 6 belongs to the context triangle only.
            ASSERT_EQ( region.mesh->nb_vertices(), mesh->nb_vertices() - 1 );
            ASSERT_EQ(
                region.remeshed_vertices.size(), region.mesh->nb_vertices() );
            index_t nb_locked{ 0 };
            for( index_t v = 0; v < region.mesh->nb_vertices(); v++ )
            {
                const auto earlier = region.remeshed_vertices[v];
                if( earlier != NO_ID )
                {
                    nb_locked++;
                    EXPECT_EQ( region.mesh->point( v ),
                        result.mesh->point( earlier ) );
                }
            }
            EXPECT_EQ( nb_locked, locks.size() );
        }
    }

    /// The notched region through the tier under the case's flat pass: its
    /// last triangle as context, its corners 0, 2, 3 and 4 locked.
    detail::RemeshedSurface< 3 > lift_notched_region(
        const TriangulatedSurface3D& mesh, const LiftCase& test )
    {
        const std::vector< index_t > context{ 4 };
        const std::vector< index_t > locks{ 0, 2, 3, 4 };
        return detail::remesh_surface_using_parameterization( mesh,
            ConstantMetric3D{ 0.3 }, locks, context, {},
            scripted_pass( test ) );
    }

    // A region the flat pass leaves copies, after its own triangles, those
    // around its cycle that the pass covered. Lifted for the fill, it keeps
    // its own triangles and the vertices they use only: filled, the covered
    // ones would lie over the triangles placed on them, and a lock vertex
    // only they reach would bring them back into the fill's result.
    TEST( LSCMRemesher, a_region_left_reaches_the_fill_without_its_context )
    {
        const std::vector< LiftCase > cases{
            { "a lock vertex reached by the context only", { { 0, 4, 1 } },
                { { 1, 4, 5 }, { 1, 5, 3 } }, false, { { 0, 4, 1 } } },
            { "context over the region's own vertices", { { 1, 5, 3 } },
                { { 0, 4, 1 }, { 1, 4, 5 } }, false, { { 1, 5, 3 } } },
        };
        const auto mesh = notched_region();
        for( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            const auto result = lift_notched_region( *mesh, test );
            ASSERT_EQ( result.remaining.size(), 1u );
            const auto& region = result.remaining.front();
            std::vector< Point3D > own_points;
            double own_area{ 0 };
            for( const auto& triangle : test.left )
            {
                own_area += triangle_area( Triangle3D{
                    mesh->point( triangle[0] ), mesh->point( triangle[1] ),
                    mesh->point( triangle[2] ) } );
                for( const auto vertex : triangle )
                {
                    if( std::ranges::find( own_points, mesh->point( vertex ) )
                        == own_points.end() )
                    {
                        own_points.push_back( mesh->point( vertex ) );
                    }
                }
            }
            EXPECT_EQ( region.mesh->nb_polygons(), test.left.size() );
            EXPECT_NEAR( active_area( *region.mesh ), own_area, 1e-12 );
            ASSERT_EQ( region.mesh->nb_vertices(), own_points.size() );
            ASSERT_EQ(
                region.remeshed_vertices.size(), region.mesh->nb_vertices() );
            for( index_t v = 0; v < region.mesh->nb_vertices(); v++ )
            {
                EXPECT_NE(
                    std::ranges::find( own_points, region.mesh->point( v ) ),
                    own_points.end() );
                const auto earlier = region.remeshed_vertices[v];
                if( earlier != NO_ID )
                {
                    EXPECT_EQ( region.mesh->point( v ),
                        result.mesh->point( earlier ) );
                }
            }
        }
    }

    // Around a cycle that runs out to a corner and back, the flat pass can
    // cover a place by a triangle and its copy turned the other way. The
    // copy turning clockwise in the plane goes and the rest is lifted:
    // given to the fill, such a region may have no border vertex that can
    // be taken off without turning a triangle over. The case holds the
    // pair in both orders.
    TEST( LSCMRemesher, a_triangle_placed_twice_turned_both_ways_is_kept_once )
    {
        const std::vector< LiftCase > cases{
            { "counter-clockwise first", { { 0, 1, 2 }, { 0, 2, 1 } }, {},
                false },
            { "clockwise first", { { 2, 1, 0 }, { 1, 2, 0 } }, {}, false },
        };
        const auto mesh = notched_region();
        const std::vector< index_t > context{ 4 };
        const std::vector< index_t > locks{ 0, 2, 3, 4 };
        const ConstantMetric3D metric{ 0.3 };
        for( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            const auto result = detail::remesh_surface_using_parameterization(
                *mesh, metric, locks, context, {}, scripted_pass( test ) );
            EXPECT_TRUE( result.remaining.empty() );
            std::vector< std::array< index_t, 3 > > kept;
            for( index_t t = 0; t < result.mesh->nb_polygons(); t++ )
            {
                if( !result.mesh->is_polygon_active( t ) )
                {
                    continue;
                }
                auto vertices = result.mesh->triangle_vertices( t );
                for( auto& vertex : vertices )
                {
                    vertex = result.origins.at( vertex ).vertex;
                }
                std::ranges::rotate(
                    vertices, std::ranges::min_element( vertices ) );
                kept.push_back( vertices );
            }
            const std::vector< std::array< index_t, 3 > > expected{ { 0, 1,
                2 } };
            EXPECT_EQ( kept, expected );
            EXPECT_NEAR( active_area( *result.mesh ),
                triangle_area( Triangle3D{
                    mesh->point( 0 ), mesh->point( 1 ), mesh->point( 2 ) } ),
                1e-12 );
        }
    }

    // Regions the plane pass leaves reach the parameterisation with their
    // vertices on the plane pass's result as lock vertices; a region
    // without any gets an empty list.
    TEST( RemeshSurfaces3D, the_tiers_hand_each_region_its_locked_vertices )
    {
        const ConstantMetric3D metric{ 0.2 };
        std::vector< std::vector< index_t > > locked_lists;
        std::vector< std::vector< index_t > > expected;
        const auto output =
            run_stages( make_cylinder_brep( 1 ), metric, [&]( BRepData& data ) {
                const auto& model = data.background();
                const std::vector< uuid > side{
                    model.surfaces().begin()->id()
                };
                detail::remesh_surfaces_with< BRepData >( data, side,
                    [&]( BRepData& context, const Surface3D& surface ) {
                        return std::make_unique<
                            ScriptedSurfaceRemesher< BRepData > >( context,
                            surface,
                            [&]( detail::SurfaceRemesher< BRepData >& worker ) {
                                detail::remesh_in_tiers(
                                    worker,
                                    [&]( const TriangulatedSurface3D& mesh,
                                        TriangulatedSurfaceBuilder3D& builder,
                                        const Metric3D& size,
                                        std::span< const index_t > locks ) {
                                        auto first = unfilled_pass< 3 >(
                                            mesh, builder, size, locks );
                                        // A second region, a copy of the
                                        // first without its links.
                                        auto& region = first.remaining.front();
                                        detail::RemainingSurface< 3 > copy;
                                        copy.mesh = region.mesh->clone();
                                        copy.remeshed_vertices.assign(
                                            region.remeshed_vertices.size(),
                                            NO_ID );
                                        std::vector< index_t > list;
                                        for( index_t v = 0;
                                             v
                                             < region.remeshed_vertices.size();
                                             v++ )
                                        {
                                            if( region.remeshed_vertices[v]
                                                != NO_ID )
                                            {
                                                list.push_back( v );
                                            }
                                        }
                                        expected = { list, {} };
                                        first.remaining.push_back(
                                            std::move( copy ) );
                                        return first;
                                    },
                                    [&]( const TriangulatedSurface3D& region,
                                        const Metric3D& size,
                                        std::span< const index_t > locks,
                                        std::span< const index_t >
                                            context_triangles,
                                        std::vector< std::vector< index_t > >
                                            paths ) {
                                        locked_lists.emplace_back(
                                            locks.begin(), locks.end() );
                                        if( locks.empty() )
                                        {
                                            // Nothing to remesh against:
                                            // the region is dropped.
                                            detail::RemeshAlgo< 3 > nothing{
                                                size, locks
                                            };
                                            return nothing.common_output();
                                        }
                                        return detail::
                                            remesh_surface_using_parameterization(
                                                region, size, locks,
                                                context_triangles,
                                                std::move( paths ),
                                                unfilled_pass< 2 > );
                                    } );
                            } );
                    } );
            } );
        EXPECT_EQ( locked_lists, expected );
        const auto& side = *output.surfaces().begin();
        const auto problems = surface_problems( output, side );
        EXPECT_TRUE( problems.empty() ) << problems.front();
    }

    // Where the front's cuts of two neighbouring macro edges snap onto the
    // same background edges, the cycle of an open region runs out to a
    // corner and back, and the region's own triangles stop short of that
    // corner: the passes over the region mesh it without that corner, and
    // the triangle there must still come out (else a hole of three edges).
    // On the cube's faces at this size the spike starts inside the macro
    // edges; on the hemispheres under a field graded from a point it starts
    // at another corner of the cycle. The
    // curved surfaces lose area to their chords (sizes up to 0.41 on the
    // unit sphere: about 1.5%), far more than one triangle weighs, so there
    // the borders tell the hole.
    TEST( RemeshSurfaces3D,
        a_region_whose_cycle_runs_back_along_itself_is_closed )
    {
        const ConstantMetric3D constant{ 0.030048589840983023 };
        const FunctionMetric< 3 > graded{ []( const Point3D& point ) {
            const Point3D focus{ { -0.29215532814084433, 0.7951894610644852,
                -0.43674531323546273 } };
            return std::min( 0.41269748196426537,
                0.0889980937500512
                    + 0.1618496941071071 * Vector3D{ focus, point }.length() );
        } };
        const struct
        {
            std::string name;
            std::function< BRep() > make;
            const Metric3D* metric;
            double area_tolerance;
        } cases[] = {
            { "cube, constant", [] { return make_cube_brep( 2, false ); },
                &constant, 1e-9 },
            { "hemispheres, graded", [] { return make_hemispheres_brep( 4 ); },
                &graded, 0.03 },
        };
        for( const auto& run : cases )
        {
            SCOPED_TRACE( run.name );
            BackgroundAreas areas;
            const auto output =
                run_stages( run.make(), *run.metric, [&]( BRepData& data ) {
                    for( const auto& surface : data.background().surfaces() )
                    {
                        areas[data.output_id( surface.component_id() )] =
                            active_area( surface.mesh() );
                    }
                    remesh_surfaces( data );
                } );
            expect_sound_surfaces( output, false );
            for( const auto& surface : output.surfaces() )
            {
                const auto problems = surface_problems( output, surface );
                EXPECT_TRUE( problems.empty() ) << problems.front();
                const auto background = areas.at( surface.id() );
                EXPECT_NEAR( active_area( surface.mesh() ), background,
                    run.area_tolerance * background );
            }
        }
    }
    // On one face of a CAD box at size 0.05, the front places a point a
    // millionth and a half beside a background vertex. Inserted there as a
    // vertex of its own, every trace from it snapped onto its neighbour,
    // macro edges ran there and back through it, and the region left open
    // took in triangles the front had covered, which the fill placed a
    // second time. The point takes the background vertex instead: the face
    // comes out valid, covered once.
    TEST( RemeshSurfaces3D, a_point_beside_a_background_vertex_takes_it )
    {
        const auto output =
            run_stages( box_face_model(), ConstantMetric3D{ 0.05 } );
        expect_sound_surfaces( output, false );
        EXPECT_MODEL_VALID( output );
    }

    // On the hemispheres at 0.01 a path of a region's cycle bends a little
    // in the flattened copy and sags in space: the fan that closes it there
    // stands across the sphere once lifted (its centre on the chord, below
    // the surface), and the fill of what the flat front leaves could take
    // no border vertex off without turning a triangle over. The surface
    // comes out whole, following its lines, with its background's area.
    TEST( RemeshSurfaces3D,
        a_fan_that_would_stand_across_the_surface_is_left_out )
    {
        const ConstantMetric3D metric{ 0.01 };
        double background_area{ 0 };
        uuid remeshed;
        const auto output = run_stages(
            make_hemispheres_brep( 8 ), metric, [&]( BRepData& data ) {
                const auto& model = data.background();
                const auto second = detail::all_surface_ids( model ).at( 1 );
                background_area = active_area( model.surface( second ).mesh() );
                remeshed = data.output_id(
                    { Surface3D::component_type_static(), second } );
                const std::vector< uuid > listed{ second };
                remesh_surfaces( data, listed );
            } );
        const auto& surface = output.surface( remeshed );
        EXPECT_SURFACE_VALID( surface.mesh() );
        EXPECT_TRUE( all_tied( output, surface ) );
        const auto problems = surface_problems( output, surface );
        EXPECT_TRUE( problems.empty() ) << problems.front();
        EXPECT_NEAR( active_area( surface.mesh() ), background_area,
            0.01 * background_area );
    }

    /// The triangles of every background surface, the inactive included:
    /// what the stage made of the background.
    std::size_t background_triangles( const BRep& model )
    {
        std::size_t count{ 0 };
        for( const auto& surface : model.surfaces() )
        {
            count += surface.mesh().nb_polygons();
        }
        return count;
    }

    bool has_origins( const BRep& model )
    {
        return std::any_of( model.surfaces().begin(), model.surfaces().end(),
            []( const Surface3D& surface ) {
                return surface.mesh()
                    .polygon_attribute_manager()
                    .attribute_exists( ORIGIN_TRIANGLE_ATTRIBUTE );
            } );
    }

    // Cut points that follow one another inside one triangle of the input
    // let the cut cross the edges earlier cuts made there without splitting
    // them: the stage grows the background less than when no triangle has
    // an origin to share, and the output is as sound.
    TEST( RemeshSurfaces3D,
        cuts_cross_the_edges_made_inside_one_input_triangle_without_splits )
    {
        const ConstantMetric3D metric{ 0.1 };
        std::array< std::size_t, 2 > grown{};
        for( const bool shared : { true, false } )
        {
            SCOPED_TRACE( shared );
            BRep background = make_cube_brep( 2, false );
            const auto output =
                run_stages_on( background, metric, [&]( BRepData& data ) {
                    for( const auto& surface : data.background().surfaces() )
                    {
                        const auto& mesh = surface.mesh();
                        auto origin =
                            mesh.polygon_attribute_manager()
                                .find_or_create_attribute< VariableAttribute,
                                    index_t >( ORIGIN_TRIANGLE_ATTRIBUTE, NO_ID,
                                    AttributeProperties{ true, false } );
                        for( index_t t = 0; !shared && t < mesh.nb_polygons();
                             t++ )
                        {
                            origin->set_value( t, NO_ID );
                        }
                    }
                    const auto before =
                        background_triangles( data.background() );
                    remesh_surfaces( data );
                    grown[shared ? 0 : 1] =
                        background_triangles( data.background() ) - before;
                } );
            expect_sound_surfaces( output, false );
        }
        EXPECT_LT( grown[0], grown[1] );
    }

    // The origins are the run's own: none is left on the background,
    // whether the surface stage went through, failed, or never ran.
    TEST( RemeshSurfaces3D, no_origin_is_left_on_the_background )
    {
        const ConstantMetric3D metric{ 0.2 };
        const struct
        {
            std::string name;
            Stage stage;
            std::string failure;
        } cases[] = {
            { "stage done", []( BRepData& data ) { remesh_surfaces( data ); },
                "no exception" },
            { "stage failed",
                []( BRepData& data ) {
                    const auto& top = *data.background().lines().begin();
                    top.mesh().vertex_attribute_manager().delete_attribute(
                        remeshed_line_attribute );
                    remesh_surfaces( data );
                },
                "lumbra: [AttributeManager::find_attribute] Attribute "
                "remeshed_line_attribute does not exist" },
            { "no stage", []( BRepData& ) {}, "no exception" },
        };
        for( const auto& run : cases )
        {
            SCOPED_TRACE( run.name );
            BRep background = make_cylinder_brep( 1 );
            bool marked{ false };
            const auto failure = failure_of( [&] {
                run_stages_on( background, metric, [&]( BRepData& data ) {
                    marked = has_origins( data.background() );
                    run.stage( data );
                } );
            } );
            EXPECT_EQ( failure, run.failure );
            EXPECT_TRUE( marked );
            EXPECT_FALSE( has_origins( background ) );
        }
    }
} // namespace
