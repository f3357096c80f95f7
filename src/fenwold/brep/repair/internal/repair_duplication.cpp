/*
 * Repairs a duplication between two output surfaces by working the first edge of each side, side A
 * first and then side B. The edge's midpoint is projected onto the side's input twin, and if a
 * split at that projection fails the modifier's validity check, the side is left alone. Otherwise
 * a candidate starts at the barycenter of the input triangle holding the projection and moves
 * halfway towards the projection each step. A valid candidate is used as the split point, and a
 * candidate on a vertex opposite the edge asks for a swap instead. The search ends near the
 * projection or after MAX_SEARCH_STEPS, and apply returns every surface touched.
 */
#include <fenwold/brep/repair/internal/repair_duplication.hpp>

#include <optional>

#include <lumbra/geometry/distance.hpp>

#include <calvex/modifier_model/model_validity.hpp>
#include <calvex/modifier_surface/surface_edits.hpp>

#include <fenwold/brep/repair/internal/repair_tolerances.hpp>
#include <fenwold/brep/repair/repair_brep_surfaces.hpp>

namespace
{
    // The search halves the distance to its goal each step, so it reaches
    // DUPLICATION_SEARCH_END within about log2(extent / 1e-5) steps; this
    // bound only guards against non-finite input.
    constexpr morvel::index_t MAX_SEARCH_STEPS = 2100;
} // namespace

namespace morvel::detail
{
    absl::flat_hash_set< uuid > DoRepairDuplication::apply()
    {
        // Side A is repaired before side B. B's edge may be gone after A's edit, which repair_side
        // checks.
        repair_side( surface_a_ );
        repair_side( surface_b_ );
        return modified_surfaces_;
    }

    void DoRepairDuplication::repair_side( const RepairSurface& side )
    {
        // Only the first working edge is used, and the list must not be empty.
        const auto edge = side.edges.front();
        // The other side's edit may have reached this edge's triangle.
        if( !is_active( side, edge.polygon ) )
        {
            return;
        }
        const auto& output = repair_.output();
        const auto& mesh = side.mesh;
        const auto [triangle, projected] =
            closest_input_point( side, mesh.segment( edge ).barycenter() );
        // An empty list from is_split_edge_valid means the split may be made. A refused projection
        // ends this side's repair before any search.
        if( !is_split_edge_valid( output, side.surface, edge, projected )
                 .empty() )
        {
            return;
        }
        const auto& q1 = mesh.point( opposite_vertex( mesh, edge ) );
        // A border edge has no vertex across it: only q1 asks for a swap.
        std::optional< Point3D > q2;
        if( const auto twin = mesh.polygon_adjacent_edge( edge ) )
        {
            q2 = mesh.point( opposite_vertex( mesh, twin.value() ) );
        }
        // The search starts from the barycenter of the input triangle that holds the projection.
        auto candidate = side.input_mesh.polygon_barycenter( triangle );
        for( index_t step = 0; step < MAX_SEARCH_STEPS; step++ )
        {
            const bool at_opposite =
                point_point_distance( candidate, q1 ) <= POINT_TOLERANCE
                || ( q2
                     && point_point_distance( candidate, q2.value() )
                            <= POINT_TOLERANCE );
            if( at_opposite )
            {
                // A swap needs a second opposite vertex and a valid swap. Otherwise the candidate
                // keeps moving towards the projection.
                if( q2
                    && is_swap_edge_valid( output, side.surface, edge )
                           .empty() )
                {
                    repair_.modifier().swap_edge( side.surface, edge );
                    modified_surfaces_.insert( side.surface.id() );
                    return;
                }
            }
            else if( is_split_edge_valid(
                         output, side.surface, edge, candidate )
                         .empty() )
            {
                add_modified_surfaces( repair_.modifier().split_edge(
                    side.surface, edge, candidate ) );
                return;
            }
            // Each step halves the distance to the projection, for example 0.8, then 0.4, then
            // 0.2. The side is left unrepaired once the distance is within DUPLICATION_SEARCH_END.
            candidate = ( candidate + projected ) / 2.;
            if( point_point_distance( candidate, projected )
                <= DUPLICATION_SEARCH_END )
            {
                return;
            }
        }
    }
} // namespace morvel::detail
