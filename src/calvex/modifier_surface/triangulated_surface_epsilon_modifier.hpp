#pragma once
// A TriangulatedSurfaceModifier whose inserts snap: a point within the
// surface snapping tolerance (surface_snapping_tolerance in
// calvex/modifier_common/snapping_detection.hpp, the rule that
// snapping_detection uses) of a corner reuses that vertex, and one within
// it of an edge splits that edge instead of the triangle. Inserts never
// merge or renumber existing vertices.
//
// Each insert reports the half-edges it made, each paired with the
// half-edge of the mesh before the insert that it continues (the empty
// edge PolygonEdge{} for a half-edge inside a replaced triangle). The old
// half-edges are inactive afterwards: read them from the report.
//
// The mesh and the builder must outlive the modifier; not thread safe.
// Inserting into an inactive or missing triangle, or a point outside the
// triangle by more than the tolerance, fails with LumbraException before
// anything changes ("[TriangulatedSurfaceEpsilonModifier::
// insert_point_in_triangle] Point is outside triangle <t>" for the latter);
// can_insert_point_in_triangle tells beforehand.

#include <array>
#include <vector>

#include <calvex/modifier_surface/triangulated_surface_modifier.hpp>

namespace morvel
{
    /// The half-edges of one side of a split edge.
    struct SplitSideMappings
    {
        /// The two halves of the split half-edge, each with that old
        /// half-edge.
        std::vector< Mapping< PolygonEdge > > halves;
        /// Every other half-edge of the new triangles, with the old
        /// half-edge it lies on or the empty edge.
        std::vector< Mapping< PolygonEdge > > others;
    };

    /// The record of insert_point_in_triangle.
    struct InsertPointInTriangleInfo
    {
        /// The vertex standing at the point: new, or the corner snapped to.
        index_t vertex{ NO_ID };
        /// The halves of a split edge (both sides), with the split
        /// half-edges; empty unless the point snapped onto an edge.
        std::vector< Mapping< PolygonEdge > > split_edges;
        /// Every other new half-edge, with the old half-edge it lies on or
        /// the empty edge. Empty when the point snapped onto a corner.
        std::vector< Mapping< PolygonEdge > > edges;
    };

    /// The record of insert_point_on_edge.
    struct InsertPointOnEdgeInfo
    {
        /// The vertex standing at the point: new, or the end snapped to.
        index_t vertex{ NO_ID };
        /// Side 0: the triangle of the given edge; side 1: across it
        /// (empty lists on the border). Both empty after a snap.
        std::array< SplitSideMappings, 2 > sides;
    };

    template < index_t dimension >
    class TriangulatedSurfaceEpsilonModifier
        : public TriangulatedSurfaceModifier< dimension >
    {
    public:
        TriangulatedSurfaceEpsilonModifier(
            const TriangulatedSurface< dimension >& mesh,
            SurfaceMeshBuilder< dimension >& builder );
        ~TriangulatedSurfaceEpsilonModifier() override;

        /// A point inside the triangle gives a new vertex there, the
        /// triangle deactivated and three triangles appended (new triangle
        /// k on edge k). Within the tolerance of a corner: that vertex,
        /// nothing edited. Within it of an edge (and not of a corner): the
        /// edge is split on both sides at the point's projection onto it.
        InsertPointInTriangleInfo insert_point_in_triangle(
            index_t triangle, const Point< dimension >& point );

        /// Whether insert_point_in_triangle would take the point: it lies in
        /// the triangle or within the tolerance of it. Fails as the insert
        /// for an inactive or missing triangle.
        [[nodiscard]] bool can_insert_point_in_triangle(
            index_t triangle, const Point< dimension >& point ) const;

        /// Splits the edge and its twin at the point's projection onto the
        /// edge, unless that projection is within the tolerance of an end:
        /// then that end's vertex, nothing edited.
        InsertPointOnEdgeInfo insert_point_on_edge(
            const PolygonEdge& edge, const Point< dimension >& point );
    };

    using TriangulatedSurfaceEpsilonModifier2D =
        TriangulatedSurfaceEpsilonModifier< 2 >;
    using TriangulatedSurfaceEpsilonModifier3D =
        TriangulatedSurfaceEpsilonModifier< 3 >;
} // namespace morvel
