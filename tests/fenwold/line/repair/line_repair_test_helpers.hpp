#pragma once
// Helpers of the line repair and relaxation tests: models made of corners
// and polylines, a remeshing run over them, an output line stage done by
// hand (coarse output lines tied to chosen background vertices), and the
// count of line pairs that the detection still finds.

#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/basic/component_mesh_vertex.hpp>
#include <lumbra/mesh/edged_curve.hpp>
#include <lumbra/model/brep_builder.hpp>
#include <lumbra/model/corner.hpp>
#include <lumbra/model/section_builder.hpp>

#include <fenwold/core/remeshing_data.hpp>
#include <fenwold/corner/remesh.hpp>
#include <fenwold/line/common/remeshed_line_attribute.hpp>
#include <fenwold/line/common/repair_model_lines.hpp>
#include <fenwold/metric/constant_metric.hpp>

#include <support/model_building.hpp>

namespace morvel::test
{
    template < index_t dimension >
    using ModelOf = std::conditional_t< dimension == 2, Section, BRep >;
    template < index_t dimension >
    using BuilderOf =
        std::conditional_t< dimension == 2, SectionBuilder, BRepBuilder >;
    template < index_t dimension >
    using ModifierOf = std::conditional_t< dimension == 2,
        SectionGeometricModifier, BRepGeometricModifier >;
    template < index_t dimension >
    using DataOf =
        RemeshingData< ModelOf< dimension >, ModifierOf< dimension > >;
    template < index_t dimension >
    using RepairOf = detail::RepairModelLines< ModelOf< dimension >,
        ModifierOf< dimension > >;

    template < index_t dimension >
    struct Polyline
    {
        std::vector< Point< dimension > > points;
        bool closed{ false };
    };

    /// A 2D point, or its 3D lift at height z.
    template < index_t dimension >
    Point< dimension > point_at( double x, double y, double z = 0 )
    {
        if constexpr( dimension == 2 )
        {
            return Point2D{ { x, y } };
        }
        else
        {
            return Point3D{ { x, y, z } };
        }
    }

    /// Corners and lines only: one line per polyline, a corner at each end
    /// (one for a closed line, at its first point; lines ending at the same
    /// point share the corner), every vertex tied by position.
    template < index_t dimension >
    ModelOf< dimension > lines_model(
        const std::vector< Polyline< dimension > >& polylines )
    {
        ModelOf< dimension > model;
        BuilderOf< dimension > builder{ model };
        std::vector< std::pair< Point< dimension >, uuid > > corners;
        const auto corner_at = [&]( const Point< dimension >& point ) {
            for( const auto& [where, id] : corners )
            {
                if( where == point )
                {
                    return id;
                }
            }
            corners.emplace_back( point, add_corner( builder, point ) );
            return corners.back().second;
        };
        for( const auto& polyline : polylines )
        {
            const auto line = add_polyline< dimension >(
                builder, polyline.points, polyline.closed );
            builder.add_corner_line_boundary_relationship(
                corner_at( polyline.points.front() ), line );
            if( !polyline.closed )
            {
                builder.add_corner_line_boundary_relationship(
                    corner_at( polyline.points.back() ), line );
            }
        }
        tie_vertices_by_position( model );
        return model;
    }

    /// A remeshing run over a background model; the models and the metric
    /// stay in place for the run's life.
    template < index_t dimension >
    class Run
    {
    public:
        Run( ModelOf< dimension > background_model,
            std::unique_ptr< Metric< dimension > > size_field )
            : background( std::move( background_model ) ),
              metric( std::move( size_field ) ),
              data( background, output, *metric )
        {
        }

        Run( ModelOf< dimension > background_model, double constant_metric )
            : Run( std::move( background_model ),
                std::make_unique< ConstantMetric< dimension > >(
                    constant_metric ) )
        {
        }

        /// The output twin of background line `index` (model order).
        [[nodiscard]] const Line< dimension >& output_line(
            index_t index ) const
        {
            return output_of( background_line( index ) );
        }

        [[nodiscard]] const Line< dimension >& background_line(
            index_t index ) const
        {
            auto line = background.lines().begin();
            std::advance( line, index );
            return *line;
        }

        [[nodiscard]] const Line< dimension >& output_of(
            const Line< dimension >& background_line ) const
        {
            return output.line(
                data.output_id( background_line.component_id() ) );
        }

        ModelOf< dimension > background;
        ModelOf< dimension > output;
        std::unique_ptr< Metric< dimension > > metric;
        DataOf< dimension > data;
    };

    /// What the line stage would leave for one line whose output keeps the
    /// listed background vertices, in order: output vertices at their
    /// points joined in a chain, tied to the output corner's unique vertex
    /// at a corner, to the unique vertex already recorded for a background
    /// vertex met before (the closing vertex of a loop), else to a new one;
    /// remeshed_line_attribute records it. The corners must be remeshed.
    template < index_t dimension >
    void remesh_line_by_hand( DataOf< dimension >& data,
        const Line< dimension >& line, std::span< const index_t > kept )
    {
        const auto& background = data.background();
        const auto& mesh = line.mesh();
        const ComponentID output_line{ line.component_type(),
            data.output_id( line.component_id() ) };
        auto builder =
            data.output_builder().line_mesh_builder( output_line.id() );
        auto attribute = detail::find_or_create_remeshed_line_attribute( mesh );
        const auto corner_type = Corner< dimension >::component_type_static();
        index_t previous{ NO_ID };
        for( const auto b : kept )
        {
            const auto vertex = builder->create_point( mesh.point( b ) );
            if( previous != NO_ID )
            {
                builder->create_edge( previous, vertex );
            }
            previous = vertex;
            auto unique = attribute->value( b );
            if( unique == NO_ID )
            {
                const auto corners = background.component_mesh_vertices(
                    background.unique_vertex( { line.component_id(), b } ),
                    corner_type );
                unique = corners.empty()
                             ? data.output_builder().create_unique_vertex()
                             : data.output().unique_vertex(
                                 { ComponentID{ corner_type,
                                       data.output_id(
                                           corners.front().component_id ) },
                                     0 } );
            }
            data.output_builder().set_unique_vertex(
                { output_line, vertex }, unique );
            attribute->set_value( b, unique );
        }
    }

    /// remesh_corners, then remesh_line_by_hand for each background line
    /// with its list (model order).
    template < index_t dimension >
    void remesh_by_hand( DataOf< dimension >& data,
        const std::vector< std::vector< index_t > >& kept )
    {
        remesh_corners( data );
        index_t index{ 0 };
        for( const auto& line : data.background().lines() )
        {
            remesh_line_by_hand< dimension >( data, line, kept.at( index++ ) );
        }
    }

    /// Every vertex, in order (for a closed line, vertex 0 again at the
    /// end).
    template < index_t dimension >
    std::vector< index_t > all_vertices( const Polyline< dimension >& line )
    {
        std::vector< index_t > kept;
        for( index_t v = 0; v < line.points.size(); v++ )
        {
            kept.push_back( v );
        }
        if( line.closed )
        {
            kept.push_back( 0 );
        }
        return kept;
    }

    template < index_t dimension >
    index_t nb_active_edges( const EdgedCurve< dimension >& mesh )
    {
        index_t count{ 0 };
        for( index_t e = 0; e < mesh.nb_edges(); e++ )
        {
            count += mesh.is_edge_active( e ) ? 1 : 0;
        }
        return count;
    }

    /// The number of ordered pairs of output lines for which a fresh
    /// detection finds something.
    template < index_t dimension >
    index_t nb_detected_pairs( DataOf< dimension >& data )
    {
        RepairOf< dimension > repair{ data };
        index_t count{ 0 };
        for( const auto& line : data.output().lines() )
        {
            for( const auto& other : data.output().lines() )
            {
                if( line.id() == other.id() )
                {
                    continue;
                }
                const auto detected = repair.detect_edges( line, other );
                if( !detected.line_edges.empty()
                    || !detected.other_edges.empty() )
                {
                    count++;
                }
            }
        }
        return count;
    }
} // namespace morvel::test
