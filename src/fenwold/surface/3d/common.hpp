#pragma once
// The library class of fenwold_surface3d. initialize() registers it in the
// process-wide registry on first use and initialises, once per process,
// quillet_surface and then fenwold_surface2d (and through it the libraries
// below).

#include <string_view>

#include <lumbra/basic/library.hpp>

namespace morvel
{
    class FenwoldSurface3d : public Library
    {
    public:
        static constexpr std::string_view library_name = "FenwoldSurface3d";

        FenwoldSurface3d() = default;
        ~FenwoldSurface3d() override;

        static void initialize()
        {
            find_or_create_library< FenwoldSurface3d >().call_initialize(
                library_name );
        }

    protected:
        void do_initialize() override;
    };
} // namespace morvel
