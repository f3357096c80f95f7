/*
 * Tests two model builders: the sphere cap and the random jitter of free vertices of a square
 * model. Each test checks that the model stays valid, checks component and element counts, and
 * checks where the vertices end up, comparing positions with an untouched copy where needed.
 */
#include <cmath>

#include <gtest/gtest.h>

#include <fenwold/metric/constant_metric.hpp>
#include <lumbra/geometry/vector.hpp>
#include <lumbra/mesh/edged_curve.hpp>
#include <lumbra/mesh/surface_mesh.hpp>
#include <support/fixtures.hpp>
#include <support/model_validator.hpp>
#include <support/relaxation_fixtures.hpp>

namespace
{
    using namespace morvel;
    using namespace morvel::test;

    TEST( SphereCapFixture, OutwardTrianglesOnTheUnitSphere )
    {
        const auto model = make_sphere_cap_brep( 4 );
        ASSERT_MODEL_VALID( model );
        EXPECT_EQ( model.nb_corners(), 1 );
        EXPECT_EQ( model.nb_lines(), 1 );
        EXPECT_EQ( model.nb_surfaces(), 1 );
        EXPECT_EQ( model.lines().begin()->mesh().nb_edges(), 24 );
        const auto& mesh = model.surfaces().begin()->mesh();
        for( index_t v = 0; v < mesh.nb_vertices(); v++ )
        {
            // Every vertex lies on the unit sphere, to within 1e-12, and no lower than height 0.5.
            EXPECT_NEAR( Vector3D{ mesh.point( v ) }.length(), 1., 1e-12 );
            EXPECT_GE( mesh.point( v ).value( 2 ), 0.5 - 1e-12 );
        }
        for( index_t t = 0; t < mesh.nb_polygons(); t++ )
        {
            // A triangle's barycenter points from the origin into the cap, so a positive dot
            // product with its normal means the triangle faces outward.
            EXPECT_GT( mesh.polygon_normal( t ).value().dot(
                           Vector3D{ mesh.polygon_barycenter( t ) } ),
                0. );
        }
        // The argument 0 must be rejected with a LumbraException rather than yield an empty model.
        EXPECT_THROW(
            static_cast< void >( make_sphere_cap_brep( 0 ) ), LumbraException );
    }

    TEST( JitteredFixture, FreeVerticesMoveWithinTheRatio )
    {
        auto model = make_square_brep( SquarePattern::regular, 4 );
        // A second square built the same way gives the positions before jitter, vertex index for
        // vertex index.
        const auto reference = make_square_brep( SquarePattern::regular, 4 );
        jitter_free_vertices( model, 0.25, 0.3, 3 );
        EXPECT_MODEL_VALID( model );
        const auto& mesh = model.surfaces().begin()->mesh();
        const auto& original = reference.surfaces().begin()->mesh();
        index_t moved{ 0 };
        for( index_t v = 0; v < mesh.nb_vertices(); v++ )
        {
            const Vector3D offset{ original.point( v ), mesh.point( v ) };
            // Each horizontal shift stays within 0.3 × 0.25 = 0.075, and the height offset must be
            // exactly 0.
            EXPECT_LE( std::fabs( offset.value( 0 ) ), 0.3 * 0.25 );
            EXPECT_LE( std::fabs( offset.value( 1 ) ), 0.3 * 0.25 );
            EXPECT_EQ( offset.value( 2 ), 0. );
            moved += offset.length() > 0. ? 1 : 0;
        }
        // The 3 x 3 inner vertices, and only them.
        EXPECT_EQ( moved, 9 );
        // After the jitter there are still 32 triangles, and the smallest angle is now below 45
        // degrees.
        const auto figures =
            triangulation_figures( model, ConstantMetric3D{ 0.25 } );
        EXPECT_EQ( figures.nb_triangles, 32 );
        EXPECT_LT( figures.min_angle, 45. );
    }
} // namespace
