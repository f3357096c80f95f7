#pragma once
// The library class of fenwold_line3d. initialize() registers it in the
// process-wide registry on first use and initialises fenwold_core below it,
// once per process.

#include <string_view>

#include <lumbra/basic/library.hpp>

namespace morvel
{
    class FenwoldLine3d : public Library
    {
    public:
        static constexpr std::string_view library_name = "FenwoldLine3d";

        FenwoldLine3d() = default;
        ~FenwoldLine3d() override = default;

        static void initialize()
        {
            find_or_create_library< FenwoldLine3d >().call_initialize(
                library_name );
        }

    protected:
        void do_initialize() override;
    };
} // namespace morvel
