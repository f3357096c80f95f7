#pragma once
// Soundness checks of one surface mesh after edits, for tests, and the
// GoogleTest assertion that prints what they find.
//
// Only active polygons count. validate_surface checks:
// - polygons use existing, distinct vertices;
// - adjacency: an active polygon is adjacent only to active polygons, and
//   its neighbour is adjacent back across the same two vertices, running
//   along them in the opposite direction (consistent orientation);
// - vertices: every vertex an active polygon uses has a seed corner in an
//   active polygon holding it, and the mesh's corner count of each vertex
//   is the number of active corners using it;
// - border: every border half-edge has a border successor (next_on_border)
//   that starts where it ends.
//
// Each problem is one sentence naming the polygon, edge or vertex.

#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/mesh/surface_mesh.hpp>

namespace morvel::test
{
    template < index_t dimension >
    [[nodiscard]] std::vector< std::string > validate_surface(
        const SurfaceMesh< dimension >& mesh );

    /// The same checks around the given polygons only (inactive ones are
    /// passed over): their edges, their neighbours' edges and their
    /// vertices, a vertex's corner count being compared with the size of
    /// its fan (so for meshes whose vertices are manifold). Cheap enough to
    /// run after every edit of a large mesh.
    template < index_t dimension >
    [[nodiscard]] std::vector< std::string > validate_surface_near(
        const SurfaceMesh< dimension >& mesh,
        std::span< const index_t > polygons );

    /// Success when validate_surface finds nothing; otherwise a failure
    /// listing the problems (the first 20, then how many more).
    template < index_t dimension >
    [[nodiscard]] ::testing::AssertionResult surface_is_valid(
        const SurfaceMesh< dimension >& mesh );
    template < index_t dimension >
    [[nodiscard]] ::testing::AssertionResult surface_is_valid_near(
        const SurfaceMesh< dimension >& mesh,
        std::span< const index_t > polygons );
} // namespace morvel::test

#define EXPECT_SURFACE_VALID( mesh )                                           \
    EXPECT_TRUE( ::morvel::test::surface_is_valid( mesh ) )
#define ASSERT_SURFACE_VALID( mesh )                                           \
    ASSERT_TRUE( ::morvel::test::surface_is_valid( mesh ) )
