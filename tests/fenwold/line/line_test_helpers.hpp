#pragma once
// Helpers shared by the line stage tests: the consistency check of
// remeshed_line_attribute between background and output lines, small line
// models, the output line read in walk order, and edge length measures
// against a metric, with the edge length check of the 2D and 3D stages.

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/strings/str_cat.h>
#include <gtest/gtest.h>

#include <lumbra/basic/library.hpp>
#include <lumbra/basic/types.hpp>
#include <lumbra/basic/uuid.hpp>
#include <lumbra/geometry/distance.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/edged_curve.hpp>
#include <lumbra/model/model_base.hpp>
#include <lumbra/model/section.hpp>
#include <lumbra/model/section_builder.hpp>
#include <task/async/thread_limit.hpp>

#include <calvex/modifier_common/snapping_detection.hpp>
#include <fenwold/line/common/remeshed_line_attribute.hpp>
#include <fenwold/metric/metric.hpp>

#include <lumbra/basic/tolerances.hpp>
#include <support/model_building.hpp>
#include <support/model_validator.hpp>

#include "../core/core_test_helpers.hpp"

namespace morvel::test
{
    /// Output points and background vertices that stand at one place: the
    /// absolute distance under which the model modifier reuses a vertex.
    inline constexpr double SAME_POSITION = POINT_TOLERANCE;

    /// What is wrong with remeshed_line_attribute on the given background
    /// lines: every one must carry it; every background vertex whose value
    /// u is set must have a vertex of the line's output twin at its position
    /// tied to u; every vertex of the output twin must be tied to some u
    /// that a background vertex at its position carries.
    template < typename Data >
    std::vector< std::string > remeshed_line_problems(
        const Data& data, std::span< const uuid > lines )
    {
        std::vector< std::string > problems;
        const auto& background = data.background();
        const auto& output = data.output();
        for( const auto& id : lines )
        {
            const auto& line = background.line( id );
            const auto& mesh = line.mesh();
            const auto& twin =
                output.line( data.output_id( line.component_id() ) );
            const auto& twin_mesh = twin.mesh();
            const auto name = line.component_id().string();
            if( !mesh.vertex_attribute_manager().attribute_exists(
                    remeshed_line_attribute ) )
            {
                problems.push_back( name + " has no remeshed_line_attribute" );
                continue;
            }
            const auto attribute = mesh.vertex_attribute_manager()
                                       .template find_attribute< index_t >(
                                           remeshed_line_attribute );
            absl::flat_hash_map< index_t, std::vector< index_t > > carriers;
            for( index_t b = 0; b < mesh.nb_vertices(); b++ )
            {
                const auto u = attribute->value( b );
                if( u == NO_ID )
                {
                    continue;
                }
                carriers[u].push_back( b );
                bool found{ false };
                if( u < output.nb_unique_vertices() )
                {
                    for( const auto o :
                        output.component_mesh_vertices( u, twin.id() ) )
                    {
                        found = found
                                || point_point_distance(
                                       twin_mesh.point( o ), mesh.point( b ) )
                                       <= SAME_POSITION;
                    }
                }
                if( !found )
                {
                    problems.push_back(
                        absl::StrCat( name, ": vertex ", b, " carries ", u,
                            " but no output vertex tied to it stands there" ) );
                }
            }
            for( index_t o = 0; o < twin_mesh.nb_vertices(); o++ )
            {
                const auto u =
                    output.unique_vertex( { twin.component_id(), o } );
                bool found{ false };
                if( const auto it = carriers.find( u ); it != carriers.end() )
                {
                    for( const auto b : it->second )
                    {
                        found = found
                                || point_point_distance(
                                       twin_mesh.point( o ), mesh.point( b ) )
                                       <= SAME_POSITION;
                    }
                }
                if( !found )
                {
                    problems.push_back( absl::StrCat( name, ": output vertex ",
                        o, " (unique vertex ", u,
                        ") has no background vertex carrying it" ) );
                }
            }
        }
        return problems;
    }

    template < typename Data >
    std::vector< uuid > background_lines( const Data& data )
    {
        std::vector< uuid > ids;
        for( const auto& line : data.background().lines() )
        {
            ids.push_back( line.id() );
        }
        return ids;
    }

    /// Every background line with its output twin, in model order.
    template < typename Data >
    LineTwins line_twins( const Data& data )
    {
        LineTwins twins;
        for( const auto& line : data.background().lines() )
        {
            twins.emplace_back(
                line.id(), data.output_id( line.component_id() ) );
        }
        return twins;
    }

    /// Success when remeshed_line_problems finds nothing (on every
    /// background line when `lines` is empty).
    template < typename Data >
    ::testing::AssertionResult remeshed_lines_consistent(
        const Data& data, std::vector< uuid > lines = {} )
    {
        if( lines.empty() )
        {
            lines = background_lines( data );
        }
        const auto problems = remeshed_line_problems( data, lines );
        if( problems.empty() )
        {
            return ::testing::AssertionSuccess();
        }
        auto failure = ::testing::AssertionFailure();
        for( std::size_t p = 0; p < problems.size() && p < 20; p++ )
        {
            failure << problems[p] << "\n";
        }
        if( problems.size() > 20 )
        {
            failure << problems.size() - 20 << " more\n";
        }
        return failure;
    }

    /// Calls run() with the pool capped to one thread, then to eight.
    template < typename Run >
    void for_one_and_eight_threads( const Run& run )
    {
        for( const std::size_t threads : { 1u, 8u } )
        {
            SCOPED_TRACE( "threads " + std::to_string( threads ) );
            const async::ThreadLimit limit{ threads };
            run();
        }
    }

    /// How the ends of a hand-made line are held.
    enum class LineEnds
    {
        /// A corner at each end (one corner for a closed line).
        corners,
        /// No corner at all.
        free
    };

    /// A Section holding one polyline (closed or not) and, with
    /// LineEnds::corners, a corner bounding it at its first point and, when
    /// open, one at its last point; everything tied by position.
    inline Section make_line_section(
        const std::vector< Point2D >& points, bool closed, LineEnds ends )
    {
        Section section;
        SectionBuilder builder{ section };
        const auto line = add_polyline< 2 >( builder, points, closed );
        if( ends == LineEnds::corners )
        {
            builder.add_corner_line_boundary_relationship(
                add_corner< 2 >( builder, points.front() ), line );
            if( !closed )
            {
                builder.add_corner_line_boundary_relationship(
                    add_corner< 2 >( builder, points.back() ), line );
            }
        }
        tie_vertices_by_position( section );
        return section;
    }

    /// The points of the output line in walk order, following its edges
    /// from vertex 0 (the start) until vertex 1 (the end) or until no edge
    /// leads further. Adds a failure when an edge is not met or a vertex is
    /// met twice.
    template < index_t dimension >
    std::vector< Point< dimension > > output_walk(
        const EdgedCurve< dimension >& mesh )
    {
        std::vector< Point< dimension > > points;
        if( mesh.nb_vertices() < 2 )
        {
            ADD_FAILURE() << "output line with " << mesh.nb_vertices()
                          << " vertices";
            return points;
        }
        std::vector< bool > used( mesh.nb_edges(), false );
        index_t vertex{ 0 };
        points.push_back( mesh.point( vertex ) );
        while( vertex != 1 || points.size() == 1 )
        {
            index_t next{ NO_ID };
            for( const auto& around : mesh.edges_around_vertex( vertex ) )
            {
                if( around.vertex == 0 && !used[around.edge] )
                {
                    used[around.edge] = true;
                    next = mesh.edge_vertex( around.opposite() );
                    break;
                }
            }
            if( next == NO_ID )
            {
                ADD_FAILURE() << "output line stops at vertex " << vertex;
                break;
            }
            vertex = next;
            points.push_back( mesh.point( vertex ) );
        }
        for( index_t e = 0; e < mesh.nb_edges(); e++ )
        {
            EXPECT_TRUE( used[e] ) << "output edge " << e << " not walked";
        }
        return points;
    }

    /// Length of every edge of every output line divided by the metric at
    /// its midpoint, whether it is the last edge of its line (the one that
    /// reaches the end vertex, vertex 1) and whether its line is shorter
    /// than the metric at its start.
    struct EdgeRatio
    {
        double ratio{ 0 };
        bool last_edge{ false };
        bool short_line{ false };
    };

    template < index_t dimension >
    std::vector< EdgeRatio > output_edge_ratios(
        const detail::ModelBase< dimension >& output,
        const Metric< dimension >& metric )
    {
        std::vector< EdgeRatio > ratios;
        for( const auto& line : output.lines() )
        {
            const auto& mesh = line.mesh();
            double length{ 0 };
            for( index_t e = 0; e < mesh.nb_edges(); e++ )
            {
                length += mesh.edge_length( e );
            }
            const auto short_line = length < metric.metric( mesh.point( 0 ) );
            for( index_t e = 0; e < mesh.nb_edges(); e++ )
            {
                ratios.push_back(
                    { mesh.edge_length( e )
                            / metric.metric( mesh.edge_barycenter( e ) ),
                        mesh.edge_vertex( { e, 1 } ) == 1, short_line } );
            }
        }
        return ratios;
    }

    /// How output edges compare with [1/sqrt(2), sqrt(2)] times the metric
    /// at their midpoint: how many are within, and where the others are.
    struct MetricFit
    {
        std::size_t nb_edges{ 0 };
        std::size_t nb_within{ 0 };
        std::size_t nb_outside_on_short_lines{ 0 };
        std::size_t nb_last_edges_outside{ 0 };
        std::size_t nb_others_outside{ 0 };
        double lowest{ HUGE_VAL };
        double highest{ 0 };

        void add( const std::vector< EdgeRatio >& ratios )
        {
            for( const auto& edge : ratios )
            {
                nb_edges++;
                lowest = std::min( lowest, edge.ratio );
                highest = std::max( highest, edge.ratio );
                if( edge.ratio >= 1 / std::sqrt( 2. )
                    && edge.ratio <= std::sqrt( 2. ) )
                {
                    nb_within++;
                }
                else if( edge.short_line )
                {
                    nb_outside_on_short_lines++;
                }
                else if( edge.last_edge )
                {
                    nb_last_edges_outside++;
                }
                else
                {
                    nb_others_outside++;
                }
            }
        }

        [[nodiscard]] double share_within() const
        {
            return nb_edges == 0 ? 1. : double( nb_within ) / nb_edges;
        }

        [[nodiscard]] std::string string() const
        {
            return absl::StrCat( nb_within, " of ", nb_edges,
                " edges within [1/sqrt2, sqrt2] (", 100 * share_within(),
                "%); outside: ", nb_outside_on_short_lines,
                " on lines shorter than the metric, ", nb_last_edges_outside,
                " last edges of longer lines, ", nb_others_outside,
                " others; ratios from ", lowest, " to ", highest );
        }
    };

    /// The edge lengths the metric walk promises on every output line, read
    /// in walk order: no edge is longer than the metric at its first point,
    /// except the last one, which may also span the stretch (at most 0.4
    /// times the metric there) of the point the walk left out before the
    /// end. Edges shorter than the metric are the deviation check's and the
    /// end's; relaxation evens them afterwards.
    template < index_t dimension >
    std::vector< std::string > walk_length_problems(
        const detail::ModelBase< dimension >& output,
        const Metric< dimension >& metric )
    {
        // Relative rounding, and the gradient between the left out point and
        // the end on the graded test metrics.
        constexpr double slack = 1e-9;
        constexpr double end_stretch = 0.4 * 1.05;
        std::vector< std::string > problems;
        for( const auto& line : output.lines() )
        {
            const auto points = output_walk( line.mesh() );
            for( std::size_t k = 0; k + 1 < points.size(); k++ )
            {
                const auto length =
                    point_point_distance( points[k], points[k + 1] );
                auto bound = metric.metric( points[k] ) * ( 1 + slack );
                if( k + 2 == points.size() )
                {
                    bound += end_stretch * metric.metric( points[k + 1] );
                }
                if( length > bound )
                {
                    problems.push_back(
                        absl::StrCat( "line ", line.id().string(), " edge ", k,
                            " of ", points.size() - 1, ": length ", length,
                            " above ", bound ) );
                }
            }
        }
        return problems;
    }

    /// Corners, then the line stage as its tests run it: its progress counts
    /// every background line, the background stays valid and
    /// remeshed_line_attribute consistent.
    template < typename Data >
    void expect_sound_line_stage( Data& data )
    {
        remesh_corners( data );
        ProgressRecorder progress;
        remesh_lines( data );
        const auto report = progress.report( "Remeshing Lines" );
        EXPECT_EQ( report.nb_steps, data.background().nb_lines() );
        EXPECT_EQ( report.current, data.background().nb_lines() );
        EXPECT_MODEL_VALID( data.background() );
        EXPECT_TRUE( remeshed_lines_consistent( data ) );
    }

    /// A metric of a test table, by name.
    template < index_t dimension >
    struct NamedMetric
    {
        std::string name;
        const Metric< dimension >* metric;
    };

    /// Corners then lines of every model under every metric: every line
    /// keeps 0.9 of its length and the edge lengths the walk promises
    /// (walk_length_problems); the fit of the edges to each metric is
    /// printed for the record, headed by `label`.
    template < typename Data, typename Model >
    void expect_lines_follow_the_walk( std::string_view label,
        const std::vector< NamedMetric< Data::dimension > >& metrics,
        const std::vector< std::function< Model() > >& makes )
    {
        for( const auto& [name, metric] : metrics )
        {
            SCOPED_TRACE( name );
            MetricFit fit;
            std::vector< std::string > problems;
            for( const auto& make : makes )
            {
                auto background = make();
                Model output;
                Data data{ background, output, *metric };
                remesh_corners( data );
                remesh_lines( data );
                fit.add( output_edge_ratios( output, *metric ) );
                EXPECT_TRUE( line_lengths_kept(
                    background, output, line_twins( data ), 0.9 ) );
                for( auto& problem : walk_length_problems( output, *metric ) )
                {
                    problems.push_back( std::move( problem ) );
                }
            }
            std::cout << "[ metric fit ] " << label << ", " << name << ": "
                      << fit.string() << "\n";
            EXPECT_TRUE( problems.empty() )
                << problems.size() << " edges, first: " << problems.front();
        }
    }
} // namespace morvel::test
