#pragma once
// SurfaceRemesher<Data>: the remeshing of one background surface inside a
// remeshing run (Data is RemeshingData over (BRep, BRepGeometricModifier)
// or over (Section, SectionGeometricModifier)), and RemeshedCMV, what it
// hands to the surface stage.
//
// remesh() runs the whole surface, once:
// 1. locking: every background surface vertex that stands for a point the
//    corner and line stages already placed (a vertex of a boundary or
//    internal line whose "remeshed_line_attribute" names an output unique
//    vertex, or the vertex of an internal corner) gets its output vertex at
//    once, in that order (boundary lines, internal lines, internal
//    corners), so lock vertex k is output vertex k; the output unique
//    vertex it must be tied to is recorded;
// 2. do_remesh(), supplied by the derived remeshers, retriangulates the
//    background surface mesh in place (through background_builder) and
//    writes the result into the output surface mesh with the transfer
//    operations below; the edges of the lines inside the surface are handed
//    to its front (internal_line_edges), which builds each side of them
//    apart, so the output adjacencies are then recomputed;
// 3. triangles present more than once in the output mesh (the same three
//    vertices) are removed: every copy when the copies run both ways (a
//    pillow folded onto itself), all but the first when they all run the
//    same way (one triangle placed twice by two transfers); vertices left
//    without triangle go, the others are renumbered in order, and the
//    result gives, per output vertex after that renumbering, its unique
//    vertex (NO_ID: a new one is needed).
//
// Failures leave the constructor or remesh() unchanged and are not caught:
// std::bad_cast when the background surface mesh is not triangulated;
// std::out_of_range when the surface or an internal corner has no output
// twin, or when a transfer meets an id its tables lack (a broken invariant
// of the algorithms feeding it); the platform's LumbraException when a
// boundary or internal line has no "remeshed_line_attribute" (the line
// stage has not run) and "[SurfaceRemesher] Output Corner ... has no
// vertex: remesh the corners before the surfaces" for an internal corner
// whatever stage left without its point. The output surface mesh must be
// empty: "[SurfaceRemesher] Output Surface ... already has a mesh: a
// context remeshes its surfaces once" otherwise, from the constructor. What
// was already written into the output surface mesh stays.
//
// Threads: one object per surface, built, used and destroyed in one task.
// Objects of different surfaces may run at once over one context: each
// reads the background model and the output corners, and writes only its
// own background and output surface meshes; nobody may write unique
// vertices of the output model meanwhile. The object creates and removes
// no attribute.

#include <array>
#include <memory>
#include <span>
#include <vector>

#include <lumbra/basic/component_id.hpp>
#include <lumbra/basic/types.hpp>
#include <lumbra/mesh/surface_mesh_builder.hpp>
#include <lumbra/mesh/triangulated_surface_builder.hpp>
#include <lumbra/model/surface.hpp>

#include <calvex/modifier_surface/mapping.hpp>
#include <fenwold/core/remeshing_data.hpp>
#include <fenwold/metric/metric.hpp>
#include <fenwold/surface/common/remeshed_surface.hpp>

namespace morvel
{
    namespace detail
    {
        /// The result of one surface: the output surface and, per output
        /// surface vertex in vertex order, the output unique vertex to tie
        /// it to, NO_ID when it needs a new one.
        struct RemeshedCMV
        {
            ComponentID component_id;
            std::vector< index_t > unique_vertices;
        };

        /// A pass makes the output vertices of its lock vertices first, in
        /// their order, but names each by the id it has after the pass's
        /// own edits: a lock merged into another vertex comes back under
        /// that vertex's id, which is no lock. When every lock got its own
        /// output vertex (the first locks.size() origins are locked, the
        /// next is not), the k-th origin is named locks[k] again; otherwise
        /// the origins are left as the pass gave them.
        void name_locks_by_order( std::vector< VertexOrigin >& origins,
            std::span< const index_t > locks );

        /// What a region must be closed against: the output edges of its
        /// bounding cycle, each from its macro edge's start to its end (the
        /// way the region's own triangles run along it), and the number of
        /// output polygons before the region's passes.
        struct RegionOutline
        {
            std::vector< std::array< index_t, 2 > > cycle;
            index_t first_polygon{ 0 };
        };

        template < typename Data >
        class SurfaceRemesher
        {
        public:
            static constexpr index_t dimension = Data::dimension;
            /// Per vertex of a transferred mesh, its output vertex.
            using VertexMap = std::vector< index_t >;

            /// Reaches both surface meshes and opens a builder on each;
            /// locks nothing yet.
            SurfaceRemesher( Data& data, const Surface< dimension >& surface );
            virtual ~SurfaceRemesher();
            SurfaceRemesher( const SurfaceRemesher& ) = delete;
            SurfaceRemesher& operator=( const SurfaceRemesher& ) = delete;

            /// Locks, retriangulates, removes duplicated triangles and
            /// hands the result over. Called once.
            [[nodiscard]] RemeshedCMV remesh();

            [[nodiscard]] const Surface< dimension >&
            background_surface() const;
            [[nodiscard]] const TriangulatedSurface< dimension >&
            background_mesh() const;
            [[nodiscard]] TriangulatedSurfaceBuilder< dimension >&
            background_builder();
            /// The output surface mesh.
            [[nodiscard]] const SurfaceMesh< dimension >& remeshed() const;
            [[nodiscard]] SurfaceMeshBuilder< dimension >& remeshed_builder();
            [[nodiscard]] const Metric< dimension >& metric() const;
            /// Background vertex ids, in locking order; lock vertex k has
            /// output vertex k.
            [[nodiscard]] const std::vector< index_t >& lock_vertices() const;
            /// Background vertex pairs of the edges of the lines inside the
            /// surface, known once locked; the derived remeshers keep them
            /// as output edges.
            [[nodiscard]] std::span< const std::array< index_t, 2 > >
            internal_line_edges() const;

            [[nodiscard]] bool is_locked( index_t background_vertex ) const;
            /// The output vertex of the background vertex, locking it first
            /// (a new output point at its position) when it is not yet.
            index_t add_remeshed_point( index_t background_vertex );
            /// After an edit of the background mesh: a vertex that now
            /// stands for a locked vertex gets its output vertex (an entry
            /// it has is kept).
            void update_vertices(
                std::span< const MultiMapping< index_t > > mappings );

            /// Copies a first-pass result: locked vertices reach their lock
            /// vertex's output vertex, the others become new output points;
            /// then its polygons. Returns the output vertex of each of its
            /// vertices.
            VertexMap transfer_remeshed(
                const RemeshedSurface< dimension >& remeshed );
            /// The output vertices of a result made from `remaining`, a
            /// region cut from the result whose vertex map is
            /// `remaining_map`: locked vertices reach theirs through the
            /// region and that map, the others become new output points.
            /// No polygon is made.
            VertexMap transfer_remeshed(
                const RemainingSurface< dimension >& remaining,
                const RemeshedSurface< dimension >& remeshed,
                std::span< const index_t > remaining_map );
            /// Fills the region in place (FillRemaining) and returns the
            /// output vertex of each vertex of the filled mesh; its polygons
            /// are left to transfer_remeshed_polygons.
            VertexMap fill_remaining( RemainingSurface< dimension >& remaining,
                std::span< const index_t > remaining_map );
            /// One output polygon per active polygon of `mesh`, through the
            /// vertex map, with the adjacencies between them.
            void transfer_remeshed_polygons(
                const SurfaceMesh< dimension >& mesh,
                std::span< const index_t > vertex_map );
            /// Whether a polygon of `mesh`, through the vertex map, would run
            /// along an output edge the way an output polygon already does:
            /// it would lie over that polygon. A copy of an output polygon in
            /// its orientation does not count (it goes as a duplicate).
            [[nodiscard]] bool folds_over_result(
                const SurfaceMesh< dimension >& mesh,
                std::span< const index_t > vertex_map ) const;
            /// The outline of `remaining`, a region cut from the result whose
            /// vertex map is `remaining_map`, taken before any pass over the
            /// region edits its mesh.
            [[nodiscard]] RegionOutline region_outline(
                const RemainingSurface< dimension >& remaining,
                std::span< const index_t > remaining_map ) const;
            /// After the passes over a region: every loop of output edges
            /// that its bounding cycle and the polygons made since the
            /// outline leave open (the duplicates remesh() removes count for
            /// nothing), and that runs along the cycle or has three edges,
            /// gets triangles between its vertices, no new vertex. A pass can
            /// leave out a corner of the cycle that the region's background
            /// triangles do not reach. Where an open edge of those polygons and
            /// one along the cycle leave one vertex, a loop takes the former,
            /// so that it goes around them, not over them. Nothing is added
            /// where a polygon made since the outline runs along an edge the
            /// way another polygon does, nor for a loop whose triangles would.
            void close_region( const RegionOutline& outline );
            /// Recomputes every adjacency of the output surface mesh, which
            /// ties together pieces transferred apart.
            void compute_remaining_adjacencies();

        protected:
            virtual void do_remesh() = 0;

        private:
            class Impl;
            std::unique_ptr< Impl > impl_;
        };
    } // namespace detail
} // namespace morvel
