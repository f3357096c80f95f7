#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/geometry/distance.hpp>

#include <fenwold/brep/repair/internal/surface_trees.hpp>
#include <fenwold/brep/repair/internal/thin_blocks.hpp>

#include "repair_test_models.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;

    // Unit squares parallel to the thin triangle, at the given heights,
    // in one mesh.
    TriangleList squares_at( const std::vector< double >& heights )
    {
        TriangleList list;
        for( const auto z : heights )
        {
            const auto square = grid_list(
                1, 1, [z]( double u, double v ) { return point3( u, v, z ); } );
            const auto offset = static_cast< index_t >( list.points.size() );
            list.points.insert(
                list.points.end(), square.points.begin(), square.points.end() );
            for( const auto& triangle : square.triangles )
            {
                list.triangles.push_back( { triangle[0] + offset,
                    triangle[1] + offset, triangle[2] + offset } );
            }
        }
        return list;
    }

    // The split point of a thin block's triangle: the nearer of the two ray
    // hits along and against its normal, the one against it on a tie, the
    // closest input point when no ray hits or none can be cast, the
    // barycenter itself over an input without triangles.
    TEST( ThinBlocks, SplitPointOfTheTriangle )
    {
        struct Case
        {
            std::string name;
            TriangleList triangle;
            TriangleList input;
            Point3D expected;
        };
        const TriangleList facing_up{ { point3( 0., 0., 0. ),
                                          point3( 1., 0., 0. ),
                                          point3( 0., 1., 0. ) },
            { { 0, 1, 2 } } };
        // Collinear corners: no normal, no ray.
        const TriangleList flat{ { point3( 0., 0., 0. ), point3( 0.5, 0., 0. ),
                                     point3( 1., 0., 0. ) },
            { { 0, 1, 2 } } };
        const auto aside = grid_list( 1, 1,
            []( double u, double v ) { return point3( 5. + u, v, 0. ); } );
        const double third = 1. / 3.;
        const std::vector< Case > cases{
            { "hit along the normal only", facing_up, squares_at( { 0.2 } ),
                point3( third, third, 0.2 ) },
            { "hit against the normal only", facing_up, squares_at( { -0.3 } ),
                point3( third, third, -0.3 ) },
            { "nearer hit along the normal", facing_up,
                squares_at( { 0.2, -0.5 } ), point3( third, third, 0.2 ) },
            { "nearer hit against the normal", facing_up,
                squares_at( { 0.5, -0.1 } ), point3( third, third, -0.1 ) },
            { "equal hits", facing_up, squares_at( { 0.25, -0.25 } ),
                point3( third, third, -0.25 ) },
            { "no hit", facing_up, aside, point3( 5., third, 0. ) },
            { "no normal", flat, squares_at( { 0.4 } ),
                point3( 0.5, 0., 0.4 ) },
            { "input without triangles", facing_up, TriangleList{},
                point3( third, third, 0. ) },
        };
        for( const auto& test : cases )
        {
            const auto mesh = triangle_mesh( test.triangle );
            const auto input = triangle_mesh( test.input );
            const auto tree = detail::create_aabb_tree( *input );
            const auto point =
                detail::thin_surface_split_point( *mesh, *input, tree );
            EXPECT_LT( point_point_distance( point, test.expected ), 1e-12 )
                << test.name;
        }
    }
} // namespace
