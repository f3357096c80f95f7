#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/mesh/solid_mesh_builder.hpp>
#include <lumbra/mesh/surface_mesh.hpp>
#include <lumbra/mesh/surface_mesh_builder.hpp>
#include <lumbra/model/brep.hpp>
#include <lumbra/model/brep_builder.hpp>

#include <fenwold/brep/common.hpp>
#include <fenwold/brep/local_remesh.hpp>
#include <fenwold/brep/remesh.hpp>
#include <fenwold/metric/constant_metric.hpp>

#include <support/fixtures.hpp>
#include <support/model_state.hpp>

#include "../core/core_test_helpers.hpp"

namespace
{
    using namespace morvel;
    using Blocks = std::vector< std::reference_wrapper< const Block3D > >;

    constexpr double NaN = std::numeric_limits< double >::quiet_NaN();
    const Point3D NAN_POINT{ { NaN, NaN, NaN } };

    /// A vertex on the border of the surface that is tied to a line point
    /// but to no corner.
    index_t border_line_vertex( const BRep& model, const Surface3D& surface )
    {
        const auto& mesh = surface.mesh();
        for( index_t v = 0; v < mesh.nb_vertices(); v++ )
        {
            const auto unique =
                model.unique_vertex( { surface.component_id(), v } );
            if( mesh.is_vertex_on_border( v )
                && !model.has_component_mesh_vertices(
                    unique, Corner3D::component_type_static() ) )
            {
                return v;
            }
        }
        return NO_ID;
    }

    /// The first surface that bounds the block and no other.
    const Surface3D& own_surface( const BRep& model, const Block3D& block )
    {
        for( const auto& surface : model.boundaries( block ) )
        {
            if( model.nb_incidences( surface.id() ) == 1 )
            {
                return surface;
            }
        }
        throw lumbra_exception( "[own_surface] None" );
    }

    void set_surface_point(
        BRep& model, const uuid& surface, index_t vertex, const Point3D& point )
    {
        BRepBuilder builder{ model };
        builder.surface_mesh_builder( surface )->set_point( vertex, point );
    }

    struct Refused
    {
        std::string name;
        /// Spoils the cube and returns the message without "[remesh] ".
        std::function< std::string( BRep& ) > spoil;
    };

    // Each row spoils a sound cube; remesh refuses it, naming what is
    // wrong, before it changes anything.
    TEST( RemeshInput, RefusesUnsoundModelsBeforeAnyEdit )
    {
        FenwoldBRep::initialize();
        const std::vector< Refused > rows{
            { "NaN in the block mesh",
                []( BRep& model ) {
                    const auto& block = *model.blocks().begin();
                    BRepBuilder{ model }
                        .block_mesh_builder( block.id() )
                        ->set_point( 5, NAN_POINT );
                    return block.component_id().string()
                           + ": non-finite coordinate, at vertex 5 (nan nan "
                             "nan)";
                } },
            { "border vertex without tie",
                []( BRep& model ) {
                    const auto& surface = *model.surfaces().begin();
                    const auto v = border_line_vertex( model, surface );
                    BRepBuilder{ model }.unset_unique_vertex(
                        { surface.component_id(), v } );
                    return surface.component_id().string()
                           + ": border vertex tied to no line vertex, at "
                             "vertex "
                           + std::to_string( v ) + " ("
                           + surface.mesh().point( v ).string() + ")";
                } },
            { "triangle turned against its neighbours",
                []( BRep& model ) {
                    const auto& surface = *model.surfaces().begin();
                    const auto& mesh = surface.mesh();
                    const auto vertices = mesh.polygon_vertices( 3 );
                    {
                        BRepBuilder builder{ model };
                        auto mesh_builder =
                            builder.surface_mesh_builder( surface.id() );
                        mesh_builder->set_polygon_vertex(
                            { 3, 1 }, vertices[2] );
                        mesh_builder->set_polygon_vertex(
                            { 3, 2 }, vertices[1] );
                        mesh_builder->compute_polygon_adjacencies();
                    }
                    return surface.component_id().string()
                           + ": triangle turned against its neighbours, at "
                             "triangle 3 ("
                           + mesh.point( vertices[0] ).string() + ", "
                           + mesh.point( vertices[2] ).string() + ", "
                           + mesh.point( vertices[1] ).string() + ")";
                } },
        };
        const ConstantMetric< 3 > metric{ 0.3 };
        for( const auto& row : rows )
        {
            SCOPED_TRACE( row.name );
            auto model = test::make_cube_brep( 2, true );
            const auto message = row.spoil( model );
            const auto before = test::model_state( model );
            EXPECT_EQ(
                test::failure_of( [&] { (void)remesh( model, metric ); } ),
                "lumbra: [remesh] " + message );
            EXPECT_EQ( test::model_state( model ), before );
        }
    }

    // local_remesh checks what the chosen blocks own and nothing else: a
    // fault in a surface of the other block does not stop it, the same
    // fault in a surface it remeshes does, and with no block nothing is
    // checked (the result is the plain copy).
    TEST( LocalRemeshInput, ChecksWhatTheChosenBlocksOwn )
    {
        FenwoldBRep::initialize();
        const ConstantMetric< 3 > metric{ 0.3 };
        auto model = test::make_two_blocks_brep( 2, true );
        const auto& first = *model.blocks().begin();
        const auto& second = *std::next( model.blocks().begin() );
        const auto other = own_surface( model, second ).id();

        set_surface_point( model, other, 0, NAN_POINT );
        EXPECT_EQ( test::failure_of( [&] {
            (void)local_remesh( model, metric, Blocks{ first } );
        } ),
            "no exception" );

        auto spoilt = test::make_two_blocks_brep( 2, true );
        const auto& spoilt_first = *spoilt.blocks().begin();
        const auto& spoilt_owned = own_surface( spoilt, spoilt_first );
        set_surface_point( spoilt, spoilt_owned.id(), 0, NAN_POINT );
        const auto before = test::model_state( spoilt );
        EXPECT_EQ( test::failure_of( [&] {
            (void)local_remesh( spoilt, metric, Blocks{ spoilt_first } );
        } ),
            "lumbra: [local_remesh] " + spoilt_owned.component_id().string()
                + ": non-finite coordinate, at vertex 0 (nan nan nan)" );
        EXPECT_EQ( test::model_state( spoilt ), before );

        EXPECT_EQ( test::failure_of(
                       [&] { (void)local_remesh( spoilt, metric, {} ); } ),
            "no exception" );
        EXPECT_EQ( test::model_state( spoilt ), before );
    }
} // namespace
