/*
 * Defines FenwoldSection's destructor and its setup, which initialises the corner, 2D line and 2D
 * surface stage libraries in turn.
 */
#include <fenwold/section/common.hpp>

#include <fenwold/corner/common.hpp>
#include <fenwold/line/2d/common.hpp>
#include <fenwold/surface/2d/common.hpp>

namespace morvel
{
    FenwoldSection::~FenwoldSection() = default;

    void FenwoldSection::do_initialize()
    {
        FenwoldCorner::initialize();
        FenwoldLine2d::initialize();
        FenwoldSurface2d::initialize();
    }
} // namespace morvel
