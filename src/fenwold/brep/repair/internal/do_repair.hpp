#pragma once
// The base of one repair of one pair of output surfaces (A, the surface
// being repaired, and B, one of its candidates), started from what a
// detection found: the two sides, the split of an edge of A, the points
// where an edge may be split and the test of a split. The repairs
// themselves are DoRepairIntersection (repair_intersection.hpp) and
// DoRepairDuplication (repair_duplication.hpp).
//
// Points of an inner edge come from the side's input twin surface and pass
// a validity test (a split may only spoil triangles already inverted); a
// border edge lies on a model line and is split, without test, where a
// plane through the edge's midpoint cuts the input twin of that line.
//
// Every edit goes through the output modifier; the repair records the
// output surfaces its edits touched and returns them, for the owner's
// update_surfaces. Meshes are not cleaned here: indices stay valid for the
// length of one repair.

#include <optional>
#include <vector>

#include <absl/container/flat_hash_set.h>

#include <lumbra/basic/uuid.hpp>
#include <lumbra/geometry/plane.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/mesh_element.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <lumbra/model/brep.hpp>

#include <calvex/modifier_model/brep_geometric_modifier.hpp>

namespace morvel::detail
{
    class RepairBRepSurfaces;

    /// The plane through the edge's midpoint that holds the direction from
    /// the midpoint to the opposite vertex and the triangle's normal; empty
    /// for a flat triangle.
    [[nodiscard]] std::optional< Plane > edge_cutting_plane(
        const TriangulatedSurface3D& mesh, const PolygonEdge& edge );

    class DoRepair
    {
    public:
        using BRepSplitPolygonEdgeInfo =
            BRepGeometricModifier::BRepSplitPolygonEdgeInfo;

        /// One side of the repair.
        struct RepairSurface
        {
            RepairSurface( const Surface3D& output_surface,
                const TriangulatedSurface3D& output_mesh,
                const TriangulatedSurface3D& input_twin_mesh,
                std::vector< PolygonEdge > side_edges );

            const Surface3D& surface;
            const TriangulatedSurface3D& mesh;
            const TriangulatedSurface3D& input_mesh;
            /// The edges this repair still works on.
            std::vector< PolygonEdge > edges;
        };

        DoRepair( RepairBRepSurfaces& repair, const Surface3D& surface_a,
            const PolygonEdge& edge_a, const Surface3D& surface_b,
            std::vector< PolygonEdge > edges_b );

        /// Records every surface the split reached.
        void add_modified_surfaces( const BRepSplitPolygonEdgeInfo& info );

        /// Splits an edge of side A (see the top of this file); adds its two
        /// halves to A's edges. False, changing nothing, when the validity
        /// test refuses the point of an inner edge or the edge's triangle is
        /// no longer active.
        bool split_edge( const PolygonEdge& edge );

        /// The triangle, of the edge's own and the one across it, whose
        /// normal points against the input twin surface there (the sum of
        /// the normals of the input triangles closest to the edge's ends);
        /// empty when none does or when that sum is not longer than 1e-6.
        [[nodiscard]] std::optional< index_t > is_edge_inverted(
            const Surface3D& surface, const PolygonEdge& edge );

        /// Whether a split of the edge at the point may be made: it spoils
        /// no triangle, or only triangles whose edges are already inverted
        /// (conflicts in blocks are not examined).
        [[nodiscard]] bool is_repair_split_edge_valid( const Surface3D& surface,
            const PolygonEdge& edge, const Point3D& point );

        /// The split point of a border edge of the side: where the plane
        /// through the edge's midpoint, holding the direction towards the
        /// opposite vertex and the triangle's normal, cuts the input twin of
        /// the line holding the edge, walking from the input line edge
        /// closest to one end to the one closest to the other. When no line
        /// holds the edge, no path joins those edges or the plane cuts none
        /// of them, the point of the input twin line (or, without line, of
        /// the input twin surface) closest to the edge's midpoint.
        [[nodiscard]] Point3D new_triangle_edge_point(
            const RepairSurface& side, const PolygonEdge& edge );

        /// The point of the side's input twin surface closest to the point,
        /// with the input triangle holding it. LumbraException when the
        /// input mesh has no active triangle.
        [[nodiscard]] std::pair< index_t, Point3D > closest_input_point(
            const RepairSurface& side, const Point3D& point );

        [[nodiscard]] bool is_active(
            const RepairSurface& side, index_t triangle ) const;

    protected:
        RepairBRepSurfaces& repair_;
        RepairSurface surface_a_;
        RepairSurface surface_b_;
        absl::flat_hash_set< uuid > modified_surfaces_;
    };
} // namespace morvel::detail
