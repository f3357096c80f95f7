#pragma once
// The library object of calvex_cutter_surface.

#include <lumbra/basic/library.hpp>

namespace morvel
{
    class CalvexCutterSurface : public Library
    {
        friend CalvexCutterSurface&
        find_or_create_library< CalvexCutterSurface >();

    public:
        static void initialize()
        {
            find_or_create_library< CalvexCutterSurface >().call_initialize(
                "CalvexCutterSurface" );
        }

    protected:
        /// Nothing to set up: the cutter registers nothing, and the mesh and
        /// geometry libraries below it have no library object.
        void do_initialize() override;

    private:
        CalvexCutterSurface() = default;
    };
} // namespace morvel
