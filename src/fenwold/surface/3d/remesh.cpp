/*
 * Plugs the 3D frontal remesher into the BRep surface stage. Each listed surface gets a
 * SurfaceRemesher3D whose do_remesh calls remesh_in_tiers. The first tier is a plane-based
 * FrontalRemesher3D that keeps the surface's internal line edges. Regions it leaves open are
 * handed to a callback that remeshes a flattened copy with FrontalRemesher2D.
 */
#include <fenwold/surface/3d/remesh.hpp>

#include <memory>

#include <fenwold/surface/2d/frontal2d.hpp>
#include <fenwold/surface/3d/detail_remesh.hpp>
#include <fenwold/surface/3d/frontal3d.hpp>
#include <fenwold/surface/3d/remesh_surface_using_plane.hpp>

namespace
{
    using namespace morvel;
    using namespace morvel::detail;

    class SurfaceRemesher3D final : public SurfaceRemesher< BRepRemeshingData >
    {
    public:
        using SurfaceRemesher::SurfaceRemesher;

    private:
        void do_remesh() override
        {
            // Captured by reference in the callback; it stays valid because remesh_in_tiers
            // returns before do_remesh does.
            const auto& surface = background_surface().id();
            // The internal line edges constrain only the 3D tier; the flat tier receives an empty
            // list.
            remesh_in_tiers( *this,
                keeping_internal_lines< FrontalRemesher3D >(
                    surface, internal_line_edges() ),
                [&surface]( const TriangulatedSurface3D& mesh,
                    const Metric3D& metric,
                    std::span< const index_t > lock_vertices,
                    std::span< const index_t > polygons_to_delete,
                    std::vector< std::vector< index_t > > border_paths ) {
                    // The flat copy of a region keeps no internal line.
                    return remesh_surface_using_parameterization( mesh, metric,
                        lock_vertices, polygons_to_delete,
                        std::move( border_paths ),
                        keeping_internal_lines< FrontalRemesher2D >(
                            surface, {} ) );
                } );
        }
    };

    void do_remesh_surfaces(
        BRepRemeshingData& data, std::span< const uuid > surfaces )
    {
        // The factory creates a fresh SurfaceRemesher3D for each listed surface, sharing the run's
        // data as context.
        remesh_surfaces_with< BRepRemeshingData >( data, surfaces,
            []( BRepRemeshingData& context, const Surface3D& surface ) {
                return std::make_unique< SurfaceRemesher3D >(
                    context, surface );
            } );
    }
} // namespace

namespace morvel
{
    void remesh_surfaces( BRepRemeshingData& data )
    {
        // Lists every background surface id, then takes the same path as the listed overload.
        do_remesh_surfaces( data, all_surface_ids( data.background() ) );
    }

    void remesh_surfaces(
        BRepRemeshingData& data, std::span< const uuid > surfaces )
    {
        do_remesh_surfaces( data, surfaces );
    }
} // namespace morvel
