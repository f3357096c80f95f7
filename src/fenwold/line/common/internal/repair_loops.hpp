#pragma once
// The bounded loops of the line repair, apart from the geometry they drive:
// the repair rounds over all lines and the passes over one pair of lines.
//
// Both count from 1 and throw LumbraException when the count reaches its
// limit, whatever that last round or pass found: at most ten rounds and at
// most ninety-nine passes end normally. The work done by the last round or
// pass stays done.

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/basic/types.hpp>

namespace morvel::detail
{
    /// The round whose number reaches this value throws.
    inline constexpr index_t LINE_REPAIR_ROUND_LIMIT = 11;
    /// The pass whose number reaches this value throws.
    inline constexpr index_t LINE_REPAIR_PASS_LIMIT = 100;

    /// Runs round() (returning whether it repaired anything) until a round
    /// repairs nothing; after each round that repaired, before the limit
    /// check, calls after_repairing_round().
    template < typename Round, typename AfterRepairingRound >
    void run_line_repair_rounds(
        Round&& round, AfterRepairingRound&& after_repairing_round )
    {
        for( index_t round_number = 1;; round_number++ )
        {
            const bool repaired = round();
            if( repaired )
            {
                after_repairing_round();
            }
            if( round_number == LINE_REPAIR_ROUND_LIMIT )
            {
                throw lumbra_exception(
                    "[RepairModelLines::repair] Too many line repair occurs" );
            }
            if( !repaired )
            {
                return;
            }
        }
    }

    /// Runs pass() (returning whether it repaired anything) until a pass
    /// repairs nothing; returns whether any pass repaired.
    template < typename Pass >
    bool run_line_repair_passes( Pass&& pass )
    {
        bool repaired_once{ false };
        for( index_t pass_number = 1;; pass_number++ )
        {
            const bool repaired = pass();
            repaired_once = repaired_once || repaired;
            if( pass_number == LINE_REPAIR_PASS_LIMIT )
            {
                throw lumbra_exception( "[RepairModelLines::repair_line] Too "
                                        "many line repair occurs" );
            }
            if( !repaired )
            {
                return repaired_once;
            }
        }
    }
} // namespace morvel::detail
