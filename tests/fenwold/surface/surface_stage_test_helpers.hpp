#pragma once
// Helpers shared by the surface stage tests: a worker whose passes the test
// chooses, the checks of an output surface against its lines, and measures
// of output surfaces against the metric and their areas against the
// background's.

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iostream>
#include <numbers>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/strings/str_cat.h>
#include <gtest/gtest.h>

#include <lumbra/basic/uuid.hpp>
#include <lumbra/geometry/vector.hpp>
#include <lumbra/mesh/surface_mesh.hpp>
#include <lumbra/model/model_traits.hpp>

#include <fenwold/metric/constant_metric.hpp>
#include <fenwold/metric/metric.hpp>
#include <fenwold/surface/common/remesh_algo.hpp>
#include <fenwold/surface/common/remesher.hpp>
#include <lumbra/mesh/triangulated_surface_builder.hpp>

#include <support/mesh_measures.hpp>
#include <support/model_building.hpp>
#include <support/model_validator.hpp>
#include <support/quality_goals.hpp>
#include <support/warning_capture.hpp>

namespace morvel::test
{
    /// A per-surface worker whose do_remesh is the test's function.
    template < typename Data >
    class ScriptedSurfaceRemesher final : public detail::SurfaceRemesher< Data >
    {
    public:
        using Script =
            std::function< void( detail::SurfaceRemesher< Data >& ) >;

        ScriptedSurfaceRemesher( Data& data,
            const Surface< Data::dimension >& surface, Script script )
            : detail::SurfaceRemesher< Data >( data, surface ),
              script_( std::move( script ) )
        {
        }

    private:
        void do_remesh() override
        {
            script_( *this );
        }

        Script script_;
    };

    /// A pass that builds nothing: its result holds the lock vertices only
    /// (locked, in order, no triangle) and leaves one region, a copy of
    /// every active triangle of the mesh, whose vertices on lock vertices
    /// stand for them. The fill tier then closes the surface with the lock
    /// vertices and as few new points as it can.
    template < index_t dimension >
    detail::RemeshedSurface< dimension > unfilled_pass(
        const TriangulatedSurface< dimension >& mesh,
        TriangulatedSurfaceBuilder< dimension >&,
        const Metric< dimension >& metric,
        std::span< const index_t > lock_vertices )
    {
        detail::RemeshAlgo< dimension > algo{ metric, lock_vertices };
        std::vector< index_t > lock_of( mesh.nb_vertices(), NO_ID );
        for( const auto vertex : lock_vertices )
        {
            lock_of.at( vertex ) =
                algo.remeshed_builder().create_point( mesh.point( vertex ) );
            algo.add_mapping( vertex, true );
        }
        auto result = algo.common_output();
        detail::RemainingSurface< dimension > region;
        region.mesh = TriangulatedSurface< dimension >::create();
        auto builder =
            TriangulatedSurfaceBuilder< dimension >::create( *region.mesh );
        std::vector< index_t > copy_of( mesh.nb_vertices(), NO_ID );
        for( index_t t = 0; t < mesh.nb_polygons(); t++ )
        {
            if( !mesh.is_polygon_active( t ) )
            {
                continue;
            }
            std::array< index_t, 3 > corners;
            const auto vertices = mesh.triangle_vertices( t );
            for( const local_index_t c : { 0, 1, 2 } )
            {
                auto& copy = copy_of[vertices[c]];
                if( copy == NO_ID )
                {
                    copy = builder->create_point( mesh.point( vertices[c] ) );
                    region.background_vertices.push_back( vertices[c] );
                    region.remeshed_vertices.push_back( lock_of[vertices[c]] );
                }
                corners[c] = copy;
            }
            builder->create_triangle( corners );
        }
        builder->compute_polygon_adjacencies();
        result.remaining.push_back( std::move( region ) );
        return result;
    }

    /// Whether every vertex of the surface is tied to a unique vertex.
    template < typename Model >
    bool all_tied( const Model& model,
        const Surface< detail::ModelTraits< Model >::dimension >& surface )
    {
        for( index_t v = 0; v < surface.mesh().nb_vertices(); v++ )
        {
            if( model.unique_vertex( { surface.component_id(), v } ) == NO_ID )
            {
                return false;
            }
        }
        return true;
    }

    using Edge = std::array< index_t, 2 >;

    inline Edge sorted_edge( index_t a, index_t b )
    {
        return { std::min( a, b ), std::max( a, b ) };
    }

    /// Problems of one output surface, one sentence each: an active polygon
    /// whose vertex is not tied, two active triangles on the same three
    /// unique vertices, a border edge that is no edge of a boundary line,
    /// a boundary line edge that is no border edge of the surface (a hole
    /// or a gap along a line shows as one or the other), an internal line
    /// edge on the border.
    template < typename Model >
    std::vector< std::string > surface_problems( const Model& model,
        const Surface< detail::ModelTraits< Model >::dimension >& surface )
    {
        std::vector< std::string > problems;
        const auto& mesh = surface.mesh();
        const auto unique = [&]( index_t v ) {
            return model.unique_vertex( { surface.component_id(), v } );
        };
        absl::flat_hash_map< std::array< index_t, 3 >, index_t > triangles;
        absl::flat_hash_map< Edge, index_t > border;
        for( index_t p = 0; p < mesh.nb_polygons(); p++ )
        {
            if( !mesh.is_polygon_active( p ) )
            {
                continue;
            }
            std::array< index_t, 3 > key;
            for( local_index_t j = 0; j < 3; j++ )
            {
                key[j] = unique( mesh.polygon_vertex( { p, j } ) );
                if( key[j] == NO_ID )
                {
                    problems.push_back(
                        absl::StrCat( "Polygon ", p, " has an untied vertex ",
                            mesh.polygon_vertex( { p, j } ) ) );
                }
            }
            std::ranges::sort( key );
            if( ++triangles[key] == 2 )
            {
                problems.push_back(
                    absl::StrCat( "Polygon ", p, " is duplicated" ) );
            }
            for( local_index_t e = 0; e < 3; e++ )
            {
                if( mesh.is_edge_on_border( { p, e } ) )
                {
                    border[sorted_edge(
                        unique( mesh.polygon_edge_vertex( { p, e }, 0 ) ),
                        unique( mesh.polygon_edge_vertex( { p, e }, 1 ) ) )]++;
                }
            }
        }
        const auto line_edges =
            [&]( const Line< detail::ModelTraits< Model >::dimension >& line ) {
                std::vector< Edge > edges;
                const auto& curve = line.mesh();
                for( index_t e = 0; e < curve.nb_edges(); e++ )
                {
                    if( curve.is_edge_active( e ) )
                    {
                        edges.push_back( sorted_edge(
                            model.unique_vertex( { line.component_id(),
                                curve.edge_vertex( { e, 0 } ) } ),
                            model.unique_vertex( { line.component_id(),
                                curve.edge_vertex( { e, 1 } ) } ) ) );
                    }
                }
                return edges;
            };
        absl::flat_hash_map< Edge, index_t > boundary;
        for( const auto& line : model.boundaries( surface ) )
        {
            for( const auto& edge : line_edges( line ) )
            {
                boundary[edge]++;
            }
        }
        for( const auto& [edge, count] : border )
        {
            if( !boundary.contains( edge ) )
            {
                problems.push_back( absl::StrCat( "Border edge ", edge[0], "-",
                    edge[1], " is on no boundary line" ) );
            }
            else if( count != 1 )
            {
                problems.push_back( absl::StrCat( "Border edge ", edge[0], "-",
                    edge[1], " appears ", count, " times" ) );
            }
        }
        for( const auto& [edge, count] : boundary )
        {
            if( !border.contains( edge ) )
            {
                problems.push_back( absl::StrCat( "Line edge ", edge[0], "-",
                    edge[1], " is not on the surface border" ) );
            }
        }
        for( const auto& line : model.internal_lines( surface ) )
        {
            for( const auto& edge : line_edges( line ) )
            {
                if( border.contains( edge ) )
                {
                    problems.push_back( absl::StrCat( "Internal line edge ",
                        edge[0], "-", edge[1], " is on the border" ) );
                }
            }
        }
        return problems;
    }

    template < typename Model >
    ::testing::AssertionResult surfaces_follow_their_lines( const Model& model )
    {
        std::vector< std::string > problems;
        for( const auto& surface : model.surfaces() )
        {
            for( auto& problem : surface_problems( model, surface ) )
            {
                problems.push_back( absl::StrCat(
                    surface.component_id().string(), ": ", problem ) );
            }
        }
        if( problems.empty() )
        {
            return ::testing::AssertionSuccess();
        }
        auto failure = ::testing::AssertionFailure();
        failure << problems.size() << " problem(s):";
        for( std::size_t k = 0;
             k < std::min< std::size_t >( problems.size(), 20 ); k++ )
        {
            failure << "\n  " << problems[k];
        }
        return failure;
    }

    /// A valid model (validate_model) whose surfaces follow their lines.
    /// The fill alone closes a whole surface from the line points, which
    /// leaves triangles of three points on one straight line:
    /// `flat_triangles` lets them pass.
    template < typename Model >
    void expect_valid_along_lines( const Model& output, bool flat_triangles )
    {
        auto problems = validate_model( output );
        if( flat_triangles )
        {
            std::erase_if( problems, []( const std::string& problem ) {
                return problem.ends_with( " is degenerate" );
            } );
        }
        EXPECT_TRUE( problems.empty() )
            << problems.size() << " problem(s), first: " << problems.front();
        EXPECT_TRUE( surfaces_follow_their_lines( output ) );
    }

    /// The area enclosed by the border of a planar mesh (in its first two
    /// coordinates): the sum over border half-edges of their shoelace
    /// terms, which counts holes negatively.
    template < index_t dimension >
    double enclosed_area( const SurfaceMesh< dimension >& mesh )
    {
        double twice{ 0 };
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
                    const auto& a =
                        mesh.point( mesh.polygon_edge_vertex( { p, e }, 0 ) );
                    const auto& b =
                        mesh.point( mesh.polygon_edge_vertex( { p, e }, 1 ) );
                    twice += a.value( 0 ) * b.value( 1 )
                             - b.value( 0 ) * a.value( 1 );
                }
            }
        }
        return 0.5 * std::abs( twice );
    }

    /// Edge length and angle figures of the output surfaces.
    struct SurfaceQuality
    {
        /// Share of edges (each counted once per polygon using it) within
        /// [1/sqrt2, sqrt2] times the metric at their midpoint.
        double edges_in_band{ 0 };
        /// Smallest triangle angle, in degrees.
        double min_angle{ 180 };
        /// Share of triangles whose smallest angle is at least 30 degrees.
        double good_triangles{ 0 };
        index_t nb_triangles{ 0 };

        [[nodiscard]] std::string string() const
        {
            return absl::StrCat( "edges in band ", edges_in_band,
                ", min angle ", min_angle, ", triangles >= 30 deg ",
                good_triangles, ", triangles ", nb_triangles );
        }
    };

    template < typename Model >
    SurfaceQuality surface_quality( const Model& model,
        const Metric< detail::ModelTraits< Model >::dimension >& metric )
    {
        constexpr auto dimension = detail::ModelTraits< Model >::dimension;
        SurfaceQuality quality;
        index_t nb_edges{ 0 };
        index_t nb_in_band{ 0 };
        index_t nb_good{ 0 };
        for( const auto& surface : model.surfaces() )
        {
            const auto& mesh = surface.mesh();
            for( index_t p = 0; p < mesh.nb_polygons(); p++ )
            {
                if( !mesh.is_polygon_active( p ) )
                {
                    continue;
                }
                quality.nb_triangles++;
                std::array< Point< dimension >, 3 > corners;
                for( local_index_t j = 0; j < 3; j++ )
                {
                    corners[j] = mesh.point( mesh.polygon_vertex( { p, j } ) );
                }
                double smallest{ 180 };
                for( index_t j = 0; j < 3; j++ )
                {
                    const auto& a = corners[j];
                    const auto& b = corners[( j + 1 ) % 3];
                    const auto& c = corners[( j + 2 ) % 3];
                    const Vector< dimension > ab{ a, b };
                    const auto length = ab.length();
                    const auto target = metric.metric( ( a + b ) * 0.5 );
                    nb_edges++;
                    if( length >= target / std::numbers::sqrt2
                        && length <= target * std::numbers::sqrt2 )
                    {
                        nb_in_band++;
                    }
                    const Vector< dimension > ac{ a, c };
                    const auto cosine = ab.dot( ac ) / ( length * ac.length() );
                    const auto angle =
                        std::acos( std::clamp( cosine, -1., 1. ) ) * 180.
                        / std::numbers::pi;
                    smallest = std::min( smallest, angle );
                }
                quality.min_angle = std::min( quality.min_angle, smallest );
                if( smallest >= 30. )
                {
                    nb_good++;
                }
            }
        }
        quality.edges_in_band =
            nb_edges == 0 ? 0. : static_cast< double >( nb_in_band ) / nb_edges;
        quality.good_triangles =
            quality.nb_triangles == 0
                ? 0.
                : static_cast< double >( nb_good ) / quality.nb_triangles;
        return quality;
    }

    /// One run of a stage test: the model, the metric, and the figures the
    /// run reaches (surface_quality) that a regression must not lose: the
    /// goals, or lower bounds where the stage falls short of them.
    template < typename Model >
    struct StageRun
    {
        std::string name;
        std::function< Model() > make;
        const Metric< detail::ModelTraits< Model >::dimension >* metric;
        double min_in_band;
        double min_angle;
        /// The largest curvature of the model's surfaces and lines.
        double curvature{ 0 };
    };

    /// The output surfaces of a run whose areas stray from their background
    /// surfaces' (validate_surface_areas, edges capped at twice the largest
    /// size), once the stage is done.
    template < typename Data >
    [[nodiscard]] std::vector< std::string > stage_area_problems(
        const Data& data, double curvature, double largest_size )
    {
        SurfaceTwins twins;
        for( const auto& surface : data.background().surfaces() )
        {
            twins.emplace_back(
                surface.id(), data.output_id( surface.component_id() ) );
        }
        return validate_surface_areas( data.background(), data.output(), twins,
            curvature, 2 * largest_size );
    }

    /// Prints the figures of the output, for the record, with the goals the
    /// run falls short of, and checks them against what the run reaches.
    template < typename Model >
    void expect_figures( const Model& output, const StageRun< Model >& run )
    {
        const auto quality = surface_quality( output, *run.metric );
        std::cout << run.name << ": " << quality.string();
        if( run.min_in_band < GOAL_SHARE_IN_BAND )
        {
            std::cout << "; short of the goal of " << GOAL_SHARE_IN_BAND
                      << " edges in band";
        }
        if( run.min_angle < GOAL_MIN_ANGLE )
        {
            std::cout << "; short of the goal of a " << GOAL_MIN_ANGLE
                      << " deg min angle";
        }
        std::cout << std::endl;
        EXPECT_GE( quality.edges_in_band, run.min_in_band );
        EXPECT_GE( quality.min_angle, run.min_angle );
    }

    /// The strip [0, 1] x [0, 1e-4] (z = 0 in 3D) in 10002 x 1 square
    /// cells: 4 corners, 4 lines around it counter-clockwise from (0, 0),
    /// one surface. Each long side has 10002 background edges, more than
    /// the front walks in one border chain (10001).
    template < typename Model >
    Model make_long_strip()
    {
        constexpr auto dimension = detail::ModelTraits< Model >::dimension;
        constexpr index_t nb_cells = 10002;
        constexpr double height = 1e-4;
        const auto planar = []( double x, double y ) {
            Point< dimension > point;
            point.set_value( 0, x );
            point.set_value( 1, y );
            return point;
        };
        const std::array< Point< dimension >, 4 > corners{ planar( 0., 0. ),
            planar( 1., 0. ), planar( 1., height ), planar( 0., height ) };
        Model model;
        {
            typename detail::ModelTraits< Model >::Builder builder{ model };
            std::array< uuid, 4 > corner_ids;
            for( index_t c = 0; c < 4; c++ )
            {
                corner_ids[c] = add_corner< dimension >( builder, corners[c] );
            }
            const auto surface = builder.add_surface();
            for( index_t c = 0; c < 4; c++ )
            {
                const auto next = ( c + 1 ) % 4;
                const auto points = segment_points< dimension >(
                    corners[c], corners[next], c % 2 == 0 ? nb_cells : 1 );
                const auto line = add_polyline< dimension >( builder, points );
                builder.add_corner_line_boundary_relationship(
                    corner_ids[c], line );
                builder.add_corner_line_boundary_relationship(
                    corner_ids[next], line );
                builder.add_line_surface_boundary_relationship( line, surface );
            }
            mesh_rectangle< dimension >(
                *builder.surface_mesh_builder( surface ), corners[0],
                Vector< dimension >{ planar( 1., 0. ) },
                Vector< dimension >{ planar( 0., height ) }, nb_cells, 1 );
        }
        tie_vertices_by_position( model );
        return model;
    }

    /// Runs the stages (`run_stages( model, metric )`) on make_long_strip
    /// under a size larger than the strip, so that its lines keep no point
    /// between their corners: the front cuts the long sides' border chains
    /// at their bound, each with a warning naming the strip's surface.
    template < typename Model, typename RunStages >
    void expect_cut_chains_name_the_surface( const RunStages& run_stages )
    {
        constexpr auto dimension = detail::ModelTraits< Model >::dimension;
        auto model = make_long_strip< Model >();
        const auto surface = model.surfaces().begin()->id();
        WarningCapture capture;
        static_cast< void >( run_stages(
            std::move( model ), ConstantMetric< dimension >{ 10. } ) );
        ASSERT_FALSE( capture.warnings.empty() );
        for( const auto& warning : capture.warnings )
        {
            EXPECT_TRUE( warning.starts_with( absl::StrCat(
                "[FrontalRemesher::initialize_queue] Surface ",
                surface.string(), ": a border chain reached 10001 edges" ) ) )
                << warning;
        }
    }
} // namespace morvel::test
