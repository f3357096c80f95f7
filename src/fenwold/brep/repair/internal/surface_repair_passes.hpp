#pragma once
// The bounded pass loop of the surface intersection repair, apart from the
// geometry it drives, so that it can be run with a scripted one-surface
// repair.
//
// A pass visits the surfaces in the given order; a flagged surface is
// unflagged, then repaired. A repair may flag any surface again: one later
// in the order is repaired in the same pass, one earlier (or the surface
// itself) waits for the next pass. A pass in which no repair reported work
// ends the loop after one call of finish(). Otherwise the number of flagged
// surfaces is reported (the steps the next pass adds) and, when this was the
// tenth pass, the loop throws LumbraException "[RepairBRepSurfaces::repair]
// Too many surface repair occurs": ten passes run at most, and the work of
// the last one stays done.

#include <span>

#include <absl/container/flat_hash_map.h>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/basic/types.hpp>
#include <lumbra/basic/uuid.hpp>

namespace morvel::detail
{
    /// The pass whose number reaches this value throws when it repaired.
    inline constexpr index_t SURFACE_REPAIR_PASS_LIMIT = 10;

    /// `flags` must hold every surface of `surfaces` (std::out_of_range
    /// otherwise). repair( id ) returns whether it found something to
    /// repair; visited() is called after each repair; flagged( n ) after a
    /// repairing pass with the number of flagged surfaces; finish() once at
    /// the end of a pass that repaired nothing.
    template < typename Repair, typename Visited, typename Flagged,
        typename Finish >
    void run_surface_repair_passes( std::span< const uuid > surfaces,
        absl::flat_hash_map< uuid, bool >& flags, Repair&& repair,
        Visited&& visited, Flagged&& flagged, Finish&& finish )
    {
        for( index_t pass = 1;; pass++ )
        {
            bool repaired{ false };
            for( const auto& surface : surfaces )
            {
                auto& flag = flags.at( surface );
                if( !flag )
                {
                    continue;
                }
                flag = false;
                if( repair( surface ) )
                {
                    repaired = true;
                }
                visited();
            }
            if( !repaired )
            {
                finish();
                return;
            }
            index_t nb_flagged = 0;
            for( const auto& surface : surfaces )
            {
                nb_flagged += flags.at( surface ) ? 1 : 0;
            }
            flagged( nb_flagged );
            if( pass == SURFACE_REPAIR_PASS_LIMIT )
            {
                throw lumbra_exception(
                    "[RepairBRepSurfaces::repair] Too many surface repair "
                    "occurs" );
            }
        }
    }
} // namespace morvel::detail
