#pragma once
// The library class of fenwold_surface2d. initialize() registers it in the
// process-wide registry on first use and initialises, once per process,
// fenwold_surface_common below it.

#include <string_view>

#include <lumbra/basic/library.hpp>

namespace morvel
{
    class FenwoldSurface2d : public Library
    {
    public:
        static constexpr std::string_view library_name = "FenwoldSurface2d";

        FenwoldSurface2d() = default;
        ~FenwoldSurface2d() override;

        static void initialize()
        {
            find_or_create_library< FenwoldSurface2d >().call_initialize(
                library_name );
        }

    protected:
        void do_initialize() override;
    };
} // namespace morvel
