#pragma once
// Deterministic jitter of whole models, for randomized tests.
//
// Every vertex of every component mesh (corners, lines, surfaces and, in a
// BRep, blocks) moves by an offset drawn from its position and a seed, so
// vertices at one position move alike and the ties between components stay
// exact. The offset lies in [-amplitude, amplitude] along each coordinate.
// Nothing checks that the moved model is still sound: callers validate it.
// An amplitude close to the shortest edges folds surfaces, which the model
// validator does not look for; has_folded_surface does.

#include <lumbra/model/brep.hpp>
#include <lumbra/model/section.hpp>

namespace morvel::test
{
    void jitter_model( BRep& model, double amplitude, unsigned long seed );
    void jitter_model( Section& model, double amplitude, unsigned long seed );

    /// The jitter of the randomised stress runs of whole-model remeshing
    /// kept outside the test suite, so that the runs they find replay here
    /// as tests (whole_run_random_test.cpp, remesh_section_test.cpp): every
    /// vertex moves by `amplitude` times an offset in [-1, 1] along each
    /// coordinate, hashed from its position (rounded to 1e-7) and `seed`.
    void jitter_model_by_hash(
        BRep& model, double amplitude, unsigned long seed );
    void jitter_model_by_hash(
        Section& model, double amplitude, unsigned long seed );

    /// Whether two adjacent active polygons of a surface face opposite
    /// sides: in 3D their area vectors (sums of their fans' cross products)
    /// make an angle above 90 degrees, in 2D their signed areas have
    /// opposite signs. Such a surface folds over itself along their edge.
    [[nodiscard]] bool has_folded_surface( const BRep& model );
    [[nodiscard]] bool has_folded_surface( const Section& model );
} // namespace morvel::test
