/*
 * Wraps the model checks of model_checks.hpp as GoogleTest assertions, with a BRep and a Section
 * overload for each check. Each function runs one validate_ function and hands its list of problem
 * sentences, labelled "model", to detail::problems_assertion, which builds the result. Both
 * remeshed overloads share one template that merges the output's own soundness problems with the
 * crossing and fold problems found by comparing output to input.
 */
#include <support/internal/problems_assertion.hpp>
#include <support/model_validator.hpp>

#include <utility>

namespace
{
    // Runs validate_model with its default whole scope, so the border and closure checks also
    // apply to the remeshed output.
    template < typename Model >
    ::testing::AssertionResult remeshed_model_problems(
        const Model& input, const Model& output )
    {
        auto problems = morvel::test::validate_model( output );
        // Crossing and fold problems are appended after the validate_model problems, so the merged
        // list keeps the soundness problems first.
        for( auto& problem :
            morvel::test::validate_crossings_and_folds( input, output ) )
        {
            // Moving each string avoids copying it out of the temporary vector, which the
            // range-for keeps alive for the length of the loop.
            problems.push_back( std::move( problem ) );
        }
        return morvel::test::detail::problems_assertion( problems, "model" );
    }
} // namespace

namespace morvel::test
{
    ::testing::AssertionResult model_is_valid(
        const BRep& model, ModelScope scope )
    {
        // The scope decides whether the border and closure checks run: parts leaves them out for
        // models assembled around one stage.
        return detail::problems_assertion(
            validate_model( model, scope ), "model" );
    }

    ::testing::AssertionResult model_is_valid(
        const Section& model, ModelScope scope )
    {
        return detail::problems_assertion(
            validate_model( model, scope ), "model" );
    }

    ::testing::AssertionResult remeshed_model_is_valid(
        const BRep& input, const BRep& output )
    {
        return remeshed_model_problems( input, output );
    }

    ::testing::AssertionResult remeshed_model_is_valid(
        const Section& input, const Section& output )
    {
        return remeshed_model_problems( input, output );
    }

    ::testing::AssertionResult line_lengths_kept( const BRep& background,
        const BRep& output, const LineTwins& twins, double min_ratio )
    {
        return detail::problems_assertion(
            validate_line_lengths( background, output, twins, min_ratio ),
            "model" );
    }

    ::testing::AssertionResult line_lengths_kept( const Section& background,
        const Section& output, const LineTwins& twins, double min_ratio )
    {
        return detail::problems_assertion(
            validate_line_lengths( background, output, twins, min_ratio ),
            "model" );
    }

    ::testing::AssertionResult surface_areas_kept( const BRep& background,
        const BRep& output, const SurfaceTwins& twins, double curvature,
        std::optional< double > max_edge )
    {
        return detail::problems_assertion(
            validate_surface_areas(
                background, output, twins, curvature, max_edge ),
            "model" );
    }

    ::testing::AssertionResult surface_areas_kept( const Section& background,
        const Section& output, const SurfaceTwins& twins, double curvature,
        std::optional< double > max_edge )
    {
        return detail::problems_assertion(
            validate_surface_areas(
                background, output, twins, curvature, max_edge ),
            "model" );
    }
} // namespace morvel::test
