/*
 * Remeshes Section surfaces. SurfaceRemesher2D handles one surface: it wraps a FrontalRemesher2D
 * with keeping_internal_lines and runs it through remesh_in_tiers. do_remesh_surfaces gives
 * remesh_surfaces_with a factory that builds one such remesher per surface over the shared
 * context. Both public overloads route there, one with every background surface id and the other
 * with the caller's list.
 */
#include <fenwold/surface/2d/remesh.hpp>

#include <memory>

#include <fenwold/surface/2d/detail_remesh.hpp>
#include <fenwold/surface/2d/frontal2d.hpp>

namespace
{
    using namespace morvel;
    using namespace morvel::detail;

    class SurfaceRemesher2D final
        : public SurfaceRemesher< SectionRemeshingData >
    {
    public:
        using SurfaceRemesher::SurfaceRemesher;

    private:
        void do_remesh() override
        {
            // keeping_internal_lines takes the background surface id and its internal line edges.
            remesh_in_tiers(
                *this, keeping_internal_lines< FrontalRemesher2D >(
                           background_surface().id(), internal_line_edges() ) );
        }
    };

    void do_remesh_surfaces(
        SectionRemeshingData& data, std::span< const uuid > surfaces )
    {
        remesh_surfaces_with< SectionRemeshingData >( data, surfaces,
            []( SectionRemeshingData& context, const Surface2D& surface ) {
                // One remesher per surface, owned by the returned pointer.
                return std::make_unique< SurfaceRemesher2D >(
                    context, surface );
            } );
    }
} // namespace

namespace morvel
{
    void remesh_surfaces( SectionRemeshingData& data )
    {
        do_remesh_surfaces( data, all_surface_ids( data.background() ) );
    }

    void remesh_surfaces(
        SectionRemeshingData& data, std::span< const uuid > surfaces )
    {
        do_remesh_surfaces( data, surfaces );
    }
} // namespace morvel
