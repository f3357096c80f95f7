#pragma once
// Small models for the surface repair tests: surfaces given as point and
// triangle lists, and a run context whose output model starts as a full
// copy of the background (so that a test edits the output into the state
// it wants to see repaired).

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/edged_curve.hpp>
#include <lumbra/mesh/edged_curve_builder.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <lumbra/mesh/triangulated_surface_builder.hpp>
#include <lumbra/model/brep.hpp>
#include <lumbra/model/brep_builder.hpp>

#include <fenwold/core/remeshing_data.hpp>
#include <fenwold/metric/constant_metric.hpp>

#include "../../../support/model_building.hpp"

namespace morvel::test
{
    struct TriangleList
    {
        std::vector< Point3D > points;
        std::vector< std::array< index_t, 3 > > triangles;
    };

    inline Point3D point3( double x, double y, double z )
    {
        return Point3D{ { x, y, z } };
    }

    inline std::unique_ptr< TriangulatedSurface3D > triangle_mesh(
        const TriangleList& list )
    {
        auto mesh = TriangulatedSurface3D::create();
        TriangulatedSurfaceBuilder< 3 > builder{ *mesh };
        for( const auto& point : list.points )
        {
            builder.create_point( point );
        }
        for( const auto& triangle : list.triangles )
        {
            builder.create_triangle( triangle );
        }
        builder.compute_polygon_adjacencies();
        return mesh;
    }

    inline uuid add_triangle_surface(
        BRepBuilder& builder, const TriangleList& list )
    {
        const auto surface = builder.add_surface();
        builder.update_surface_mesh( surface, triangle_mesh( list ) );
        return surface;
    }

    /// The grid of nb_u x nb_v cells over the parameter square [0, 1]^2,
    /// mapped through `map`, two triangles per cell, turning from u to v.
    template < typename Map >
    TriangleList grid_list( index_t nb_u, index_t nb_v, const Map& map )
    {
        TriangleList list;
        for( index_t j = 0; j <= nb_v; j++ )
        {
            for( index_t i = 0; i <= nb_u; i++ )
            {
                list.points.push_back( map( static_cast< double >( i ) / nb_u,
                    static_cast< double >( j ) / nb_v ) );
            }
        }
        const auto vertex = [nb_u]( index_t i, index_t j ) {
            return i + ( nb_u + 1 ) * j;
        };
        for( index_t j = 0; j < nb_v; j++ )
        {
            for( index_t i = 0; i < nb_u; i++ )
            {
                list.triangles.push_back( { vertex( i, j ), vertex( i + 1, j ),
                    vertex( i + 1, j + 1 ) } );
                list.triangles.push_back( { vertex( i, j ),
                    vertex( i + 1, j + 1 ), vertex( i, j + 1 ) } );
            }
        }
        return list;
    }

    /// A run over `model` whose output is a copy of it, meshes and unique
    /// vertices included, with a constant metric. The metric should be
    /// larger than half the longest background edge, or the context splits
    /// background triangles.
    class RepairRun
    {
    public:
        RepairRun( BRep& model, double size )
            : metric_( size ),
              data_( model, output_, metric_,
                  ComponentsToRemesh{ { ComponentType{ "Surface" }, {} },
                      { ComponentType{ "Line" }, {} },
                      { ComponentType{ "Block" }, {} } } )
        {
        }

        [[nodiscard]] RemeshingData< BRep, BRepGeometricModifier >& data()
        {
            return data_;
        }

        [[nodiscard]] BRep& output()
        {
            return output_;
        }

        [[nodiscard]] const Surface3D& output_twin( const uuid& input_surface )
        {
            return output_.surface( data_.output_id(
                ComponentID{ ComponentType{ "Surface" }, input_surface } ) );
        }

        [[nodiscard]] const TriangulatedSurface3D& output_mesh(
            const uuid& input_surface )
        {
            return dynamic_cast< const TriangulatedSurface3D& >(
                output_twin( input_surface ).mesh() );
        }

        /// Gives the output twin of the input surface this mesh, then ties
        /// every output vertex again by position.
        void replace_output_mesh(
            const uuid& input_surface, const TriangleList& list )
        {
            data_.output_builder().update_surface_mesh(
                output_twin( input_surface ).id(), triangle_mesh( list ) );
            tie_vertices_by_position( output_ );
        }

        /// Gives the output twin of the input line the polyline through the
        /// points, then ties every output vertex again by position.
        void replace_output_line(
            const uuid& input_line, const std::vector< Point3D >& points )
        {
            auto mesh = EdgedCurve3D::create();
            EdgedCurveBuilder< 3 > builder{ *mesh };
            for( const auto& point : points )
            {
                builder.create_point( point );
            }
            for( index_t v = 0; v + 1 < points.size(); v++ )
            {
                builder.create_edge( v, v + 1 );
            }
            data_.output_builder().update_line_mesh(
                data_.output_id(
                    ComponentID{ ComponentType{ "Line" }, input_line } ),
                std::move( mesh ) );
            tie_vertices_by_position( output_ );
        }

    private:
        BRep output_;
        ConstantMetric< 3 > metric_;
        RemeshingData< BRep, BRepGeometricModifier > data_;
    };
} // namespace morvel::test
