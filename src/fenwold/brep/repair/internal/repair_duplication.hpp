#pragma once
// The repair of an edge of A that B repeats: each side's edge is split at a
// point of its own input twin, or swapped, so that the two surfaces stop
// sharing it (see do_repair.hpp for what a repair records).

#include <absl/container/flat_hash_set.h>

#include <lumbra/basic/uuid.hpp>

#include <fenwold/brep/repair/internal/do_repair.hpp>

namespace morvel::detail
{
    class DoRepairDuplication : public DoRepair
    {
    public:
        using DoRepair::DoRepair;

        /// Side A, then side B. Returns the output surfaces changed.
        absl::flat_hash_set< uuid > apply();

    private:
        void repair_side( const RepairSurface& side );
    };
} // namespace morvel::detail
