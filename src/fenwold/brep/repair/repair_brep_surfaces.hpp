#pragma once
// The repair of surface intersections after remeshing: output surfaces are
// remeshed one by one, so two of them may cut through each other or share
// an edge that only one should own. RepairBRepSurfaces finds the pairs of
// surfaces that may touch and repairs the output model pass by pass, by
// splitting (and, for shared edges, swapping) output surface edges at
// points taken on the input (background) surfaces and lines.
//
// Construction builds, at once on the pool: the cache entries of the input
// line trees, the trees of the output surfaces, and the candidate pairs (two
// input surfaces whose vertices, each grown by a cube of half-side the
// metric there, have overlapping bounds; one box task per surface). Every
// input surface starts flagged.
//
// repair() first gives one more vertex to every one-triangle boundary
// surface of a block bounded by three triangles or fewer, then runs passes
// over the flagged surfaces in model order (see
// internal/surface_repair_passes.hpp) and ends with clean() of the output
// modifier.
//
// Trees: the input trees are built on first use and stay valid (the input
// model does not change); an output surface tree is dropped whenever an edit
// touches the surface (update_surfaces) and rebuilt on its next use.
// Inactive triangles get empty boxes in every tree, so no query reports
// them: the input model is read as it is, inactive triangles included,
// never cleaned.
//
// Limits, all LumbraException, none caught: "[RepairBRepSurfaces::repair]
// Too many surface repair occurs" when a tenth pass still repairs;
// "[RepairBRepSurfaces::repair_surface] Too many surface repair occurs" when
// the ninth detection of one pair still finds something; "[DoRepairIntersection
// ::apply] Unable to find an operation" and "[DoRepairIntersection::apply]
// Too many repair operations occurs" for one crossing; "[DoRepairIntersection
// ::process_inverted_edges] Too many repair operations occurs" for the
// inverted triangles. Edits made before an exception stay in the output
// model.
//
// Look-ups of trees by a uuid without entry and of components without twin
// throw std::out_of_range; a surface mesh that is not triangulated throws
// std::bad_cast.
//
// Runs in the caller's thread, but for the construction jobs. Nothing else
// may use the context meanwhile.

#include <memory>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <lumbra/basic/uuid.hpp>
#include <lumbra/geometry/aabb.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/model/brep.hpp>

#include <fenwold/core/remeshing_data.hpp>

namespace morvel::detail
{
    class RepairBRepSurfaces
    {
    public:
        using Data = RemeshingData< BRep, BRepGeometricModifier >;

        explicit RepairBRepSurfaces( Data& data );
        ~RepairBRepSurfaces();
        RepairBRepSurfaces( const RepairBRepSurfaces& ) = delete;
        RepairBRepSurfaces& operator=( const RepairBRepSurfaces& ) = delete;

        /// The whole repair (see the top of this file).
        void repair();

        /// Repairs the output twin of the input surface against each of its
        /// candidates; true when a detection found something to repair.
        bool repair_surface( const Surface3D& input_surface );

        /// The thin-block repair run by repair() before the passes (see
        /// internal/thin_blocks.hpp).
        void repair_blocks();

        /// Splits triangle 0 of the output surface at the point, ties the new
        /// vertex to a new unique vertex and compacts the surface mesh.
        void split_surface_triangle(
            const Surface3D& output_surface, const Point3D& point );

        /// Drops the trees of these output surfaces and flags their input
        /// twins.
        void update_surfaces(
            const absl::flat_hash_set< uuid >& output_surfaces );

        /// The tree of the mesh of the input twin of the output surface.
        [[nodiscard]] const AABBTree3D& input_surface_tree(
            const Surface3D& output_surface );
        /// The tree of the output surface's current mesh.
        [[nodiscard]] const AABBTree3D& output_surface_tree(
            const Surface3D& output_surface );
        /// The tree of the mesh of the input twin of the output line.
        [[nodiscard]] const AABBTree3D& input_line_tree(
            const Line3D& output_line );

        /// The input twin of an output surface or line, and the output twin
        /// of an input surface.
        [[nodiscard]] const Surface3D& input_surface(
            const Surface3D& output_surface ) const;
        [[nodiscard]] const Line3D& input_line(
            const Line3D& output_line ) const;
        [[nodiscard]] const Surface3D& output_surface(
            const Surface3D& input_surface ) const;

        [[nodiscard]] Data& data();
        [[nodiscard]] const BRep& output() const;
        [[nodiscard]] BRepGeometricModifier& modifier();

        /// Input surface uuid -> input surfaces it may touch.
        [[nodiscard]] const absl::flat_hash_map< uuid, std::vector< uuid > >&
        candidates() const;
        /// Whether the input surface is flagged for repair.
        [[nodiscard]] bool is_surface_to_repair(
            const uuid& input_surface ) const;

    private:
        struct Impl;
        std::unique_ptr< Impl > impl_;
    };
} // namespace morvel::detail
