/*
 * The library's initialisation step, which initialises LumbraModel.
 */
#include <calvex/modifier_model/calvex_modifier_model.hpp>

#include <lumbra/model/lumbra_model.hpp>

namespace morvel
{
    void CalvexModifierModel::do_initialize()
    {
        LumbraModel::initialize();
    }
} // namespace morvel
