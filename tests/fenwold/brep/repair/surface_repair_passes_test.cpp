/*
 * Checks run_surface_repair_passes, which visits the flagged surfaces in list order and runs
 * further passes while repairs flag surfaces again. The tests script the repair callback and
 * observe the other three callbacks: one per visit, one given the number of surfaces still flagged
 * after a pass, and one when the loop ends. A flag set during a pass is taken up in that pass by
 * surfaces later in the list, and in the next pass by earlier ones. Ten repairing passes throw and
 * skip the end callback, and an empty list still ends once.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/basic/lumbra_exception.hpp>

#include <fenwold/brep/repair/internal/surface_repair_passes.hpp>

namespace
{
    using namespace morvel;
    using detail::run_surface_repair_passes;

    // Compared with EXPECT_STREQ, so the message must match character for character.
    constexpr auto PASS_LIMIT_MESSAGE =
        "[RepairBRepSurfaces::repair] Too many surface repair occurs";

    // A scripted one-surface repair: surface 0 reports work and flags
    // itself again in each of its first `repairing` visits.
    struct ScriptedLoop
    {
        // The visit counts below depend on these default-constructed ids being distinct keys of
        // the flag map.
        explicit ScriptedLoop( index_t nb_surfaces )
        {
            for( index_t s = 0; s < nb_surfaces; s++ )
            {
                surfaces.push_back( uuid{} );
                // Every surface starts flagged, so the first pass visits all of them.
                flags.emplace( surfaces.back(), true );
            }
        }

        // `repairing` is how many visits of surface 0 report work; after that it reports nothing
        // and the loop can end.
        void run( index_t repairing )
        {
            // The callbacks after the repair one count visits, record the flagged count handed
            // over after a pass, and count finishes.
            run_surface_repair_passes(
                surfaces, flags,
                [&]( const uuid& id ) {
                    repaired.push_back( id );
                    if( id == surfaces.front() && nb_repairing < repairing )
                    {
                        nb_repairing++;
                        // Surface 0 is first in the list, so its new flag can only be taken up in
                        // the next pass, giving one pass per repairing visit.
                        flags.at( id ) = true;
                        return true;
                    }
                    return false;
                },
                [&] { nb_visited++; },
                [&]( index_t nb_flagged ) { flagged.push_back( nb_flagged ); },
                [&] { nb_finished++; } );
        }

        std::vector< uuid > surfaces;
        absl::flat_hash_map< uuid, bool > flags;
        std::vector< uuid > repaired;
        std::vector< index_t > flagged;
        index_t nb_repairing{ 0 };
        index_t nb_visited{ 0 };
        index_t nb_finished{ 0 };
    };

    TEST( SurfaceRepairPasses, PassLimit )
    {
        struct Case
        {
            std::string name;
            index_t repairing_passes;
            bool throws;
        };
        // With 9, passes 1 to 9 each re-flag surface 0 and pass 10 finds it clean, giving 12
        // visits and nine flagged entries. With 10, the tenth repairing pass trips the limit. With
        // 50, the limit stops the loop at that same point.
        const std::vector< Case > cases{
            { "no repair", 0, false },
            { "nine repairing passes then a clean one", 9, false },
            { "ten repairing passes", 10, true },
            { "more work than ten passes", 50, true },
        };
        for( const auto& test : cases )
        {
            ScriptedLoop loop{ 3 };
            if( test.throws )
            {
                // A plain try block rather than EXPECT_THROW, so the message can be checked as
                // well.
                try
                {
                    loop.run( test.repairing_passes );
                    ADD_FAILURE() << test.name << ": no exception";
                }
                catch( const LumbraException& error )
                {
                    EXPECT_STREQ( error.what(), PASS_LIMIT_MESSAGE )
                        << test.name;
                }
                // Ten repairs and ten flagged entries even with 50 scripted passes: no eleventh
                // pass starts, and the end callback is skipped when the limit throws.
                EXPECT_EQ( loop.nb_repairing, 10u ) << test.name;
                EXPECT_EQ( loop.nb_finished, 0u ) << test.name;
                EXPECT_EQ( loop.flagged.size(), 10u ) << test.name;
                continue;
            }
            loop.run( test.repairing_passes );
            EXPECT_EQ( loop.nb_finished, 1u ) << test.name;
            EXPECT_EQ( loop.nb_repairing, test.repairing_passes ) << test.name;
            // The first pass visits all three, every later one only the
            // surface that flagged itself.
            EXPECT_EQ( loop.nb_visited, 3 + test.repairing_passes )
                << test.name;
            // Each repairing pass gives one entry of 1, since only surface 0 is flagged again; the
            // final clean pass adds no entry.
            EXPECT_EQ( loop.flagged,
                std::vector< index_t >( test.repairing_passes, 1 ) )
                << test.name;
        }
    }

    // A repair flags one surface later in the order and one earlier: the
    // later one is repaired in the same pass, the earlier one in the next.
    TEST( SurfaceRepairPasses, FlagsTakeEffectInOrder )
    {
        std::vector< uuid > surfaces( 3 );
        // Only surface 1 starts flagged, so the first pass begins with it.
        absl::flat_hash_map< uuid, bool > flags{ { surfaces[0], false },
            { surfaces[1], true }, { surfaces[2], false } };
        // Starts with the list for the first pass; each flagged callback opens the list of the
        // next one.
        std::vector< std::vector< index_t > > passes{ {} };
        bool flagged_others{ false };
        const auto index_of = [&]( const uuid& id ) {
            return static_cast< index_t >(
                std::find( surfaces.begin(), surfaces.end(), id )
                - surfaces.begin() );
        };
        index_t nb_finished = 0;
        run_surface_repair_passes(
            surfaces, flags,
            [&]( const uuid& id ) {
                passes.back().push_back( index_of( id ) );
                // Only the first visit of surface 1 flags the others, so the loop can end after
                // the second pass.
                if( index_of( id ) == 1 && !flagged_others )
                {
                    flagged_others = true;
                    flags.at( surfaces[0] ) = true;
                    flags.at( surfaces[2] ) = true;
                    return true;
                }
                return false;
            },
            [] {},
            [&]( index_t nb_flagged ) {
                // Surface 2 was already repaired in the first pass, so only surface 0 is still
                // flagged when that pass ends.
                EXPECT_EQ( nb_flagged, 1u );
                passes.emplace_back();
            },
            [&] { nb_finished++; } );
        // Pass one visits 1 then 2; pass two visits 0 alone. That pass reports nothing, so no
        // third list is opened.
        const std::vector< std::vector< index_t > > expected{ { 1, 2 }, { 0 } };
        EXPECT_EQ( passes, expected );
        EXPECT_EQ( nb_finished, 1u );
    }

    TEST( SurfaceRepairPasses, NoSurfaceEndsAtOnce )
    {
        absl::flat_hash_map< uuid, bool > flags;
        index_t nb_finished = 0;
        // The repair callback would report work, but with no surfaces it is never called, and the
        // end is still reported once.
        run_surface_repair_passes(
            std::vector< uuid >{}, flags, []( const uuid& ) { return true; },
            [] {}, []( index_t ) {}, [&] { nb_finished++; } );
        EXPECT_EQ( nb_finished, 1u );
    }
} // namespace
