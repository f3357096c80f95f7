#pragma once
// Soundness checks of a whole model, for tests, and the GoogleTest
// assertion that prints what they find.
//
// validate_model checks:
// - unique vertices: the component mesh vertices tied to one unique vertex
//   share their position (within 1e-9 times the model's bounding box
//   diagonal); every tie is known both ways (a vertex tied to a unique
//   vertex is listed by it, and every vertex a unique vertex lists exists
//   and is tied to it);
// - corners: exactly one vertex of each corner mesh is tied;
// - elements: active polygons and polyhedra use existing vertices, active
//   line edges too; adjacencies between active polygons, and between
//   active polyhedra, go both ways across the same edge or facet and never
//   to an inactive or missing element;
// - surfaces: adjacent polygons run along their shared edge in opposite
//   directions; no active triangle is degenerate (collinear vertices);
// - conformity, through unique vertices: every active line edge is an edge
//   of an active polygon of each surface the line bounds or lies inside;
//   in a BRep, when a block mesh has polyhedra, every edge of an active
//   polygon of the block's boundary surfaces is an edge of one of them.
//
// Each problem is one sentence naming the components involved by their
// ComponentID text ("Surface <uuid>"), or the unique vertex. The checks
// read the model only through its const queries and do not stop at the
// first problem. Vertices that nothing ties (inner surface vertices, say)
// are not problems by themselves.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/model/brep.hpp>
#include <lumbra/model/section.hpp>

namespace morvel::test
{
    /// Every problem found; empty when the model is valid.
    [[nodiscard]] std::vector< std::string > validate_model(
        const BRep& model );
    [[nodiscard]] std::vector< std::string > validate_model(
        const Section& model );

    /// Success when validate_model finds nothing; otherwise a failure whose
    /// message lists the problems (the first 20, then how many more).
    [[nodiscard]] ::testing::AssertionResult model_is_valid(
        const BRep& model );
    [[nodiscard]] ::testing::AssertionResult model_is_valid(
        const Section& model );

    /// One background line and the output line remeshed from it.
    using LineTwins = std::vector< std::pair< uuid, uuid > >;

    /// Output lines that lost part of their background line's course: each
    /// pair whose output line is shorter (sum of its active edges) than
    /// `min_ratio` times its background line, one sentence per pair. Chords
    /// only shorten a line a little, and a walk along it never skips a
    /// stretch except near its own end.
    [[nodiscard]] std::vector< std::string > validate_line_lengths(
        const BRep& background,
        const BRep& output,
        const LineTwins& twins,
        double min_ratio );
    [[nodiscard]] std::vector< std::string > validate_line_lengths(
        const Section& background,
        const Section& output,
        const LineTwins& twins,
        double min_ratio );

    /// Success when validate_line_lengths finds nothing.
    [[nodiscard]] ::testing::AssertionResult line_lengths_kept(
        const BRep& background,
        const BRep& output,
        const LineTwins& twins,
        double min_ratio );
    [[nodiscard]] ::testing::AssertionResult line_lengths_kept(
        const Section& background,
        const Section& output,
        const LineTwins& twins,
        double min_ratio );
} // namespace morvel::test

#define EXPECT_MODEL_VALID( model )                                           \
    EXPECT_TRUE( ::morvel::test::model_is_valid( model ) )
#define ASSERT_MODEL_VALID( model )                                           \
    ASSERT_TRUE( ::morvel::test::model_is_valid( model ) )
