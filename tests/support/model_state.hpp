#pragma once
// A text of everything an edit of a model could change: per component, in
// model order, its mesh points (exactly, NaN included), its elements with
// their activity, and the unique vertex of each mesh vertex. Two texts are
// equal exactly when no such thing differs; meant for asserting that a
// refused call left a model alone.

#include <bit>
#include <cstdint>
#include <string>
#include <type_traits>

#include <absl/strings/str_cat.h>

#include <lumbra/mesh/edged_curve.hpp>
#include <lumbra/mesh/point_set.hpp>
#include <lumbra/mesh/solid_mesh.hpp>
#include <lumbra/mesh/surface_mesh.hpp>
#include <lumbra/model/brep.hpp>
#include <lumbra/model/section.hpp>

#include <support/internal/component_meshes.hpp>

namespace morvel::test
{
    namespace model_state_parts
    {
        template < index_t dimension >
        void append_elements( std::string&, const PointSet< dimension >& )
        {
        }

        template < index_t dimension >
        void append_elements(
            std::string& text, const EdgedCurve< dimension >& mesh )
        {
            for( index_t e = 0; e < mesh.nb_edges(); e++ )
            {
                const auto ends = mesh.edge_vertices( e );
                absl::StrAppend( &text, " e",
                    mesh.is_edge_active( e ) ? "" : "-", ends[0], ",",
                    ends[1] );
            }
        }

        template < index_t dimension >
        void append_elements(
            std::string& text, const SurfaceMesh< dimension >& mesh )
        {
            for( index_t p = 0; p < mesh.nb_polygons(); p++ )
            {
                absl::StrAppend(
                    &text, " p", mesh.is_polygon_active( p ) ? "" : "-" );
                for( const auto v : mesh.polygon_vertices( p ) )
                {
                    absl::StrAppend( &text, v, "," );
                }
            }
        }

        inline void append_elements(
            std::string& text, const SolidMesh< 3 >& mesh )
        {
            for( index_t t = 0; t < mesh.nb_polyhedra(); t++ )
            {
                absl::StrAppend(
                    &text, " t", mesh.is_polyhedron_active( t ) ? "" : "-" );
                for( local_index_t v = 0; v < mesh.nb_polyhedron_vertices( t );
                     v++ )
                {
                    absl::StrAppend(
                        &text, mesh.polyhedron_vertex( { t, v } ), "," );
                }
            }
        }
    } // namespace model_state_parts

    template < typename Model >
    [[nodiscard]] std::string model_state( const Model& model )
    {
        std::string text;
        morvel::detail::visit_component_meshes(
            model, [&]( const auto& component, const auto& mesh ) {
                constexpr auto dimension =
                    std::remove_cvref_t< decltype( component ) >::dim;
                absl::StrAppend(
                    &text, component.component_id().string(), ":" );
                for( index_t v = 0; v < mesh.nb_vertices(); v++ )
                {
                    absl::StrAppend( &text, " v", v, "(" );
                    const auto& point = mesh.point( v );
                    for( local_index_t c = 0; c < dimension; c++ )
                    {
                        // The bits, so that no move goes unnoticed.
                        absl::StrAppend( &text,
                            std::bit_cast< std::uint64_t >( point.value( c ) ),
                            " " );
                    }
                    absl::StrAppend( &text, ")u",
                        model.unique_vertex(
                            { component.component_id(), v } ) );
                }
                model_state_parts::append_elements( text, mesh );
                text += "\n";
            } );
        return text;
    }
} // namespace morvel::test
