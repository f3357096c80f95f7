#pragma once
// The library class of fenwold_surface_common. initialize() registers it in
// the process-wide registry on first use and initialises, once per process,
// the surface cutter library and then fenwold_metric (and through it the
// platform model library).

#include <string_view>

#include <lumbra/basic/library.hpp>

namespace morvel
{
    class FenwoldSurfaceCommon : public Library
    {
    public:
        static constexpr std::string_view library_name = "FenwoldSurfaceCommon";

        FenwoldSurfaceCommon() = default;
        ~FenwoldSurfaceCommon() override;

        static void initialize()
        {
            find_or_create_library< FenwoldSurfaceCommon >().call_initialize(
                library_name );
        }

    protected:
        void do_initialize() override;
    };
} // namespace morvel
