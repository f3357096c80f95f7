#pragma once
// The library class of fenwold_corner. initialize() registers it in the
// process-wide registry on first use and initialises fenwold_core below it,
// once per process.

#include <string_view>

#include <lumbra/basic/library.hpp>

namespace morvel
{
    class FenwoldCorner : public Library
    {
    public:
        static constexpr std::string_view library_name = "FenwoldCorner";

        FenwoldCorner() = default;
        ~FenwoldCorner() override;

        static void initialize()
        {
            find_or_create_library< FenwoldCorner >().call_initialize(
                library_name );
        }

    protected:
        void do_initialize() override;
    };
} // namespace morvel
