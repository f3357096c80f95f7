#include <calvex/modifier_model/internal/model_operations.hpp>

#include <algorithm>
#include <tuple>

#include <absl/container/flat_hash_set.h>

#include <task/async/parallel.hpp>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/geometry/distance.hpp>
#include <lumbra/mesh/tetrahedral_solid.hpp>
#include <lumbra/mesh/tetrahedral_solid_builder.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <calvex/modifier_common/collapse_validity.hpp>
#include <calvex/modifier_common/geometric_validity.hpp>
#include <calvex/modifier_edged_curve/edged_curve_modifier.hpp>
#include <calvex/modifier_model/internal/solid_edits.hpp>

namespace
{
    using namespace morvel;
    using namespace morvel::detail;

    const ComponentType& corner_type()
    {
        static const ComponentType type{ "Corner" };
        return type;
    }
    const ComponentType& line_type()
    {
        static const ComponentType type{ "Line" };
        return type;
    }
    const ComponentType& surface_type()
    {
        static const ComponentType type{ "Surface" };
        return type;
    }
    const ComponentType& block_type()
    {
        static const ComponentType type{ "Block" };
        return type;
    }

    template < index_t dimension >
    const TriangulatedSurface< dimension >& triangulated(
        const Surface< dimension >& surface )
    {
        return dynamic_cast< const TriangulatedSurface< dimension >& >(
            surface.mesh() );
    }

    const TetrahedralSolid< 3 >& tetrahedral( const Block3D& block )
    {
        return dynamic_cast< const TetrahedralSolid< 3 >& >( block.mesh() );
    }

    template < index_t dimension >
    index_t unique_vertex_of( const ModelOf< dimension >& model,
        const ComponentID& component,
        index_t vertex )
    {
        return model.unique_vertex( ComponentMeshVertex{ component, vertex } );
    }

    template < typename T >
    void push_unique( std::vector< const T* >& list, const T& item )
    {
        if( std::find( list.begin(), list.end(), &item ) == list.end() )
        {
            list.push_back( &item );
        }
    }

    /// The components of the ranges, each once, in range order.
    template < typename T, typename... Ranges >
    std::vector< const T* > distinct( const Ranges&... ranges )
    {
        std::vector< const T* > result;
        const auto add = [&result]( const auto& range ) {
            for( const auto& item : range )
            {
                push_unique( result, item );
            }
        };
        ( add( ranges ), ... );
        return result;
    }

    template < index_t dimension >
    std::vector< const Surface< dimension >* > surfaces_around_line(
        const ModelOf< dimension >& model, const Line< dimension >& line )
    {
        return distinct< Surface< dimension > >(
            model.incidences( line ), model.embedding_surfaces( line ) );
    }

    std::vector< const Block3D* > blocks_around_surface(
        const BRep& model, const Surface3D& surface )
    {
        return distinct< Block3D >(
            model.incidences( surface ), model.embedding_blocks( surface ) );
    }

    std::vector< const Block3D* > blocks_around_line(
        const BRep& model, const Line3D& line )
    {
        std::vector< const Block3D* > result;
        for( const auto& block : model.embedding_blocks( line ) )
        {
            push_unique( result, block );
        }
        for( const auto* surface : surfaces_around_line< 3 >( model, line ) )
        {
            for( const auto* block : blocks_around_surface( model, *surface ) )
            {
                push_unique( result, *block );
            }
        }
        return result;
    }

    /// Active line edges from a vertex tied to `from` to one tied to `to`.
    template < index_t dimension >
    std::vector< index_t > line_edges_between( const ModelOf< dimension >& model,
        const Line< dimension >& line,
        index_t from,
        index_t to )
    {
        std::vector< index_t > result;
        const auto& mesh = line.mesh();
        for( const auto vertex :
            model.component_mesh_vertices( from, line.id() ) )
        {
            for( const auto& end : mesh.edges_around_vertex( vertex ) )
            {
                const auto other = mesh.edge_vertex( end.opposite() );
                if( unique_vertex_of< dimension >(
                        model, line.component_id(), other )
                        == to
                    && std::find( result.begin(), result.end(), end.edge )
                           == result.end() )
                {
                    result.push_back( end.edge );
                }
            }
        }
        return result;
    }

    /// The surface edges between vertices tied to `from` and to `to`, each
    /// once, seen from the polygon in which it runs from `from` when there
    /// is one.
    template < index_t dimension >
    std::vector< PlannedPolygonEdge > surface_edges_between(
        const ModelOf< dimension >& model,
        const Surface< dimension >& surface,
        index_t from,
        index_t to )
    {
        std::vector< PlannedPolygonEdge > result;
        const auto& mesh = triangulated( surface );
        const auto to_vertices =
            model.component_mesh_vertices( to, surface.id() );
        for( const auto vertex0 :
            model.component_mesh_vertices( from, surface.id() ) )
        {
            for( const auto vertex1 : to_vertices )
            {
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

    bool tetrahedra_join( const TetrahedralSolid< 3 >& mesh,
        index_t vertex0,
        index_t vertex1 )
    {
        for( const auto& corner : mesh.polyhedra_around_vertex( vertex0 ) )
        {
            const auto vertices =
                mesh.tetrahedron_vertices( corner.polyhedron );
            if( std::find( vertices.begin(), vertices.end(), vertex1 )
                != vertices.end() )
            {
                return true;
            }
        }
        return false;
    }

    std::vector< std::array< index_t, 2 > > block_edges_between(
        const BRep& model, const Block3D& block, index_t from, index_t to )
    {
        std::vector< std::array< index_t, 2 > > result;
        const auto& mesh = tetrahedral( block );
        const auto to_vertices = model.component_mesh_vertices( to, block.id() );
        for( const auto vertex0 :
            model.component_mesh_vertices( from, block.id() ) )
        {
            for( const auto vertex1 : to_vertices )
            {
                if( vertex0 != vertex1
                    && tetrahedra_join( mesh, vertex0, vertex1 ) )
                {
                    result.push_back( { vertex0, vertex1 } );
                }
            }
        }
        return result;
    }

    /// Appends, per block, its edges between the two unique vertices.
    void add_block_edges( const BRep& model,
        const std::vector< const Block3D* >& blocks,
        index_t from,
        index_t to,
        std::vector< std::pair< const Block3D*,
            std::vector< std::array< index_t, 2 > > > >& planned )
    {
        for( const auto* block : blocks )
        {
            auto edges = block_edges_between( model, *block, from, to );
            if( !edges.empty() )
            {
                planned.emplace_back( block, std::move( edges ) );
            }
        }
    }

    /// Whether one of the nb elements is inactive.
    template < typename IsActive >
    bool has_inactive( index_t nb, const IsActive& is_active )
    {
        for( index_t e = 0; e < nb; e++ )
        {
            if( !is_active( e ) )
            {
                return true;
            }
        }
        return false;
    }

    /// Cleans, through `clean`, every component of the range for which
    /// `needs_cleaning` holds. Each cleaning edits its own mesh only (never
    /// the unique vertices), so they run in parallel; the result does not
    /// depend on their order.
    template < typename Range, typename NeedsCleaning, typename Clean >
    void clean_components( const Range& components,
        const NeedsCleaning& needs_cleaning,
        const Clean& clean )
    {
        async::parallel_for< index_t >( 0, components.size(),
            [&components, &needs_cleaning, &clean]( index_t i ) {
                if( needs_cleaning( components[i] ) )
                {
                    clean( components[i] );
                }
            } );
    }

    /// The edge of a facet of the tetrahedron that runs between the two
    /// vertices (any facet holding both).
    PolyhedronFacetEdge tetrahedron_facet_edge( const TetrahedralSolid< 3 >& mesh,
        index_t tetrahedron,
        index_t vertex0,
        index_t vertex1 )
    {
        for( local_index_t f = 0; f < 4; f++ )
        {
            const auto vertices =
                mesh.polyhedron_facet_vertices( { tetrahedron, f } );
            for( local_index_t e = 0; e < 3; e++ )
            {
                const auto start = vertices[e];
                const auto end = vertices[( e + 1 ) % 3];
                if( ( start == vertex0 && ( end == vertex1 || vertex1 == NO_ID ) )
                    || ( start == vertex1 && end == vertex0 ) )
                {
                    return { PolyhedronFacet{ tetrahedron, f }, e };
                }
            }
        }
        return {};
    }

    std::array< Point3D, 4 > tetrahedron_points(
        const TetrahedralSolid< 3 >& mesh,
        const std::array< index_t, 4 >& vertices )
    {
        return { mesh.point( vertices[0] ), mesh.point( vertices[1] ),
            mesh.point( vertices[2] ), mesh.point( vertices[3] ) };
    }

    /// Unique vertices concerned by a collapse or a move: their vertices go
    /// to the point; elements holding both (the collapsed ones) vanish.
    struct MovedUniqueVertices
    {
        [[nodiscard]] bool moves( index_t unique_vertex ) const
        {
            return unique_vertex != NO_ID
                   && ( unique_vertex == first || unique_vertex == second );
        }

        index_t first{ NO_ID };
        index_t second{ NO_ID };
    };

    /// Checks every triangle and tetrahedron around the vertices of the
    /// moved unique vertices. With `stop_early`, returns at the first
    /// conflict.
    template < index_t dimension, typename Conflicts >
    void check_moved_elements( const ModelOf< dimension >& model,
        const MovedUniqueVertices& moved,
        const Point< dimension >& point,
        Conflicts& conflicts,
        bool stop_early )
    {
        absl::flat_hash_set< std::pair< uuid, index_t > > visited;
        const auto has_conflict = [&conflicts] { return !conflicts.empty(); };
        absl::InlinedVector< index_t, 2 > unique_vertices{ moved.first };
        if( moved.second != moved.first )
        {
            unique_vertices.push_back( moved.second );
        }
        for( const auto unique_vertex : unique_vertices )
        {
            if( unique_vertex == NO_ID )
            {
                continue;
            }
            for( const auto& cmv :
                model.component_mesh_vertices( unique_vertex ) )
            {
                const auto& id = cmv.component_id.id();
                if( cmv.component_id.type() == surface_type() )
                {
                    const auto& mesh =
                        triangulated( model.surface( cmv.component_id.id() ) );
                    for( const auto& corner :
                        mesh.polygons_around_vertex( cmv.vertex ) )
                    {
                        if( !visited.emplace( id, corner.polygon ).second )
                        {
                            continue;
                        }
                        const auto vertices =
                            mesh.triangle_vertices( corner.polygon );
                        const auto before = mesh.triangle( corner.polygon );
                        auto after = before.vertices();
                        absl::flat_hash_set< index_t > hit;
                        for( local_index_t v = 0; v < 3; v++ )
                        {
                            const auto u = unique_vertex_of< dimension >(
                                model, cmv.component_id, vertices[v] );
                            if( moved.moves( u ) )
                            {
                                after[v] = point;
                                hit.insert( u );
                            }
                        }
                        if( hit.size() == 2 )
                        {
                            continue;
                        }
                        if( is_triangle_spoiled( before,
                                Triangle< dimension >{
                                    after[0], after[1], after[2] } ) )
                        {
                            conflicts.surfaces[id].push_back(
                                PolygonEdge{ corner } );
                            if( stop_early )
                            {
                                return;
                            }
                        }
                    }
                }
                if constexpr( dimension == 3 )
                {
                    if( cmv.component_id.type() != block_type() )
                    {
                        continue;
                    }
                    const auto& mesh = tetrahedral( model.block( id ) );
                    for( const auto& corner :
                        mesh.polyhedra_around_vertex( cmv.vertex ) )
                    {
                        if( !visited.emplace( id, corner.polyhedron ).second )
                        {
                            continue;
                        }
                        const auto vertices =
                            mesh.tetrahedron_vertices( corner.polyhedron );
                        const auto before = tetrahedron_points( mesh, vertices );
                        auto after = before;
                        absl::flat_hash_set< index_t > hit;
                        for( local_index_t v = 0; v < 4; v++ )
                        {
                            const auto u = unique_vertex_of< 3 >(
                                model, cmv.component_id, vertices[v] );
                            if( moved.moves( u ) )
                            {
                                after[v] = point;
                                hit.insert( u );
                            }
                        }
                        if( hit.size() == 2 )
                        {
                            continue;
                        }
                        if( is_tetrahedron_inverted( before, after ) )
                        {
                            conflicts.blocks[id].push_back(
                                tetrahedron_facet_edge( mesh,
                                    corner.polyhedron, cmv.vertex, NO_ID ) );
                            if( stop_early )
                            {
                                return;
                            }
                        }
                    }
                }
            }
            if( stop_early && has_conflict() )
            {
                return;
            }
        }
    }

    /// Corner, then line, then number of component mesh vertices.
    template < index_t dimension >
    std::tuple< bool, bool, std::size_t > unique_vertex_rank(
        const ModelOf< dimension >& model, index_t unique_vertex )
    {
        return { model.has_component_mesh_vertices(
                     unique_vertex, corner_type() ),
            model.has_component_mesh_vertices( unique_vertex, line_type() ),
            model.component_mesh_vertices( unique_vertex ).size() };
    }

    template < index_t dimension >
    const Point< dimension >& component_point( const ModelOf< dimension >& model,
        const ComponentID& component,
        index_t vertex )
    {
        const auto& id = component.id();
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
        throw lumbra_exception(
            "[GeometricModifier] Unknown component type ", component.type().get() );
    }

    /// Whether the component mesh joins the two vertices by an edge; for a
    /// line, the first such active edge.
    template < index_t dimension >
    std::pair< bool, index_t > component_edge( const ModelOf< dimension >& model,
        const ComponentID& component,
        index_t vertex0,
        index_t vertex1 )
    {
        const auto& id = component.id();
        if( component.type() == line_type() )
        {
            const auto& mesh = model.line( id ).mesh();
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
            return { polygon_edge_between(
                         triangulated( model.surface( id ) ), vertex0, vertex1 )
                         .has_value(),
                NO_ID };
        }
        if constexpr( dimension == 3 )
        {
            if( component.type() == block_type() )
            {
                return { tetrahedra_join(
                             tetrahedral( model.block( id ) ), vertex0, vertex1 ),
                    NO_ID };
            }
        }
        return { false, NO_ID };
    }
} // namespace

namespace morvel::detail
{
    template < index_t dimension >
    std::vector< LineMeshEdge > line_edges_on_surface_edge(
        const ModelOf< dimension >& model,
        const Surface< dimension >& surface,
        const PolygonEdge& edge )
    {
        const auto& mesh = surface.mesh();
        const auto from = unique_vertex_of< dimension >( model,
            surface.component_id(), mesh.polygon_edge_vertex( edge, 0 ) );
        const auto to = unique_vertex_of< dimension >( model,
            surface.component_id(), mesh.polygon_edge_vertex( edge, 1 ) );
        std::vector< LineMeshEdge > result;
        if( from == NO_ID || to == NO_ID || from == to )
        {
            return result;
        }
        for( const auto* line : distinct< Line< dimension > >(
                 model.boundaries( surface ), model.internal_lines( surface ) ) )
        {
            for( const auto line_edge :
                line_edges_between< dimension >( model, *line, from, to ) )
            {
                result.push_back( { line->id(), line_edge } );
            }
            for( const auto line_edge :
                line_edges_between< dimension >( model, *line, to, from ) )
            {
                if( std::none_of( result.begin(), result.end(),
                        [&]( const LineMeshEdge& found ) {
                            return found.line == line->id()
                                   && found.edge == line_edge;
                        } ) )
                {
                    result.push_back( { line->id(), line_edge } );
                }
            }
        }
        return result;
    }

    template < index_t dimension >
    SplitPlan< dimension > plan_line_split( const ModelOf< dimension >& model,
        const Line< dimension >& line,
        index_t edge )
    {
        SplitPlan< dimension > plan;
        plan.line = &line;
        plan.line_edge = edge;
        const auto [vertex0, vertex1] = line.mesh().edge_vertices( edge );
        const auto from = unique_vertex_of< dimension >(
            model, line.component_id(), vertex0 );
        const auto to = unique_vertex_of< dimension >(
            model, line.component_id(), vertex1 );
        if( from == NO_ID || to == NO_ID || from == to )
        {
            return plan;
        }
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
            add_block_edges( model, blocks_around_line( model, line ), from,
                to, plan.blocks );
        }
        return plan;
    }

    template < index_t dimension >
    SplitPlan< dimension > plan_surface_split(
        const ModelOf< dimension >& model,
        const Surface< dimension >& surface,
        const PolygonEdge& edge )
    {
        const auto& mesh = surface.mesh();
        const auto vertex0 = mesh.polygon_edge_vertex( edge, 0 );
        const auto vertex1 = mesh.polygon_edge_vertex( edge, 1 );
        const auto on_lines =
            line_edges_on_surface_edge< dimension >( model, surface, edge );
        if( !on_lines.empty() )
        {
            auto plan = plan_line_split< dimension >(
                model, model.line( on_lines.front().line ), on_lines.front().edge );
            // The polygon named by the caller is side 0 of its record.
            for( auto& [planned_surface, edges] : plan.surfaces )
            {
                if( planned_surface != &surface )
                {
                    continue;
                }
                for( auto& planned : edges )
                {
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
        SplitPlan< dimension > plan;
        plan.surfaces.emplace_back( &surface,
            std::vector< PlannedPolygonEdge >{ { edge, vertex0, vertex1 } } );
        if constexpr( dimension == 3 )
        {
            const auto from = unique_vertex_of< dimension >(
                model, surface.component_id(), vertex0 );
            const auto to = unique_vertex_of< dimension >(
                model, surface.component_id(), vertex1 );
            if( from != NO_ID && to != NO_ID && from != to )
            {
                add_block_edges( model, blocks_around_surface( model, surface ),
                    from, to, plan.blocks );
            }
        }
        return plan;
    }

    template < index_t dimension >
    CollapsePlan plan_collapse( const ModelOf< dimension >& model,
        const ComponentID& component,
        index_t vertex0,
        index_t vertex1,
        index_t line_edge,
        const Point< dimension >& point )
    {
        const std::array< index_t, 2 > ends{ vertex0, vertex1 };
        const std::array< index_t, 2 > unique_vertices{
            unique_vertex_of< dimension >( model, component, vertex0 ),
            unique_vertex_of< dimension >( model, component, vertex1 )
        };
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
        for( const auto& cmv :
            model.component_mesh_vertices( plan.removed_unique_vertex ) )
        {
            if( cmv.component_id == component && cmv.vertex == ends[removed] )
            {
                continue;
            }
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

    template < index_t dimension >
    ConflictsOf< dimension > split_conflicts(
        const ModelOf< dimension >& model,
        const SplitPlan< dimension >& plan,
        const Point< dimension >& point )
    {
        ConflictsOf< dimension > conflicts;
        for( const auto& [surface, edges] : plan.surfaces )
        {
            const auto& mesh = triangulated( *surface );
            for( const auto& planned : edges )
            {
                absl::InlinedVector< PolygonEdge, 2 > sides{ planned.edge };
                if( const auto twin =
                        mesh.polygon_adjacent_edge( planned.edge ) )
                {
                    sides.push_back( *twin );
                }
                for( const auto& side : sides )
                {
                    const auto before = mesh.triangle( side.polygon );
                    auto first = before.vertices();
                    auto second = before.vertices();
                    first[( side.edge + 1 ) % 3] = point;
                    second[side.edge] = point;
                    if( is_triangle_spoiled( before,
                            Triangle< dimension >{
                                first[0], first[1], first[2] } )
                        || is_triangle_spoiled( before,
                            Triangle< dimension >{
                                second[0], second[1], second[2] } ) )
                    {
                        conflicts.surfaces[surface->id()].push_back( side );
                    }
                }
            }
        }
        if constexpr( dimension == 3 )
        {
            for( const auto& [block, edges] : plan.blocks )
            {
                const auto& mesh = tetrahedral( *block );
                for( const auto& [vertex0, vertex1] : edges )
                {
                    for( const auto& corner :
                        mesh.polyhedra_around_vertex( vertex0 ) )
                    {
                        const auto vertices =
                            mesh.tetrahedron_vertices( corner.polyhedron );
                        const auto found = std::find(
                            vertices.begin(), vertices.end(), vertex1 );
                        if( found == vertices.end() )
                        {
                            continue;
                        }
                        const auto before = tetrahedron_points( mesh, vertices );
                        auto first = before;
                        auto second = before;
                        first[found - vertices.begin()] = point;
                        second[corner.vertex] = point;
                        if( is_tetrahedron_inverted( before, first )
                            || is_tetrahedron_inverted( before, second ) )
                        {
                            conflicts.blocks[block->id()].push_back(
                                tetrahedron_facet_edge( mesh,
                                    corner.polyhedron, vertex0, vertex1 ) );
                        }
                    }
                }
            }
        }
        return conflicts;
    }

    template < index_t dimension >
    ConflictsOf< dimension > collapse_conflicts(
        const ModelOf< dimension >& model,
        const CollapsePlan& plan,
        const Point< dimension >& point )
    {
        ConflictsOf< dimension > conflicts;
        const auto& asked = plan.operations.front();
        const auto record = [&conflicts, &model]( const CollapseOperation& operation ) {
            const auto& id = operation.component.id();
            const auto& type = operation.component.type();
            if( type == line_type() )
            {
                auto edge = operation.line_edge;
                if( edge == NO_ID )
                {
                    const auto around = model.line( id ).mesh().edges_around_vertex(
                        operation.removed );
                    edge = around.empty() ? NO_ID : around.front().edge;
                }
                conflicts.lines[id].push_back( edge );
            }
            else if( type == surface_type() )
            {
                const auto& mesh = triangulated( model.surface( id ) );
                auto edge = operation.joined
                                ? polygon_edge_between(
                                    mesh, operation.removed, operation.kept )
                                : std::nullopt;
                if( !edge )
                {
                    const auto around =
                        mesh.seed_polygon_vertex( operation.removed );
                    edge = around ? PolygonEdge{ *around } : PolygonEdge{};
                }
                conflicts.surfaces[id].push_back( *edge );
            }
            else if constexpr( dimension == 3 )
            {
                if( type == block_type() )
                {
                    const auto& mesh = tetrahedral( model.block( id ) );
                    PolyhedronFacetEdge facet_edge;
                    for( const auto& corner :
                        mesh.polyhedra_around_vertex( operation.removed ) )
                    {
                        facet_edge = tetrahedron_facet_edge( mesh,
                            corner.polyhedron, operation.removed,
                            operation.joined ? operation.kept : NO_ID );
                        if( facet_edge.edge != NO_LID )
                        {
                            break;
                        }
                    }
                    conflicts.blocks[id].push_back( facet_edge );
                }
            }
        };
        if( plan.kept_unique_vertex != NO_ID
            && model.has_component_mesh_vertices(
                plan.kept_unique_vertex, corner_type() )
            && model.has_component_mesh_vertices(
                plan.removed_unique_vertex, corner_type() ) )
        {
            record( asked );
        }
        for( const auto& operation : plan.operations )
        {
            const auto& id = operation.component.id();
            const auto& type = operation.component.type();
            if( !operation.joined )
            {
                // The collapse would merge two vertices of one mesh that no
                // edge joins, or drag a vertex of a component that does not
                // hold the collapsed edge. Corners are covered above.
                if( operation.component.type() != corner_type() )
                {
                    record( operation );
                }
                continue;
            }
            if( type == line_type() )
            {
                const auto& mesh = model.line( id ).mesh();
                index_t remaining = 0;
                for( index_t e = 0; e < mesh.nb_edges(); e++ )
                {
                    if( !mesh.is_edge_active( e ) )
                    {
                        continue;
                    }
                    const auto [v0, v1] = mesh.edge_vertices( e );
                    if( !( ( v0 == operation.kept && v1 == operation.removed )
                            || ( v1 == operation.kept
                                 && v0 == operation.removed ) ) )
                    {
                        remaining++;
                    }
                }
                if( remaining == 0 )
                {
                    record( operation );
                }
            }
            else if( type == surface_type() )
            {
                const auto& mesh = triangulated( model.surface( id ) );
                const auto edge = polygon_edge_between(
                    mesh, operation.removed, operation.kept );
                if( !is_collapse_edge_topologically_valid( mesh, *edge ) )
                {
                    record( operation );
                }
            }
            else if constexpr( dimension == 3 )
            {
                if( type == block_type()
                    && !is_collapse_edge_topologically_valid(
                        tetrahedral( model.block( id ) ), operation.kept,
                        operation.removed ) )
                {
                    record( operation );
                }
            }
        }
        if( plan.kept_unique_vertex != NO_ID )
        {
            check_moved_elements< dimension >( model,
                { plan.kept_unique_vertex, plan.removed_unique_vertex }, point,
                conflicts, false );
        }
        else
        {
            // Untied ends: only the asked component changes.
            const auto& id = asked.component.id();
            if( asked.component.type() == surface_type() )
            {
                const auto& mesh = triangulated( model.surface( id ) );
                const auto edge =
                    polygon_edge_between( mesh, asked.removed, asked.kept );
                if( !is_collapse_edge_valid( mesh, *edge, point ) )
                {
                    record( asked );
                }
            }
        }
        return conflicts;
    }

    template < index_t dimension >
    ConflictsOf< dimension > swap_conflicts(
        const ModelOf< dimension >& model,
        const Surface< dimension >& surface,
        const PolygonEdge& edge )
    {
        ConflictsOf< dimension > conflicts;
        const auto& mesh = triangulated( surface );
        const auto quad = swap_quad( mesh, edge );
        if( !quad )
        {
            conflicts.surfaces[surface.id()].push_back( edge );
            return conflicts;
        }
        for( const auto& on_line :
            line_edges_on_surface_edge< dimension >( model, surface, edge ) )
        {
            conflicts.lines[on_line.line].push_back( on_line.edge );
        }
        const auto& [twin, a, b, c, d] = *quad;
        if( c == d || polygon_edge_between( mesh, c, d ) )
        {
            conflicts.surfaces[surface.id()].push_back( edge );
        }
        else
        {
            const Triangle< dimension > first{ mesh.point( c ),
                mesh.point( a ), mesh.point( d ) };
            const Triangle< dimension > second{ mesh.point( d ),
                mesh.point( b ), mesh.point( c ) };
            if( is_triangle_spoiled( mesh.triangle( edge.polygon ), first )
                || is_triangle_spoiled( mesh.triangle( twin.polygon ), second ) )
            {
                conflicts.surfaces[surface.id()].push_back( edge );
            }
        }
        if constexpr( dimension == 3 )
        {
            const auto from = unique_vertex_of< dimension >(
                model, surface.component_id(), a );
            const auto to = unique_vertex_of< dimension >(
                model, surface.component_id(), b );
            if( from != NO_ID && to != NO_ID && from != to )
            {
                for( const auto* block : blocks_around_surface( model, surface ) )
                {
                    const auto& solid = tetrahedral( *block );
                    for( const auto& [vertex0, vertex1] :
                        block_edges_between( model, *block, from, to ) )
                    {
                        for( const auto& corner :
                            solid.polyhedra_around_vertex( vertex0 ) )
                        {
                            const auto facet_edge = tetrahedron_facet_edge(
                                solid, corner.polyhedron, vertex0, vertex1 );
                            if( facet_edge.edge != NO_LID )
                            {
                                conflicts.blocks[block->id()].push_back(
                                    facet_edge );
                                break;
                            }
                        }
                    }
                }
            }
        }
        return conflicts;
    }

    template < index_t dimension >
    bool move_point_valid( const ModelOf< dimension >& model,
        index_t unique_vertex,
        const Point< dimension >& point )
    {
        ConflictsOf< dimension > conflicts;
        check_moved_elements< dimension >(
            model, { unique_vertex, unique_vertex }, point, conflicts, true );
        return conflicts.empty();
    }

    template < index_t dimension >
    ModelOperations< dimension >::ModelOperations(
        Model& model, std::string_view name )
        : model_( model ), builder_( model ), name_( name )
    {
    }

    template < index_t dimension >
    auto ModelOperations< dimension >::split(
        const SplitPlan< dimension >& plan, const Point< dimension >& point )
        -> SplitInfo
    {
        SplitInfo info;
        info.unique_vertex = builder_.create_unique_vertex();
        if( plan.line )
        {
            const auto& line = *plan.line;
            EdgedCurveBuilder< dimension > builder{
                builder_.modifiable_line_mesh( line.id() )
            };
            const auto split =
                split_edge( line.mesh(), builder, plan.line_edge, point );
            builder_.set_unique_vertex(
                { line.component_id(), split.vertex }, info.unique_vertex );
            info.lines[line.id()].push_back( split.vertex );
        }
        for( const auto& [surface, edges] : plan.surfaces )
        {
            const auto& mesh = triangulated( *surface );
            auto builder = builder_.surface_mesh_builder( surface->id() );
            auto& records = info.surfaces[surface->id()];
            for( const auto& planned : edges )
            {
                auto edge = std::optional< PolygonEdge >{ planned.edge };
                if( !mesh.is_polygon_active( edge->polygon ) )
                {
                    edge = polygon_edge_between(
                        mesh, planned.vertex0, planned.vertex1 );
                    if( !edge )
                    {
                        continue;
                    }
                }
                auto record =
                    split_polygon_edge( mesh, *builder, *edge, point );
                builder_.set_unique_vertex(
                    { surface->component_id(), record.vertex },
                    info.unique_vertex );
                records.push_back( std::move( record ) );
            }
        }
        if constexpr( dimension == 3 )
        {
            for( const auto& [block, edges] : plan.blocks )
            {
                const auto& mesh = tetrahedral( *block );
                auto solid_builder = builder_.block_mesh_builder( block->id() );
                auto& builder = dynamic_cast< TetrahedralSolidBuilder< 3 >& >(
                    *solid_builder );
                auto& records = info.blocks[block->id()];
                for( const auto& [vertex0, vertex1] : edges )
                {
                    auto record = split_tetrahedron_edge(
                        mesh, builder, vertex0, vertex1, point );
                    if( record.vertex == NO_ID )
                    {
                        continue;
                    }
                    builder_.set_unique_vertex(
                        { block->component_id(), record.vertex },
                        info.unique_vertex );
                    records.push_back( std::move( record ) );
                }
            }
        }
        return info;
    }

    template < index_t dimension >
    ModelCollapseEdgeInfo< dimension > ModelOperations< dimension >::collapse(
        const CollapsePlan& plan, const Point< dimension >& point )
    {
        ModelCollapseEdgeInfo< dimension > info;
        info.unique_vertex = plan.kept_unique_vertex;
        for( const auto& operation : plan.operations )
        {
            const auto& component = operation.component;
            const auto& id = component.id();
            auto& records = info.components[id];
            if( !operation.joined )
            {
                set_point( { component, operation.removed }, point );
                builder_.set_unique_vertex(
                    { component, operation.removed }, plan.kept_unique_vertex );
                records.push_back( { operation.removed, operation.removed } );
                continue;
            }
            if( component.type() == line_type() )
            {
                const auto& mesh = model_.line( id ).mesh();
                auto builder = builder_.line_mesh_builder( id );
                const local_index_t kept_end =
                    mesh.edge_vertex( { operation.line_edge, 0 } )
                            == operation.kept
                        ? 0
                        : 1;
                collapse_edge(
                    mesh, *builder, operation.line_edge, kept_end, point );
            }
            else if( component.type() == surface_type() )
            {
                auto builder = builder_.surface_mesh_builder( id );
                collapse_polygon_edge( triangulated( model_.surface( id ) ),
                    *builder, operation.kept, operation.removed, point );
            }
            else if constexpr( dimension == 3 )
            {
                auto solid_builder = builder_.block_mesh_builder( id );
                collapse_tetrahedron_edge( tetrahedral( model_.block( id ) ),
                    dynamic_cast< TetrahedralSolidBuilder< 3 >& >(
                        *solid_builder ),
                    operation.kept, operation.removed, point );
            }
            if( plan.kept_unique_vertex != NO_ID )
            {
                builder_.unset_unique_vertex( { component, operation.removed } );
            }
            records.push_back( { operation.kept, operation.removed } );
        }
        for( const auto& cmv : plan.moved )
        {
            set_point( cmv, point );
            info.components[cmv.component_id.id()].push_back(
                { cmv.vertex, cmv.vertex } );
        }
        return info;
    }

    template < index_t dimension >
    void ModelOperations< dimension >::move_point(
        index_t unique_vertex, const Point< dimension >& point )
    {
        for( const auto& cmv : model_.component_mesh_vertices( unique_vertex ) )
        {
            set_point( cmv, point );
        }
    }

    template < index_t dimension >
    void ModelOperations< dimension >::set_point(
        const ComponentMeshVertex& vertex, const Point< dimension >& point )
    {
        const auto& id = vertex.component_id.id();
        const auto& type = vertex.component_id.type();
        if( type == corner_type() )
        {
            builder_.corner_mesh_builder( id )->set_point( vertex.vertex, point );
        }
        else if( type == line_type() )
        {
            builder_.line_mesh_builder( id )->set_point( vertex.vertex, point );
        }
        else if( type == surface_type() )
        {
            builder_.surface_mesh_builder( id )->set_point(
                vertex.vertex, point );
        }
        else if constexpr( dimension == 3 )
        {
            builder_.block_mesh_builder( id )->set_point( vertex.vertex, point );
        }
    }

    template < index_t dimension >
    SwapEdgeInfo ModelOperations< dimension >::swap(
        const Surface< dimension >& surface, const PolygonEdge& edge )
    {
        auto builder = builder_.surface_mesh_builder( surface.id() );
        return swap_polygon_edge( triangulated( surface ), *builder, edge );
    }

    template < index_t dimension >
    void ModelOperations< dimension >::clean_lines()
    {
        clean_components( model_.lines(),
            []( const Line< dimension >& line ) {
                const auto& mesh = line.mesh();
                return has_inactive( mesh.nb_edges(),
                    [&mesh]( index_t e ) { return mesh.is_edge_active( e ); } );
            },
            [this]( const Line< dimension >& line ) {
                builder_.line_mesh_builder( line.id() )
                    ->delete_inactive_elements();
            } );
    }

    template < index_t dimension >
    void ModelOperations< dimension >::clean_surfaces()
    {
        clean_components( model_.surfaces(),
            []( const Surface< dimension >& surface ) {
                const auto& mesh = surface.mesh();
                return has_inactive( mesh.nb_polygons(), [&mesh]( index_t p ) {
                    return mesh.is_polygon_active( p );
                } );
            },
            [this]( const Surface< dimension >& surface ) {
                remove_inactive_polygons( surface.mesh(),
                    *builder_.surface_mesh_builder( surface.id() ) );
            } );
    }

    template < index_t dimension >
    void ModelOperations< dimension >::clean_blocks()
    {
        if constexpr( dimension == 3 )
        {
            clean_components( model_.blocks(),
                []( const Block3D& block ) {
                    const auto& mesh = block.mesh();
                    return has_inactive(
                        mesh.nb_polyhedra(), [&mesh]( index_t p ) {
                            return mesh.is_polyhedron_active( p );
                        } );
                },
                [this]( const Block3D& block ) {
                    builder_.block_mesh_builder( block.id() )
                        ->delete_inactive_elements();
                } );
        }
    }

    template < index_t dimension >
    void ModelOperations< dimension >::clean_isolated_vertices()
    {
        const auto update = [this]( const ComponentID& component,
                                const std::vector< index_t >& old2new ) {
            for( index_t v = 0; v < old2new.size(); v++ )
            {
                if( old2new[v] != v )
                {
                    builder_.update_unique_vertices( component, old2new );
                    return;
                }
            }
        };
        for( const auto& line : model_.lines() )
        {
            update( line.component_id(),
                builder_.line_mesh_builder( line.id() )
                    ->delete_isolated_vertices() );
        }
        for( const auto& surface : model_.surfaces() )
        {
            update( surface.component_id(),
                builder_.surface_mesh_builder( surface.id() )
                    ->delete_isolated_vertices() );
        }
        if constexpr( dimension == 3 )
        {
            for( const auto& block : model_.blocks() )
            {
                update( block.component_id(),
                    builder_.block_mesh_builder( block.id() )
                        ->delete_isolated_vertices() );
            }
        }
    }

    template class ModelOperations< 2 >;
    template class ModelOperations< 3 >;

#define MORVEL_INSTANTIATE_MODEL_OPERATIONS( d )                               \
    template std::vector< LineMeshEdge > line_edges_on_surface_edge< d >(      \
        const ModelOf< d >&, const Surface< d >&, const PolygonEdge& );        \
    template SplitPlan< d > plan_line_split< d >(                              \
        const ModelOf< d >&, const Line< d >&, index_t );                      \
    template SplitPlan< d > plan_surface_split< d >(                           \
        const ModelOf< d >&, const Surface< d >&, const PolygonEdge& );        \
    template CollapsePlan plan_collapse< d >( const ModelOf< d >&,             \
        const ComponentID&, index_t, index_t, index_t, const Point< d >& );    \
    template ConflictsOf< d > split_conflicts< d >(                            \
        const ModelOf< d >&, const SplitPlan< d >&, const Point< d >& );       \
    template ConflictsOf< d > collapse_conflicts< d >(                         \
        const ModelOf< d >&, const CollapsePlan&, const Point< d >& );         \
    template ConflictsOf< d > swap_conflicts< d >(                             \
        const ModelOf< d >&, const Surface< d >&, const PolygonEdge& );        \
    template bool move_point_valid< d >(                                       \
        const ModelOf< d >&, index_t, const Point< d >& )

    MORVEL_INSTANTIATE_MODEL_OPERATIONS( 2 );
    MORVEL_INSTANTIATE_MODEL_OPERATIONS( 3 );
} // namespace morvel::detail
