/*
 * Builds the plans that ModelOperations later carries out, reading the model only. A split plan
 * gathers, for a line edge or a surface edge, every surface edge and (in 3D) block edge joining
 * mesh vertices tied to the same two unique vertices, so one model split cuts them all at one new
 * point. A collapse plan keeps the end whose unique vertex ranks higher, by corner tie, then line
 * tie, then tie count, then nearness to the target point. It then lists one operation per tie of
 * the removed unique vertex, marked as joined or not, and the kept-side vertices that only need
 * moving. Ends that are untied, or share one unique vertex, give plans confined to the given
 * component.
 */
#include <calvex/modifier_model/internal/model_plans.hpp>

#include <algorithm>
#include <tuple>

#include <calvex/modifier_model/internal/model_queries.hpp>
#include <calvex/modifier_surface/surface_edits.hpp>
#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/geometry/distance.hpp>

namespace
{
    using namespace morvel;
    using namespace morvel::detail;

    /// The surface edges between vertices tied to `from` and to `to`, each
    /// once, seen from the polygon in which it runs from `from` when there
    /// is one.
    template < index_t dimension >
    std::vector< PlannedPolygonEdge > surface_edges_between(
        const ModelOf< dimension >& model, const Surface< dimension >& surface,
        index_t from, index_t to )
    {
        std::vector< PlannedPolygonEdge > result;
        const auto& mesh = triangulated( surface );
        // A surface can tie several mesh vertices to one unique vertex, so every pair is tested.
        // For example, from-ties {3, 8} and to-ties {5} test (3, 5) and (8, 5). to_vertices is
        // fetched once, outside the loop.
        const auto to_vertices =
            model.component_mesh_vertices( to, surface.id() );
        for( const auto vertex0 :
            model.component_mesh_vertices( from, surface.id() ) )
        {
            for( const auto vertex1 : to_vertices )
            {
                // An edge needs two distinct ends.
                if( vertex0 == vertex1 )
                {
                    continue;
                }
                if( const auto edge =
                        polygon_edge_between( mesh, vertex0, vertex1 ) )
                {
                    result.push_back( { *edge, vertex0, vertex1 } );
                }
            }
        }
        return result;
    }

    /// Appends, per block, its edges between the two unique vertices.
    void add_block_edges( const BRep& model,
        const std::vector< const Block3D* >& blocks, index_t from, index_t to,
        std::vector< std::pair< const Block3D*,
            std::vector< std::array< index_t, 2 > > > >& planned )
    {
        for( const auto* block : blocks )
        {
            // Blocks without such an edge are left out of the plan.
            auto edges = block_edges_between( model, *block, from, to );
            if( !edges.empty() )
            {
                planned.emplace_back( block, std::move( edges ) );
            }
        }
    }

    /// Corner, then line, then number of component mesh vertices.
    template < index_t dimension >
    std::tuple< bool, bool, std::size_t > unique_vertex_rank(
        const ModelOf< dimension >& model, index_t unique_vertex )
    {
        // plan_collapse compares these tuples lexicographically, so a corner tie beats any line
        // tie, and a line tie beats any tie count. For example, (false, true, 2) > (false, false,
        // 5).
        return { model.has_component_mesh_vertices(
                     unique_vertex, corner_type() ),
            model.has_component_mesh_vertices( unique_vertex, line_type() ),
            model.component_mesh_vertices( unique_vertex ).size() };
    }

    template < index_t dimension >
    const Point< dimension >& component_point(
        const ModelOf< dimension >& model, const ComponentID& component,
        index_t vertex )
    {
        const auto& id = component.id();
        // The component type picks which mesh the point is read from.
        if( component.type() == line_type() )
        {
            return model.line( id ).mesh().point( vertex );
        }
        if( component.type() == surface_type() )
        {
            return model.surface( id ).mesh().point( vertex );
        }
        if( component.type() == corner_type() )
        {
            return model.corner( id ).mesh().point( vertex );
        }
        if constexpr( dimension == 3 )
        {
            return model.block( id ).mesh().point( vertex );
        }
        // Reached only in 2D, for a type other than line, surface or corner; in 3D every other
        // type is read as a block.
        throw lumbra_exception( "[GeometricModifier] Unknown component type ",
            component.type().get() );
    }

    /// Whether the component mesh joins the two vertices by an edge; for a
    /// line, the first such active edge.
    template < index_t dimension >
    std::pair< bool, index_t > component_edge(
        const ModelOf< dimension >& model, const ComponentID& component,
        index_t vertex0, index_t vertex1 )
    {
        const auto& id = component.id();
        if( component.type() == line_type() )
        {
            const auto& mesh = model.line( id ).mesh();
            // Scans the line edges around vertex0 for one whose opposite end is vertex1, and
            // returns the first such edge index.
            for( const auto& end : mesh.edges_around_vertex( vertex0 ) )
            {
                if( mesh.edge_vertex( end.opposite() ) == vertex1 )
                {
                    return { true, end.edge };
                }
            }
            return { false, NO_ID };
        }
        if( component.type() == surface_type() )
        {
            // Surfaces and blocks report only whether the vertices are joined; their edge index
            // stays NO_ID.
            return { polygon_edge_between(
                         triangulated( model.surface( id ) ), vertex0, vertex1 )
                         .has_value(),
                NO_ID };
        }
        if constexpr( dimension == 3 )
        {
            if( component.type() == block_type() )
            {
                return { tetrahedra_join( tetrahedral( model.block( id ) ),
                             vertex0, vertex1 ),
                    NO_ID };
            }
        }
        // Any other component type, corners included, is never joined.
        return { false, NO_ID };
    }
} // namespace

namespace morvel::detail
{
    template < index_t dimension >
    SplitPlan< dimension > plan_line_split( const ModelOf< dimension >& model,
        const Line< dimension >& line, index_t edge )
    {
        SplitPlan< dimension > plan;
        plan.line = &line;
        plan.line_edge = edge;
        const auto [vertex0, vertex1] = line.mesh().edge_vertices( edge );
        const auto from = unique_vertex_of< dimension >(
            model, line.component_id(), vertex0 );
        const auto to = unique_vertex_of< dimension >(
            model, line.component_id(), vertex1 );
        // An untied end, or both ends tied to one unique vertex, leaves a plan with the line edge
        // alone.
        if( from == NO_ID || to == NO_ID || from == to )
        {
            return plan;
        }
        // Only surfaces around the line are searched for edges between the two unique vertices.
        for( const auto* surface :
            surfaces_around_line< dimension >( model, line ) )
        {
            auto edges =
                surface_edges_between< dimension >( model, *surface, from, to );
            if( !edges.empty() )
            {
                plan.surfaces.emplace_back( surface, std::move( edges ) );
            }
        }
        if constexpr( dimension == 3 )
        {
            add_block_edges( model, blocks_around_line( model, line ), from, to,
                plan.blocks );
        }
        return plan;
    }

    template < index_t dimension >
    SplitPlan< dimension > plan_surface_split(
        const ModelOf< dimension >& model, const Surface< dimension >& surface,
        const PolygonEdge& edge )
    {
        const auto& mesh = surface.mesh();
        const auto vertex0 = mesh.polygon_edge_vertex( edge, 0 );
        const auto vertex1 = mesh.polygon_edge_vertex( edge, 1 );
        // A surface edge lying on a line edge is planned as a split of that line edge, so the line
        // and all its surfaces and blocks share the new vertex.
        const auto on_lines =
            line_edges_on_surface_edge< dimension >( model, surface, edge );
        if( !on_lines.empty() )
        {
            auto plan = plan_line_split< dimension >( model,
                model.line( on_lines.front().line ), on_lines.front().edge );
            // The polygon named by the caller is side 0 of its record.
            for( auto& [planned_surface, edges] : plan.surfaces )
            {
                if( planned_surface != &surface )
                {
                    continue;
                }
                for( auto& planned : edges )
                {
                    // Matched in either vertex order, since surface_edges_between may have found
                    // the edge from the other polygon or the other tie order.
                    if( ( planned.vertex0 == vertex0
                            && planned.vertex1 == vertex1 )
                        || ( planned.vertex0 == vertex1
                             && planned.vertex1 == vertex0 ) )
                    {
                        planned = { edge, vertex0, vertex1 };
                    }
                }
            }
            return plan;
        }
        // An inner surface edge: only this one edge, plus block edges in 3D.
        SplitPlan< dimension > plan;
        plan.surfaces.emplace_back( &surface,
            std::vector< PlannedPolygonEdge >{ { edge, vertex0, vertex1 } } );
        if constexpr( dimension == 3 )
        {
            const auto from = unique_vertex_of< dimension >(
                model, surface.component_id(), vertex0 );
            const auto to = unique_vertex_of< dimension >(
                model, surface.component_id(), vertex1 );
            // Only ends that both lie in some block mesh can make a block
            // edge: one look at their ties spares the search of the blocks
            // around the surface.
            if( from != NO_ID && to != NO_ID && from != to
                && model.has_component_mesh_vertices( from, block_type() )
                && model.has_component_mesh_vertices( to, block_type() ) )
            {
                add_block_edges( model, blocks_around_surface( model, surface ),
                    from, to, plan.blocks );
            }
        }
        return plan;
    }

    template < index_t dimension >
    CollapsePlan plan_collapse( const ModelOf< dimension >& model,
        const ComponentID& component, index_t vertex0, index_t vertex1,
        index_t line_edge, const Point< dimension >& point )
    {
        // ends and unique_vertices are both indexed by the local end, 0 or 1, that kept and
        // removed select.
        const std::array< index_t, 2 > ends{ vertex0, vertex1 };
        const std::array< index_t, 2 > unique_vertices{
            unique_vertex_of< dimension >( model, component, vertex0 ),
            unique_vertex_of< dimension >( model, component, vertex1 )
        };
        // When the ends are not tied, both ranks stay equal default tuples, so the choice rests on
        // distance alone and the plan stops after the first operation.
        const auto tied = unique_vertices[0] != NO_ID
                          && unique_vertices[1] != NO_ID
                          && unique_vertices[0] != unique_vertices[1];
        local_index_t kept = 0;
        const auto rank0 =
            tied ? unique_vertex_rank< dimension >( model, unique_vertices[0] )
                 : std::tuple< bool, bool, std::size_t >{};
        const auto rank1 =
            tied ? unique_vertex_rank< dimension >( model, unique_vertices[1] )
                 : std::tuple< bool, bool, std::size_t >{};
        // The higher rank wins. Equal ranks pick the end nearer to point, and a distance tie keeps
        // vertex0. For example, squared distances 4 for p0 and 1 for p1 give kept = 1.
        if( rank1 > rank0 )
        {
            kept = 1;
        }
        else if( rank1 == rank0 )
        {
            const auto& p0 =
                component_point< dimension >( model, component, vertex0 );
            const auto& p1 =
                component_point< dimension >( model, component, vertex1 );
            if( point_point_distance_squared( p1, point )
                < point_point_distance_squared( p0, point ) )
            {
                kept = 1;
            }
        }
        // The other local end: kept 0 gives removed 1, and kept 1 gives removed 0.
        const auto removed = static_cast< local_index_t >( 1 - kept );
        CollapsePlan plan;
        // The component asked for comes first, on the given edge.
        plan.operations.push_back(
            { component, ends[kept], ends[removed], line_edge, true } );
        if( !tied )
        {
            return plan;
        }
        plan.kept_unique_vertex = unique_vertices[kept];
        plan.removed_unique_vertex = unique_vertices[removed];
        // Every other tie of the removed unique vertex gets an operation; the asked-for end is
        // skipped, as it is already the first operation.
        for( const auto& cmv :
            model.component_mesh_vertices( plan.removed_unique_vertex ) )
        {
            if( cmv.component_id == component && cmv.vertex == ends[removed] )
            {
                continue;
            }
            // Starts unjoined with kept NO_ID. Each kept-side vertex in the same component is
            // tried in turn, and the first joined one stops the search. If none is joined, kept
            // holds the last one tried, or stays NO_ID if there was none.
            CollapseOperation operation{ cmv.component_id, NO_ID, cmv.vertex,
                NO_ID, false };
            for( const auto other : model.component_mesh_vertices(
                     plan.kept_unique_vertex, cmv.component_id.id() ) )
            {
                operation.kept = other;
                const auto [joined, edge] = component_edge< dimension >(
                    model, cmv.component_id, cmv.vertex, other );
                if( joined )
                {
                    operation.joined = true;
                    operation.line_edge = edge;
                    break;
                }
            }
            plan.operations.push_back( operation );
        }
        // Kept-side vertices that are not the kept end of a joined operation would not otherwise
        // reach the point, so they are listed to be moved.
        for( const auto& cmv :
            model.component_mesh_vertices( plan.kept_unique_vertex ) )
        {
            if( std::none_of( plan.operations.begin(), plan.operations.end(),
                    [&cmv]( const CollapseOperation& operation ) {
                        return operation.joined
                               && operation.component == cmv.component_id
                               && operation.kept == cmv.vertex;
                    } ) )
            {
                plan.moved.push_back( cmv );
            }
        }
        return plan;
    }

// Explicit instantiations for dimensions 2 and 3.
#define MORVEL_INSTANTIATE_MODEL_PLANS( d )                                    \
    template SplitPlan< d > plan_line_split< d >(                              \
        const ModelOf< d >&, const Line< d >&, index_t );                      \
    template SplitPlan< d > plan_surface_split< d >(                           \
        const ModelOf< d >&, const Surface< d >&, const PolygonEdge& );        \
    template CollapsePlan plan_collapse< d >( const ModelOf< d >&,             \
        const ComponentID&, index_t, index_t, index_t, const Point< d >& )

    MORVEL_INSTANTIATE_MODEL_PLANS( 2 );
    MORVEL_INSTANTIATE_MODEL_PLANS( 3 );
#undef MORVEL_INSTANTIATE_MODEL_PLANS
} // namespace morvel::detail
