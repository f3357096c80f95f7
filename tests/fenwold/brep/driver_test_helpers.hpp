#pragma once
// Helpers of the driver tests: a surface stage that copies the background
// surfaces into the output (so the other stages can be driven on known
// meshes), the stage titles a progress recorder saw, a metric
// that fails after a number of answers, measures of surface meshes, and
// the sizes a driver refuses.

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <gtest/gtest.h>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/basic/progress_logger.hpp>
#include <lumbra/geometry/vector.hpp>
#include <lumbra/mesh/edged_curve.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <lumbra/mesh/variable_attribute.hpp>
#include <lumbra/model/brep.hpp>
#include <lumbra/model/brep_builder.hpp>

#include <fenwold/brep/internal/pipeline.hpp>
#include <fenwold/line/common/remeshed_line_attribute.hpp>
#include <fenwold/metric/metric.hpp>

#include "../core/core_test_helpers.hpp"

namespace morvel::test
{
    /// Copies the background surface, as the line stage left it, into its
    /// output twin. A vertex that stands for a remeshed line point is tied
    /// to that point's unique vertex, any other vertex to a new one. Only
    /// sound when the line stage kept every background line vertex (a
    /// constant metric equal to the fixture's edge length): a line vertex
    /// that is not an output point fails with LumbraException.
    inline void copy_background_surface(
        detail::BRepRemeshingData& data, const uuid& id )
    {
        const auto& background = data.background();
        const auto& surface = background.surface( id );
        const auto& output_id = data.output_id( surface.component_id() );
        auto& builder = data.output_builder();
        const auto& mesh =
            dynamic_cast< const TriangulatedSurface3D& >( surface.mesh() );
        builder.update_surface_mesh( output_id, mesh.clone() );
        const ComponentID output_component{ Surface3D::component_type_static(),
            output_id };
        for( index_t v = 0; v < mesh.nb_vertices(); v++ )
        {
            const auto unique =
                background.unique_vertex( { surface.component_id(), v } );
            auto target = NO_ID;
            bool on_line = false;
            if( unique != NO_ID )
            {
                for( const auto& line_vertex :
                    background.component_mesh_vertices(
                        unique, Line3D::component_type_static() ) )
                {
                    on_line = true;
                    const auto& line_mesh =
                        background.line( line_vertex.component_id.id() ).mesh();
                    const auto value = line_mesh.vertex_attribute_manager()
                                           .find_attribute< index_t >(
                                               remeshed_line_attribute )
                                           ->value( line_vertex.vertex );
                    if( value != NO_ID )
                    {
                        target = value;
                        break;
                    }
                }
            }
            if( on_line && target == NO_ID )
            {
                throw lumbra_exception(
                    "[copy_background_surface] Line vertex ", v,
                    " of a surface was not kept by the line stage" );
            }
            if( target == NO_ID )
            {
                target = builder.create_unique_vertex();
            }
            builder.set_unique_vertex( { output_component, v }, target );
        }
    }

    /// The stage of copy_background_surface, under the surface stage's
    /// progress title; when given, `given` receives every uuid the stage is
    /// asked for.
    inline detail::SurfaceStage copy_surface_stage(
        std::vector< uuid >* given = nullptr )
    {
        const auto copy_list = [given]( detail::BRepRemeshingData& data,
                                   std::span< const uuid > ids ) {
            if( given != nullptr )
            {
                given->insert( given->end(), ids.begin(), ids.end() );
            }
            ProgressLogger progress{ "Remeshing Surfaces",
                static_cast< index_t >( ids.size() ) };
            for( const auto& id : ids )
            {
                copy_background_surface( data, id );
                progress.increment();
            }
        };
        return { [copy_list]( detail::BRepRemeshingData& data ) {
                    std::vector< uuid > ids;
                    for( const auto& surface : data.background().surfaces() )
                    {
                        ids.push_back( surface.id() );
                    }
                    copy_list( data, ids );
                },
            copy_list };
    }

    /// `stage`, appending to `given` every uuid it is asked for.
    inline detail::SurfaceStage recording_stage(
        detail::SurfaceStage stage, std::vector< uuid >& given )
    {
        auto listed = stage.listed_surfaces;
        return { [stage, &given]( detail::BRepRemeshingData& data ) {
                    for( const auto& surface : data.background().surfaces() )
                    {
                        given.push_back( surface.id() );
                    }
                    stage.every_surface( data );
                },
            [listed, &given](
                detail::BRepRemeshingData& data, std::span< const uuid > ids ) {
                given.insert( given.end(), ids.begin(), ids.end() );
                listed( data, ids );
            } };
    }

    /// The titles of the driver's stages (and of the run context's "Model
    /// split") among those the recorder saw, in start order; progress that a
    /// stage reports inside itself is left out.
    inline std::vector< std::string > stage_titles(
        const ProgressRecorder& recorder )
    {
        static const std::vector< std::string_view > stages{ "Model split",
            "Remeshing Corners", "Remeshing Lines",
            "Repairing line intersections", "Remeshing Surfaces",
            "Post-process Surfaces", "Repairing surface intersections",
            "Relaxing Lines", "Relaxing Surfaces" };
        std::vector< std::string > result;
        for( const auto& title : recorder.titles() )
        {
            if( std::find( stages.begin(), stages.end(), title )
                != stages.end() )
            {
                result.push_back( title );
            }
        }
        return result;
    }

    /// A constant metric that counts its answers and, past `limit` of them,
    /// throws LumbraException "[CountingMetric] No more answers".
    class CountingMetric final : public Metric< 3 >
    {
    public:
        CountingMetric( double value, std::size_t limit )
            : value_( value ), limit_( limit )
        {
        }

        [[nodiscard]] double metric( const Point3D& ) const override
        {
            if( calls_.fetch_add( 1 ) >= limit_ )
            {
                throw lumbra_exception( "[CountingMetric] No more answers" );
            }
            return value_;
        }
        [[nodiscard]] double average_metric() const override
        {
            return value_;
        }
        [[nodiscard]] std::size_t calls() const
        {
            return calls_.load();
        }

    private:
        double value_;
        std::size_t limit_;
        mutable std::atomic< std::size_t > calls_{ 0 };
    };

    /// 4 s0 s1 s2 / (s0 + s1 + s2) with s_k the sines of the angles: 1 for
    /// an equilateral triangle, 0 for a flat one.
    inline double triangle_quality( const std::array< Point3D, 3 >& p )
    {
        std::array< double, 3 > sines{};
        for( index_t k = 0; k < 3; k++ )
        {
            const Vector3D a{ p[k], p[( k + 1 ) % 3] };
            const Vector3D b{ p[k], p[( k + 2 ) % 3] };
            sines[k] = a.cross( b ).length() / ( a.length() * b.length() );
        }
        return 4 * sines[0] * sines[1] * sines[2]
               / ( sines[0] + sines[1] + sines[2] );
    }

    /// What a surface mesh is made of, independent of its numbering: the
    /// positions of its vertices used by active triangles, its active
    /// triangles and its border edges as position triples and pairs
    /// (sorted), and the qualities of its active triangles (ascending).
    struct SurfaceShape
    {
        using Key = std::array< double, 3 >;
        std::vector< Key > points;
        std::vector< std::array< Key, 3 > > triangles;
        std::vector< std::array< Key, 2 > > border_edges;
        std::vector< double > qualities;
    };

    inline SurfaceShape surface_shape( const TriangulatedSurface3D& mesh )
    {
        const auto key = [&]( index_t v ) {
            const auto& p = mesh.point( v );
            return SurfaceShape::Key{ p.value( 0 ), p.value( 1 ),
                p.value( 2 ) };
        };
        SurfaceShape shape;
        for( index_t t = 0; t < mesh.nb_polygons(); t++ )
        {
            if( !mesh.is_polygon_active( t ) )
            {
                continue;
            }
            const auto vertices = mesh.triangle_vertices( t );
            std::array< SurfaceShape::Key, 3 > triangle{ key( vertices[0] ),
                key( vertices[1] ), key( vertices[2] ) };
            shape.qualities.push_back(
                triangle_quality( { mesh.point( vertices[0] ),
                    mesh.point( vertices[1] ), mesh.point( vertices[2] ) } ) );
            for( index_t e = 0; e < 3; e++ )
            {
                shape.points.push_back( triangle[e] );
                if( !mesh.polygon_adjacent( PolygonEdge{ t, e } ) )
                {
                    std::array< SurfaceShape::Key, 2 > edge{ triangle[e],
                        triangle[( e + 1 ) % 3] };
                    std::sort( edge.begin(), edge.end() );
                    shape.border_edges.push_back( edge );
                }
            }
            std::sort( triangle.begin(), triangle.end() );
            shape.triangles.push_back( triangle );
        }
        const auto sort_unique = []( auto& values ) {
            std::sort( values.begin(), values.end() );
            values.erase(
                std::unique( values.begin(), values.end() ), values.end() );
        };
        sort_unique( shape.points );
        std::sort( shape.triangles.begin(), shape.triangles.end() );
        std::sort( shape.border_edges.begin(), shape.border_edges.end() );
        std::sort( shape.qualities.begin(), shape.qualities.end() );
        return shape;
    }

    inline const TriangulatedSurface3D& triangulated_mesh(
        const Surface3D& surface )
    {
        return dynamic_cast< const TriangulatedSurface3D& >( surface.mesh() );
    }
    /// A size under the metric floor and one that asks a unit face for more
    /// elements than 32-bit indices hold (1 / size^2), with the start of the
    /// failure (test::failure_of) the driver named by `caller` gives and its
    /// end after the uuid of the surface refused.
    struct SizeRefusal
    {
        double size;
        std::string start;
        std::string end;
    };

    inline std::vector< SizeRefusal > size_refusals( const std::string& caller )
    {
        return {
            { 1e-9, "lumbra: [Splitter] Metric value 1e-09 at point (",
                " is not a finite number larger than 1e-06" },
            { 1.5e-5, "lumbra: " + caller + " Surface ",
                ": about 4.44444e+09 elements at metric values down to "
                "1.5e-05, more than 32-bit indices hold" },
        };
    }
} // namespace morvel::test
