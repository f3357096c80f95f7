/*
 * Implements the public edits of the two geometric modifiers on top of ModelOperations. Each edit
 * first checks that the given edge is an active edge of its component, throwing a lumbra_exception
 * that names the modifier and method if it is not. It then builds a split or collapse plan from
 * the model and hands the plan, with the target point, to the inherited executor. A surface
 * collapse also renews the surviving vertex afterwards, while a swap goes straight to the
 * inherited swap. Cleaning removes inactive elements first and isolated vertices after.
 */
#pragma once
// The body of BRepGeometricModifier and SectionGeometricModifier (the Impl
// of their GeometricModifierBase): argument checks, then the plans of
// model_plans.hpp and the edits of model_operations.hpp.

#include <string_view>

#include <calvex/modifier_model/internal/model_operations.hpp>
#include <lumbra/basic/lumbra_exception.hpp>

namespace morvel::detail
{
    template < index_t dimension >
    class ModelModifier : public ModelOperations< dimension >
    {
        using Base = ModelOperations< dimension >;

    public:
        using Base::Base;

        typename Base::SplitInfo split_edge(
            const Surface< dimension >& surface, const PolygonEdge& edge,
            const Point< dimension >& point )
        {
            // The plan reads the edge's vertices from the mesh, so the edge is validated before
            // planning.
            check_polygon_edge( surface, edge, "split_edge" );
            return this->split(
                plan_surface_split< dimension >( this->model(), surface, edge ),
                point );
        }

        typename Base::SplitInfo split_edge( const Line< dimension >& line,
            index_t edge, const Point< dimension >& point )
        {
            check_line_edge( line, edge, "split_edge" );
            return this->split(
                plan_line_split< dimension >( this->model(), line, edge ),
                point );
        }

        ModelCollapseEdgeInfo< dimension > collapse_edge(
            const Line< dimension >& line, index_t edge,
            const Point< dimension >& point )
        {
            check_line_edge( line, edge, "collapse_edge" );
            // The line's own edge index goes into the plan, so the first collapse operation acts
            // on exactly that edge.
            const auto [vertex0, vertex1] = line.mesh().edge_vertices( edge );
            return this->collapse(
                plan_collapse< dimension >( this->model(), line.component_id(),
                    vertex0, vertex1, edge, point ),
                point );
        }

        ModelCollapseEdgeInfo< dimension > collapse_edge(
            const Surface< dimension >& surface, const PolygonEdge& edge,
            const Point< dimension >& point )
        {
            check_polygon_edge( surface, edge, "collapse_edge" );
            const auto& mesh = surface.mesh();
            // NO_ID as line edge: the surface collapse works from the two vertices, not from an
            // edge index.
            auto info = this->collapse(
                plan_collapse< dimension >( this->model(),
                    surface.component_id(), mesh.polygon_edge_vertex( edge, 0 ),
                    mesh.polygon_edge_vertex( edge, 1 ), NO_ID, point ),
                point );
            // Must run after collapse, since it reads and updates the returned info.
            this->renew_surface_survivor( surface, info );
            return info;
        }

        SwapEdgeInfo swap_edge(
            const Surface< dimension >& surface, const PolygonEdge& edge )
        {
            check_polygon_edge( surface, edge, "swap_edge" );
            return this->swap( surface, edge );
        }

        // Unlike the edits, this does no range check; triangle must be below the mesh's polygon
        // count.
        [[nodiscard]] bool is_triangle_active(
            const Surface< dimension >& surface, index_t triangle ) const
        {
            return surface.mesh().is_polygon_active( triangle );
        }

        [[nodiscard]] bool is_edge_active(
            const Line< dimension >& line, index_t edge ) const
        {
            return line.mesh().is_edge_active( edge );
        }

        void clean_elements()
        {
            this->clean_lines();
            this->clean_surfaces();
            this->clean_blocks();
        }

        // Isolated vertices go last, so vertices left without elements by clean_elements are
        // removed as well.
        void clean()
        {
            clean_elements();
            this->clean_isolated_vertices();
        }

    private:
        void check_polygon_edge( const Surface< dimension >& surface,
            const PolygonEdge& edge, std::string_view method ) const
        {
            const auto& mesh = surface.mesh();
            // The polygon index is tested first, and || short-circuits, so the activity and
            // edge-count lookups only see existing polygons.
            if( edge.polygon >= mesh.nb_polygons()
                || !mesh.is_polygon_active( edge.polygon )
                || edge.edge >= mesh.nb_polygon_edges( edge.polygon ) )
            {
                // Example message: "[<name>::split_edge] Edge 2 of polygon 7 is not an active edge
                // of Surface <id>". edge.edge is cast to index_t so it prints as a number.
                throw lumbra_exception( "[", this->name(), "::", method,
                    "] Edge ", static_cast< index_t >( edge.edge ),
                    " of polygon ", edge.polygon,
                    " is not an active edge of Surface ",
                    surface.id().string() );
            }
        }

        void check_line_edge( const Line< dimension >& line, index_t edge,
            std::string_view method ) const
        {
            const auto& mesh = line.mesh();
            // Out-of-range indices are caught before is_edge_active is asked, thanks to
            // short-circuiting.
            if( edge >= mesh.nb_edges() || !mesh.is_edge_active( edge ) )
            {
                throw lumbra_exception( "[", this->name(), "::", method,
                    "] Edge ", edge, " is not an active edge of Line ",
                    line.id().string() );
            }
        }
    };
} // namespace morvel::detail
