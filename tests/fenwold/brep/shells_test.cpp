/*
 * Remeshes a cube that holds a ball, once with the ball as a second block and once as a cavity,
 * under constant and graded sizes, and checks the output blocks against the output surfaces. The
 * cube faces' triangles and the sphere's triangles are gathered into two shells. The volumes those
 * shells enclose are compared with the summed tetrahedron volumes of each block. A winding number
 * around the sphere shell, taken at every tetrahedron's centroid, checks that each block's
 * tetrahedra lie on its own side of the sphere.
 */
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include <absl/strings/str_cat.h>
#include <gtest/gtest.h>

#include <lumbra/geometry/vector.hpp>
#include <lumbra/mesh/tetrahedral_solid.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <lumbra/model/brep.hpp>

#include <fenwold/brep/common.hpp>
#include <fenwold/brep/remesh.hpp>
#include <fenwold/metric/brep_metric_constraints.hpp>

#include "../../support/fixtures.hpp"
#include "../../support/model_validator.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;

    using Triangles = std::vector< std::array< Point3D, 3 > >;

    // Only active polygons are kept, and each is read as a triangle from its first three vertices.
    Triangles active_triangles( const BRep& model, const uuid& surface_id )
    {
        Triangles triangles;
        const auto& mesh = model.surface( surface_id ).mesh();
        for( index_t p = 0; p < mesh.nb_polygons(); p++ )
        {
            if( mesh.is_polygon_active( p ) )
            {
                triangles.push_back(
                    { mesh.point( mesh.polygon_vertex( { p, 0 } ) ),
                        mesh.point( mesh.polygon_vertex( { p, 1 } ) ),
                        mesh.point( mesh.polygon_vertex( { p, 2 } ) ) } );
            }
        }
        return triangles;
    }

    /// The volume a closed, consistently oriented triangulation encloses.
    double enclosed_volume( const Triangles& shell )
    {
        // For each triangle, its vertex vectors' triple product is six times the signed volume of
        // the tetrahedron it spans with the origin. Over a closed, consistently oriented shell the
        // parts outside cancel. For example, (1,0,0), (0,1,0), (0,0,1) gives 1, that is 1/6. fabs
        // makes the result the same for either orientation.
        double six_volumes = 0.;
        for( const auto& t : shell )
        {
            six_volumes += Vector3D{ t[0] }.dot(
                Vector3D{ t[1] }.cross( Vector3D{ t[2] } ) );
        }
        return std::fabs( six_volumes ) / 6.;
    }

    /// How many times the closed triangulation winds around the point, in
    /// absolute value: about 1 inside, 0 outside, away from the surface.
    double winding_number( const Triangles& shell, const Point3D& point )
    {
        // 2·atan2(a·(b×c), ...) is the signed solid angle that one triangle subtends at the point.
        // A closed shell around the point sums to ±4π, and one away from it sums to 0, so dividing
        // by 4π gives about 1 or 0.
        double solid_angle = 0.;
        for( const auto& t : shell )
        {
            const Vector3D a{ point, t[0] };
            const Vector3D b{ point, t[1] };
            const Vector3D c{ point, t[2] };
            const auto la = a.length();
            const auto lb = b.length();
            const auto lc = c.length();
            solid_angle += 2.
                           * std::atan2( a.dot( b.cross( c ) ),
                               la * lb * lc + a.dot( b ) * lc + b.dot( c ) * la
                                   + c.dot( a ) * lb );
        }
        return std::fabs( solid_angle ) / ( 4. * std::numbers::pi );
    }

    struct BlockTetrahedra
    {
        double volume{ 0. };
        std::vector< Point3D > centroids;
    };

    BlockTetrahedra block_tetrahedra( const Block3D& block )
    {
        BlockTetrahedra result;
        // The reference cast throws std::bad_cast when a block's mesh is not a TetrahedralSolid3D.
        const auto& mesh =
            dynamic_cast< const TetrahedralSolid3D& >( block.mesh() );
        for( index_t t = 0; t < mesh.nb_polyhedra(); t++ )
        {
            const auto p = mesh.tetrahedron( t );
            const Vector3D a{ p[0], p[1] };
            const Vector3D b{ p[0], p[2] };
            const Vector3D c{ p[0], p[3] };
            // The volume is signed, so the total equals the enclosed volume only when every
            // tetrahedron is oriented the same way.
            result.volume += a.dot( b.cross( c ) ) / 6.;
            result.centroids.push_back( ( p[0] + p[1] + p[2] + p[3] ) * 0.25 );
        }
        return result;
    }

    // A cube around a ball that is a block of its own or a cavity: the
    // whole run meshes the cube's block around the ball only, and the
    // blocks fill what the output cube faces enclose.
    TEST( RemeshShells, CubeAroundABallThatIsABlockOrACavity )
    {
        FenwoldBRep::initialize();
        // The point (0.75, 0.5, 0.5) used below is on this sphere's equator: its centre plus its
        // radius along x.
        const std::array< Sphere3D, 1 > ball{ Sphere3D{
            Point3D{ { 0.5, 0.5, 0.5 } }, 0.25 } };
        struct Run
        {
            SphereInside inside;
            double default_size;
            double corner_size;
        };
        // A constant size, and sizes graded from the corner of the sphere's
        // equator; the steeper grading from 0.15 once pinched a region of a
        // hemisphere into triangles joined at single vertices.
        const std::array< Run, 6 > runs{ { { SphereInside::block, 0.1, 0.1 },
            { SphereInside::cavity, 0.1, 0.1 },
            { SphereInside::block, 0.1, 0.02 },
            { SphereInside::cavity, 0.1, 0.02 },
            { SphereInside::block, 0.15, 0.02 },
            { SphereInside::cavity, 0.15, 0.02 } } };
        for( const auto& [inside, default_size, corner_size] : runs )
        {
            const auto is_block = inside == SphereInside::block;
            SCOPED_TRACE(
                absl::StrCat( is_block ? "inclusion" : "cavity", ", size ",
                    default_size, ", at the equator's corner ", corner_size ) );
            auto model = make_cube_with_spheres_brep( 2, ball, inside );
            // Surface ids in input order; the first six are taken as the cube's faces further
            // down, which relies on the fixture listing them first.
            std::vector< uuid > inputs;
            for( const auto& surface : model.surfaces() )
            {
                inputs.push_back( surface.id() );
            }
            BRepMetricConstraints constraints{ model };
            constraints.set_default_metric( default_size );
            constraints.set_corner_metric(
                model.corner(
                    corner_at( model, Point3D{ { 0.75, 0.5, 0.5 } } ) ),
                corner_size );
            constraints.set_gradation( 1.3 );
            const auto& metric = constraints.build_metric();
            // The copy is taken before remesh, so validity is judged against the untouched input.
            const auto before = copy_of( model );
            auto [output, mapping] = remesh( model, metric );
            EXPECT_TRUE( remeshed_model_is_valid( before, output ) );
            Triangles cube;
            Triangles sphere;
            // Each input surface is paired with its output twin, and the twin's triangles go into
            // the cube shell or the sphere shell.
            for( const auto& [input, twin] : surface_twins( model, mapping ) )
            {
                const auto triangles = active_triangles( output, twin );
                const auto is_face = input == inputs[0] || input == inputs[1]
                                     || input == inputs[2] || input == inputs[3]
                                     || input == inputs[4]
                                     || input == inputs[5];
                auto& shell = is_face ? cube : sphere;
                shell.insert( shell.end(), triangles.begin(), triangles.end() );
            }
            const auto cube_volume = enclosed_volume( cube );
            const auto sphere_volume = enclosed_volume( sphere );
            // An inclusion adds a second block, while a cavity leaves only the cube's block.
            ASSERT_EQ( output.nb_blocks(), is_block ? 2u : 1u );
            std::vector< BlockTetrahedra > blocks;
            for( const auto& block : output.blocks() )
            {
                blocks.push_back( block_tetrahedra( block ) );
                EXPECT_GT( blocks.back().centroids.size(), 0u );
            }
            // The cube's block first, then the inclusion; a cavity's volume
            // is no block's.
            double blocks_volume = 0.;
            for( const auto& block : blocks )
            {
                blocks_volume += block.volume;
            }
            // Only a cavity's volume belongs to no block; an inclusion's volume is counted in
            // blocks[1].
            const auto cavity_volume = is_block ? 0. : sphere_volume;
            // The blocks and the shells are built from the same output triangles, so the volumes
            // should agree up to rounding, hence the relative tolerance of 1e-9.
            EXPECT_NEAR( blocks_volume, cube_volume - cavity_volume,
                1e-9 * cube_volume );
            EXPECT_NEAR( blocks[0].volume, cube_volume - sphere_volume,
                1e-9 * cube_volume );
            if( is_block )
            {
                EXPECT_NEAR(
                    blocks[1].volume, sphere_volume, 1e-9 * sphere_volume );
            }
            for( std::size_t b = 0; b < blocks.size(); b++ )
            {
                // Only blocks after the first, which here means only the inclusion, lie inside the
                // ball.
                const auto in_ball = b > 0;
                index_t misplaced = 0;
                for( const auto& centroid : blocks[b].centroids )
                {
                    // 0.5 splits the winding numbers of about 1 inside and about 0 outside. A
                    // centroid counts as misplaced when its side disagrees with its block.
                    if( ( winding_number( sphere, centroid ) > 0.5 )
                        != in_ball )
                    {
                        misplaced++;
                    }
                }
                EXPECT_EQ( misplaced, 0u ) << "block " << b;
            }
        }
    }
} // namespace
