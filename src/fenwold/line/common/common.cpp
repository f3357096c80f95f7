/*
 * Defines the destructor and the initialisation of FenwoldLineCommon, which initialises
 * fenwold_core.
 */
#include <fenwold/line/common/common.hpp>

#include <fenwold/core/common.hpp>

namespace morvel
{
    FenwoldLineCommon::~FenwoldLineCommon() = default;

    void FenwoldLineCommon::do_initialize()
    {
        FenwoldCore::initialize();
    }
} // namespace morvel
