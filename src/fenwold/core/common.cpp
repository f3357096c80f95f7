/*
 * Runs the library's one-time setup, which initialises the model modifier library.
 */
#include <fenwold/core/common.hpp>

#include <calvex/modifier_model/calvex_modifier_model.hpp>

namespace morvel
{
    FenwoldCore::~FenwoldCore() = default;

    void FenwoldCore::do_initialize()
    {
        CalvexModifierModel::initialize();
    }
} // namespace morvel
