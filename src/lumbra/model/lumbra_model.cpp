/*
 * Defines the library's initialization hook, which `LumbraModel::initialize` reaches through
 * `call_initialize`.
 */
#include <lumbra/model/lumbra_model.hpp>

namespace morvel
{
    void LumbraModel::do_initialize() {}
} // namespace morvel
