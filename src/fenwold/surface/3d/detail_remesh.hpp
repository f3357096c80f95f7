#pragma once
// The 3D passes of one surface:
// - remesh_in_tiers (BRep): the plane pass over the background surface
//   (fenwold/surface/3d/frontal3d.hpp), its result transferred into the
//   output surface; every region it left open is remeshed through its
//   conformal map (the region pass, remesh_surface_using_parameterization)
//   and transferred; what that pass leaves open is filled (FillRemaining)
//   and transferred. A region pass result with a polygon that runs along
//   an output edge the way an output polygon does is not used: the whole
//   region (its own triangles) goes to the fill, and when that fill's
//   polygons do it too they are not transferred. The region's outline then
//   closes what is left open along it (SurfaceRemesher::close_region). Output
//   adjacencies are recomputed once when the plane pass left a region.
// - remesh_surface_using_parameterization and LSCMRemesher: one region
//   remeshed in a flat copy. The region mesh is flattened by a least-squares
//   conformal map (quillet_surface; its vertex attribute "lscm" stays on
//   the region mesh, a temporary copy); the listed context triangles are
//   deleted from the flat copy; every border path of more than two vertices
//   is closed by a fan around the midpoint of its two ends, so that the
//   flat border runs straight between them as the output edge does, when
//   every fan triangle turns counter-clockwise with an area in the plane
//   and, lifted into space (its centre at the midpoint of the ends' 3D
//   points), leans at most 60 degrees from the region's triangle on its
//   path edge; otherwise the path stays as it is; the
//   flat copy is remeshed by a 2D pass (the 2D advancing front unless
//   another is given) under one constant size, the metric at the region's
//   vertex 0; the result is lifted back into space through the vertex
//   attribute "3d" of the flat copy, which carries every vertex's 3D point
//   and is interpolated on the vertices the 2D pass creates; so are the
//   regions it leaves, each with its own triangles only (the triangles
//   around it that the pass covered, and the vertices only they use, are
//   left out), for the fill. Lock vertices
//   keep their ids in the flat copy (fan centres come after them). Of a
//   flat result triangle and its copy turned the other way, the one turning
//   clockwise in the plane is dropped. A flat
//   result that turns over in space (two adjacent triangles of it whose
//   lifted normals point to opposite sides) is given up: the tier then places
//   nothing, its result holds one locked vertex per lock vertex, in order, and
//   its one region is the region mesh's own triangles (the context triangles
//   and the vertices only they use left out), for the fill.
//
// Nothing is caught: the numerics library's LumbraException (a region
// without triangle, a degenerate system) and the passes' errors end the
// surface. One object per region, in one thread.

#include <memory>
#include <span>
#include <vector>

#include <lumbra/mesh/triangulated_surface.hpp>

#include <fenwold/metric/metric.hpp>
#include <fenwold/surface/2d/detail_remesh.hpp>
#include <fenwold/surface/common/remesh_algo.hpp>
#include <fenwold/surface/common/remeshed_surface.hpp>
#include <fenwold/surface/common/remesher.hpp>

namespace morvel
{
    namespace detail
    {
        /// Remeshes a region (its mesh, the metric, its lock vertices, its
        /// context triangles, its border paths).
        using RegionPass = std::function< RemeshedSurface< 3 >(
            const TriangulatedSurface< 3 >&, const Metric< 3 >&,
            std::span< const index_t >, std::span< const index_t >,
            std::vector< std::vector< index_t > > ) >;

        [[nodiscard]] RemeshedSurface< 3 >
        remesh_surface_using_parameterization(
            const TriangulatedSurface< 3 >& mesh, const Metric< 3 >& metric,
            std::span< const index_t > lock_vertices,
            std::span< const index_t > polygons_to_delete,
            std::vector< std::vector< index_t > > border_paths );

        /// The same with another 2D pass over the flat copy.
        [[nodiscard]] RemeshedSurface< 3 >
        remesh_surface_using_parameterization(
            const TriangulatedSurface< 3 >& mesh, const Metric< 3 >& metric,
            std::span< const index_t > lock_vertices,
            std::span< const index_t > polygons_to_delete,
            std::vector< std::vector< index_t > > border_paths,
            const SurfacePass< 2 >& flat_pass );

        class LSCMRemesher : public RemeshAlgo< 3 >
        {
        public:
            LSCMRemesher( const TriangulatedSurface< 3 >& mesh,
                const Metric< 3 >& metric,
                std::span< const index_t > lock_vertices,
                std::span< const index_t > polygons_to_delete,
                std::vector< std::vector< index_t > > border_paths,
                SurfacePass< 2 > flat_pass );
            ~LSCMRemesher();

            /// The flat copy of the region, with "3d" on its vertices.
            [[nodiscard]] std::unique_ptr< TriangulatedSurface< 2 > >
            compute_parameterized_mesh();
            /// The flat copy without context triangles, its border paths
            /// closed, remeshed by the 2D pass.
            [[nodiscard]] RemeshedSurface< 2 > remesh_in_2d();
            /// The 2D result lifted into space, with its regions left open.
            [[nodiscard]] RemeshedSurface< 3 > remesh();

        private:
            class Impl;
            std::unique_ptr< Impl > impl_;
        };

        void remesh_in_tiers( SurfaceRemesher< BRepRemeshingData >& worker,
            const SurfacePass< 3 >& plane_pass, const RegionPass& region_pass );
    } // namespace detail
} // namespace morvel
