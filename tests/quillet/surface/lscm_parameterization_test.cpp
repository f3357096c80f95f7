/*
 * Tests compute_LSCM_parameterization, which writes one Point2D per vertex of a triangulated 3D
 * surface into a named vertex attribute. Test grids are flattened with flatten and measured with
 * distortion, which gives per-edge ratios of 2D to 3D length and the signed flattened area of each
 * triangle relative to its 3D area. Planar regions must keep lengths and positive orientation to
 * 1e-9, and curved ones must keep lengths within 10% with positive orientation. Separate pieces
 * must not overlap, inactive triangles must be ignored and an existing attribute reused.
 * Degenerate input must fail with an exact message and without creating the attribute. The last
 * test checks that QuilletSurface initialises together with LumbraModel.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/basic/singleton.hpp>
#include <lumbra/geometry/vector.hpp>
#include <lumbra/mesh/variable_attribute.hpp>
#include <lumbra/model/lumbra_model.hpp>
#include <quillet/surface/common.hpp>
#include <quillet/surface/lscm_parameterization.hpp>

#include "test_meshes.hpp"

namespace morvel
{
    namespace
    {
        using test::UV;

        // Returns the shared attribute object, so a caller can also check that it is the same
        // object as an attribute made earlier.
        std::shared_ptr< const VariableAttribute< Point2D > > flatten(
            const TriangulatedSurface3D& mesh )
        {
            compute_LSCM_parameterization( mesh, UV );
            return mesh.vertex_attribute_manager().find_attribute< Point2D >(
                UV );
        }

        /// Smallest and largest ratio of flattened to 3D length over the
        /// edges of active triangles, and the smallest signed flattened
        /// triangle area relative to the triangle's 3D area.
        struct Distortion
        {
            // Sentinels that the first measured value replaces; with no active triangle they stay
            // at plus or minus 1e300.
            double min_ratio{ 1e300 };
            double max_ratio{ -1e300 };
            double min_relative_area{ 1e300 };
        };

        // Each edge gives the ratio of its flattened to its 3D length, so 1 means its length is
        // kept. The area is half of dot_perpendicular of the two edges leaving v[0], so its sign
        // follows the triangle's turning in the plane. Divided by the 3D area, 1 means the area is
        // kept and a negative value means the triangle is flipped.
        Distortion distortion( const TriangulatedSurface3D& mesh,
            const VariableAttribute< Point2D >& uv )
        {
            Distortion result;
            for( index_t t = 0; t < mesh.nb_polygons(); t++ )
            {
                if( !mesh.is_polygon_active( t ) )
                {
                    continue;
                }
                const auto v = mesh.triangle_vertices( t );
                for( local_index_t e = 0; e < 3; e++ )
                {
                    const auto a = v[e];
                    const auto b = v[( e + 1 ) % 3];
                    const auto ratio =
                        Vector2D{ uv.value( a ), uv.value( b ) }.length()
                        / Vector3D{ mesh.point( a ), mesh.point( b ) }.length();
                    result.min_ratio = std::min( result.min_ratio, ratio );
                    result.max_ratio = std::max( result.max_ratio, ratio );
                }
                const auto area =
                    0.5
                    * dot_perpendicular(
                        Vector2D{ uv.value( v[0] ), uv.value( v[1] ) },
                        Vector2D{ uv.value( v[0] ), uv.value( v[2] ) } );
                result.min_relative_area = std::min(
                    result.min_relative_area, area / mesh.triangle_area( t ) );
            }
            return result;
        }

        struct PlanarCase
        {
            std::string name;
            // keep is passed to grid_surface and selects grid cells by column i and row j, as the
            // case comments use it; cells it rejects get no triangles.
            std::function< bool( index_t, index_t ) > keep;
        };

        // A tilted plane can be laid flat exactly, so every ratio must be 1 within 1e-9. A
        // relative area above 1 - 1e-9 rules out both shrinking and flipping.
        TEST( LSCMParameterization, PlanarRegionsMapIsometrically )
        {
            const std::vector< PlanarCase > cases{
                { "whole grid", []( index_t, index_t ) { return true; } },
                { "grid with two holes",
                    []( index_t i, index_t j ) {
                        // The holes are cells with i from 2 to 4 and j from 3 to 5, and cells with
                        // i from 8 to 9 and j from 2 to 7.
                        const auto in_first =
                            i >= 2 && i < 5 && j >= 3 && j < 6;
                        const auto in_second =
                            i >= 8 && i < 10 && j >= 2 && j < 8;
                        return !in_first && !in_second;
                    } },
                // Column 6 is left out: two separate pieces and a row of
                // vertices no triangle uses.
                { "two pieces", []( index_t i, index_t ) { return i != 6; } },
            };
            for( const auto& c : cases )
            {
                // Adds the case name to any failure message inside the loop.
                SCOPED_TRACE( c.name );
                const auto mesh =
                    test::grid_surface( 12, 10, test::tilted_plane, c.keep );
                const auto uv = flatten( *mesh );
                const auto measured = distortion( *mesh, *uv );
                EXPECT_NEAR( measured.min_ratio, 1., 1e-9 );
                EXPECT_NEAR( measured.max_ratio, 1., 1e-9 );
                EXPECT_GT( measured.min_relative_area, 1. - 1e-9 );
            }
        }

        // Only the first coordinate is compared: the two pieces' x ranges must be disjoint, in
        // either order.
        TEST( LSCMParameterization, SeparatePiecesDoNotOverlap )
        {
            const auto mesh = test::grid_surface( 12, 4, test::tilted_plane,
                []( index_t i, index_t ) { return i != 6; } );
            const auto uv = flatten( *mesh );
            // Pieces: vertices of columns 0..6 and 7..12 (grid vertex i, j is
            // i + 13 j); column 6 of cells is missing, so vertex column 6
            // belongs to the first piece and 7 to the second.
            double first_max = -1e300;
            double first_min = 1e300;
            double second_min = 1e300;
            double second_max = -1e300;
            for( index_t j = 0; j <= 4; j++ )
            {
                for( index_t i = 0; i <= 12; i++ )
                {
                    // A 12-column grid has 13 vertices per row, so grid vertex (i, j) is i + 13 j;
                    // for example (7, 2) is 33.
                    const auto x = uv->value( i + 13 * j ).value( 0 );
                    if( i <= 6 )
                    {
                        first_min = std::min( first_min, x );
                        first_max = std::max( first_max, x );
                    }
                    else
                    {
                        second_min = std::min( second_min, x );
                        second_max = std::max( second_max, x );
                    }
                }
            }
            EXPECT_TRUE( first_max < second_min || second_max < first_min );
        }

        // A quarter cylinder is bent in one direction only. Lengths may drift by up to 10% but no
        // triangle may flip, both for the whole grid and with a hole of cells i from 6 to 9 and j
        // from 3 to 6.
        TEST( LSCMParameterization, QuarterCylinderKeepsLengthsAndOrientation )
        {
            for( const auto keep_all : { true, false } )
            {
                SCOPED_TRACE( keep_all ? "whole" : "with a hole" );
                const auto mesh = test::grid_surface( 16, 10,
                    test::quarter_cylinder, [keep_all]( index_t i, index_t j ) {
                        return keep_all || i < 6 || i >= 10 || j < 3 || j >= 7;
                    } );
                const auto uv = flatten( *mesh );
                const auto measured = distortion( *mesh, *uv );
                EXPECT_GE( measured.min_ratio, 0.9 );
                EXPECT_LE( measured.max_ratio, 1.1 );
                EXPECT_GT( measured.min_relative_area, 0. );
            }
        }

        // On the sphere patch no edge can keep its length exactly, yet the summed signed 2D area
        // must match the total 3D area to a relative 1e-9.
        TEST( LSCMParameterization, CurvedRegionKeepsItsArea )
        {
            const auto mesh = test::grid_surface( 12, 12, test::sphere_patch );
            const auto uv = flatten( *mesh );
            double area_2d = 0.;
            double area_3d = 0.;
            // Every triangle is summed unchecked; the grid is built without a keep predicate, so
            // all of them are active.
            for( index_t t = 0; t < mesh->nb_polygons(); t++ )
            {
                const auto v = mesh->triangle_vertices( t );
                area_2d +=
                    0.5
                    * dot_perpendicular(
                        Vector2D{ uv->value( v[0] ), uv->value( v[1] ) },
                        Vector2D{ uv->value( v[0] ), uv->value( v[2] ) } );
                area_3d += mesh->triangle_area( t );
            }
            EXPECT_NEAR( area_2d, area_3d, 1e-9 * area_3d );
            const auto measured = distortion( *mesh, *uv );
            EXPECT_GE( measured.min_ratio, 0.9 );
            EXPECT_LE( measured.max_ratio, 1.1 );
            EXPECT_GT( measured.min_relative_area, 0. );
        }

        // Swapping s and t mirrors the grid parameters, which reverses the vertex order of each
        // triangle relative to the unmirrored grid. The flattening must still give every triangle
        // positive relative area.
        TEST( LSCMParameterization, ReversedTrianglesStillTurnCounterClockwise )
        {
            // The grid seen from the other side: every triangle reversed.
            const auto mesh =
                test::grid_surface( 8, 6, []( double s, double t ) {
                    return test::tilted_plane( t, s );
                } );
            const auto uv = flatten( *mesh );
            const auto measured = distortion( *mesh, *uv );
            EXPECT_GT( measured.min_relative_area, 1. - 1e-9 );
        }

        // The fold triangle (0, 1, apex) stands out of the plane, and it and triangle 0 are
        // deactivated before flattening. Exact ratios show the fold did not bend the map. Because
        // the apex is used by no active triangle, it keeps the default Point2D.
        TEST( LSCMParameterization, InactiveTrianglesAreLeftOut )
        {
            auto mesh = test::grid_surface( 6, 6, test::tilted_plane );
            TriangulatedSurfaceBuilder3D builder{ *mesh };
            // A triangle standing out of the plane through a new vertex, then
            // deactivated: it must neither bend the map nor place its apex.
            const auto apex = builder.create_point( Point3D{ { 5., 5., 5. } } );
            const auto fold = builder.create_triangle( { 0, 1, apex } );
            builder.deactivate_polygon( fold );
            builder.deactivate_polygon( 0 );
            const auto uv = flatten( *mesh );
            const auto measured = distortion( *mesh, *uv );
            EXPECT_NEAR( measured.min_ratio, 1., 1e-9 );
            EXPECT_NEAR( measured.max_ratio, 1., 1e-9 );
            EXPECT_EQ( uv->value( apex ), Point2D{} );
        }

        // The attribute exists beforehand with default (7, 7). flatten must return that same
        // object with computed values; had the 7s stayed, every 2D length would be 0 and max_ratio
        // would be 0.
        TEST( LSCMParameterization, ReplacesValuesOfAnExistingAttribute )
        {
            const auto mesh = test::grid_surface( 3, 3, test::tilted_plane );
            auto existing = mesh->vertex_attribute_manager()
                                .find_or_create_attribute< VariableAttribute >(
                                    UV, Point2D{ { 7., 7. } } );
            const auto uv = flatten( *mesh );
            EXPECT_EQ( uv.get(), existing.get() );
            const auto measured = distortion( *mesh, *uv );
            EXPECT_NEAR( measured.max_ratio, 1., 1e-9 );
        }

        // Adjacencies are computed after all triangles exist, so these small meshes carry
        // connectivity as the grid meshes do.
        std::unique_ptr< TriangulatedSurface3D > mesh_of(
            const std::vector< Point3D >& points,
            const std::vector< std::array< index_t, 3 > >& triangles )
        {
            auto mesh = TriangulatedSurface3D::create();
            TriangulatedSurfaceBuilder3D builder{ *mesh };
            for( const auto& p : points )
            {
                builder.create_point( p );
            }
            for( const auto& t : triangles )
            {
                builder.create_triangle( t );
            }
            builder.compute_polygon_adjacencies();
            return mesh;
        }

        struct ErrorCase
        {
            std::string name;
            std::unique_ptr< TriangulatedSurface3D > mesh;
            std::string message;
        };

        // Each case must throw with its exact message and must not leave a UV attribute behind. In
        // the last case, o, x and (3, 0, 0) all lie on the x axis. So triangle (0, 1, 4), the only
        // one using vertex 4, has no area, while the square itself is sound.
        TEST( LSCMParameterization, RefusesRegionsWithoutAUniqueMap )
        {
            const Point3D o{ { 0., 0., 0. } };
            const Point3D x{ { 1., 0., 0. } };
            const Point3D y{ { 0., 1., 0. } };
            const Point3D xy{ { 1., 1., 0. } };
            const Point3D far_x{ { 2., 0., 0. } };
            std::vector< ErrorCase > cases;
            cases.push_back( { "no vertex", mesh_of( {}, {} ),
                "[compute_LSCM_parameterization] The surface has no active "
                "triangle" } );
            {
                auto inactive = mesh_of( { o, x, y }, { { 0, 1, 2 } } );
                TriangulatedSurfaceBuilder3D{ *inactive }.deactivate_polygon(
                    0 );
                cases.push_back(
                    { "only inactive triangles", std::move( inactive ),
                        "[compute_LSCM_parameterization] The surface has no "
                        "active triangle" } );
            }
            cases.push_back( { "collinear triangles",
                mesh_of( { o, x, far_x }, { { 0, 1, 2 } } ),
                "[compute_LSCM_parameterization] Degenerate system: every "
                "triangle of a connected set has no area" } );
            // (3, 0, 0) hangs on the square by a flat triangle only.
            cases.push_back( { "vertex held by a flat triangle only",
                mesh_of( { o, x, xy, y, Point3D{ { 3., 0., 0. } } },
                    { { 0, 1, 2 }, { 0, 2, 3 }, { 0, 1, 4 } } ),
                "[compute_LSCM_parameterization] Degenerate system: a vertex "
                "is used only by triangles without area" } );
            for( const auto& c : cases )
            {
                SCOPED_TRACE( c.name );
                try
                {
                    compute_LSCM_parameterization( *c.mesh, UV );
                    // Reached only when the call returns normally, which these cases must not do.
                    ADD_FAILURE() << "no exception";
                }
                catch( const LumbraException& error )
                {
                    EXPECT_EQ( error.what(), c.message );
                }
                EXPECT_FALSE(
                    c.mesh->vertex_attribute_manager().attribute_exists( UV ) );
            }
        }

        // Two fans that share one vertex and no edge: each keeps its shape,
        // they meet at that vertex and lie on either side of a line through
        // it. The first fan is flat, the second bent out of its plane.
        TEST( LSCMParameterization, FansMeetingAtOneVertexAreJoinedThere )
        {
            const Point3D o{ { 0., 0., 0. } };
            // The first fan, (0,1,2) and (0,2,3), lies in z = 0. The second, (0,4,5) and (0,5,6),
            // rises to z = 0.2 and 0.5, and it shares only vertex 0 with the first.
            const auto mesh = mesh_of(
                { o, Point3D{ { 1., 0., 0. } }, Point3D{ { 1., 1., 0. } },
                    Point3D{ { 0., 1., 0. } }, Point3D{ { -1., 0., 0.2 } },
                    Point3D{ { -1., -1., 0.5 } }, Point3D{ { 0., -1., 0.2 } } },
                { { 0, 1, 2 }, { 0, 2, 3 }, { 0, 4, 5 }, { 0, 5, 6 } } );
            const auto uv = flatten( *mesh );
            const auto measured = distortion( *mesh, *uv );
            EXPECT_GT( measured.min_relative_area, 0. );
            // From the shared vertex 0 to v, in the plane.
            const auto from_shared = [&]( index_t v ) {
                return Vector2D{ uv->value( 0 ), uv->value( v ) };
            };
            const auto centroid = [&]( std::initializer_list< index_t > vs ) {
                Vector2D sum;
                for( const auto v : vs )
                {
                    sum = sum + from_shared( v );
                }
                return sum / static_cast< double >( vs.size() );
            };
            // apart points from the first fan's centroid to the second's, both measured from
            // vertex 0. Opposite dot-product signs for the two fans put them on either side of the
            // line through vertex 0 perpendicular to apart.
            const auto apart =
                centroid( { 4, 5, 6 } ) - centroid( { 1, 2, 3 } );
            for( const index_t v : { 1, 2, 3 } )
            {
                EXPECT_LT( from_shared( v ).dot( apart ), 0. );
            }
            for( const index_t v : { 4, 5, 6 } )
            {
                EXPECT_GT( from_shared( v ).dot( apart ), 0. );
            }
            // The flat fan maps isometrically.
            for( const index_t v : { 1, 2, 3 } )
            {
                const auto length_3d = Vector3D{ o, mesh->point( v ) }.length();
                EXPECT_NEAR( from_shared( v ).length(), length_3d, 1e-9 );
            }
        }

        // Calling initialize twice must not fail. The library is looked up by typeid in Singleton,
        // and dynamic_cast yields null if the stored object has another type. LumbraModel must be
        // initialised as well after QuilletSurface::initialize.
        TEST( QuilletSurface, InitialisesOnceWithTheModelLibrary )
        {
            QuilletSurface::initialize();
            QuilletSurface::initialize();
            auto* library = dynamic_cast< QuilletSurface* >(
                Singleton::instance( typeid( QuilletSurface ) ) );
            ASSERT_NE( library, nullptr );
            EXPECT_TRUE( library->is_initialized() );
            auto* model = dynamic_cast< LumbraModel* >(
                Singleton::instance( typeid( LumbraModel ) ) );
            ASSERT_NE( model, nullptr );
            EXPECT_TRUE( model->is_initialized() );
        }
    } // namespace
} // namespace morvel
