/*
 * Splits and collapses edges of an edged curve, reading the current curve through the mesh and
 * writing each change through its builder. Both operations first check that the edge exists and is
 * active. They deactivate the edges they replace rather than deleting them, create the
 * replacements, and copy each old edge's attribute values onto its replacements. The returned info
 * records the new or kept vertex and the new edges.
 */
#include <calvex/modifier_edged_curve/edged_curve_modifier.hpp>

#include <calvex/modifier_common/vertex_on_edge.hpp>
#include <lumbra/basic/lumbra_exception.hpp>

namespace
{
    using namespace morvel;

    template < index_t dimension >
    void check_active_edge( const EdgedCurve< dimension >& mesh, index_t edge,
        std::string_view where )
    {
        // The range is checked first, so is_edge_active is only asked about an existing edge.
        if( edge >= mesh.nb_edges() )
        {
            throw lumbra_exception( "[", where, "] Edge ", edge,
                " out of range (", mesh.nb_edges(), " edges)" );
        }
        if( !mesh.is_edge_active( edge ) )
        {
            throw lumbra_exception(
                "[", where, "] Edge ", edge, " is not active" );
        }
    }

} // namespace

namespace morvel
{
    template < index_t dimension >
    EdgedCurveSplitInfo split_edge( const EdgedCurve< dimension >& mesh,
        EdgedCurveBuilder< dimension >& builder, index_t edge,
        const Point< dimension >& point )
    {
        check_active_edge( mesh, edge, "EdgedCurve split_edge" );
        const auto [v0, v1] = mesh.edge_vertices( edge );
        EdgedCurveSplitInfo info;
        info.vertex = builder.create_point( point );
        // The new vertex's values are weighted by where the point projects onto the edge, not by
        // where the point lies.
        detail::interpolate_vertex_on_edge( mesh.vertex_attribute_manager(),
            info.vertex, v0, v1, mesh.point( v0 ), mesh.point( v1 ), point );
        builder.deactivate_edge( edge );
        // Both halves keep the split edge's direction: v0 to the new vertex, then the new vertex
        // to v1.
        info.new_edges[0] = builder.create_edge( v0, info.vertex );
        info.new_edges[1] = builder.create_edge( info.vertex, v1 );
        for( const auto new_edge : info.new_edges )
        {
            // Both halves copy all the attribute values of the split edge.
            mesh.edge_attribute_manager().assign_value( edge, new_edge );
        }
        return info;
    }

    template < index_t dimension >
    EdgedCurveCollapseInfo collapse_edge( const EdgedCurve< dimension >& mesh,
        EdgedCurveBuilder< dimension >& builder, index_t edge,
        local_index_t kept, const Point< dimension >& point )
    {
        check_active_edge( mesh, edge, "EdgedCurve collapse_edge" );
        // kept is the local index of the end that stays, so only 0 and 1 are accepted.
        if( kept > 1 )
        {
            throw lumbra_exception( "[EdgedCurve collapse_edge] Local vertex ",
                static_cast< index_t >( kept ), " is not an edge end" );
        }
        EdgedCurveCollapseInfo info;
        info.vertex = mesh.edge_vertex( { edge, kept } );
        info.merged = mesh.edge_vertex( { edge, 1u - kept } );
        // The merged vertex's edges are listed before the builder deactivates anything, so the
        // list still holds the collapsed edge, which is skipped below.
        const auto around = mesh.edges_around_vertex( info.merged );
        builder.deactivate_edge( edge );
        // The kept vertex moves to the point even when both ends are one vertex, in which case
        // only the edge is removed.
        builder.set_point( info.vertex, point );
        if( info.merged == info.vertex )
        {
            return info;
        }
        for( const auto& end : around )
        {
            if( end.edge == edge )
            {
                continue;
            }
            builder.deactivate_edge( end.edge );
            const auto other = mesh.edge_vertex( end.opposite() );
            if( other == info.vertex )
            {
                // Another edge between the two ends would become a loop on
                // one vertex: it goes with the collapsed edge.
                continue;
            }
            // end.vertex is the merged vertex's local index in the old edge, and putting the kept
            // vertex at that same index keeps the direction: an old edge (merged, w) becomes
            // (kept, w).
            const auto new_edge =
                end.vertex == 0 ? builder.create_edge( info.vertex, other )
                                : builder.create_edge( other, info.vertex );
            // Each replacement copies its old edge's attribute values, and the pair (new edge, old
            // edge) is recorded in info.edges.
            mesh.edge_attribute_manager().assign_value( end.edge, new_edge );
            info.edges.emplace_back( new_edge, end.edge );
        }
        return info;
    }

    template EdgedCurveSplitInfo split_edge( const EdgedCurve< 2 >&,
        EdgedCurveBuilder< 2 >&, index_t, const Point< 2 >& );
    template EdgedCurveSplitInfo split_edge( const EdgedCurve< 3 >&,
        EdgedCurveBuilder< 3 >&, index_t, const Point< 3 >& );
    template EdgedCurveCollapseInfo collapse_edge( const EdgedCurve< 2 >&,
        EdgedCurveBuilder< 2 >&, index_t, local_index_t, const Point< 2 >& );
    template EdgedCurveCollapseInfo collapse_edge( const EdgedCurve< 3 >&,
        EdgedCurveBuilder< 3 >&, index_t, local_index_t, const Point< 3 >& );
} // namespace morvel
