#pragma once
// The GoogleTest assertions over the model checks of model_checks.hpp: each
// succeeds when its check finds nothing and otherwise fails with a message
// listing the problems (the first 20, then how many more).

#include <optional>

#include <gtest/gtest.h>

#include <support/model_checks.hpp>

namespace morvel::test
{
    /// Success when validate_model finds nothing.
    [[nodiscard]] ::testing::AssertionResult model_is_valid(
        const BRep& model, ModelScope scope = ModelScope::whole );
    [[nodiscard]] ::testing::AssertionResult model_is_valid(
        const Section& model, ModelScope scope = ModelScope::whole );

    /// Success when validate_model finds nothing in `output` and
    /// validate_crossings_and_folds nothing in it against `input`, a copy
    /// of the run's input taken before the call (copy_of).
    [[nodiscard]] ::testing::AssertionResult remeshed_model_is_valid(
        const BRep& input, const BRep& output );
    [[nodiscard]] ::testing::AssertionResult remeshed_model_is_valid(
        const Section& input, const Section& output );

    /// Success when validate_line_lengths finds nothing.
    [[nodiscard]] ::testing::AssertionResult line_lengths_kept(
        const BRep& background, const BRep& output, const LineTwins& twins,
        double min_ratio );
    [[nodiscard]] ::testing::AssertionResult line_lengths_kept(
        const Section& background, const Section& output,
        const LineTwins& twins, double min_ratio );

    /// Success when validate_surface_areas finds nothing.
    [[nodiscard]] ::testing::AssertionResult surface_areas_kept(
        const BRep& background, const BRep& output, const SurfaceTwins& twins,
        double curvature, std::optional< double > max_edge = std::nullopt );
    [[nodiscard]] ::testing::AssertionResult surface_areas_kept(
        const Section& background, const Section& output,
        const SurfaceTwins& twins, double curvature,
        std::optional< double > max_edge = std::nullopt );
} // namespace morvel::test

#define EXPECT_MODEL_VALID( model )                                            \
    EXPECT_TRUE( ::morvel::test::model_is_valid( model ) )
#define ASSERT_MODEL_VALID( model )                                            \
    ASSERT_TRUE( ::morvel::test::model_is_valid( model ) )
#define EXPECT_MODEL_PARTS_VALID( model )                                      \
    EXPECT_TRUE( ::morvel::test::model_is_valid(                               \
        model, ::morvel::test::ModelScope::parts ) )
#define ASSERT_MODEL_PARTS_VALID( model )                                      \
    ASSERT_TRUE( ::morvel::test::model_is_valid(                               \
        model, ::morvel::test::ModelScope::parts ) )
