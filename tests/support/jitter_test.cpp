/*
 * Checks has_folded_surface on models that fold and models that do not. The models are a cylinder
 * BRep (as built, lightly jittered, and jittered enough to fold) and a fan-pattern square section
 * (as built and with one inner vertex shifted along x). Each case builds its model inside a lambda
 * and compares the answer with the expected value.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/mesh/surface_mesh.hpp>
#include <lumbra/model/section_builder.hpp>

#include <support/fixtures.hpp>
#include <support/jitter.hpp>
#include <support/model_validator.hpp>

namespace
{
    using namespace morvel;
    using namespace morvel::test;

    // Moves the first inner vertex of the section's first surface by
    // `offset` along x.
    Section with_inner_vertex_moved( Section model, double offset )
    {
        // The first surface in model order; at most one of its vertices is moved.
        const auto& surface = *model.surfaces().begin();
        const auto& mesh = surface.mesh();
        for( index_t vertex = 0; vertex < mesh.nb_vertices(); vertex++ )
        {
            // Border vertices are skipped so that the shift changes only the triangles around the
            // moved vertex and leaves the surface's boundary alone.
            if( mesh.is_vertex_on_border( vertex ) )
            {
                continue;
            }
            auto point = mesh.point( vertex );
            point.set_value( 0, point.value( 0 ) + offset );
            // A temporary builder is enough for a single set_point, and the moved model is
            // returned right after it.
            SectionBuilder{ model }
                .surface_mesh_builder( surface.id() )
                ->set_point( vertex, point );
            return model;
        }
        // Reached only when every vertex is on the border: the test is marked failed and the model
        // comes back unchanged.
        ADD_FAILURE() << "the section has no inner surface vertex";
        return model;
    }

    BRep jittered_cylinder( double amplitude )
    {
        auto model = make_cylinder_brep( 4 );
        // The fixed seed makes the jitter, and so whether the cylinder folds, the same on every
        // run.
        jitter_model( model, amplitude, 7000003 );
        return model;
    }

    struct JitterCase
    {
        std::string name;
        // Builds and checks its model only when called in the loop below.
        std::function< bool() > folded;
        bool expected;
    };

    // The cylinder's caps have edges of 0.0245 around their centre: a
    // jitter of 0.022 turns some of their triangles upside down, though the
    // model validator, which does not compare neighbours' sides, passes the
    // model.
    TEST( Jitter, a_surface_folded_over_itself_is_reported )
    {
        const std::vector< JitterCase > cases{
            { "cylinder as built",
                [] { return has_folded_surface( make_cylinder_brep( 4 ) ); },
                false },
            { "cylinder jittered by 0.002",
                [] { return has_folded_surface( jittered_cylinder( 0.002 ) ); },
                false },
            { "cylinder jittered by 0.022",
                [] {
                    const auto model =
                        jittered_cylinder( 0.022461467052270658 );
                    // Validity is checked in this case to show that the model validator passes
                    // this folded model.
                    EXPECT_TRUE( model_is_valid( model ) );
                    return has_folded_surface( model );
                },
                true },
            { "section as built",
                [] {
                    return has_folded_surface(
                        make_square_section( SquarePattern::fan, 2 ) );
                },
                false },
            { "section with an inner vertex moved within its fan",
                [] {
                    return has_folded_surface( with_inner_vertex_moved(
                        make_square_section( SquarePattern::fan, 2 ), 0.01 ) );
                },
                false },
            { "section with an inner vertex moved out of the square",
                [] {
                    // A shift of 2 carries the vertex out of the square, so triangles of its fan
                    // turn over and the surface folds.
                    return has_folded_surface( with_inner_vertex_moved(
                        make_square_section( SquarePattern::fan, 2 ), 2 ) );
                },
                true },
        };
        for( const auto& tested : cases )
        {
            // The case name goes into the message so that a failure names its case, and EXPECT
            // lets the remaining cases run.
            EXPECT_EQ( tested.folded(), tested.expected ) << tested.name;
        }
    }
} // namespace
