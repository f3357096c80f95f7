/*
 * Finds, before an edit runs, the elements that a planned split, collapse, swap or point move
 * would spoil, and reports them per component in a ConflictsOf record of lines, surfaces and, in
 * 3D, blocks. Each geometric check copies the points of an affected triangle or tetrahedron, puts
 * the target point in place of the vertices that would move, and compares the before and after
 * shapes with is_triangle_spoiled or is_tetrahedron_inverted. Topology is judged through the
 * collapse validity helpers. The move check walks the stars of the unique vertices' mesh vertices
 * in every component, skipping elements already seen, and serves both collapse_conflicts and
 * move_point_valid.
 */
#include <calvex/modifier_model/internal/edit_conflicts.hpp>

#include <algorithm>
#include <array>
#include <memory>

#include <absl/algorithm/container.h>
#include <absl/container/flat_hash_set.h>
#include <absl/container/inlined_vector.h>

#include <calvex/modifier_common/collapse_validity.hpp>
#include <calvex/modifier_common/geometric_validity.hpp>
#include <calvex/modifier_model/internal/model_queries.hpp>
#include <calvex/modifier_surface/surface_edits.hpp>
#include <lumbra/mesh/attribute_manager.hpp>
#include <lumbra/mesh/variable_attribute.hpp>
#include <lumbra/model/unique_vertex_attribute.hpp>

namespace
{
    using namespace morvel;
    using namespace morvel::detail;

    /// The edge of a facet of the tetrahedron that runs between the two
    /// vertices (any facet holding both).
    PolyhedronFacetEdge tetrahedron_facet_edge(
        const TetrahedralSolid< 3 >& mesh, index_t tetrahedron, index_t vertex0,
        index_t vertex1 )
    {
        // Scans the four facets and each facet's three edges as ordered (start, end) pairs, and
        // the first match wins. With vertex1 set to NO_ID, the first edge starting at vertex0
        // matches, which lets a caller name the tetrahedron through any edge at that vertex.
        for( local_index_t f = 0; f < 4; f++ )
        {
            const auto vertices =
                mesh.polyhedron_facet_vertices( { tetrahedron, f } );
            for( local_index_t e = 0; e < 3; e++ )
            {
                const auto start = vertices[e];
                // Wraps around to the first vertex: for e = 2 the edge is (vertices[2],
                // vertices[0]).
                const auto end = vertices[( e + 1 ) % 3];
                if( ( start == vertex0
                        && ( end == vertex1 || vertex1 == NO_ID ) )
                    || ( start == vertex1 && end == vertex0 ) )
                {
                    return { PolyhedronFacet{ tetrahedron, f }, e };
                }
            }
        }
        // A default-constructed edge when no facet edge matches; the callers below test its edge
        // against NO_LID.
        return {};
    }

    /// The elements already checked, by component and index. A move or a
    /// collapse checks a few stars: up to a star's size they are listed
    /// inline and looked up in turn, so that a check allocates nothing;
    /// beyond, they are hashed.
    class VisitedElements
    {
    public:
        /// False when the element was already visited.
        bool insert( const uuid& component, index_t element )
        {
            // Keyed by component as well as index, because element indices repeat across meshes.
            const std::pair< uuid, index_t > key{ component, element };
            // Once the set is in use it alone decides, and the inline list is never read again.
            if( !many_.empty() )
            {
                return many_.insert( key ).second;
            }
            // While at most MAX_LISTED keys are listed, a lookup is a linear scan with no
            // allocation; for example, with 10 keys listed it takes at most 10 comparisons.
            if( absl::c_linear_search( few_, key ) )
            {
                return false;
            }
            if( few_.size() < MAX_LISTED )
            {
                few_.push_back( key );
                return true;
            }
            // The 33rd distinct key moves all 32 listed keys into the set and then inserts itself;
            // from then on many_ is non-empty and every call takes the first branch.
            many_.insert( few_.begin(), few_.end() );
            return many_.insert( key ).second;
        }

    private:
        // The inline capacity of few_, so up to 32 keys are held without a heap allocation.
        static constexpr std::size_t MAX_LISTED = 32;
        absl::InlinedVector< std::pair< uuid, index_t >, MAX_LISTED > few_;
        absl::flat_hash_set< std::pair< uuid, index_t > > many_;
    };

    /// Checks every triangle and tetrahedron around the vertices of the
    /// moved unique vertices. With `stop_early`, returns at the first
    /// conflict.
    template < index_t dimension, typename Conflicts >
    void check_moved_elements( const ModelOf< dimension >& model,
        const MovedUniqueVertices& moved, const Point< dimension >& point,
        Conflicts& conflicts, bool stop_early )
    {
        // Shared by both unique vertices, so an element around vertices of both is checked only
        // once.
        VisitedElements visited;
        const auto has_conflict = [&conflicts] { return !conflicts.empty(); };
        // The pair holds two distinct unique vertices for a collapse, or the same one twice for a
        // move; the duplicate is dropped.
        absl::InlinedVector< index_t, 2 > unique_vertices{ moved.first };
        if( moved.second != moved.first )
        {
            unique_vertices.push_back( moved.second );
        }
        for( const auto unique_vertex : unique_vertices )
        {
            // An untied end has no component vertices to visit.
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
                    // Maps each mesh vertex of the surface to its unique vertex, so the code can
                    // tell which triangle corners move.
                    const auto ties = vertex_ties( mesh );
                    for( const auto& corner :
                        mesh.polygons_around_vertex( cmv.vertex ) )
                    {
                        if( !visited.insert( id, corner.polygon ) )
                        {
                            continue;
                        }
                        const auto vertices =
                            mesh.triangle_vertices( corner.polygon );
                        const auto before = mesh.triangle( corner.polygon );
                        auto after = before.vertices();
                        HeldEnds held;
                        for( local_index_t v = 0; v < 3; v++ )
                        {
                            // Each corner for which add returns true takes the target point in the
                            // after copy, so a triangle touching either moved unique vertex is
                            // judged with all such corners moved.
                            if( held.add( moved, ties->value( vertices[v] ) ) )
                            {
                                after[v] = point;
                            }
                        }
                        // A triangle holding both ends degenerates when they merge, so it is not
                        // judged.
                        if( held.holds_both() )
                        {
                            continue;
                        }
                        if( is_triangle_spoiled(
                                before, Triangle< dimension >{
                                            after[0], after[1], after[2] } ) )
                        {
                            // The spoiled triangle is reported as the polygon edge built from the
                            // corner around the moved vertex.
                            conflicts.surfaces[id].push_back(
                                PolygonEdge{ corner } );
                            if( stop_early )
                            {
                                return;
                            }
                        }
                    }
                }
                // In 3D, only block vertices go on to the tetrahedron check; surface vertices
                // reach this point too and are skipped by the type test, and a 2D model has no
                // blocks.
                if constexpr( dimension == 3 )
                {
                    if( cmv.component_id.type() != block_type() )
                    {
                        continue;
                    }
                    const auto& mesh = tetrahedral( model.block( id ) );
                    const auto ties = vertex_ties( mesh );
                    for( const auto& corner :
                        mesh.polyhedra_around_vertex( cmv.vertex ) )
                    {
                        if( !visited.insert( id, corner.polyhedron ) )
                        {
                            continue;
                        }
                        const auto vertices =
                            mesh.tetrahedron_vertices( corner.polyhedron );
                        const auto before =
                            tetrahedron_points( mesh, vertices );
                        auto after = before;
                        HeldEnds held;
                        for( local_index_t v = 0; v < 4; v++ )
                        {
                            if( held.add( moved, ties->value( vertices[v] ) ) )
                            {
                                after[v] = point;
                            }
                        }
                        if( held.holds_both() )
                        {
                            continue;
                        }
                        if( is_tetrahedron_inverted( before, after ) )
                        {
                            // NO_ID as the second vertex picks the first facet edge that starts at
                            // the moved vertex, which names the inverted tetrahedron.
                            conflicts.blocks[id].push_back(
                                tetrahedron_facet_edge( mesh, corner.polyhedron,
                                    cmv.vertex, NO_ID ) );
                            if( stop_early )
                            {
                                return;
                            }
                        }
                    }
                }
            }
            // With stop_early set, the second unique vertex is not visited once any conflict has
            // been recorded.
            if( stop_early && has_conflict() )
            {
                return;
            }
        }
    }
} // namespace

namespace morvel::detail
{
    // For each planned surface edge and its twin, a split turns each side into two triangles: one
    // with the edge's end replaced by the point, one with its start replaced. The side is recorded
    // if either triangle is spoiled. In 3D, each planned block edge is checked the same way in
    // every tetrahedron that holds both of its ends.
    template < index_t dimension >
    ConflictsOf< dimension > split_conflicts( const ModelOf< dimension >& model,
        const SplitPlan< dimension >& plan, const Point< dimension >& point )
    {
        ConflictsOf< dimension > conflicts;
        for( const auto& [surface, edges] : plan.surfaces )
        {
            const auto& mesh = triangulated( *surface );
            for( const auto& planned : edges )
            {
                // A border edge has no twin, so only its own side is checked.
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
                    // For side.edge = 1 the edge runs from local vertex 1 to 2: first moves vertex
                    // 2, giving the half (v1, n); second moves vertex 1, giving the half (n, v2).
                    first[( side.edge + 1 ) % 3] = point;
                    second[side.edge] = point;
                    if( is_triangle_spoiled(
                            before, Triangle< dimension >{ first[0], first[1],
                                        first[2] } )
                        || is_triangle_spoiled(
                            before, Triangle< dimension >{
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
                        // A tetrahedron around vertex0 that lacks vertex1 does not contain the
                        // edge and is unchanged by the split.
                        const auto found = std::find(
                            vertices.begin(), vertices.end(), vertex1 );
                        if( found == vertices.end() )
                        {
                            continue;
                        }
                        const auto before =
                            tetrahedron_points( mesh, vertices );
                        auto first = before;
                        auto second = before;
                        first[found - vertices.begin()] = point;
                        // corner.vertex is vertex0's local index, so first moves vertex1 and
                        // second moves vertex0 to the point.
                        second[corner.vertex] = point;
                        if( is_tetrahedron_inverted( before, first )
                            || is_tetrahedron_inverted( before, second ) )
                        {
                            // One record for each tetrahedron around the edge that would invert,
                            // named by its facet edge between the two vertices.
                            conflicts.blocks[block->id()].push_back(
                                tetrahedron_facet_edge( mesh, corner.polyhedron,
                                    vertex0, vertex1 ) );
                        }
                    }
                }
            }
        }
        return conflicts;
    }

    // Records one element for each operation the collapse would break: a merge of two corners, an
    // operation on a component whose vertices are not joined, a line left with no other edge, and
    // a surface or block whose collapse is topologically invalid. It then adds every element
    // spoiled geometrically around the two unique vertices, or, when the ends are untied, runs a
    // full validity check on the asked surface alone.
    template < index_t dimension >
    ConflictsOf< dimension > collapse_conflicts(
        const ModelOf< dimension >& model, const CollapsePlan& plan,
        const Point< dimension >& point )
    {
        ConflictsOf< dimension > conflicts;
        // The first operation stands for the edge the caller asked to collapse, so plan.operations
        // must not be empty.
        const auto& asked = plan.operations.front();
        const auto record = [&conflicts, &model](
                                const CollapseOperation& operation ) {
            const auto& id = operation.component.id();
            const auto& type = operation.component.type();
            if( type == line_type() )
            {
                // When no line edge is given, an edge around the removed vertex names the line
                // instead, or NO_ID when that vertex has no edge.
                auto edge = operation.line_edge;
                if( edge == NO_ID )
                {
                    const auto around =
                        model.line( id ).mesh().edges_around_vertex(
                            operation.removed );
                    edge = around.empty() ? NO_ID : around.front().edge;
                }
                conflicts.lines[id].push_back( edge );
            }
            else if( type == surface_type() )
            {
                const auto& mesh = triangulated( model.surface( id ) );
                // A joined surface is named by its edge between the removed and kept vertices.
                // Otherwise, or when no such edge is found, it is named by a polygon around the
                // removed vertex, or by a default edge when that vertex has none.
                auto edge = operation.joined ? polygon_edge_between(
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
                    // Stays default when no tetrahedron around the removed vertex yields a
                    // matching edge, and is recorded as it is.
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
        // Both unique vertices belong to corners, so the collapse would merge two corners; this is
        // reported once, on the asked operation.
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
            // Unjoined operations get no topological check; recording them is the whole verdict.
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
                // Counts the edges that do not join kept and removed, skipping inactive ones. For
                // example, a line whose only active edge is (kept, removed) gives 0 and is
                // recorded, because the collapse would leave it empty.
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
                // Dereferences the edge lookup, so a joined surface operation must have an edge
                // between its two vertices.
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
        // With a tied survivor, every triangle and tetrahedron around either unique vertex is
        // checked, and all conflicts are collected rather than stopping at the first.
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
                // The asked surface's own validity check also judges the geometry at the point; an
                // untied line edge gets no geometric check here.
                if( !is_collapse_edge_valid( mesh, *edge, point ) )
                {
                    record( asked );
                }
            }
        }
        return conflicts;
    }

    // Records the surface edge when it cannot be swapped, when the new diagonal would be
    // degenerate or already exist, or when either new triangle would be spoiled. Every line edge
    // lying on it is added, and in 3D so is every block edge joining the unique vertices of its
    // ends, since the swap removes that edge from the surface.
    template < index_t dimension >
    ConflictsOf< dimension > swap_conflicts( const ModelOf< dimension >& model,
        const Surface< dimension >& surface, const PolygonEdge& edge )
    {
        ConflictsOf< dimension > conflicts;
        const auto& mesh = triangulated( surface );
        // Without a quad, for example on a border edge, nothing else can be judged, so the edge
        // alone is reported.
        const auto quad = swap_quad( mesh, edge );
        if( !quad )
        {
            conflicts.surfaces[surface.id()].push_back( edge );
            return conflicts;
        }
        // Any line edge on the swapped edge is a conflict, because the swap takes A-B out of the
        // surface that holds the line.
        for( const auto& on_line :
            line_edges_on_surface_edge< dimension >( model, surface, edge ) )
        {
            conflicts.lines[on_line.line].push_back( on_line.edge );
        }
        const auto& [twin, a, b, c, d] = *quad;
        // Equal opposite vertices, or an existing C-D edge, would make the new diagonal degenerate
        // or a duplicate.
        if( c == d || polygon_edge_between( mesh, c, d ) )
        {
            conflicts.surfaces[surface.id()].push_back( edge );
        }
        else
        {
            // The triangles after the swap: (C, A, D) replaces the edge's own polygon and (D, B,
            // C) replaces its twin.
            const Triangle< dimension > first{ mesh.point( c ), mesh.point( a ),
                mesh.point( d ) };
            const Triangle< dimension > second{ mesh.point( d ),
                mesh.point( b ), mesh.point( c ) };
            if( is_triangle_spoiled( mesh.triangle( edge.polygon ), first )
                || is_triangle_spoiled(
                    mesh.triangle( twin.polygon ), second ) )
            {
                conflicts.surfaces[surface.id()].push_back( edge );
            }
        }
        if constexpr( dimension == 3 )
        {
            // The unique vertices of A and B; a block edge between them would lose the surface
            // edge it lies on.
            const auto from = unique_vertex_of< dimension >(
                model, surface.component_id(), a );
            const auto to = unique_vertex_of< dimension >(
                model, surface.component_id(), b );
            // An untied end, or both ends tied to one unique vertex, leaves no block edge to
            // report.
            if( from != NO_ID && to != NO_ID && from != to )
            {
                for( const auto* block :
                    blocks_around_surface( model, surface ) )
                {
                    const auto& solid = tetrahedral( *block );
                    for( const auto& [vertex0, vertex1] :
                        block_edges_between( model, *block, from, to ) )
                    {
                        // Each block edge is recorded once, through the first tetrahedron around
                        // vertex0 that holds it.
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

    // Runs the same element check as a collapse, with the unique vertex as both ends, and stops at
    // the first spoiled element; the result is true when none is found.
    template < index_t dimension >
    bool move_point_valid( const ModelOf< dimension >& model,
        index_t unique_vertex, const Point< dimension >& point )
    {
        ConflictsOf< dimension > conflicts;
        check_moved_elements< dimension >(
            model, { unique_vertex, unique_vertex }, point, conflicts, true );
        return conflicts.empty();
    }

// Instantiates the four checks for one dimension; only dimensions 2 and 3 are compiled below.
#define MORVEL_INSTANTIATE_EDIT_CONFLICTS( d )                                 \
    template ConflictsOf< d > split_conflicts< d >(                            \
        const ModelOf< d >&, const SplitPlan< d >&, const Point< d >& );       \
    template ConflictsOf< d > collapse_conflicts< d >(                         \
        const ModelOf< d >&, const CollapsePlan&, const Point< d >& );         \
    template ConflictsOf< d > swap_conflicts< d >(                             \
        const ModelOf< d >&, const Surface< d >&, const PolygonEdge& );        \
    template bool move_point_valid< d >(                                       \
        const ModelOf< d >&, index_t, const Point< d >& )

    MORVEL_INSTANTIATE_EDIT_CONFLICTS( 2 );
    MORVEL_INSTANTIATE_EDIT_CONFLICTS( 3 );
#undef MORVEL_INSTANTIATE_EDIT_CONFLICTS
} // namespace morvel::detail
