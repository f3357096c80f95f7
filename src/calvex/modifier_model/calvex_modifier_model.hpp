/*
 * Declares the Library subclass whose static initialize finds or creates its registered instance
 * and runs its initialisation under the name CalvexModifierModel.
 */
#pragma once
// The library object of calvex_modifier_model.

#include <lumbra/basic/library.hpp>

namespace morvel
{
    class CalvexModifierModel : public Library
    {
    public:
        CalvexModifierModel() = default;

        static void initialize()
        {
            find_or_create_library< CalvexModifierModel >().call_initialize(
                "CalvexModifierModel" );
        }

    protected:
        /// Initialises LumbraModel.
        void do_initialize() override;
    };
} // namespace morvel
