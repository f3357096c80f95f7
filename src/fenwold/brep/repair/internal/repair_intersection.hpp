#pragma once
// The repair of an edge of A passing through a triangle of B: splits the
// longest edges of both sides at points of their input twins until none of
// A's listed edges crosses B's listed triangles any more, first repairing
// triangles that face against their input surface (see do_repair.hpp for
// the points, the test and what a repair records).

#include <optional>

#include <absl/container/flat_hash_set.h>

#include <lumbra/basic/uuid.hpp>
#include <lumbra/mesh/mesh_element.hpp>

#include <fenwold/brep/repair/internal/do_repair.hpp>

namespace morvel::detail
{
    class DoRepairIntersection : public DoRepair
    {
    public:
        using DoRepair::DoRepair;

        /// Side A lists the crossing edge, side B the edges of the crossed
        /// triangle. Returns the output surfaces changed.
        absl::flat_hash_set< uuid > apply();

        /// Splits an edge of side B; adds the edges of the new triangles
        /// that replace the edge's triangle to B's edges. Empty, changing
        /// nothing, as split_edge.
        std::optional< BRepSplitPolygonEdgeInfo > do_split_triangle(
            const PolygonEdge& edge );

        /// Splits the triangles of the side's edges that face against the
        /// input surface, and those the splits make, until none is left;
        /// returns whether this repair has changed any surface so far.
        bool process_inverted_edges( RepairSurface& side );

        /// Splits an inner edge of an inverted triangle at a point of the
        /// input twin surface found by walking from the input triangle
        /// closest to the opposite vertex; empty when the walk finds none.
        std::optional< BRepSplitPolygonEdgeInfo > process_inverted_edge_inside(
            RepairSurface& side, const PolygonEdge& edge );

    private:
        /// Keeps the edges of A that still cross a listed triangle of B and
        /// the edges of B whose triangle they cross.
        void keep_crossing_edges();
    };
} // namespace morvel::detail
