#pragma once
// Deterministic jitter of whole models, for randomized tests.
//
// Every vertex of every component mesh (corners, lines, surfaces and, in a
// BRep, blocks) moves by an offset drawn from its position and a seed, so
// vertices at one position move alike and the ties between components stay
// exact. The offset lies in [-amplitude, amplitude] along each coordinate.
// Nothing checks that the moved model is still sound (a large amplitude can
// fold triangles): callers validate it.

#include <lumbra/model/brep.hpp>
#include <lumbra/model/section.hpp>

namespace morvel::test
{
    void jitter_model( BRep& model, double amplitude, unsigned long seed );
    void jitter_model( Section& model, double amplitude, unsigned long seed );
} // namespace morvel::test
