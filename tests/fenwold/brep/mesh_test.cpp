/*
 * Tests whole-model meshing in place: two successive calls, refusal of a block whose boundary is
 * opened, and that initialising the driver library also initialises the corner, line, surface and
 * solid libraries it uses.
 */
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/basic/singleton.hpp>
#include <lumbra/model/brep.hpp>
#include <lumbra/model/brep_builder.hpp>

#include <fenwold/brep/common.hpp>
#include <fenwold/brep/mesh.hpp>
#include <fenwold/corner/common.hpp>
#include <fenwold/line/3d/common.hpp>
#include <fenwold/metric/constant_metric.hpp>
#include <fenwold/solid/common.hpp>
#include <fenwold/surface/3d/common.hpp>

#include "../../support/fixtures.hpp"
#include "../../support/model_validator.hpp"
#include "driver_test_helpers.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;

    // mesh gives every block tetrahedra bounded by its surfaces, leaves the
    // surfaces as they were, and a second call replaces the meshes.
    TEST( Mesh, MeshesBlocksInPlace )
    {
        // The snapshot is taken once, so the second call is also checked against the original
        // surfaces.
        auto model = make_two_blocks_brep( 2, false );
        std::vector< SurfaceShape > before;
        for( const auto& surface : model.surfaces() )
        {
            before.push_back( surface_shape( triangulated_mesh( surface ) ) );
        }
        const ConstantMetric< 3 > metric{ 0.3 };
        for( int call = 0; call < 2; call++ )
        {
            // A fresh copy on each pass: the second pass validates a remesh of an already meshed
            // model.
            const auto input = copy_of( model );
            mesh( model, metric );
            ASSERT_TRUE( remeshed_model_is_valid( input, model ) );
            for( const auto& block : model.blocks() )
            {
                EXPECT_GT( block.mesh().nb_polyhedra(), 0u );
            }
            index_t s = 0;
            for( const auto& surface : model.surfaces() )
            {
                const auto after =
                    surface_shape( triangulated_mesh( surface ) );
                EXPECT_EQ( after.triangles, before[s++].triangles );
            }
        }
    }

    // An open block boundary reaches the caller as the solid stage's error.
    TEST( Mesh, OpenBlockFails )
    {
        auto model = make_cube_brep( 1, false );
        BRepBuilder builder{ model };
        const auto& first = *model.surfaces().begin();
        // An empty triangulation in place of one face leaves the cube's block with an open
        // boundary.
        builder.update_surface_mesh(
            first.id(), std::make_unique< TriangulatedSurface3D >() );
        const ConstantMetric< 3 > metric{ 0.3 };
        EXPECT_THROW( mesh( model, metric ), LumbraException );
    }
} // namespace

namespace
{
    using namespace morvel;

    // Looks the singleton up by type; a missing instance, or one of another type (dynamic_cast
    // gives null), reads as not initialised.
    template < typename L >
    bool is_initialized()
    {
        const auto* library =
            dynamic_cast< const L* >( Singleton::instance( typeid( L ) ) );
        return library != nullptr && library->is_initialized();
    }

    // Initialising the driver library initialises every library it calls.
    TEST( FenwoldBRep, InitialisesTheStageLibraries )
    {
        FenwoldBRep::initialize();
        // A repeated initialize must not throw, or the test fails here.
        FenwoldBRep::initialize();
        EXPECT_TRUE( is_initialized< FenwoldBRep >() );
        EXPECT_TRUE( is_initialized< FenwoldCorner >() );
        EXPECT_TRUE( is_initialized< FenwoldLine3d >() );
        EXPECT_TRUE( is_initialized< FenwoldSurface3d >() );
        EXPECT_TRUE( is_initialized< FenwoldSolid >() );
    }
} // namespace
